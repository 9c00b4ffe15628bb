// Lays out the web page for serving: every file the game loads under files/ with its content hash in its
// name (so a host can cache it for good and an update never meets a stale copy), the page with the list of
// those files written into it, and the service worker with the same list, which keeps them for a second
// and an offline visit. Files that an update leaves the same keep their names, so the service worker of the
// new version takes them from its cache instead of the network.
// usage: node package_web.mjs --code DIR (pairfall.js, pairfall.wasm) --content DIR --page DIR (index.html,
//        sw.js, manifest.webmanifest) --out DIR (where the icons already are)
import crypto from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';

const args = {};
for (let i = 2; i + 1 < process.argv.length; i += 2) args[process.argv[i].replace(/^--/, '')] = process.argv[i + 1];
for (const k of ['code', 'content', 'page', 'out'])
  if (!args[k]) fail(`--${k} is missing (usage: node package_web.mjs --code DIR --content DIR --page DIR --out DIR)`);

function fail(message) {
  console.error(`package_web: ${message}`);
  process.exit(1);
}

// What the loading screen draws (its background is bg_0 whatever the theme), and every atlas manifest:
// these come before the game starts; the home screen draws from them too. The home screen's button click
// follows the first screen; everything else (the first board's pictures, the sounds of play, the music,
// later levels and themes) comes once the home screen is up. The game asks for its first screen's pictures
// itself, and names the first board's to come first of the later files.
const isBoot = (name) => name === 'font.ttf' || name === 'ui.png' || /^bg_0\./.test(name) || name.endsWith('.txt');
const isSound = (name) => name === '_bt.wav';

const hashOf = (bytes) => crypto.createHash('sha256').update(bytes).digest('hex').slice(0, 16);
const filesDir = path.join(args.out, 'files');
fs.mkdirSync(filesDir, {recursive: true});
const kept = new Set();

// Copies a file under its hashed name; returns that name relative to the page.
function place(name, bytes) {
  const dot = name.lastIndexOf('.');
  const hashed = `${name.slice(0, dot)}.${hashOf(bytes)}${name.slice(dot)}`;
  const target = path.join(filesDir, hashed);
  if (!fs.existsSync(target) || fs.statSync(target).size !== bytes.length) fs.writeFileSync(target, bytes);
  kept.add(hashed);
  return `files/${hashed}`;
}

const read = (dir, name) => {
  const file = path.join(dir, name);
  if (!fs.existsSync(file)) fail(`${file} is missing`);
  return fs.readFileSync(file);
};

const content = fs.readdirSync(args.content)
  .filter((name) => fs.statSync(path.join(args.content, name)).isFile())
  .sort()
  .map((name) => {
    const bytes = read(args.content, name);
    return {name, url: place(name, bytes), bytes: bytes.length,
            phase: isBoot(name) ? 'boot' : isSound(name) ? 'sound' : 'later'};
  });
if (!content.some((f) => f.name === 'font.ttf')) fail(`no font.ttf in ${args.content}`);
const code = {js: place('pairfall.js', read(args.code, 'pairfall.js')),
              wasm: place('pairfall.wasm', read(args.code, 'pairfall.wasm'))};

// The page, with the list of its files.
const list = {code, content};
const template = read(args.page, 'index.html').toString('utf8');
const marker = '/*@PAIRFALL_FILES@*/null';
if (!template.includes(marker)) fail(`index.html has no ${marker}`);
// A script element ends at the first "</": the list never holds one, but keep it that way whatever names come.
let page = template.replace(marker, JSON.stringify(list).replace(/</g, '\\u003c'));
// How the page finds its server (config.json, else its origin's /api), written in: no file more to fetch.
const configMarker = '/*@PAIRFALL_BACKEND_CONFIG@*/';
if (!page.includes(configMarker)) fail(`index.html has no ${configMarker}`);
const configCode = read(args.page, 'backend_config.js').toString('utf8');
if (configCode.includes('</')) fail('backend_config.js may not hold "</" (it goes into a script element)');
page = page.replace(configMarker, () => configCode);
fs.writeFileSync(path.join(args.out, 'index.html'), page);
const pageUrl = place('index.html', Buffer.from(page));

// Files outside files/ keep their names, as browsers ask for them by name: the web app manifest and its
// icons. The offline copy holds the manifest and the two icons the page itself names (its favicon and the
// home-screen icon of iOS); the large ones matter only when the app is installed, which needs the network.
fs.copyFileSync(path.join(args.page, 'manifest.webmanifest'), path.join(args.out, 'manifest.webmanifest'));
const plain = ['manifest.webmanifest', 'icon-192.png', 'icon-180.png'];
const icons = JSON.parse(fs.readFileSync(path.join(args.out, 'manifest.webmanifest'), 'utf8')).icons.map((i) => i.src);
for (const f of [...plain, ...icons]) if (!fs.existsSync(path.join(args.out, f))) fail(`${args.out}/${f} is missing`);

// The service worker's version changes with any of its files: a new one installs exactly when the page
// changed.
const hashed = [pageUrl, code.js, code.wasm, ...content.map((f) => f.url)];
const plainHash = crypto.createHash('sha256');
for (const f of plain) plainHash.update(f).update(fs.readFileSync(path.join(args.out, f)));
const version = hashOf(Buffer.from(hashed.join('\n') + plainHash.digest('hex')));
const sw = read(args.page, 'sw.js').toString('utf8');
const swMarker = '/*@PAIRFALL_CACHE@*/null';
if (!sw.includes(swMarker)) fail(`sw.js has no ${swMarker}`);
fs.writeFileSync(path.join(args.out, 'sw.js'),
                 sw.replace(swMarker, JSON.stringify({version, page: pageUrl, hashed, plain})));

// Hashed files of earlier builds go, so the folder holds one version; so do the code and the content
// package that builds before this layout linked into the page's folder.
for (const f of fs.readdirSync(filesDir)) if (!kept.has(f)) fs.rmSync(path.join(filesDir, f));
for (const f of ['pairfall.js', 'pairfall.wasm', 'pairfall.data']) fs.rmSync(path.join(args.out, f), {force: true});
const total = content.reduce((n, f) => n + f.bytes, 0);
console.log(`package_web: ${content.length} content files (${(total / 1024).toFixed(0)} KiB), version ${version} -> ${args.out}`);
