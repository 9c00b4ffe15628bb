// Browser test of the web build: Debian's chromium through playwright-core, at phone sizes, the page served
// by app/web/serve.sh. It checks the loading screen is the one loading indicator and waits for the first
// screen's pictures, plays a pair by touch, checks the board survives reloads (journal and IndexedDB), that
// the music plays, that the canvas is backed at device resolution and that mouse and multi-touch input land
// where they should; then that a visit with the network cut starts from the service worker's copy, and that
// an update replaces that copy, downloading only the files that changed.
// usage: node tests/frontend/web_test.mjs [WEB_DIR (default build-web/web)] [SHOT_DIR (default WEB_DIR/../web-test)]
import {execFileSync} from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import {fileURLToPath} from 'node:url';

import {serve} from './serve.mjs';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const webDir = path.resolve(process.argv[2] || path.join(root, 'build-web/web'));
const shotDir = path.resolve(process.argv[3] || path.join(webDir, '../web-test'));
const chromiumPath = process.env.CHROMIUM || '/usr/bin/chromium';

let chromium;
try {
  ({chromium} = await import('playwright-core'));
} catch (e) {
  die(`playwright-core is missing: run "npm ci" in ${root} (${e.message})`);
}
for (const f of ['index.html', 'sw.js', 'manifest.webmanifest', 'files'])
  if (!fs.existsSync(path.join(webDir, f))) die(`${webDir}/${f} is missing: build the target pairfall-web first`);
// The build's inputs to the page's layout, for a second version of it (the update check).
const codeDir = path.join(webDir, '../app/web/code'), contentDir = path.join(webDir, '../app/web/content');
for (const d of [codeDir, contentDir]) if (!fs.existsSync(d)) die(`${d} is missing: not a build folder's web/`);
if (!fs.existsSync(chromiumPath)) die(`no browser at ${chromiumPath} (apt-get install chromium, or set CHROMIUM)`);
fs.mkdirSync(shotDir, {recursive: true});

function die(message) {
  console.error(`web_test: ${message}`);
  process.exit(1);
}

// ---- the page, served from a copy that the update check can replace ----

const siteDir = fs.mkdtempSync(path.join(os.tmpdir(), 'pairfall-web-test-'));
fs.cpSync(webDir, siteDir, {recursive: true});
let server = await serve(siteDir);
const url = server.url;

// ---- checks ----

const failures = [];
function check(ok, what) {
  console.log(`${ok ? 'ok  ' : 'FAIL'} ${what}`);
  if (!ok) failures.push(what);
  return ok;
}

const browser = await chromium.launch({
  executablePath: chromiumPath,
  headless: true,
  // WebGL without a GPU: SwiftShader through ANGLE. Root (CI containers) needs --no-sandbox.
  args: ['--use-angle=swiftshader', '--enable-unsafe-swiftshader', '--ignore-gpu-blocklist', '--no-sandbox',
         '--autoplay-policy=no-user-gesture-required'],
});

async function openPage(options, context = null) {
  context = context || (await browser.newContext(options));
  const page = await context.newPage();
  page.errors = [];
  page.on('pageerror', (e) => page.errors.push(e.message));
  page.on('console', (m) => {
    if (m.type() === 'error') page.errors.push(m.text());
  });
  return {context, page};
}

async function waitForBoard(page, what) {
  try {
    await page.waitForFunction(() => window.pairfall && window.pairfall.ready, null, {timeout: 60000});
    // The deal comes in behind the iris; tiles take presses once it is open and nothing is locked.
    await page.waitForFunction(() => {
      const s = window.pairfall.state();
      return s.board && s.board.cells.length > 0 && !s.lockClickBlock && !(s.mask && s.mask.active) &&
             s.popups.length === 0;
    }, null, {timeout: 30000, polling: 100});
  } catch (e) {
    const status = await page.evaluate(() => document.getElementById('status').textContent).catch(() => '?');
    await page.screenshot({path: path.join(shotDir, `failed-${what.replace(/\W+/g, '-')}.png`)}).catch(() => {});
    throw new Error(`${what}: no playable board (page says "${status}"; errors: ${page.errors.join(' | ') || 'none'})`);
  }
  return page.evaluate(() => window.pairfall.state());
}

async function canvasBox(page) {
  return page.evaluate(() => {
    const c = document.getElementById('canvas');
    const r = c.getBoundingClientRect();
    return {left: r.left, top: r.top, width: r.width, height: r.height, backingW: c.width, backingH: c.height,
            ratio: window.devicePixelRatio};
  });
}

// State positions are backing pixels; the page wants CSS pixels.
function pagePoint(box, cell) {
  return {x: box.left + cell.px[0] * box.width / box.backingW, y: box.top + cell.px[1] * box.height / box.backingH};
}

// Two shown tiles of one picture side by side in a column or a row: always joinable by one segment.
function neighbourPair(board) {
  const {w, h, cells} = board;
  const at = (c, r) => cells[c * h + r];
  for (let c = 0; c < w; ++c)
    for (let r = 0; r < h; ++r) {
      const a = at(c, r);
      if (!a.shown) continue;
      for (const [dc, dr] of [[0, 1], [1, 0]]) {
        if (c + dc >= w || r + dr >= h) continue;
        const b = at(c + dc, r + dr);
        if (b.shown && b.type === a.type) return [c * h + r, (c + dc) * h + r + dr];
      }
    }
  return null;
}

const boardKey = (s) => JSON.stringify({w: s.board.w, h: s.board.h, cells: s.board.cells.map((c) => [c.type, c.shown])});
const cellName = (board, i) => `[${Math.floor(i / board.h)},${i % board.h}]`;

function checkBacking(box, what) {
  // Backing store = CSS size x device pixel ratio, so nothing is scaled by the browser.
  check(Math.abs(box.backingW - box.width * box.ratio) <= 1.5 && Math.abs(box.backingH - box.height * box.ratio) <= 1.5,
        `${what}: canvas ${box.backingW}x${box.backingH} backs ${box.width}x${box.height} CSS px at ratio ${box.ratio}`);
}

async function playPairAndReload() {
  const {context, page} = await openPage(phone);
  await page.goto(url);
  let state = await waitForBoard(page, 'first load');
  const box = await canvasBox(page);
  checkBacking(box, 'phone 412x915@2.625');
  check(box.left === 0 && box.top === 0 && box.width === 412 && box.height === 915, 'the canvas fills the portrait viewport');

  const pair = neighbourPair(state.board);
  if (!check(pair !== null, 'the dealt board has two equal neighbours')) throw new Error('no pair to play');
  const names = pair.map((i) => cellName(state.board, i)).join(' and ');
  for (const i of pair) {
    const p = pagePoint(box, state.board.cells[i]);
    await page.touchscreen.tap(p.x, p.y);
    await page.waitForTimeout(150);
  }
  try {
    await page.waitForFunction((pair) => {
      const s = window.pairfall.state();
      return pair.every((i) => !s.board.cells[i].shown) && !s.lockClickBlock;
    }, pair, {timeout: 10000, polling: 100});
    check(true, `tapping ${names} removes both tiles`);
  } catch (e) {
    const s = await page.evaluate(() => window.pairfall.state());
    check(false, `tapping ${names} removes both tiles (shown: ${pair.map((i) => s.board.cells[i].shown)}, ` +
                 `blockA ${JSON.stringify(s.blockA)})`);
  }
  await page.screenshot({path: path.join(shotDir, 'phone-after-pair.png')});
  state = await page.evaluate(() => window.pairfall.state());
  const played = boardKey(state);

  // A reload pauses the game on pagehide (which saves the board); the journal carries the save over
  // even if the database sync is cut short.
  await page.reload();
  state = await waitForBoard(page, 'after the reload');
  check(boardKey(state) === played, 'after a reload the board resumes with the same pictures and removed tiles');

  // Once the journal is empty the database alone holds the save: a second reload must still resume.
  try {
    await page.waitForFunction(() => {
      const st = window.pairfall.storage();
      return !st.syncing && st.journal === 0;
    }, null, {timeout: 15000, polling: 100});
    check(true, 'the database sync completes and empties the journal');
  } catch (e) {
    check(false, `the database sync completes and empties the journal (${JSON.stringify(await page.evaluate(() => window.pairfall.storage()))})`);
  }
  // Leaving the page journals its pause save again, so the journal is cleared as the next load begins.
  await page.addInitScript(() => {
    for (const k of Object.keys(localStorage)) if (k.startsWith('pairfall-journal:')) localStorage.removeItem(k);
  });
  await page.reload();
  state = await waitForBoard(page, 'after the second reload');
  check(boardKey(state) === played, 'with no journal left the board resumes from IndexedDB');
  check(page.errors.length === 0, `no page errors (${page.errors.join(' | ') || 'none'})`);
  await context.close();
}

// Phone screens (1080x2340 and 1080x1920 at their usual ratios) and a landscape desktop window,
// which gets a centred portrait column and mouse input.
async function screens() {
  const cases = [
    {name: 'phone-1080x2340', viewport: {width: 411, height: 891}, deviceScaleFactor: 2.625, isMobile: true, hasTouch: true},
    {name: 'phone-1080x1920', viewport: {width: 360, height: 640}, deviceScaleFactor: 3, isMobile: true, hasTouch: true},
    {name: 'desktop-1280x800', viewport: {width: 1280, height: 800}, deviceScaleFactor: 1.5, isMobile: false, hasTouch: false},
  ];
  for (const c of cases) {
    const {context, page} = await openPage(c);
    await page.goto(url);
    const state = await waitForBoard(page, c.name);
    const box = await canvasBox(page);
    checkBacking(box, c.name);
    if (c.isMobile) {
      check(box.width === c.viewport.width && box.height === c.viewport.height, `${c.name}: the canvas fills the viewport`);
    } else {
      check(Math.abs(box.width / box.height - 0.75) < 0.01 && Math.abs(box.left - (c.viewport.width - box.width) / 2) < 1,
            `${c.name}: a centred 3:4 column (${box.width}x${box.height} at x=${box.left})`);
    }
    check(state.board.cells.every((cell) => cell.px[0] > 0 && cell.px[0] < box.backingW && cell.px[1] > 0 && cell.px[1] < box.backingH),
          `${c.name}: every tile lies on the canvas`);
    await page.screenshot({path: path.join(shotDir, `${c.name}.png`)});

    // A press must select the tile under it, wherever the canvas sits on the page.
    // The tile farthest from the canvas origin: a wrong scale or offset misses it by the most.
    const i = state.board.cells.map((cell) => cell.shown).lastIndexOf(true);
    const want = [Math.floor(i / state.board.h), i % state.board.h];
    const p = pagePoint(box, state.board.cells[i]);
    if (c.hasTouch) {
      // Two fingers: the second, on another tile, is ignored while the first is down.
      const j = state.board.cells.findIndex((cell, k) => cell.shown && k !== i && cell.type !== state.board.cells[i].type);
      const q = pagePoint(box, state.board.cells[j]);
      const cdp = await context.newCDPSession(page);
      const first = {x: p.x, y: p.y, id: 1};
      await cdp.send('Input.dispatchTouchEvent', {type: 'touchStart', touchPoints: [first]});
      await cdp.send('Input.dispatchTouchEvent', {type: 'touchStart', touchPoints: [first, {x: q.x, y: q.y, id: 2}]});
      await cdp.send('Input.dispatchTouchEvent', {type: 'touchEnd', touchPoints: []});
    } else {
      await page.mouse.click(p.x, p.y);
    }
    await page.waitForTimeout(200);
    const after = await page.evaluate(() => window.pairfall.state());
    check(JSON.stringify(after.blockA) === JSON.stringify(want),
          `${c.name}: ${c.hasTouch ? 'the first of two touches' : 'a mouse click'} selects tile ${JSON.stringify(want)} ` +
          `(selected: ${JSON.stringify(after.blockA)})`);
    check(page.errors.length === 0, `${c.name}: no page errors (${page.errors.join(' | ') || 'none'})`);
    await context.close();
  }
}

// Turning the phone: the backing store follows the new box and presses still find their tile.
async function rotation() {
  const {context, page} = await openPage({viewport: {width: 412, height: 915}, deviceScaleFactor: 2.625, isMobile: true, hasTouch: true});
  await page.goto(url);
  await waitForBoard(page, 'rotation');
  await page.setViewportSize({width: 915, height: 412});
  await page.waitForFunction(() => {
    const c = document.getElementById('canvas');
    return Math.abs(c.width - c.getBoundingClientRect().width * devicePixelRatio) <= 1.5;
  }, null, {timeout: 5000}).catch(() => {});
  const box = await canvasBox(page);
  checkBacking(box, 'turned to landscape');
  const state = await page.evaluate(() => window.pairfall.state());
  const i = state.board.cells.map((cell) => cell.shown).lastIndexOf(true);
  const p = pagePoint(box, state.board.cells[i]);
  await page.touchscreen.tap(p.x, p.y);
  await page.waitForTimeout(200);
  const after = await page.evaluate(() => window.pairfall.state());
  const want = [Math.floor(i / state.board.h), i % state.board.h];
  check(JSON.stringify(after.blockA) === JSON.stringify(want),
        `turned to landscape: a tap selects tile ${JSON.stringify(want)} (selected: ${JSON.stringify(after.blockA)})`);
  await page.screenshot({path: path.join(shotDir, 'phone-landscape.png')});
  await context.close();
}

const phone = {viewport: {width: 412, height: 915}, deviceScaleFactor: 2.625, isMobile: true, hasTouch: true};

// The loading screen is the one indicator, and it waits for the first board's pictures, which come first.
async function loading() {
  const {context, page} = await openPage(phone);
  await page.addInitScript(() => {
    document.addEventListener('DOMContentLoaded', () => {
      window.__statusAtStart = getComputedStyle(document.getElementById('status')).display;
    });
  });
  // Every tile page is held back until the loading screen has been looked at; the gold tile's fails twice
  // first, as on a flaky network.
  const asked = [], goldTries = [];
  let release;
  const gate = new Promise((resolve) => (release = resolve));
  await page.route(/\/files\/tiles_/, async (route) => {
    const name = path.basename(new URL(route.request().url()).pathname).replace(/\.[0-9a-f]+\.png$/, '');
    if (!asked.includes(name)) asked.push(name);
    if (name === 'tiles_gold' && goldTries.push(Date.now()) <= 2) {
      await route.fulfill({status: 503, body: ''});
      return;
    }
    await gate;
    await route.continue();
  });
  await page.goto(url);
  await page.waitForFunction(() => window.pairfall && window.pairfall.drawn && window.pairfall.drawn.Loading !== undefined,
                             null, {timeout: 60000});
  await page.waitForTimeout(300);
  const seen = await page.evaluate(() => ({
    start: window.__statusAtStart,
    now: getComputedStyle(document.getElementById('status')).display,
    state: window.pairfall.state(),
  }));
  check(seen.start !== 'none', 'until the canvas draws, the page itself says it is loading');
  check(seen.now === 'none', 'once the loading screen is drawn it is the only loading indicator');
  check(seen.state.scene === 'Loading' && seen.state.progress < 100,
        `the loading screen waits for the first board's pictures (scene ${seen.state.scene}, progress ${seen.state.progress})`);
  check(JSON.stringify(asked.sort()) === JSON.stringify(['tiles_animal_0', 'tiles_gold']),
        `the pictures asked for before the first board are its set's first page and the gold tile (${asked.join(', ')})`);
  await page.screenshot({path: path.join(shotDir, 'phone-loading.png')});
  for (let i = 0; i < 100 && goldTries.length < 3; ++i) await page.waitForTimeout(100);
  const gaps = goldTries.slice(1).map((t, i) => t - goldTries[i]);
  check(goldTries.length === 3 && gaps[0] >= 400 && gaps[1] >= gaps[0],
        `a file that fails is asked for again, later each time (${goldTries.length} tries, ${gaps.join(' and ')} ms apart)`);
  release();
  await waitForBoard(page, 'after the pictures came');
  try {
    // Emscripten's OpenAL: the music's source loops its whole piece.
    await page.waitForFunction(() => typeof AL !== 'undefined' && AL.currentCtx &&
        Object.values(AL.currentCtx.sources).some((s) => s.state === 0x1012 && s.looping && s.bufQueue.length > 0 &&
                                                        s.bufQueue[0].length > 44100 * 20),
        null, {timeout: 15000, polling: 100});
    check(true, 'the music plays in a loop');
  } catch (e) {
    check(false, 'the music plays in a loop');
  }
  // The browser reports the two refused tries itself.
  const errors = page.errors.filter((e) => !/status of 503/.test(e));
  check(errors.length === 0, `loading: no page errors (${errors.join(' | ') || 'none'})`);
  await context.close();
}

// The service worker: a visit with the network cut starts from its copy, and an update replaces that copy,
// taking only the files that changed from the network.
async function offlineAndUpdate() {
  const {context, page} = await openPage(phone);
  await page.goto(url);
  await waitForBoard(page, 'the visit before the network is cut');
  const copied = await page.evaluate(async () => {
    await navigator.serviceWorker.ready;
    const missing = [];
    for (const f of window.pairfall.content.files) if (!(await caches.match(f.url))) missing.push(f.name);
    return {missing, keys: await caches.keys()};
  });
  check(copied.missing.length === 0 && copied.keys.length === 1,
        `the service worker keeps every content file in one cache (missing: ${copied.missing.join(' ') || 'none'}; caches ${copied.keys})`);
  const port = new URL(url).port;
  await server.stop();
  await context.setOffline(true);
  await page.reload();
  const offlineState = await waitForBoard(page, 'offline');
  check(offlineState.board.cells.length > 0, 'with the network cut the page starts and deals a board');
  await context.setOffline(false);
  server = await serve(siteDir, Number(port));
  if (new URL(server.url).port !== port) throw new Error(`serve.sh came back on ${server.url}, not port ${port}`);

  // Version two: one content file changed.
  const content2 = fs.mkdtempSync(path.join(os.tmpdir(), 'pairfall-content-'));
  fs.cpSync(contentDir, content2, {recursive: true});
  fs.appendFileSync(path.join(content2, 'ui.txt'), '# another build\n');
  const site2 = fs.mkdtempSync(path.join(os.tmpdir(), 'pairfall-web-2-'));
  for (const f of fs.readdirSync(webDir)) if (f.endsWith('.png')) fs.copyFileSync(path.join(webDir, f), path.join(site2, f));
  execFileSync(process.execPath, [path.join(root, 'app/web/package_web.mjs'), '--code', codeDir, '--content', content2,
                                  '--page', path.join(root, 'app/web'), '--out', site2]);
  const version2 = JSON.parse(fs.readFileSync(path.join(site2, 'sw.js'), 'utf8').match(/const BUILD = (\{.*\});/)[1]).version;
  const before = new Set(fs.readdirSync(path.join(siteDir, 'files')));
  const unchanged = fs.readdirSync(path.join(site2, 'files')).filter((f) => before.has(f));
  fs.rmSync(path.join(siteDir, 'files'), {recursive: true});
  fs.cpSync(site2, siteDir, {recursive: true});
  const from = server.served.length;

  // The next visit still opens the copy it has; the browser finds the new worker, which takes over.
  await page.reload();
  await waitForBoard(page, 'the visit that finds the update');
  await page.evaluate(async () => (await navigator.serviceWorker.getRegistration()).update());
  let keys = [];
  for (let i = 0; i < 100; ++i) {
    keys = await page.evaluate(() => caches.keys());
    if (keys.length === 1 && keys[0] === `pairfall-${version2}`) break;
    await page.waitForTimeout(200);
  }
  check(keys.length === 1 && keys[0] === `pairfall-${version2}`,
        `the update replaces the old copy (caches: ${keys.join(' ')}; the new one is pairfall-${version2})`);
  await page.reload();
  await waitForBoard(page, 'the updated version');
  const files2 = await page.evaluate(() => window.pairfall.content.files.map((f) => f.url));
  const ui2 = files2.find((u) => /^files\/ui\.[0-9a-f]+\.txt$/.test(u)) || 'none';
  check(!before.has(path.basename(ui2)) && fs.existsSync(path.join(siteDir, ui2)),
        `the visit after the update opens the new version (its interface manifest: ${ui2})`);
  const fetched = server.served.slice(from).map((r) => path.basename(r.path));
  const again = fetched.filter((f) => unchanged.includes(f));
  check(unchanged.length > 20 && again.length === 0,
        `of ${unchanged.length} unchanged files none is downloaded again (downloaded: ${fetched.join(' ')})`);
  check(page.errors.length === 0, `offline and update: no page errors (${page.errors.join(' | ') || 'none'})`);
  await context.close();
  fs.rmSync(content2, {recursive: true, force: true});
  fs.rmSync(site2, {recursive: true, force: true});
}

async function manifest() {
  const m = JSON.parse(fs.readFileSync(path.join(webDir, 'manifest.webmanifest'), 'utf8'));
  check(m.display === 'standalone' && m.orientation === 'portrait' && !!m.name, 'the manifest asks for a standalone portrait app');
  for (const icon of m.icons) {
    const file = path.join(webDir, icon.src);
    const ok = fs.existsSync(file) && fs.readFileSync(file).readUInt32BE(16) === Number(icon.sizes.split('x')[0]);
    check(ok, `icon ${icon.src} exists at ${icon.sizes}`);
  }
}

const timer = setTimeout(() => {
  console.error('web_test: gave up after 4 minutes');
  process.exit(1);
}, 240000);
try {
  await manifest();
  await loading();
  await playPairAndReload();
  await screens();
  await rotation();
  await offlineAndUpdate();
} catch (e) {
  failures.push(e.message);
  console.error(`FAIL ${e.message}`);
} finally {
  clearTimeout(timer);
  await browser.close();
  await server.stop();
  fs.rmSync(siteDir, {recursive: true, force: true});
}
console.log(`screenshots in ${shotDir}`);
if (failures.length) {
  console.error(`web_test: ${failures.length} check(s) failed`);
  process.exit(1);
}
console.log('web_test: all checks passed');
