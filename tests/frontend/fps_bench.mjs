// Frame rate of the web build in Debian's headless chromium (software WebGL through SwiftShader), on a phone
// viewport at device pixel ratios 2.625 and 1, while a bot plays: every half second it taps a tile, and a
// pair side by side when it finds one, so that outlines, break effects and the path line keep drawing.
// Prints, per ratio, the frames per second over the measured seconds and the longest gap between two frames,
// each the median of PAIRFALL_FPS_RUNS runs (default 3; every run is printed as a comment), and the same of a
// blank WebGL page (minimal_page/: its canvas at the full ratio, cleared every frame) measured in the same
// runs, interleaved with the game's, as the reference of what the browser gives at all:
//   fps_dpr2.625 N            max_gap_ms_dpr2.625 N
//   blank_fps_dpr2.625 N      blank_max_gap_ms_dpr2.625 N
//   fps_share_dpr2.625 N      the game's median over the blank page's
// The page resumes the level its saved data names: a data file that names the first 8 x 10 level, made by the
// native driver, goes in as the page's journal (which the page replays into its files as it loads).
// usage: node tests/frontend/fps_bench.mjs [WEB_DIR (default build-web/web)] [SECONDS (default 10)]
//        [SIM (default build/pairfall-sim)]; PAIRFALL_FPS_RATIOS=2.625,1 (the default) picks the ratios
import {execFileSync} from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import {fileURLToPath} from 'node:url';

import {buildMinimal} from './minimal_page.mjs';
import {serve} from './serve.mjs';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const webDir = path.resolve(process.argv[2] || path.join(root, 'build-web/web'));
const seconds = Number(process.argv[3] || 10);
const sim = path.resolve(process.argv[4] || path.join(root, 'build/pairfall-sim'));
const chromiumPath = process.env.CHROMIUM || '/usr/bin/chromium';
// Runs per ratio: the figures are the medians, since a software rasterizer on a shared machine moves with
// whatever else the machine does.
const repeats = Math.max(1, Number(process.env.PAIRFALL_FPS_RUNS || 3));
const kFullBoardLevel = 49;  // "Full house", 8 x 10 without bombs or slides, in the shipped level table

function die(message) {
  console.error(`fps_bench: ${message}`);
  process.exit(1);
}

let chromium;
try {
  ({chromium} = await import('playwright-core'));
} catch (e) {
  die(`playwright-core is missing: run "npm ci" in ${root} (${e.message})`);
}
for (const f of ['index.html', 'sw.js'])
  if (!fs.existsSync(path.join(webDir, f))) die(`${webDir}/${f} is missing: build the target pairfall-web first`);

if (!fs.existsSync(sim)) die(`no driver at ${sim}: build pairfall-sim (any native preset) first`);
const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'pairfall-fps-'));
execFileSync(sim, ['--data', path.join(scratch, 'data'), '--seed', '1'], {input: `launch\ngoto ${kFullBoardLevel}\nquit\n`});
const savedLevel = fs.readFileSync(path.join(scratch, 'data', 'gdt.dtg')).toString('base64');
fs.rmSync(scratch, {recursive: true, force: true});

// Served as a host serves it (serve.sh: its headers and gzip).
const server = await serve(webDir).catch((e) => die(e.message));
const {url} = server;
let blankServer;
try {
  blankServer = await serve(buildMinimal(path.join(path.dirname(webDir), 'bench-minimal')));
} catch (e) {
  die(`the blank page did not build or serve: ${e.message}`);
}

const browser = await chromium.launch({
  executablePath: chromiumPath,
  headless: true,
  args: ['--use-angle=swiftshader', '--enable-unsafe-swiftshader', '--ignore-gpu-blocklist', '--no-sandbox',
         '--autoplay-policy=no-user-gesture-required'],
});

// Two shown tiles of one picture side by side: always joinable.
function neighbourPair(board) {
  const {w, h, cells} = board;
  for (let c = 0; c < w; ++c)
    for (let r = 0; r < h; ++r) {
      const a = cells[c * h + r];
      if (!a.shown) continue;
      for (const [dc, dr] of [[0, 1], [1, 0]]) {
        if (c + dc >= w || r + dr >= h) continue;
        const b = cells[(c + dc) * h + r + dr];
        if (b.shown && b.type === a.type) return [a, b];
      }
    }
  return null;
}

async function measure(ratio) {
  const context = await browser.newContext(
      {viewport: {width: 412, height: 915}, deviceScaleFactor: ratio, isMobile: true, hasTouch: true});
  await context.addInitScript((saved) => localStorage.setItem('pairfall-journal:/data/gdt.dtg', saved), savedLevel);
  const page = await context.newPage();
  await page.goto(url);
  await page.waitForFunction(() => window.pairfall && window.pairfall.ready, null, {timeout: 60000});
  // The page opens on the home screen: its play button resumes the saved level.
  await page.waitForFunction(() => {
    const s = window.pairfall.state();
    return s.settled && s.views && s.views.Home && s.views.Home.buttons['home.play'] && !s.home.lockButton;
  }, null, {timeout: 30000, polling: 100});
  // The game's pixels (the canvas's backing, which the page may rescale while it plays) to the page's: the
  // state and the canvas's size are read together.
  const look = () => page.evaluate(() => {
    const c = document.getElementById('canvas');
    const r = c.getBoundingClientRect();
    return {s: window.pairfall.state(),
            box: {left: r.left, top: r.top, width: r.width, height: r.height, bw: c.width, bh: c.height}};
  });
  let box = (await look()).box;
  const at = ([x, y]) => ({x: box.left + x * box.width / box.bw, y: box.top + y * box.height / box.bh});
  {
    const seen = await look();
    box = seen.box;
    const s = seen.s;
    const p = at(s.views.Home.at['home.play']);
    await page.touchscreen.tap(p.x, p.y);
  }
  await page.waitForFunction(() => {
    const s = window.pairfall.state();
    return s.board && s.board.cells.length > 0 && !(s.mask && s.mask.active) && s.popups.length === 0;
  }, null, {timeout: 30000, polling: 100}).catch(async () => {
    const s = await page.evaluate(() => window.pairfall.state());
    die(`no board after the play button: ${JSON.stringify({home: s.home, board: s.board && s.board.w, popups: s.popups,
                                                              notice: s.notice, LEVEL: s.LEVEL})}`);
  });
  await page.evaluate(() => {
    window.pairfall_bench = {stamps: [], on: true};
    const tick = (t) => {
      if (!window.pairfall_bench.on) return;
      window.pairfall_bench.stamps.push(t);
      requestAnimationFrame(tick);
    };
    requestAnimationFrame(tick);
  });
  const end = Date.now() + seconds * 1000;
  let taps = 0;
  while (Date.now() < end) {
    const seen = await look();
    box = seen.box;
    const s = seen.s;
    const cells = s.board ? s.board.cells.filter((c) => c.shown) : [];
    const pair = s.board ? neighbourPair(s.board) : null;
    if (pair) {
      for (const c of pair) {
        const p = at(c.px);
        await page.touchscreen.tap(p.x, p.y);
        taps += 1;
        await page.waitForTimeout(120);
      }
    } else if (cells.length > 0) {
      const p = at(cells[taps % cells.length].px);
      await page.touchscreen.tap(p.x, p.y);
      taps += 1;
    }
    await page.waitForTimeout(400);
  }
  const {stamps, scales} = await page.evaluate(() => {
    window.pairfall_bench.on = false;
    return {stamps: window.pairfall_bench.stamps, scales: window.pairfall.scales || []};
  });
  const board = await page.evaluate(() => {
    const s = window.pairfall.state();
    return s.board ? `${s.board.w}x${s.board.h}` : 'none';
  });
  if (board !== '8x10') die(`the page plays a ${board} board, not the 8 x 10 level`);
  const backingEnd = await page.evaluate(() => {
    const c = document.getElementById('canvas');
    return `${c.width}x${c.height}`;
  });
  await context.close();
  let gap = 0;
  const long = [];
  for (let i = 1; i < stamps.length; ++i) {
    gap = Math.max(gap, stamps[i] - stamps[i - 1]);
    if (stamps[i] - stamps[i - 1] > 25) long.push(`${(stamps[i - 1] - stamps[0]).toFixed(0)}+${(stamps[i] - stamps[i - 1]).toFixed(0)}`);
  }
  const span = stamps.length > 1 ? stamps[stamps.length - 1] - stamps[0] : 0;
  const fps = span > 0 ? (stamps.length - 1) * 1000 / span : 0;
  // The page's changes of its backing scale, in ms from the measured seconds' start.
  const changes = scales.map((c) => `${c.ratio}@${(c.ms - stamps[0]).toFixed(0)}`).join(' ');
  return {fps, gap, board, backing: `${box.bw}x${box.bh}`, backingEnd, taps, long: long.join(' '), changes};
}

// The blank page over the same seconds at the same ratio.
async function measureBlank(ratio) {
  const context = await browser.newContext(
      {viewport: {width: 412, height: 915}, deviceScaleFactor: ratio, isMobile: true, hasTouch: true});
  const page = await context.newPage();
  await page.goto(blankServer.url);
  await page.waitForFunction(() => window.minimal && window.minimal.first !== undefined, null, {timeout: 60000});
  await page.evaluate(() => {
    window.pairfall_bench = {stamps: []};
    const tick = (t) => {
      window.pairfall_bench.stamps.push(t);
      requestAnimationFrame(tick);
    };
    requestAnimationFrame(tick);
  });
  await page.waitForTimeout(seconds * 1000);
  const {stamps, backing} = await page.evaluate(() => {
    const c = document.getElementById('canvas');
    return {stamps: window.pairfall_bench.stamps, backing: `${c.width}x${c.height}`};
  });
  await context.close();
  let gap = 0;
  for (let i = 1; i < stamps.length; ++i) gap = Math.max(gap, stamps[i] - stamps[i - 1]);
  const span = stamps.length > 1 ? stamps[stamps.length - 1] - stamps[0] : 0;
  return {fps: span > 0 ? (stamps.length - 1) * 1000 / span : 0, gap, backing};
}

const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};

try {
  for (const ratio of (process.env.PAIRFALL_FPS_RATIOS || '2.625,1').split(',').map(Number)) {
    const runs = [], blanks = [];
    for (let run = 0; run < repeats; ++run) {
      // Alternating which goes first, so that neither always meets the machine as the other left it.
      const blank = async () => {
        const b = await measureBlank(ratio);
        console.log(`# ratio ${ratio}, run ${run + 1}, blank page: backing ${b.backing}: ${b.fps.toFixed(1)} fps, ` +
                    `longest gap ${b.gap.toFixed(1)} ms`);
        blanks.push(b);
      };
      if (run % 2 === 0) await blank();
      const m = await measure(ratio);
      console.log(`# ratio ${ratio}, run ${run + 1}: backing ${m.backing} (at the end ${m.backingEnd}), board ` +
                  `${m.board}, ${m.taps} taps over ${seconds} s: ${m.fps.toFixed(1)} fps, longest gap ${m.gap.toFixed(1)} ms; ` +
                  `frames over 25 ms (at+ms): ${m.long || 'none'}; backing scale changes (ratio@ms): ${m.changes || 'none'}`);
      runs.push(m);
      if (run % 2 === 1) await blank();
    }
    const fps = median(runs.map((m) => m.fps)), blankFps = median(blanks.map((m) => m.fps));
    console.log(`fps_dpr${ratio} ${fps.toFixed(1)}`);
    console.log(`max_gap_ms_dpr${ratio} ${median(runs.map((m) => m.gap)).toFixed(1)}`);
    console.log(`blank_fps_dpr${ratio} ${blankFps.toFixed(1)}`);
    console.log(`blank_max_gap_ms_dpr${ratio} ${median(blanks.map((m) => m.gap)).toFixed(1)}`);
    console.log(`fps_share_dpr${ratio} ${(blankFps > 0 ? fps / blankFps : 0).toFixed(3)}`);
  }
} finally {
  await browser.close();
  await server.stop();
  await blankServer.stop();
}
