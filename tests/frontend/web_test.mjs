// Browser test of the web build: Debian's chromium through playwright-core, at phone sizes.
// It plays a pair by touch, checks the board survives reloads (journal and IndexedDB), checks the
// canvas is backed at device resolution and that mouse and multi-touch input land where they should.
// usage: node tests/frontend/web_test.mjs [WEB_DIR (default build-web/web)] [SHOT_DIR (default WEB_DIR/../web-test)]
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import {fileURLToPath} from 'node:url';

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
for (const f of ['index.html', 'pairfall.js', 'pairfall.wasm', 'pairfall.data', 'manifest.webmanifest'])
  if (!fs.existsSync(path.join(webDir, f))) die(`${webDir}/${f} is missing: build the target pairfall-web first`);
if (!fs.existsSync(chromiumPath)) die(`no browser at ${chromiumPath} (apt-get install chromium, or set CHROMIUM)`);
fs.mkdirSync(shotDir, {recursive: true});

function die(message) {
  console.error(`web_test: ${message}`);
  process.exit(1);
}

// ---- a static server on a free port ----

const mime = {
  '.html': 'text/html; charset=utf-8', '.js': 'text/javascript', '.wasm': 'application/wasm',
  '.data': 'application/octet-stream', '.png': 'image/png', '.webmanifest': 'application/manifest+json',
};
const server = http.createServer((req, res) => {
  let file = path.join(webDir, path.normalize(decodeURIComponent(new URL(req.url, 'http://h').pathname)));
  if (!file.startsWith(webDir)) file = '';
  else if (file.endsWith(path.sep)) file = path.join(file, 'index.html');
  if (!file || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
    res.writeHead(404);
    res.end();
    return;
  }
  res.writeHead(200, {'content-type': mime[path.extname(file)] || 'application/octet-stream', 'cache-control': 'no-store'});
  fs.createReadStream(file).pipe(res);
});
await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
const url = `http://127.0.0.1:${server.address().port}/`;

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

async function openPage(options) {
  const context = await browser.newContext(options);
  const page = await context.newPage();
  page.errors = [];
  page.on('pageerror', (e) => page.errors.push(e.message));
  page.on('console', (m) => {
    if (m.type() === 'error') page.errors.push(m.text());
  });
  return {context, page};
}

// The page opens on the home screen; its play button (pressed where it is drawn, as a finger would) starts
// the level.
async function waitForHome(page, what) {
  try {
    await page.waitForFunction(() => window.pairfall && window.pairfall.ready, null, {timeout: 60000});
    await page.waitForFunction(() => {
      const s = window.pairfall.state();
      return s.home && s.home.active && s.views && s.views.Home && s.views.Home.buttons['home.play'] &&
             !s.home.lockButton;
    }, null, {timeout: 30000, polling: 100});
  } catch (e) {
    const status = await page.evaluate(() => document.getElementById('status').textContent).catch(() => '?');
    throw new Error(`${what}: no home screen (page says "${status}"; errors: ${page.errors.join(' | ') || 'none'})`);
  }
  return page.evaluate(() => window.pairfall.state());
}

async function tapButton(page, screen, name) {
  const s = await page.evaluate(() => window.pairfall.state());
  const at = s.views && s.views[screen] && s.views[screen].at[name];
  if (!at) throw new Error(`${name} is not on the ${screen} screen`);
  const box = await canvasBox(page);
  const p = pagePoint(box, {px: at});
  if (box.ratio > 1 && (await page.evaluate(() => 'ontouchstart' in window))) await page.touchscreen.tap(p.x, p.y);
  else await page.mouse.click(p.x, p.y);
}

async function waitForBoard(page, what) {
  await waitForHome(page, what);
  await tapButton(page, 'Home', 'home.play');
  try {
    // The deal comes in behind the iris; tiles take presses once it is open and nothing is locked.
    await page.waitForFunction(() => {
      const s = window.pairfall.state();
      return s.board && s.board.cells.length > 0 && !s.lockClickBlock && !(s.mask && s.mask.active) &&
             s.popups.length === 0;
    }, null, {timeout: 30000, polling: 100});
  } catch (e) {
    const status = await page.evaluate(() => document.getElementById('status').textContent).catch(() => '?');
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
  const phone = {viewport: {width: 412, height: 915}, deviceScaleFactor: 2.625, isMobile: true, hasTouch: true};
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

// A whole level as a player plays it: home, play, every pair tapped until the board is clear, the completed
// popup, home again with the gift box a tenth fuller.
async function homeLevelCompletedHome() {
  const phone = {viewport: {width: 412, height: 915}, deviceScaleFactor: 2.625, isMobile: true, hasTouch: true};
  const {context, page} = await openPage(phone);
  await page.goto(url);
  const home = await waitForHome(page, 'home screen');
  check(home.home.level === 'Lvl.1' && home.home.gift === '0%', `the first home screen reads ${home.home.level}, ${home.home.gift}`);
  await page.screenshot({path: path.join(shotDir, 'home.png')});
  let state = await waitForBoard(page, 'level 1');
  const box = await canvasBox(page);
  for (let moves = 0; moves < 40; ++moves) {
    state = await page.evaluate(() => window.pairfall.state());
    if (state.popups.includes('Completed') || !state.joinable) break;
    for (const [c, r] of state.joinable) {
      const p = pagePoint(box, state.board.cells[c * state.board.h + r]);
      await page.touchscreen.tap(p.x, p.y);
    }
    await page.waitForFunction(() => {
      const s = window.pairfall.state();
      return s.popups.includes('Completed') || (!s.lockClickBlock && s.blockA === null);
    }, null, {timeout: 10000, polling: 50});
  }
  await page.waitForFunction(() => window.pairfall.state().popups.includes('Completed'), null, {timeout: 10000});
  state = await page.evaluate(() => window.pairfall.state());
  check(state.LEVEL === 1 && state.GIFT_VALUE === 1, `clearing the board counts level 1 passed (LEVEL ${state.LEVEL})`);
  await page.waitForTimeout(400);
  await page.screenshot({path: path.join(shotDir, 'completed.png')});
  await tapButton(page, 'Completed', 'completed.next');
  await waitForHome(page, 'back home');
  state = await page.evaluate(() => window.pairfall.state());
  check(state.home.level === 'Lvl.2' && state.home.gift === '10%',
        `home again reads ${state.home.level} with the gift box at ${state.home.gift}`);
  check(page.errors.length === 0, `no page errors (${page.errors.join(' | ') || 'none'})`);
  await context.close();
}

// The same walk with the keyboard alone (page.keyboard.press): Enter on the focused play button, the arrows
// to each tile of a joinable pair and Enter or Space on it, the completed popup's Escape home. What the page's
// live regions said is printed: the commentary a screen reader reads out.
async function keyboardLevel() {
  const phone = {viewport: {width: 412, height: 915}, deviceScaleFactor: 2.625, isMobile: true, hasTouch: true};
  const {context, page} = await openPage(phone);
  await page.addInitScript(() => {
    window.__said = [];
    document.addEventListener('DOMContentLoaded', () => {
      for (const id of ['spoken-polite', 'spoken-assertive']) {
        new MutationObserver((changes) => {
          for (const c of changes)
            for (const n of c.addedNodes) window.__said.push((id === 'spoken-assertive' ? '[!] ' : '') + n.textContent);
        }).observe(document.getElementById(id), {childList: true});
      }
    });
  });
  await page.goto(url);
  await waitForHome(page, 'keyboard: home screen');
  const a11y = await page.evaluate(() => {
    const c = document.getElementById('canvas');
    return {lang: document.documentElement.lang, label: c.getAttribute('aria-label'), role: c.getAttribute('role'),
            polite: document.getElementById('spoken-polite').getAttribute('aria-live'),
            assertive: document.getElementById('spoken-assertive').getAttribute('aria-live')};
  });
  check(a11y.lang === 'en' && !!a11y.label && a11y.role === 'application' && a11y.polite === 'polite' &&
        a11y.assertive === 'assertive', `the page says its language and has live regions (${JSON.stringify(a11y)})`);
  // A key, then two animation frames for the page to take it, then the state.
  const press = async (key) => {
    await page.keyboard.press(key);
    await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
    return page.evaluate(() => window.pairfall.state());
  };
  let state = await press('Enter');
  check(state.focus === 'home.play', `the first key shows the focus on the play button (focus ${state.focus})`);
  await press('Enter');
  await page.waitForFunction(() => {
    const s = window.pairfall.state();
    return s.board && s.board.cells.length > 0 && !s.lockClickBlock && !s.mask.active && s.popups.length === 0 &&
           s.cursor !== null;
  }, null, {timeout: 30000, polling: 100});
  await page.waitForTimeout(300);
  await page.screenshot({path: path.join(shotDir, 'keyboard-cursor.png')});
  let picks = 0;
  for (let moves = 0; moves < 40; ++moves) {
    state = await page.evaluate(() => window.pairfall.state());
    if (state.popups.includes('Completed') || !state.joinable) break;
    for (const [c, r] of state.joinable) {
      for (let steps = 0; steps < 40 && state.cursor && (state.cursor[0] !== c || state.cursor[1] !== r); ++steps) {
        const [x, y] = state.cursor;
        state = await press(x < c ? 'ArrowRight' : x > c ? 'ArrowLeft' : y < r ? 'ArrowDown' : 'ArrowUp');
      }
      state = await press(picks++ % 2 ? ' ' : 'Enter');
    }
    await page.waitForFunction(() => {
      const s = window.pairfall.state();
      return s.popups.includes('Completed') || (!s.lockClickBlock && s.blockA === null);
    }, null, {timeout: 10000, polling: 50});
  }
  await page.waitForFunction(() => window.pairfall.state().focus === 'completed.next', null, {timeout: 10000});
  state = await page.evaluate(() => window.pairfall.state());
  check(state.LEVEL === 1, `keys alone clear level 1 (LEVEL ${state.LEVEL}, ${picks} picks)`);
  await page.screenshot({path: path.join(shotDir, 'keyboard-completed.png')});
  await press('Escape');
  await waitForHome(page, 'keyboard: back home');
  state = await page.evaluate(() => window.pairfall.state());
  check(state.home.level === 'Lvl.2', `Escape on the completed popup goes home (${state.home.level})`);
  await page.waitForTimeout(200);
  const said = await page.evaluate(() => window.__said);
  console.log(`     what the page said (${said.length} lines):`);
  for (const line of said) console.log(`       ${line}`);
  const wanted = ['Home screen. Level 1.', 'Play button', 'Level 1.', ' picked', ' pair removed', 'Board clear!',
                  'Level 1 clear!', 'Next level button', 'Home screen. Level 2.'];
  let k = 0;
  for (const line of said) if (k < wanted.length && line.includes(wanted[k])) ++k;
  check(k === wanted.length, `the live region reads as the game goes (${k === wanted.length ? 'all' : 'stopped before "' + wanted[k] + '"'})`);
  check(page.errors.length === 0, `no page errors (${page.errors.join(' | ') || 'none'})`);
  await context.close();
}

// A gamepad (the Gamepad API, stood in for by the page's own object) opens and closes the settings, and a
// browser that asks for reduced motion has it set on the first run.
async function gamepadAndReducedMotion() {
  const {context, page} = await openPage({viewport: {width: 412, height: 915}, deviceScaleFactor: 2.625,
                                          isMobile: true, hasTouch: true, reducedMotion: 'reduce'});
  await page.addInitScript(() => {
    const up = () => ({pressed: false, value: 0});
    window.__pad = {connected: true, buttons: Array.from({length: 17}, up), axes: [0, 0, 0, 0]};
    navigator.getGamepads = () => [window.__pad];
  });
  await page.goto(url);
  let state = await waitForBoard(page, 'gamepad');
  check(state.settings.reducedMotion === true, 'prefers-reduced-motion sets reduced motion on the first run');
  const hold = async (button, ms) => {
    await page.evaluate((b) => { window.__pad.buttons[b] = {pressed: true, value: 1}; }, button);
    await page.waitForTimeout(ms);
    await page.evaluate((b) => { window.__pad.buttons[b] = {pressed: false, value: 0}; }, button);
    await page.waitForTimeout(150);
  };
  await hold(9, 150);  // Start
  await page.waitForFunction(() => window.pairfall.state().popups.includes('Settings'), null, {timeout: 5000})
      .then(() => check(true, 'gamepad Start opens the settings'), () => check(false, 'gamepad Start opens the settings'));
  await page.waitForTimeout(400);
  await hold(1, 150);  // B
  await page.waitForFunction(() => window.pairfall.state().popups.length === 0, null, {timeout: 5000})
      .then(() => check(true, 'gamepad B resumes'), () => check(false, 'gamepad B resumes'));
  const before = (await page.evaluate(() => window.pairfall.state())).cursor;  // shown since Start and B
  await hold(15, 100);  // d-pad right
  state = await page.evaluate(() => window.pairfall.state());
  check(before && state.cursor && state.cursor[0] === before[0] + 1 && state.cursor[1] === before[1],
        `the d-pad moves the cursor (${JSON.stringify(before)} to ${JSON.stringify(state.cursor)})`);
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
  await homeLevelCompletedHome();
  await keyboardLevel();
  await gamepadAndReducedMotion();
  await playPairAndReload();
  await screens();
  await rotation();
} catch (e) {
  failures.push(e.message);
  console.error(`FAIL ${e.message}`);
} finally {
  clearTimeout(timer);
  await browser.close();
  server.close();
}
console.log(`screenshots in ${shotDir}`);
if (failures.length) {
  console.error(`web_test: ${failures.length} check(s) failed`);
  process.exit(1);
}
console.log('web_test: all checks passed');
