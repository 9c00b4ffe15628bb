// Start-up benchmark of the web build, run by hand or by the benchmark table (never a timed test): serves the
// build with app/web/serve.sh (its real headers and gzip), opens it in Debian's chromium through
// playwright-core at a phone's size (412 x 915 CSS pixels at ratio 2.625) and prints figures, one "key value"
// line each. Beside the game it serves a reference page laid out the same way (minimal_page/: an Emscripten
// WebGL canvas cleared every frame, emcc -O2), and each run visits both, interleaved, cold and warm:
//   bundle_gz_bytes     bytes served for the first visit before the files the page marks "later" (those it
//                       fetches once the home screen is up: the music, other levels' pictures, themes)
//   later_gz_bytes      the bytes of those later files
//   total_gz_bytes      every byte the first visit downloads
//   minimal_gz_bytes    every byte of the reference page
//   minimal_first_cold_ms, minimal_first_warm_ms  the reference page's first drawn frame (medians)
//   first_frame_cold_ms, first_frame_warm_ms      the game's first drawn frame, its loading screen (medians)
//   count_ms            the loading screen's count of 100 frames, from its first frame to the next scene's
//                       (median of every visit; the count is a fixed rule of the game, not start-up work)
//   home_tap_cold_ms, home_tap_warm_ms            navigation to the home screen taking a tap (medians)
//   home_tap_less_count_cold_ms, ..._warm_ms      the same less the count's 100 frames at 60 a second
//   startup_cold_ms, startup_warm_ms              navigation to the first drawn frame of the scene (medians)
//   offline_ok          yes when, with the server gone and the browser offline, a visit still draws the scene
//                       and its home screen comes to wait for the player
// Cold is a new browser profile (empty cache), warm the next visit of that profile (the service worker's copy).
// Lines starting with '#' give the detail behind them.
// usage: node tests/frontend/web_bench.mjs [--build DIR] [--runs N] [--scene NAME] [--minimal DIR]
//   DIR: a web build's page folder (holding index.html) or a build folder with web/ in it (default
//   build-web); NAME: the scene whose first frame counts (default Game, the first scene after loading);
//   --minimal: where the reference page is built (default DIR/../bench-minimal, or beside the page folder).
import fs from 'node:fs';
import path from 'node:path';
import {fileURLToPath} from 'node:url';

import {buildMinimal} from './minimal_page.mjs';
import {serve} from './serve.mjs';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const args = {build: path.join(root, 'build-web'), runs: 5, scene: 'Game', minimal: null};
for (let i = 2; i < process.argv.length; ++i) {
  const a = process.argv[i];
  const value = () => {
    if (i + 1 >= process.argv.length) die(`${a} needs a value`);
    return process.argv[++i];
  };
  if (a === '--build') args.build = path.resolve(value());
  else if (a === '--runs') args.runs = Math.max(1, parseInt(value(), 10) || 1);
  else if (a === '--scene') args.scene = value();
  else if (a === '--minimal') args.minimal = path.resolve(value());
  else if (a === '--help') {
    console.log('usage: node tests/frontend/web_bench.mjs [--build DIR] [--runs N] [--scene NAME] [--minimal DIR]');
    process.exit(0);
  } else die(`unknown option ${a}`);
}
const webDir = fs.existsSync(path.join(args.build, 'index.html')) ? args.build : path.join(args.build, 'web');
if (!fs.existsSync(path.join(webDir, 'index.html'))) die(`no index.html in ${args.build} or ${args.build}/web`);
const chromiumPath = process.env.CHROMIUM || '/usr/bin/chromium';
const phone = {viewport: {width: 412, height: 915}, deviceScaleFactor: 2.625, isMobile: true, hasTouch: true};
// The loading screen counts 100 frames, one a frame: at 60 frames a second that long is the game's rule.
const kCountMs = 100 * 1000 / 60;

function die(message) {
  console.error(`web_bench: ${message}`);
  process.exit(1);
}

let chromium;
try {
  ({chromium} = await import('playwright-core'));
} catch (e) {
  die(`playwright-core is missing: run "npm ci" in ${root} (${e.message})`);
}

let minimalDir;
try {
  minimalDir = buildMinimal(args.minimal || path.join(path.dirname(webDir), 'bench-minimal'));
} catch (e) {
  die(`the reference page did not build (emcc): ${e.message}`);
}
const server = await serve(webDir).catch((e) => die(e.message));
const {url, served} = server;
const minimalServer = await serve(minimalDir).catch((e) => die(e.message));

const browser = await chromium.launch({
  executablePath: chromiumPath,
  headless: true,
  args: ['--use-angle=swiftshader', '--enable-unsafe-swiftshader', '--ignore-gpu-blocklist', '--no-sandbox',
         '--autoplay-policy=no-user-gesture-required'],
});

// Where the page records the first frame it drew of each scene, in ms from navigation; a page without that
// record is watched once per animation frame instead (one frame coarser), and so is the home screen's
// readiness for a tap on a page that does not mark it.
const watchScenes = () => {
  const seen = (window.__benchSeen = {});
  const look = () => {
    const hook = window.pairfall;
    if (hook && hook.stateJson) {
      try {
        const scene = JSON.parse(hook.stateJson()).scene;
        if (scene && !(scene in seen)) seen[scene] = performance.now();
      } catch (e) {}
    }
    if (hook && hook.ready && !('ready' in seen)) seen.ready = performance.now();
    requestAnimationFrame(look);
  };
  requestAnimationFrame(look);
};

async function visit(context, what) {
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  await page.goto(url, {waitUntil: 'commit'});
  try {
    await page.waitForFunction((scene) => {
      const hook = window.pairfall;
      const drawn = hook && hook.drawn;
      const seen = window.__benchSeen || {};
      return ((drawn && drawn[scene] !== undefined) || seen[scene] !== undefined) &&
             ((hook.marks && hook.marks.ready !== undefined) || seen.ready !== undefined);
    }, args.scene, {timeout: 30000, polling: 20});
  } catch (e) {
    throw new Error(`${what}: scene ${args.scene} never drawn or home never ready (errors: ${errors.join(' | ') || 'none'})`);
  }
  const marks = await page.evaluate(() => {
    const hook = window.pairfall || {};
    return {...window.__benchSeen, ...hook.marks, ...hook.drawn};
  });
  return {page, ms: marks[args.scene], marks, errors};
}

async function visitMinimal(context, what) {
  const page = await context.newPage();
  await page.goto(minimalServer.url, {waitUntil: 'commit'});
  try {
    await page.waitForFunction(() => window.minimal && window.minimal.first !== undefined, null,
                               {timeout: 30000, polling: 20});
  } catch (e) {
    throw new Error(`${what}: the reference page never drew`);
  }
  const ms = await page.evaluate(() => window.minimal.first);
  await page.close();
  return ms;
}

// The page's own list of what it downloads for later (other picture sets, themes), when it has one.
async function laterFiles(page) {
  return page.evaluate(() => {
    const c = window.pairfall && window.pairfall.content;
    return c && c.files ? c.files.filter((f) => f.phase === 'later').map((f) => new URL(f.url, location.href).pathname) : [];
  });
}

// Until the service worker (if the page has one) is active and nothing has been served for a while.
async function settle(page, log = served) {
  await page.evaluate(async () => {
    if (!navigator.serviceWorker) return;
    const reg = await navigator.serviceWorker.getRegistration();
    if (reg) await Promise.race([navigator.serviceWorker.ready, new Promise((r) => setTimeout(r, 20000))]);
  });
  for (let quiet = 0, last = log.length; quiet < 15; ++quiet) {
    await new Promise((r) => setTimeout(r, 100));
    if (log.length !== last) {
      last = log.length;
      quiet = 0;
    }
  }
}

const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};

const times = {cold: [], warm: [], firstCold: [], firstWarm: [], tapCold: [], tapWarm: [], count: [], minCold: [],
               minWarm: []};
let bundle = 0, total = 0, later = 0, minimalBytes = 0, offline = false;
try {
  {
    // serve.sh gzips a file the first time it is asked for, as a host compresses once at deploy time: a
    // visit of each page beforehand, not counted, keeps that from the timings.
    const context = await browser.newContext(phone);
    await context.addInitScript(watchScenes);
    const warmUp = await visit(context, 'warm-up visit');
    await settle(warmUp.page);
    await visitMinimal(context, 'warm-up visit');
    await context.close();
  }
  for (let run = 0; run < args.runs; ++run) {
    // The reference first, then the game, alternating which comes first, so that neither always meets the
    // machine as the other left it.
    const reference = async () => {
      const context = await browser.newContext(phone);
      const from = minimalServer.served.length;
      times.minCold.push(await visitMinimal(context, `run ${run + 1}, reference, first visit`));
      if (run === 0) minimalBytes = minimalServer.served.slice(from).reduce((n, r) => n + r.bytes, 0);
      times.minWarm.push(await visitMinimal(context, `run ${run + 1}, reference, second visit`));
      await context.close();
    };
    if (run % 2 === 0) await reference();
    const context = await browser.newContext(phone);
    await context.addInitScript(watchScenes);
    const from = served.length;
    const first = await visit(context, `run ${run + 1}, first visit`);
    await settle(first.page);
    const laterSet = new Set(await laterFiles(first.page));
    const mine = served.slice(from);
    if (run === 0) {
      total = mine.reduce((n, r) => n + r.bytes, 0);
      bundle = mine.filter((r) => !laterSet.has(r.path)).reduce((n, r) => n + r.bytes, 0);
      later = total - bundle;
      for (const r of mine) console.log(`# first visit: ${r.path} ${r.status} ${r.bytes}${laterSet.has(r.path) ? ' (later)' : ''}`);
    }
    await first.page.close();
    const from2 = served.length;
    const second = await visit(context, `run ${run + 1}, second visit`);
    await settle(second.page);
    const again = served.slice(from2).reduce((n, r) => n + r.bytes, 0);
    for (const [v, kind] of [[first, 'Cold'], [second, 'Warm']]) {
      times[kind.toLowerCase()].push(v.ms);
      times['first' + kind].push(v.marks.Loading);
      times['tap' + kind].push(v.marks.ready);
      if (v.marks.Loading !== undefined && v.marks.Game !== undefined) times.count.push(v.marks.Game - v.marks.Loading);
    }
    const shown = (m) => Object.entries(m).map(([k, v]) => `${k} ${v.toFixed(0)}`).join(', ');
    console.log(`# run ${run + 1}: cold ${first.ms.toFixed(0)} ms (${shown(first.marks)}), warm ${second.ms.toFixed(0)} ms ` +
                `(${shown(second.marks)}), ${again} bytes served on the second visit; reference cold ` +
                `${times.minCold[times.minCold.length - 1].toFixed(0)} ms, warm ${times.minWarm[times.minWarm.length - 1].toFixed(0)} ms`);
    await second.page.close();
    if (run % 2 === 1) await reference();

    if (run === args.runs - 1) {
      // The network cut: the server ends and the browser goes offline.
      await server.stop();
      await context.setOffline(true);
      try {
        const off = await visit(context, 'offline visit');
        // The page opens on the home screen, waiting for the player, with its tables read.
        await off.page.waitForFunction(() => {
          const s = window.pairfall.state();
          return s.settled && s.views && s.views.Home && s.views.Home.buttons['home.play'];
        }, null, {timeout: 15000, polling: 100});
        offline = off.errors.length === 0;
        if (!offline) console.log(`# offline visit: page errors: ${off.errors.join(' | ')}`);
      } catch (e) {
        console.log(`# offline visit: ${e.message.split('\n')[0]}`);
      }
    }
    await context.close();
  }
} catch (e) {
  console.error(`web_bench: ${e.message}`);
  process.exitCode = 1;
} finally {
  await browser.close();
  await server.stop();
  await minimalServer.stop();
}
const ms = (xs) => (xs.length && xs.every((x) => x !== undefined) ? median(xs).toFixed(0) : 'none');
const list = (xs) => xs.map((x) => (x === undefined ? '-' : x.toFixed(0))).join(' ');
if (times.cold.length) {
  console.log(`# ${webDir}, ${args.runs} run(s), scene ${args.scene}, phone 412x915 at 2.625: game cold ` +
              `${list(times.cold)} ms, warm ${list(times.warm)} ms; first frame cold ${list(times.firstCold)}, warm ` +
              `${list(times.firstWarm)}; home takes a tap cold ${list(times.tapCold)}, warm ${list(times.tapWarm)}; ` +
              `count ${list(times.count)}; reference cold ${list(times.minCold)}, warm ${list(times.minWarm)}`);
  console.log(`bundle_gz_bytes ${bundle}`);
  console.log(`later_gz_bytes ${later}`);
  console.log(`total_gz_bytes ${total}`);
  console.log(`minimal_gz_bytes ${minimalBytes}`);
  console.log(`minimal_first_cold_ms ${ms(times.minCold)}`);
  console.log(`minimal_first_warm_ms ${ms(times.minWarm)}`);
  console.log(`first_frame_cold_ms ${ms(times.firstCold)}`);
  console.log(`first_frame_warm_ms ${ms(times.firstWarm)}`);
  console.log(`count_ms ${ms(times.count)}`);
  console.log(`home_tap_cold_ms ${ms(times.tapCold)}`);
  console.log(`home_tap_warm_ms ${ms(times.tapWarm)}`);
  const less = (xs) => (xs.length && xs.every((x) => x !== undefined) ? (median(xs) - kCountMs).toFixed(0) : 'none');
  console.log(`home_tap_less_count_cold_ms ${less(times.tapCold)}`);
  console.log(`home_tap_less_count_warm_ms ${less(times.tapWarm)}`);
  console.log(`startup_cold_ms ${ms(times.cold)}`);
  console.log(`startup_warm_ms ${ms(times.warm)}`);
  console.log(`offline_ok ${offline ? 'yes' : 'no'}`);
}
