// Browser test of the web build: Debian's chromium through playwright-core, at phone sizes, the page served
// by app/web/serve.sh. It checks the loading screen is the one loading indicator and waits for the first
// screen's pictures, walks a level from the home screen to the completed popup and home again, plays a pair
// by touch, checks the board survives reloads (journal and IndexedDB), that the music plays, that the canvas
// is backed at device resolution (at most two backing pixels per CSS pixel) and that mouse and multi-touch
// input land where they should; that an item button shows what a tap costs (a video badge when nothing else
// pays) and a tap before the clock says why, that the leaderboard shows every row the backend answers with the
// top player ranked 1 and scrolls, that RATE opens the review page in a new tab; that analytics and reminders
// are kept and which backend the page takes; that the sign-in dialog's fields are real inputs a phone types
// into and a name in any script reaches the server;
// then that a visit with the network cut starts from the service worker's copy, and that an update replaces
// that copy, downloading only the files that changed.
// The sign-in runs against a real pairfall-server on a temporary SQLite file: PAIRFALL_SERVER names the binary
// (default build/server/pairfall-server).
// usage: node tests/frontend/web_test.mjs [WEB_DIR (default build-web/web)] [SHOT_DIR (default WEB_DIR/../web-test)]
import {execFileSync, spawn} from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import {fileURLToPath} from 'node:url';

import {serve} from './serve.mjs';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const webDir = path.resolve(process.argv[2] || path.join(root, 'build-web/web'));
const shotDir = path.resolve(process.argv[3] || path.join(webDir, '../web-test'));
const chromiumPath = process.env.CHROMIUM || '/usr/bin/chromium';
// The game's backend for the sign-in's run against a real server (a native build's).
const serverPath = path.resolve(process.env.PAIRFALL_SERVER || path.join(root, 'build/server/pairfall-server'));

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
if (!fs.existsSync(serverPath)) die(`no pairfall-server at ${serverPath} (build it natively, or set PAIRFALL_SERVER)`);
if (!fs.existsSync(chromiumPath)) die(`no browser at ${chromiumPath} (apt-get install chromium, or set CHROMIUM)`);
fs.mkdirSync(shotDir, {recursive: true});

function die(message) {
  console.error(`web_test: ${message}`);
  process.exit(1);
}

// ---- the page, served from a copy that the update check can replace ----

const siteDir = fs.mkdtempSync(path.join(os.tmpdir(), 'pairfall-web-test-'));
fs.cpSync(webDir, siteDir, {recursive: true});
// The host names no server, so the pages play with the in-process stand-in unless a check routes its own
// config.json.
fs.writeFileSync(path.join(siteDir, 'config.json'), '{"backend": "none"}');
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

// The backend the page's settings name. No test runs a server there: every context answers for it, so a
// server left running on this machine cannot change what the page does.
const backendOrigin = 'http://127.0.0.1:8765';

// The canvas stays at the device's ratio (the game's lowering of it for late frames is checked on its own,
// backingScale(): a busy machine would otherwise move it under the other checks) unless paced is set.
async function openPage(options, context = null, backend = null, paced = false) {
  context = context || (await browser.newContext(options));
  if (!paced) await context.addInitScript(() => ((window.pairfall = window.pairfall || {}).fixedBackingScale = true));
  await context.route(`${backendOrigin}/**`, (route) => (backend ? backend(route) : route.abort('connectionrefused')));
  const page = await context.newPage();
  page.errors = [];
  page.logs = [];
  page.on('pageerror', (e) => page.errors.push(e.message));
  page.on('console', (m) => {
    // The browser reports the refused backend as a failed load; the page takes the in-process one then.
    const refusedBackend = m.text().startsWith('Failed to load resource') && m.location().url.startsWith(backendOrigin);
    if (m.type() === 'error' && !refusedBackend) page.errors.push(m.text());
    if (m.type() === 'log') page.logs.push(m.text());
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
      return s.settled && s.home && s.home.active && s.views && s.views.Home && s.views.Home.buttons['home.play'] &&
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
    await page.screenshot({path: path.join(shotDir, `failed-${what.replace(/\W+/g, '-')}.png`)}).catch(() => {});
    const seen = await page.evaluate(() => {
      const s = window.pairfall.state();
      return JSON.stringify({scene: s.scene, home: s.home && s.home.active, board: s.board && s.board.w,
                             locked: s.lockClickBlock, mask: s.mask, popups: s.popups});
    }).catch(() => '?');
    throw new Error(`${what}: no playable board (page says "${status}"; the game: ${seen}; ` +
                    `errors: ${page.errors.join(' | ') || 'none'})`);
  }
  return page.evaluate(() => window.pairfall.state());
}

// The page backs its canvas with at most this many pixels per CSS pixel (web_glue.js), fewer while the game
// has lowered its backing scale for late frames (the last of window.pairfall.scales).
const kMaxRatio = 2;

async function canvasBox(page) {
  return page.evaluate((maxRatio) => {
    const c = document.getElementById('canvas');
    const r = c.getBoundingClientRect();
    const scales = window.pairfall && window.pairfall.scales;
    const chosen = scales && scales.length ? scales[scales.length - 1].ratio : Infinity;
    return {left: r.left, top: r.top, width: r.width, height: r.height, backingW: c.width, backingH: c.height,
            ratio: Math.min(window.devicePixelRatio, maxRatio, chosen)};
  }, kMaxRatio);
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
  // Backing store = CSS size x device pixel ratio (up to 2), so the browser scales nothing below that.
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
  const events = await page.evaluate(() => JSON.parse(localStorage.getItem('pairfall-analytics') || '[]'));
  const passed = events.find((e) => e.name === 'pass_lvl_001');
  check(!!passed && !Number.isNaN(Date.parse(passed.t)),
        `the page's analytics keep the level's event with its time (${JSON.stringify(events.slice(-3))})`);
  check(page.logs.filter((l) => l === 'backend: no server configured (config.json); the in-process backend stands in').length === 1,
        'with config.json naming no server, the page says once that it takes the in-process backend');
  await page.waitForTimeout(400);
  await page.screenshot({path: path.join(shotDir, 'completed.png')});
  // RATE opens the configured review page in a new tab (answered here: no test leaves the machine).
  await context.route('https://play.google.com/**', (route) => route.fulfill({status: 200, contentType: 'text/html',
                                                                               body: '<title>review</title>'}));
  const [tab] = await Promise.all([context.waitForEvent('page', {timeout: 10000}).catch(() => null),
                                   tapButton(page, 'Completed', 'completed.rate')]);
  if (tab) await tab.waitForLoadState().catch(() => {});
  const opened = tab ? tab.url() : 'none';
  check(opened.startsWith('https://play.google.com/store/apps/details'), `RATE opens the review page in a new tab (${opened})`);
  if (tab) await tab.close();
  await page.bringToFront();
  await page.screenshot({path: path.join(shotDir, 'completed-rated.png')});
  await tapButton(page, 'Completed', 'completed.next');
  await declineReminderOffer(page);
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
  await declineReminderOffer(page, true);
  await waitForHome(page, 'keyboard: back home');
  state = await page.evaluate(() => window.pairfall.state());
  check(state.home.level === 'Lvl.2', `Escape on the completed popup goes home (${state.home.level})`);
  await page.waitForFunction(() => window.__said.some((l) => l.includes('Home screen. Level 2.')), null, {timeout: 5000})
      .catch(() => {});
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

// Home after a first win, the game asks whether it may send reminders (while the browser has not asked the
// player): a check not about reminders says no, by a tap or by Escape.
async function declineReminderOffer(page, byKey = false) {
  const up = await page.waitForFunction(() => {
    const v = window.pairfall.state().views.Confirm;
    return !!v && !!v.buttons['confirm.no'];
  }, null, {timeout: 4000, polling: 100}).then(() => true, () => false);
  if (!up) return;
  if (byKey) await page.keyboard.press('Escape');
  else await tapButton(page, 'Confirm', 'confirm.no');
  await page.waitForFunction(() => window.pairfall.state().popups.length === 0, null, {timeout: 5000});
}

// Plays the level on screen to its completed popup by touch, the joinable pair each time.
async function clearLevelByTouch(page) {
  const box = await canvasBox(page);
  for (let moves = 0; moves < 40; ++moves) {
    const state = await page.evaluate(() => window.pairfall.state());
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
}

// A French browser gets French on its first run; the settings popup's language switch turns every text on
// screen, the spoken cues and the page's lang over at once, and the choice outlives a reload.
async function playersLanguage() {
  const phone = {viewport: {width: 412, height: 915}, deviceScaleFactor: 2.625, isMobile: true, hasTouch: true,
                 locale: 'fr-FR'};
  const {context, page} = await openPage(phone);
  await page.addInitScript(() => {
    window.__said = [];
    document.addEventListener('DOMContentLoaded', () => {
      for (const id of ['spoken-polite', 'spoken-assertive'])
        new MutationObserver((changes) => {
          for (const c of changes) for (const n of c.addedNodes) window.__said.push(n.textContent);
        }).observe(document.getElementById(id), {childList: true});
    });
  });
  await page.goto(url);
  let state = await waitForHome(page, 'French: home screen');
  const texts = (s, screen) => (s.views[screen] || {}).texts || {};
  const lang = async () => page.evaluate(() => document.documentElement.lang);
  let home = texts(state, 'Home');
  check(state.settings.language === 1 && (await lang()) === 'fr' && home['pages/tab_home/btPlay/label'] === 'JOUER' &&
        home['tabBar/btTheme/label'] === 'THÈMES' && state.home.level === 'Niv.1',
        `a French browser gets French on its first run (language ${state.settings.language}, lang ${await lang()}, ` +
        `${home['pages/tab_home/btPlay/label']}, ${home['tabBar/btTheme/label']}, ${state.home.level})`);
  await page.waitForTimeout(300);
  await page.screenshot({path: path.join(shotDir, 'language-french-home.png')});
  await waitForBoard(page, 'French: level 1');
  await page.keyboard.press('Escape');
  await page.waitForFunction(() => window.pairfall.state().popups.includes('Settings') &&
                             !!window.pairfall.state().views.Settings.at['settings.language'], null, {timeout: 5000});
  await page.waitForTimeout(400);
  state = await page.evaluate(() => window.pairfall.state());
  const before = texts(state, 'Settings');
  await page.screenshot({path: path.join(shotDir, 'language-settings-french.png')});
  await page.evaluate(() => { window.__said = []; });
  await tapButton(page, 'Settings', 'settings.language');
  await page.waitForFunction(() => window.pairfall.state().settings.language === 0, null, {timeout: 5000}).catch(() => {});
  await page.keyboard.press('Tab');
  await page.waitForTimeout(300);
  state = await page.evaluate(() => window.pairfall.state());
  const after = texts(state, 'Settings');
  const turned = ['panel/title', 'panel/btBack/label', 'panel/btAgain/label', 'panel/btHome/label', 'panel/btMusic/caption',
                  'panel/btLanguage/caption', 'panel/btMarks/caption', 'panel/btMarks/state'];
  const unchanged = turned.filter((k) => !before[k] || before[k] === after[k]);
  check(state.settings.language === 0 && (await lang()) === 'en' && after['panel/btBack/label'] === 'RESUME' &&
        after['panel/title'] === 'PAUSED' && unchanged.length === 0,
        `the settings switch turns every text of the popup over at once (${turned.map((k) => `${before[k]} -> ${after[k]}`).join(', ')})`);
  const said = await page.evaluate(() => window.__said);
  check(said.some((l) => / button$/.test(l)) && !said.some((l) => /^bouton /.test(l)),
        `the spoken cues follow the switch (${said.join(' | ')})`);
  await page.screenshot({path: path.join(shotDir, 'language-settings-switched.png')});
  await page.reload();
  state = await waitForHome(page, 'French browser, English chosen: reload');
  home = texts(state, 'Home');
  check(state.settings.language === 0 && home['pages/tab_home/btPlay/label'] === 'PLAY' && (await lang()) === 'en',
        `the choice wins over the browser's language after the first run (${home['pages/tab_home/btPlay/label']})`);
  check(page.errors.length === 0, `language: no page errors (${page.errors.join(' | ') || 'none'})`);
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
    // The page reads the pad once a frame: a loaded machine may draw none in a short hold.
    await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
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
    await selected(page, want);
    const after = await page.evaluate(() => window.pairfall.state());
    check(JSON.stringify(after.blockA) === JSON.stringify(want),
          `${c.name}: ${c.hasTouch ? 'the first of two touches' : 'a mouse click'} selects tile ${JSON.stringify(want)} ` +
          `(selected: ${JSON.stringify(after.blockA)})`);
    check(page.errors.length === 0, `${c.name}: no page errors (${page.errors.join(' | ') || 'none'})`);
    await context.close();
  }
}

// Waits (a while, on a loaded machine) for the tile [column, row] to be the one selected; the caller checks.
async function selected(page, want) {
  await page.waitForFunction((w) => JSON.stringify(window.pairfall.state().blockA) === JSON.stringify(w), want,
                             {timeout: 5000, polling: 50}).catch(() => {});
}

// Turning the phone: the backing store follows the new box and presses still find their tile.
async function rotation() {
  const {context, page} = await openPage({viewport: {width: 412, height: 915}, deviceScaleFactor: 2.625, isMobile: true, hasTouch: true});
  await page.goto(url);
  await waitForBoard(page, 'rotation');
  await page.setViewportSize({width: 915, height: 412});
  await page.waitForFunction((maxRatio) => {
    const c = document.getElementById('canvas');
    return Math.abs(c.width - c.getBoundingClientRect().width * Math.min(devicePixelRatio, maxRatio)) <= 1.5;
  }, kMaxRatio, {timeout: 5000}).catch(() => {});
  const box = await canvasBox(page);
  checkBacking(box, 'turned to landscape');
  const state = await page.evaluate(() => window.pairfall.state());
  const i = state.board.cells.map((cell) => cell.shown).lastIndexOf(true);
  const p = pagePoint(box, state.board.cells[i]);
  const want = [Math.floor(i / state.board.h), i % state.board.h];
  await page.touchscreen.tap(p.x, p.y);
  await selected(page, want);
  const after = await page.evaluate(() => window.pairfall.state());
  check(JSON.stringify(after.blockA) === JSON.stringify(want),
        `turned to landscape: a tap selects tile ${JSON.stringify(want)} (selected: ${JSON.stringify(after.blockA)})`);
  await page.screenshot({path: path.join(shotDir, 'phone-landscape.png')});
  await context.close();
}

// Reminders through the page's notification service are kept in localStorage across a reload; without the
// player's permission nothing is shown, and permission is asked for once, at the first tap, never before.
async function reminders() {
  const {context, page} = await openPage({viewport: {width: 412, height: 915}, deviceScaleFactor: 2.625, isMobile: true, hasTouch: true});
  // Counts the page's requests; the player never answers (the prompt stays open, as a person may leave it).
  await context.addInitScript(() => {
    window.permissionAsks = 0;
    Notification.requestPermission = () => {
      window.permissionAsks += 1;
      return new Promise(() => {});
    };
  });
  await page.goto(url);
  await waitForHome(page, 'reminders');
  const permission = await page.evaluate(() => Notification.permission);
  // The game schedules its five reminders a second after it starts, and again at every start.
  const game = [10000, 9999, 9998, 9997, 9996];
  const stored = async () => page.evaluate(() => JSON.parse(localStorage.getItem('pairfall-reminders') || '{}').reminders || []);
  await page.waitForFunction(() => (JSON.parse(localStorage.getItem('pairfall-reminders') || '{}').reminders || []).length >= 5,
                             null, {timeout: 10000}).catch(() => {});
  await page.evaluate(() => window.pairfall.remind(4000, 'channel_id', 'Soon', 'Due in a second', 1));
  await page.evaluate(() => window.pairfall.remind(4000, 'channel_id', 'Soon', 'Due in a second', 1));  // replaces
  await page.reload();
  const restarted = Date.now() / 1000;
  await waitForHome(page, 'reminders after a reload');
  await page.waitForTimeout(1500);
  const kept = await stored();
  const six = kept.find((r) => r.id === 10000);
  check(kept.length === 6 && game.every((id) => kept.filter((r) => r.id === id).length === 1) && !!six &&
        six.channel === 'channel_id' && six.title === 'Pairfall misses you!' &&
        Math.abs(six.fire - (restarted + 6 * 3600)) < 30 && !six.delivered,
        `the game's five reminders (and one more) are kept across a reload, counted from the latest start (${JSON.stringify(kept)})`);
  const status = await page.evaluate(() => [window.pairfall.reminderStatus(4000), window.pairfall.reminderStatus(1)]);
  check(status[0] === 'scheduled' && status[1] === 'unknown',
        `without permission a due reminder is not shown and waits (4000: ${status[0]}, 1: ${status[1]})`);
  check(await page.evaluate(() => Notification.permission) === permission && permission !== 'granted' &&
        await page.evaluate(() => window.permissionAsks) === 0,
        `the page never asks for permission without a tap (${permission})`);
  const box = await canvasBox(page);
  for (let i = 0; i < 2; ++i) await page.touchscreen.tap(box.left + box.width / 2, box.top + 4);
  check(await page.evaluate(() => window.permissionAsks) === 0, 'the first taps ask nothing');
  // After the first win the game asks in its own words; the browser's prompt follows its yes, once.
  await waitForBoard(page, 'reminders: level 1');
  await clearLevelByTouch(page);
  check(await page.evaluate(() => window.permissionAsks) === 0, 'winning the level asks nothing by itself');
  await page.waitForTimeout(400);
  await tapButton(page, 'Completed', 'completed.next');
  await page.waitForFunction(() => !!(window.pairfall.state().views.Confirm || {}).at &&
                             !!window.pairfall.state().views.Confirm.at['confirm.yes'], null, {timeout: 5000}).catch(() => {});
  await page.waitForTimeout(600);
  let state = await page.evaluate(() => window.pairfall.state());
  const offer = ((state.views.Confirm || {}).texts || {})['panel/txContent'];
  check(offer === 'Get a reminder when your gift box is full?' && await page.evaluate(() => window.permissionAsks) === 0,
        `after the first win the game says why before any prompt ("${offer}")`);
  await page.screenshot({path: path.join(shotDir, 'reminder-offer.png')});
  if (offer) await tapButton(page, 'Confirm', 'confirm.yes');
  await page.waitForTimeout(300);
  check(await page.evaluate(() => window.permissionAsks) === 1, 'its yes brings the browser\'s prompt, once');
  check(page.errors.length === 0, `reminders: no page errors (${page.errors.join(' | ') || 'none'})`);
  await context.close();

  // Allowed: a reminder is shown when it comes due while the page is open, and one that came due while the
  // page was closed is shown at the next visit.
  const allowed = await openPage({viewport: {width: 412, height: 915}, deviceScaleFactor: 2.625, isMobile: true, hasTouch: true});
  await allowed.context.grantPermissions(['notifications'], {origin: url});
  await allowed.context.addInitScript(() => {
    if (location.protocol !== 'http:') return;
    const shown = JSON.parse(sessionStorage.getItem('shown') || '[]');
    const record = (title, options) => {
      shown.push(`${title}: ${options.body}`);
      sessionStorage.setItem('shown', JSON.stringify(shown));
    };
    window.Notification = class extends window.Notification {
      constructor(title, options) {
        super(title, options);
        record(title, options);
      }
    };
    // Once the service worker runs, the page shows reminders through its registration instead.
    if (window.ServiceWorkerRegistration) {
      const show = ServiceWorkerRegistration.prototype.showNotification;
      ServiceWorkerRegistration.prototype.showNotification = function(title, options) {
        // A notice the page leaves before it is up, as a slow device does.
        if (sessionStorage.getItem('stall') === title) {
          sessionStorage.removeItem('stall');
          return new Promise(() => {});
        }
        // Counted when it shows: the page falls back to a plain notification when this one is refused.
        return show.call(this, title, options).then((v) => {
          record(title, options);
          return v;
        });
      };
    }
  });
  const p = allowed.page;
  await p.goto(url);
  await waitForHome(p, 'reminders allowed');
  await p.evaluate(() => window.pairfall.remind(4001, 'channel_id', 'Now', 'while open', 1));
  // Waits for the notice itself, not the mark: the mark is set before the service worker has shown it, and
  // leaving the page in between loses the record (seen under load).
  const shownIncludes = (text) => p.waitForFunction((t) => JSON.parse(sessionStorage.getItem('shown') || '[]').includes(t),
                                                    text, {timeout: 10000}).catch(() => {});
  await shownIncludes('Now: while open');
  await p.evaluate(() => window.pairfall.remind(4002, 'channel_id', 'Later', 'at the next visit', 1));
  await p.goto('about:blank');
  await p.waitForTimeout(1500);
  await p.goto(url);
  await waitForHome(p, 'the next visit');
  await shownIncludes('Later: at the next visit');
  const shown = await p.evaluate(() => JSON.parse(sessionStorage.getItem('shown') || '[]'));
  check(JSON.stringify(shown) === JSON.stringify(['Now: while open', 'Later: at the next visit']) &&
        await p.evaluate(() => window.pairfall.reminderStatus(4002)) === 'delivered',
        `with permission, due reminders are shown once each, open or at the next visit (${JSON.stringify(shown)})`);
  // The page is left while the notice is on its way: the reminder waits for the next visit, not lost as shown.
  await p.evaluate(() => {
    sessionStorage.setItem('stall', 'Stuck');
    window.pairfall.remind(4003, 'channel_id', 'Stuck', 'left too soon', 1);
  });
  await p.waitForFunction(() => sessionStorage.getItem('stall') === null, null, {timeout: 10000}).catch(() => {});
  const pending = await p.evaluate(() => [sessionStorage.getItem('stall'), window.pairfall.reminderStatus(4003)]);
  await p.goto('about:blank');
  await p.goto(url);
  await waitForHome(p, 'the visit after a notice left on its way');
  await shownIncludes('Stuck: left too soon');
  const again = await p.evaluate(() => JSON.parse(sessionStorage.getItem('shown') || '[]'));
  check(pending[0] === null && pending[1] === 'scheduled' && again.filter((t) => t.startsWith('Stuck')).length === 1 &&
        await p.evaluate(() => window.pairfall.reminderStatus(4003)) === 'delivered',
        `a reminder whose notice was not up when the page was left is shown at the next visit (on the way: ${pending[1]}; shown: ${JSON.stringify(again)})`);
  check(p.errors.length === 0, `reminders allowed: no page errors (${p.errors.join(' | ') || 'none'})`);
  await allowed.context.close();
}

// A server that answers /health (here the test, in its place): the page takes the HTTP backend.
async function healthyBackend() {
  const seen = [];
  const backend = (route) => {
    const r = route.request();
    seen.push(`${r.method()} ${new URL(r.url()).pathname} ${r.headers()['authorization'] ? 'with' : 'without'} a ticket`);
    route.fulfill({status: 200, contentType: 'application/json', headers: {'access-control-allow-origin': '*'},
                   body: new URL(r.url()).pathname === '/health' ? '{"ok":true}' : '{}'});
  };
  const {context, page} = await openPage({viewport: {width: 412, height: 915}, deviceScaleFactor: 2.625, isMobile: true, hasTouch: true}, null, backend);
  await page.route('**/config.json', (route) => route.fulfill({status: 200, contentType: 'application/json',
                                                               body: JSON.stringify({backend: backendOrigin})}));
  await page.goto(url);
  await waitForHome(page, 'with a healthy backend');
  check(seen[0] === 'GET /health without a ticket', `the page asks the backend's health first (${seen.join(', ')})`);
  check(page.logs.includes(`backend: ${backendOrigin} answers; the game uses it`),
        `with the server answering, the page takes the HTTP backend (${page.logs.filter((l) => l.startsWith('backend')).join(' | ')})`);
  check(page.errors.length === 0, `healthy backend: no page errors (${page.errors.join(' | ') || 'none'})`);
  await context.close();
}

const phone = {viewport: {width: 412, height: 915}, deviceScaleFactor: 2.625, isMobile: true, hasTouch: true};

// A real pairfall-server on a free port and a fresh SQLite file; stop() ends it and removes the file.
async function startServer() {
  const port = await new Promise((resolve) => {
    const probe = net.createServer().listen(0, '127.0.0.1', () => {
      const p = probe.address().port;
      probe.close(() => resolve(p));
    });
  });
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'pairfall-web-server-'));
  const child = spawn(serverPath, ['--listen', `127.0.0.1:${port}`, '--database', `sqlite:${dir}/server.db`],
                      {stdio: ['ignore', 'ignore', 'pipe']});
  let log = '';
  child.stderr.on('data', (d) => (log += d));
  const origin = `http://127.0.0.1:${port}`;
  for (let i = 0; i < 100; ++i) {
    if (child.exitCode !== null) break;
    const up = await fetch(`${origin}/health`).then((r) => r.ok, () => false);
    if (up) {
      return {origin, stop: async () => {
        child.kill('SIGTERM');
        await new Promise((resolve) => (child.exitCode !== null ? resolve() : child.on('exit', resolve)));
        fs.rmSync(dir, {recursive: true, force: true});
      }};
    }
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
  child.kill('SIGKILL');
  fs.rmSync(dir, {recursive: true, force: true});
  throw new Error(`the test's pairfall-server did not start on ${origin}: ${log}`);
}

// The server's own answer: the display name it keeps for the account that signed in with this e-mail.
async function serverName(origin, accountId) {
  const post = (p, body, ticket) => fetch(origin + p, {method: 'POST', body: JSON.stringify(body),
      headers: {'Content-Type': 'application/json', ...(ticket ? {'Authorization': `Bearer ${ticket}`} : {})}})
      .then((r) => r.json());
  const login = await post('/v1/login/device', {title: 'pairfall', device_id: `web-test-${process.pid}`, create_account: true});
  const board = await post('/v1/leaderboard', {statistic: 'UserLevel', start: 0, max: 100}, login.ticket);
  const own = (board.entries || []).find((e) => e.account_id === accountId);
  return own ? own.display_name : `(no entry for ${accountId} in ${JSON.stringify(board)})`;
}

// What the page's inputs over the sign-in fields are.
function fieldInputs(page) {
  return page.evaluate(() => Array.from(document.querySelectorAll('input')).map((i) => {
    const r = i.getBoundingClientRect();
    return {type: i.type, autocomplete: i.autocomplete, inputmode: i.getAttribute('inputmode'), value: i.value,
            fontSize: parseFloat(getComputedStyle(i).fontSize), box: [r.left, r.top, r.width, r.height],
            focused: document.activeElement === i};
  }));
}

async function openSignIn(page, what) {
  await waitForHome(page, what);
  await tapButton(page, 'Home', 'home.tab.1');
  await page.waitForFunction(() => {
    const s = window.pairfall.state();
    return s.views.Home && s.views.Home.buttons['home.login'];
  }, null, {timeout: 10000, polling: 100});
  await tapButton(page, 'Home', 'home.login');
  await page.waitForFunction(() => window.pairfall.state().signIn && document.querySelectorAll('input').length === 3,
                             null, {timeout: 10000, polling: 100});
}

// The sign-in dialog on the page: real inputs over the drawn fields, a name typed in any script reaching a
// real server intact, and a phone's tap and keyboard.
async function signIn() {
  const name = 'Zoë Ångström';
  const password = 'zoë\'s long pass';
  const server = await startServer();
  try {
    // A desktop-sized page on the real server: page.fill sets the whole text, as paste or autofill do.
    {
      const {context, page} = await openPage({viewport: {width: 1280, height: 800}});
      await page.route('**/config.json', (route) => route.fulfill({status: 200, contentType: 'application/json',
                                                                   body: JSON.stringify({backend: server.origin})}));
      await page.goto(url);
      await openSignIn(page, 'sign-in on a real server');
      await page.waitForFunction(() => document.activeElement && document.activeElement.tagName === 'INPUT', null,
                                 {timeout: 5000}).catch(() => {});
      let inputs = await fieldInputs(page);
      const box = await canvasBox(page);
      const drawn = (await page.evaluate(() => window.pairfall.state())).views;
      check(inputs.length === 3 && inputs[0].focused && await page.evaluate(() => document.activeElement.tagName) === 'INPUT',
            `the sign-in dialog opens with its name field's <input> focused (${JSON.stringify(inputs.map((i) => i.focused))})`);
      check(inputs[0].type === 'text' && inputs[0].autocomplete === 'nickname' && inputs[1].type === 'email' &&
            inputs[1].autocomplete === 'email' && inputs[1].inputmode === 'email' && inputs[2].type === 'password' &&
            inputs[2].autocomplete === 'new-password' && inputs.every((i) => i.fontSize >= 16),
            `the inputs are a name (text, nickname), an e-mail (email) and a new password (password), at 16 CSS px at least (${JSON.stringify(inputs)})`);
      const inside = inputs.every((i) => i.box[0] >= box.left - 1 && i.box[0] + i.box[2] <= box.left + box.width + 1 &&
                                         i.box[1] >= box.top - 1 && i.box[1] + i.box[3] <= box.top + box.height + 1);
      check(inside && inputs[0].box[1] + inputs[0].box[3] <= inputs[1].box[1],
            `the inputs lie on the canvas, the name above the e-mail (${JSON.stringify(inputs.map((i) => i.box))}; canvas ${JSON.stringify(box)})`);
      await page.fill('input[type=text]', name);
      await page.fill('input[type=email]', 'zoe@example.org');
      await page.fill('input[type=password]', password);
      await page.waitForTimeout(300);
      const drawnPass = (await page.evaluate(() => window.pairfall.state())).views.SignIn.texts['card/field2/label'];
      check(drawnPass.replace(/[|]$/, '') === '\u2022'.repeat(password.length) &&
            !JSON.stringify(await page.evaluate(() => window.pairfall.state())).includes(password),
            `the canvas draws the password as dots and the state holds none of it (${drawnPass})`);
      await page.screenshot({path: path.join(shotDir, 'signin-desktop-filled.png')});
      // The window is resized: the inputs follow the fields.
      await page.setViewportSize({width: 900, height: 700});
      await page.waitForTimeout(500);
      const moved = await fieldInputs(page);
      const box2 = await canvasBox(page);
      check(moved.length === 3 && Math.abs(moved[0].box[2] / box2.width - inputs[0].box[2] / box.width) < 0.02 &&
            moved[0].box[0] >= box2.left && moved[0].value === name,
            `after a resize the inputs still cover the fields (${JSON.stringify(moved.map((i) => i.box))}; canvas ${JSON.stringify(box2)})`);
      await page.press('input[type=password]', 'Enter');
      await page.waitForFunction(() => !window.pairfall.state().signIn && document.querySelectorAll('input').length === 0,
                                 null, {timeout: 5000, polling: 100}).catch(() => {});
      inputs = await fieldInputs(page);
      check(inputs.length === 0, `signing in removes the inputs (${inputs.length} left)`);
      await page.waitForFunction((n) => {
        const s = window.pairfall.state();
        return s.login.account && s.leaderboard.entries.some((e) => e.own && e.name === n);
      }, name, {timeout: 15000, polling: 200}).catch(() => {});
      const s = await page.evaluate(() => window.pairfall.state());
      check(s.login.USER_LOGIN && s.login.USER_NAME === name, `the game keeps the name as typed (${JSON.stringify(s.login)})`);
      const kept = s.login.account ? await serverName(server.origin, s.login.account) : '(no account)';
      check(kept === name, `the server keeps "${name}" intact (it has "${kept}")`);
      const row = s.leaderboard.entries.find((e) => e.own);
      check(row && row.name === name, `the leaderboard read back from the server shows "${name}" (${JSON.stringify(s.leaderboard.entries)})`);
      await page.screenshot({path: path.join(shotDir, 'signin-desktop-leaderboard.png')});
      check(page.errors.length === 0, `sign-in on a real server: no page errors (${page.errors.join(' | ') || 'none'})`);
      // The player gets on to level 7 here; the progress goes to the cloud.
      await page.evaluate(() => window.pairfall.set('level', 6));
      await page.waitForFunction(() => window.pairfall.state().LEVEL === 6, null, {timeout: 5000, polling: 100}).catch(() => {});
      await page.waitForTimeout(3000);
      await context.close();
    }
    // Another device (a browser of its own, nothing stored): SIGN IN with the e-mail and password brings the
    // account's name and level.
    {
      const {context, page} = await openPage({viewport: {width: 1280, height: 800}});
      await page.route('**/config.json', (route) => route.fulfill({status: 200, contentType: 'application/json',
                                                                   body: JSON.stringify({backend: server.origin})}));
      await page.goto(url);
      await openSignIn(page, 'sign-in on a second device');
      await tapButton(page, 'SignIn', 'signin.switch');
      await page.waitForFunction(() => document.querySelectorAll('input').length === 2, null, {timeout: 5000, polling: 100})
          .catch(() => {});
      const inputs = await fieldInputs(page);
      check(inputs.length === 2 && inputs[0].type === 'email' && inputs[1].type === 'password' &&
            inputs[1].autocomplete === 'current-password',
            `SIGN IN asks only the e-mail and the password (${JSON.stringify(inputs.map((i) => [i.type, i.autocomplete]))})`);
      await page.fill('input[type=email]', 'ZOE@example.org');
      await page.fill('input[type=password]', password);
      await page.screenshot({path: path.join(shotDir, 'signin-second-device.png')});
      await page.press('input[type=password]', 'Enter');
      await page.waitForFunction(() => {
        const s = window.pairfall.state();
        return s.login.USER_LOGIN && s.LEVEL === 6;
      }, null, {timeout: 15000, polling: 200}).catch(() => {});
      const s = await page.evaluate(() => window.pairfall.state());
      check(s.login.USER_LOGIN && s.LEVEL === 6 && s.login.USER_NAME === name,
            `the second device signs in to the account and plays on from its level 7 as "${name}" (LEVEL ${s.LEVEL}, ${JSON.stringify(s.login)})`);
      await page.waitForFunction(() => window.pairfall.state().leaderboard.entries.some((e) => e.own), null,
                                 {timeout: 10000, polling: 200}).catch(() => {});
      const board = (await page.evaluate(() => window.pairfall.state())).leaderboard;
      check(board.entries.filter((e) => e.name === name).length === 1 && board.rank === '1',
            `the board lists the player once, ranked 1 (${JSON.stringify(board)})`);
      await page.screenshot({path: path.join(shotDir, 'signin-second-device-leaderboard.png')});
      check(page.errors.length === 0, `sign-in on a second device: no page errors (${page.errors.join(' | ') || 'none'})`);
      await context.close();
    }
    // A phone: a tap on the field focuses its input (the keyboard comes for it), and text typed without
    // key-downs, as an on-screen keyboard or an input method sends it, arrives whole.
    {
      const {context, page} = await openPage(phone);
      await page.route('**/config.json', (route) => route.fulfill({status: 200, contentType: 'application/json',
                                                                   body: JSON.stringify({backend: server.origin})}));
      await page.goto(url);
      await openSignIn(page, 'sign-in on a phone');
      await page.evaluate(() => document.activeElement && document.activeElement.blur());
      let inputs = await fieldInputs(page);
      const tap = (i) => page.touchscreen.tap(inputs[i].box[0] + inputs[i].box[2] / 2, inputs[i].box[1] + inputs[i].box[3] / 2);
      await tap(0);
      check(await page.evaluate(() => document.activeElement && document.activeElement.type === 'text'),
            'on a phone a tap on the name field focuses its input');
      await page.keyboard.insertText('Zoë ');
      await page.keyboard.type('Ångström');  // characters off the keyboard's layout come without key-downs
      await tap(2);
      await page.keyboard.type(password);
      await tap(1);
      await page.keyboard.type('zoe.phone@example.org');
      await page.waitForTimeout(300);
      inputs = await fieldInputs(page);
      check(inputs[0].value === name && inputs[1].value === 'zoe.phone@example.org' && inputs[1].focused &&
            inputs[2].value === password,
            `typed on the phone, the inputs hold the text (${JSON.stringify(inputs.map((i) => i.value))})`);
      await page.screenshot({path: path.join(shotDir, 'signin-phone-dialog.png')});
      // The game draws what the inputs hold, in its own font; then its SIGN IN button is tapped on the canvas.
      const drawnTexts = await page.evaluate(() => window.pairfall.state().views.SignIn.texts);
      check(drawnTexts['card/field0/label'] === name && drawnTexts['card/field1/label'] === 'zoe.phone@example.org|',
            `the dialog draws the typed text, the caret in the focused field (${JSON.stringify(drawnTexts)})`);
      await tapButton(page, 'SignIn', 'signin.ok');
      await page.waitForFunction((n) => {
        const s = window.pairfall.state();
        return !s.signIn && s.login.account && s.leaderboard.entries.some((e) => e.own && e.name === n);
      }, name, {timeout: 15000, polling: 200}).catch(() => {});
      const s = await page.evaluate(() => window.pairfall.state());
      const kept = s.login.account ? await serverName(server.origin, s.login.account) : '(no account)';
      check(!s.signIn && s.login.USER_NAME === name && kept === name,
            `typed on a phone, "${name}" reaches the server intact (game ${JSON.stringify(s.login)}, server "${kept}")`);
      await page.waitForTimeout(500);
      await page.screenshot({path: path.join(shotDir, 'signin-phone-leaderboard.png')});
      check(page.errors.length === 0, `sign-in on a phone: no page errors (${page.errors.join(' | ') || 'none'})`);
      await context.close();
    }
  } finally {
    await server.stop();
  }
}

// A server config.json names that refuses, and a host without config.json (the page's origin under /api,
// which here is not the game's server): the game is offline, never on the stand-in.
async function configuredServerDown() {
  for (const [what, config, asks] of [
    ['a named server that refuses', {status: 200, body: JSON.stringify({backend: backendOrigin})}, `${backendOrigin}/health`],
    ['no config.json', {status: 404, body: 'no such file'}, new URL('api/health', url).href],
  ]) {
    const {context, page} = await openPage(phone);
    const asked = [];
    page.on('request', (r) => asked.push(r.url()));
    await page.route('**/config.json', (route) => route.fulfill({contentType: 'application/json', ...config}));
    await page.goto(url);
    const state = await waitForHome(page, what);
    const said = page.logs.filter((l) => l.startsWith('backend:'));
    check(asked.includes(asks) && state.CONNECT === false && said.some((l) => l.includes('the game is offline')) &&
          !said.some((l) => l.includes('stands in')),
          `${what}: the page asks ${asks} and is offline, not on the stand-in (${said.join(' | ')})`);
    await context.close();
  }
}

// The loading screen is the one indicator; the home screen needs only what came with the code, so the first
// board's pictures and the music come after it, the board's first of the later files.
async function loading() {
  const {context, page} = await openPage(phone);
  await page.addInitScript(() => {
    document.addEventListener('DOMContentLoaded', () => {
      window.__statusAtStart = getComputedStyle(document.getElementById('status')).display;
    });
  });
  // Every board's tile page is held back until the home screen has been looked at; the gold tile's fails
  // twice first, as on a flaky network.
  const asked = [], goldTries = [], askedAt = {}, homePages = [];
  let release;
  const gate = new Promise((resolve) => (release = resolve));
  await page.route(/\/files\/(tiles_|music\.)/, async (route) => {
    const name = path.basename(new URL(route.request().url()).pathname).replace(/\.[0-9a-f]+\.(png|ogg)$/, '');
    if (!(name in askedAt)) askedAt[name] = Date.now();
    // The home screen's own pictures (the gift box, the tab icons) come before it, so that it never shows a
    // flat square in their place; every other tile page and the music wait for it.
    if (name === 'music' || /^tiles_(gift_box|tab_)/.test(name)) {
      if (name !== 'music' && !homePages.includes(name)) homePages.push(name);
      await route.continue();
      return;
    }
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
  const seen = await page.evaluate(() => ({
    start: window.__statusAtStart,
    now: getComputedStyle(document.getElementById('status')).display,
  }));
  check(seen.start !== 'none', 'until the canvas draws, the page itself says it is loading');
  check(seen.now === 'none', 'once the loading screen is drawn it is the only loading indicator');
  await page.screenshot({path: path.join(shotDir, 'phone-loading.png')});
  let home = null;
  try {
    home = await waitForHome(page, 'with the tile pages held back');
  } catch (e) {
    check(false, e.message);
  }
  if (home) {
    const drawn = await page.evaluate(() => ({game: performance.timeOrigin + window.pairfall.drawn.Game,
                                              count: window.pairfall.drawn.Game - window.pairfall.drawn.Loading}));
    check(home.home.active, 'with every tile page held back the loading screen counts to 100 and the home screen waits');
    check(drawn.count >= 100 * 1000 / 61, `the count takes its 100 frames (${drawn.count.toFixed(0)} ms)`);
    const early = Object.entries(askedAt).filter(([n, t]) => t < drawn.game && !homePages.includes(n)).map(([n]) => n);
    check(early.length === 0, `no board's tile page and not the music is asked for before the home screen is drawn (${early.join(', ') || 'none'})`);
    check(['tiles_gift_box', 'tiles_tab_home', 'tiles_tab_theme', 'tiles_tab_top'].every((n) => askedAt[n] < drawn.game),
          `the home screen's own pictures come before it (${homePages.join(', ')})`);
  }
  for (let i = 0; i < 100 && asked.length < 2; ++i) await page.waitForTimeout(100);
  check(JSON.stringify(asked.slice(0, 2).sort()) === JSON.stringify(['tiles_animal_0', 'tiles_gold']),
        `the first pictures asked for after the home screen are the first board's: its set's first page and the gold tile (${asked.join(', ')})`);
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
    check('music' in askedAt, 'the music, asked for after the home screen, plays in a loop');
  } catch (e) {
    check(false, 'the music, asked for after the home screen, plays in a loop');
  }
  // The browser reports the two refused tries itself.
  const errors = page.errors.filter((e) => !/status of 503/.test(e));
  check(errors.length === 0, `loading: no page errors (${errors.join(' | ') || 'none'})`);
  await context.close();
}

// The service worker: a visit with the network cut starts from its copy, and an update replaces that copy,
// taking only the files that changed from the network.
async function offlineAndUpdate() {
  const opened = await openPage(phone);
  const context = opened.context;
  let page = opened.page;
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
  const newCacheOnly = async (tries) => {
    let keys = [];
    for (let i = 0; i < tries; ++i) {
      keys = await page.evaluate(() => caches.keys());
      if (keys.length === 1 && keys[0] === `pairfall-${version2}`) break;
      await page.waitForTimeout(200);
    }
    return keys;
  };
  let keys = await newCacheOnly(50);
  if (!(keys.length === 1 && keys[0] === `pairfall-${version2}`)) {
    // The new worker waits while the old one still has work for the open page (the browser's own choice):
    // it takes over when that page goes, at the next visit.
    const errors = page.errors;
    await page.close();
    page = (await openPage(phone, context)).page;
    page.errors.push(...errors);
    await page.goto(url);
    await waitForBoard(page, 'the next visit after the update');
    keys = await newCacheOnly(100);
  }
  const workers = await page.evaluate(async () => {
    const r = await navigator.serviceWorker.getRegistration();
    const st = (w) => (w ? w.state : '-');
    return `installing ${st(r.installing)}, waiting ${st(r.waiting)}, active ${st(r.active)}`;
  });
  check(keys.length === 1 && keys[0] === `pairfall-${version2}`,
        `the update replaces the old copy (caches: ${keys.join(' ')}; the new one is pairfall-${version2}; workers: ${workers})`);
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

// ---- what the player reads before a tap: the item buttons, the leaderboard, RATE ----

// Presses a point of the board screen given in backing pixels, as a finger does.
async function tapAt(page, px) {
  const p = pagePoint(await canvasBox(page), {px});
  await page.touchscreen.tap(p.x, p.y);
}

// Level 3 with no hint and no gold: the hint shows its video badge, the magic its lock; a tap before the
// clock shakes the button and says why, and starts no video.
async function itemBadges() {
  const {context, page} = await openPage(phone);
  await page.goto(url);
  await waitForHome(page, 'item badges');
  await page.evaluate(() => ['level', 'hint', 'gold'].forEach((w, i) => window.pairfall.set(w, [2, 0, 0][i])));
  await waitForBoard(page, 'level 3');
  const badges = () => page.evaluate(() => window.pairfall.state().items.map((i) => i.badge).join(' '));
  await page.waitForFunction(() => window.pairfall.state().items[0].badge === 'video', null, {timeout: 10000, polling: 100})
      .catch(() => {});
  let state = await page.evaluate(() => window.pairfall.state());
  check(state.items[0].badge === 'video' && state.items[1].badge === 'lock' && state.items[1].lock === 'Lv 9',
        `an unaffordable item shows its video badge, a locked one its level (${await badges()}, ${state.items[1].lock})`);
  await page.waitForTimeout(2500);  // the ready notice, then the notice of the hint opening here
  await page.screenshot({path: path.join(shotDir, 'items-video-badge.png')});
  await tapAt(page, state.items[0].at);
  await page.waitForTimeout(120);
  await page.screenshot({path: path.join(shotDir, 'items-tap-before-clock.png')});
  state = await page.evaluate(() => window.pairfall.state());
  check(state.notice.text === 'Hint works once the clock runs' && !state.video.showing,
        `a tap before the clock says why and starts no video (notice "${state.notice.text}", video ${state.video.showing})`);
  check(page.errors.length === 0, `item badges: no page errors (${page.errors.join(' | ') || 'none'})`);
  await context.close();
}

// A backend (the test, in the server's place) whose leaderboard has seven players, the page's own first; the
// player signs in through the game's dialog.
async function leaderboardRows() {
  const names = ['Zoe', 'Bea', 'Cy', 'Dee', 'Ed', 'Flo', 'Gustavo Adolfo Bécquer Junior'];
  const reply = {
    '/v1/login/device': {account_id: 'a1', ticket: 'T'.repeat(43), expires_in: 3600, created: true},
    '/v1/register': {account_id: 'a1', ticket: 'K'.repeat(43), expires_in: 3600},
    '/v1/account/link': {account_id: 'a1'},
    '/v1/save/get': {save: null, schema: 0, version: 0},
    '/v1/leaderboard/around': {rank: 1, entries: [{rank: 1, account_id: 'a1', display_name: 'Zoe', value: 40}]},
    '/v1/cloud/SaveStats': {result: {}},
    '/v1/account/username': {},
    '/v1/account/display-name': {display_name: 'Zoe'},
    '/v1/account/info': {account_id: 'a1', username: 'u1', display_name: 'Zoe'},
    '/v1/leaderboard': {entries: names.map((n, i) => ({position: i, account_id: i ? `b${i}` : 'a1', display_name: n,
                                                        value: 40 - 5 * i}))},
  };
  const backend = async (route) => {
    const r = route.request();
    const cors = {'access-control-allow-origin': '*', 'access-control-allow-headers': 'authorization, content-type',
                  'access-control-allow-methods': 'GET, POST, OPTIONS'};
    if (r.method() === 'OPTIONS') return route.fulfill({status: 204, headers: cors});
    const where = new URL(r.url()).pathname;
    // The board comes after the account's id, as a server that is slower to rank answers.
    if (where === '/v1/leaderboard') await new Promise((done) => setTimeout(done, 400));
    // The save offered is the one kept.
    const body = where === '/health' ? {ok: true}
        : where === '/v1/save/put' ? {...JSON.parse(r.postData()), version: 1, kept: 'yours'} : reply[where] || {};
    route.fulfill({status: 200, contentType: 'application/json', headers: cors, body: JSON.stringify(body)});
  };
  const {context, page} = await openPage(phone, null, backend);
  await page.route('**/config.json', (route) => route.fulfill({status: 200, contentType: 'application/json',
                                                               body: JSON.stringify({backend: backendOrigin})}));
  await page.goto(url);
  await waitForHome(page, 'leaderboard');
  await tapButton(page, 'Home', 'home.tab.1');
  await page.waitForFunction(() => window.pairfall.state().views.Home.buttons['home.login'], null, {timeout: 10000});
  await tapButton(page, 'Home', 'home.login');
  await page.waitForFunction(() => window.pairfall.state().signIn, null, {timeout: 10000});
  // The dialog's fields are the page's inputs over the canvas.
  await page.waitForSelector('input[type=email]', {timeout: 10000});
  await page.fill('input[type=text]', 'Zoe');
  await page.fill('input[type=email]', 'zoe@example.org');
  await page.fill('input[type=password]', 'zoe\'s pass');
  await page.press('input[type=password]', 'Enter');
  let state;
  try {
    await page.waitForFunction(() => {
      const s = window.pairfall.state();
      return s.leaderboard.entries.length === 7 && s.leaderboard.rank === '1';
    }, null, {timeout: 15000, polling: 100});
  } catch (e) {}
  state = await page.evaluate(() => window.pairfall.state());
  const rows = state.leaderboard.rows;
  check(rows.length >= 7 && names.every((n, i) => rows[i].name === n && rows[i].rank === String(i + 1)),
        `the leaderboard shows every fetched row, ranked from 1 (${rows.map((r) => r.rank + ' ' + r.name).join(', ')})`);
  check(state.leaderboard.rank === '1', `the top player's own rank reads 1 (${state.leaderboard.rank})`);
  await page.waitForTimeout(300);
  await page.screenshot({path: path.join(shotDir, 'leaderboard.png')});
  // The wheel over the rows shows the ones below the window.
  const box = await canvasBox(page);
  await page.mouse.move(box.left + box.width / 2, box.top + box.height * 0.55);
  await page.mouse.wheel(0, 400);
  await page.waitForTimeout(200);
  state = await page.evaluate(() => window.pairfall.state());
  check(state.leaderboard.scroll > 0 && state.leaderboard.scroll === state.leaderboard.scrollMax,
        `the wheel scrolls the rows to their end (${state.leaderboard.scroll} of ${state.leaderboard.scrollMax})`);
  await page.screenshot({path: path.join(shotDir, 'leaderboard-scrolled.png')});
  check(page.errors.length === 0, `leaderboard: no page errors (${page.errors.join(' | ') || 'none'})`);
}

// A screenshot as grey levels at CSS pixels (decoded by the browser).
async function greyShot(page) {
  const png = (await page.screenshot()).toString('base64');
  return page.evaluate(async (data) => {
    const bytes = Uint8Array.from(atob(data), (c) => c.charCodeAt(0));
    const bitmap = await createImageBitmap(new Blob([bytes], {type: 'image/png'}));
    const w = window.innerWidth, h = window.innerHeight;
    const c = new OffscreenCanvas(w, h);
    const g = c.getContext('2d');
    g.drawImage(bitmap, 0, 0, w, h);
    const px = g.getImageData(0, 0, w, h).data;
    const grey = new Array(w * h);
    for (let i = 0; i < w * h; ++i) grey[i] = 0.3 * px[4 * i] + 0.59 * px[4 * i + 1] + 0.11 * px[4 * i + 2];
    return {w, h, grey};
  }, png);
}

// Frames made late by the main thread (a busy page): the game lowers its canvas's backing scale a step at a
// time and lays the picture out for it, which looks as it did, only with fewer pixels.
async function backingScale() {
  const {context, page} = await openPage(phone, null, null, true);
  await page.goto(url);
  await waitForHome(page, 'backing scale');
  await page.waitForTimeout(500);
  const before = await canvasBox(page);
  const sharp = await greyShot(page);
  await page.evaluate(() => {
    window.__busy = true;
    const spin = () => {
      const t = performance.now();
      while (performance.now() - t < 45) {}
      if (window.__busy) requestAnimationFrame(spin);
    };
    requestAnimationFrame(spin);
  });
  let lowered = true;
  await page.waitForFunction((w) => document.getElementById('canvas').width < w, before.backingW,
                             {timeout: 15000, polling: 100}).catch(() => (lowered = false));
  await page.evaluate(() => (window.__busy = false));
  await page.waitForTimeout(300);
  const after = await canvasBox(page);
  const state = await page.evaluate(() => window.pairfall.state());
  check(lowered && after.backingW < before.backingW && after.ratio < before.ratio && after.ratio >= 1,
        `late frames lower the backing scale (${before.backingW}x${before.backingH} to ${after.backingW}x${after.backingH}, ratio ${after.ratio})`);
  checkBacking(after, 'at the lowered scale');
  const soft = await greyShot(page);
  await page.screenshot({path: path.join(shotDir, 'home-lowered-scale.png')});
  // The same picture, laid out for the new size: grey levels close pixel for pixel; and as sharp: the
  // edges (differences of neighbours) keep most of their strength.
  let diff = 0, edgesSharp = 0, edgesSoft = 0;
  const {w, h} = sharp;
  for (let y = 0; y < h - 1; ++y)
    for (let x = 0; x < w - 1; ++x) {
      const i = y * w + x;
      diff += Math.abs(sharp.grey[i] - soft.grey[i]);
      edgesSharp += Math.abs(sharp.grey[i + 1] - sharp.grey[i]) + Math.abs(sharp.grey[i + w] - sharp.grey[i]);
      edgesSoft += Math.abs(soft.grey[i + 1] - soft.grey[i]) + Math.abs(soft.grey[i + w] - soft.grey[i]);
    }
  diff /= (w - 1) * (h - 1);
  check(diff < 6 && edgesSoft > 0.85 * edgesSharp,
        `at the lowered scale the home screen looks as it did (mean difference ${diff.toFixed(2)} grey levels, ` +
        `edges at ${(100 * edgesSoft / edgesSharp).toFixed(0)} %)`);
  check(state.scene === 'Game' && page.errors.length === 0, `backing scale: no page errors (${page.errors.join(' | ') || 'none'})`);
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
  await loading();
  await backingScale();
  await homeLevelCompletedHome();
  await itemBadges();
  await leaderboardRows();
  await keyboardLevel();
  await playersLanguage();
  await gamepadAndReducedMotion();
  await playPairAndReload();
  await screens();
  await rotation();
  await reminders();
  await healthyBackend();
  await signIn();
  await configuredServerDown();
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
