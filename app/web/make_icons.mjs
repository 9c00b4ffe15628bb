// Draws the home-screen icons of the web app from the built content: a tile with the panda on the
// game's background. Runs under the node that Emscripten brings, so it needs nothing else.
// usage: node make_icons.mjs CONTENT_DIR OUT_DIR
import fs from 'node:fs';
import path from 'node:path';
import zlib from 'node:zlib';

const [contentDir, outDir] = process.argv.slice(2);
if (!contentDir || !outDir) {
  console.error('usage: node make_icons.mjs CONTENT_DIR OUT_DIR');
  process.exit(2);
}

function fail(message) {
  console.error(`make_icons: ${message}`);
  process.exit(1);
}

// ---- PNG: 8-bit RGB or RGBA, not interlaced (what the content step writes) ----

function readPng(file) {
  const data = fs.readFileSync(file);
  if (data.readUInt32BE(0) !== 0x89504e47) fail(`${file} is not a PNG`);
  let width = 0, height = 0, colorType = 0;
  const idat = [];
  for (let at = 8; at < data.length;) {
    const len = data.readUInt32BE(at);
    const type = data.toString('latin1', at + 4, at + 8);
    const body = data.subarray(at + 8, at + 8 + len);
    if (type === 'IHDR') {
      width = body.readUInt32BE(0);
      height = body.readUInt32BE(4);
      colorType = body[9];
      if (body[8] !== 8 || (colorType !== 2 && colorType !== 6) || body[12] !== 0)
        fail(`${file}: only 8-bit RGB/RGBA without interlacing is read here`);
    } else if (type === 'IDAT') {
      idat.push(body);
    }
    at += 12 + len;
  }
  const channels = colorType === 6 ? 4 : 3;
  const raw = zlib.inflateSync(Buffer.concat(idat));
  const stride = width * channels;
  const px = new Uint8Array(width * height * 4);
  const prev = new Uint8Array(stride);
  const row = new Uint8Array(stride);
  for (let y = 0; y < height; ++y) {
    const filter = raw[y * (stride + 1)];
    const src = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    for (let i = 0; i < stride; ++i) {
      const a = i >= channels ? row[i - channels] : 0;
      const b = prev[i];
      const c = i >= channels ? prev[i - channels] : 0;
      let p;
      switch (filter) {
        case 0: p = 0; break;
        case 1: p = a; break;
        case 2: p = b; break;
        case 3: p = (a + b) >> 1; break;
        case 4: {
          const pa = Math.abs(b - c), pb = Math.abs(a - c), pc = Math.abs(a + b - 2 * c);
          p = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
          break;
        }
        default: fail(`${file}: bad filter ${filter}`);
      }
      row[i] = (src[i] + p) & 255;
    }
    for (let x = 0; x < width; ++x) {
      const o = (y * width + x) * 4;
      px[o] = row[x * channels];
      px[o + 1] = row[x * channels + 1];
      px[o + 2] = row[x * channels + 2];
      px[o + 3] = channels === 4 ? row[x * channels + 3] : 255;
    }
    prev.set(row);
  }
  return {width, height, px};
}

const crcTable = new Uint32Array(256).map((_, n) => {
  let c = n;
  for (let k = 0; k < 8; ++k) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});
function crc32(buf) {
  let c = 0xffffffff;
  for (const b of buf) c = crcTable[(c ^ b) & 255] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}

function writePng(file, img) {
  const stride = img.width * 4;
  const raw = Buffer.alloc((stride + 1) * img.height);
  for (let y = 0; y < img.height; ++y) Buffer.from(img.px.buffer, y * stride, stride).copy(raw, y * (stride + 1) + 1);
  const chunk = (type, body) => {
    const out = Buffer.alloc(12 + body.length);
    out.writeUInt32BE(body.length, 0);
    out.write(type, 4, 'latin1');
    body.copy(out, 8);
    out.writeUInt32BE(crc32(out.subarray(4, 8 + body.length)), 8 + body.length);
    return out;
  };
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(img.width, 0);
  ihdr.writeUInt32BE(img.height, 4);
  ihdr[8] = 8;
  ihdr[9] = 6;
  fs.writeFileSync(file, Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk('IHDR', ihdr), chunk('IDAT', zlib.deflateSync(raw, {level: 9})), chunk('IEND', Buffer.alloc(0)),
  ]));
}

// ---- drawing ----

function image(width, height) {
  return {width, height, px: new Uint8Array(width * height * 4)};
}

// Draws src's rectangle into dst's rectangle over what is there; each destination pixel averages the
// source pixels under it (a box filter: shrinking stays crisp, without ringing).
function drawScaled(dst, src, [sx, sy, sw, sh], [dx, dy, dw, dh]) {
  const fx = sw / dw, fy = sh / dh;
  for (let y = Math.max(0, Math.floor(dy)); y < Math.min(dst.height, Math.ceil(dy + dh)); ++y)
    for (let x = Math.max(0, Math.floor(dx)); x < Math.min(dst.width, Math.ceil(dx + dw)); ++x) {
      const x0 = sx + (x - dx) * fx, x1 = x0 + fx, y0 = sy + (y - dy) * fy, y1 = y0 + fy;
      let r = 0, g = 0, b = 0, a = 0, n = 0;
      for (let v = Math.floor(y0); v < Math.ceil(y1); ++v)
        for (let u = Math.floor(x0); u < Math.ceil(x1); ++u) {
          if (u < sx || v < sy || u >= sx + sw || v >= sy + sh) continue;
          const o = (v * src.width + u) * 4;
          const w = src.px[o + 3] / 255;
          r += src.px[o] * w; g += src.px[o + 1] * w; b += src.px[o + 2] * w; a += w; ++n;
        }
      if (!n || a === 0) continue;
      const alpha = a / n;
      const o = (y * dst.width + x) * 4;
      const da = dst.px[o + 3] / 255;
      const outA = alpha + da * (1 - alpha);
      for (const [i, c] of [[0, r / a], [1, g / a], [2, b / a]])
        dst.px[o + i] = Math.round((c * alpha + dst.px[o + i] * da * (1 - alpha)) / outA);
      dst.px[o + 3] = Math.round(outA * 255);
    }
}

// One region of an atlas with the picture it lies on: a manifest's "page FILE W H" lines start its pages, and
// one without them is NAME.png.
function readRegion(atlas, region) {
  let page = `${atlas}.png`;
  for (const line of fs.readFileSync(path.join(contentDir, `${atlas}.txt`), 'utf8').split('\n')) {
    const w = line.trim().split(/\s+/);
    if (w[0] === 'page' && w.length === 4) page = w[1];
    else if (w[0] === region && w.length >= 5) return {img: readPng(path.join(contentDir, page)), rect: w.slice(1, 5).map(Number)};
  }
  return null;
}

const tile = readRegion('tiles', 'animal_03');
if (!tile) fail('tiles.txt has no animal_03');
const face = readRegion('ui', 'tile_face');
const shadow = readRegion('ui', 'tile_shadow');
// The content step's square of the first background (the backgrounds themselves are JPEG).
const background = readPng(path.join(contentDir, 'icon_background.png'));

// tileWidth: the tile's share of the icon; maskable icons keep it inside the central safe circle.
function icon(size, tileWidth) {
  const out = image(size, size);
  const side = Math.min(background.width, background.height);
  drawScaled(out, background, [0, background.height - side, side, side], [0, 0, size, size]);
  const tw = size * tileWidth;
  if (face) {
    const f = face.rect;
    const th = tw * f[3] / f[2];
    const tx = (size - tw) / 2, ty = (size - th) / 2;
    if (shadow) {
      const sw = tw * shadow.rect[2] / f[2], sh = th * shadow.rect[3] / f[3];
      drawScaled(out, shadow.img, shadow.rect, [tx - (sw - tw) / 2, ty - (sh - th) / 2 + size * 0.01, sw, sh]);
    }
    drawScaled(out, face.img, f, [tx, ty, tw, th]);
  }
  const pw = tw * 0.82;
  drawScaled(out, tile.img, tile.rect, [(size - pw) / 2, (size - pw) / 2 - size * 0.01, pw, pw]);
  return out;
}

fs.mkdirSync(outDir, {recursive: true});
for (const [file, size, tile] of [
  ['icon-180.png', 180, 0.66], ['icon-192.png', 192, 0.66], ['icon-512.png', 512, 0.66],
  ['icon-maskable-512.png', 512, 0.5],
]) writePng(path.join(outDir, file), icon(size, tile));
