// Start-up benchmark of the web build, run by hand or by the benchmark table (never a timed test): serves the
// build with app/web/serve.sh (its real headers and gzip), opens it in Debian's chromium through
// playwright-core at a phone's size and prints figures, one "key value" line each:
//   bundle_gz_bytes  bytes served for the first visit's play: everything but the files the page fetches
//                    only for later levels and themes
//   total_gz_bytes   every byte the first visit downloads, those later files included
//   startup_cold_ms  navigation to the first drawn frame of the scene (median), empty cache, new profile
//   startup_warm_ms  the same on the next visit of that profile
//   offline_ok       yes when, with the server gone and the browser offline, a visit still draws the scene
//                    and its home screen comes to wait for the player
// Lines starting with '#' give the detail behind them.
// usage: node tests/frontend/web_bench.mjs [--build DIR] [--runs N] [--scene NAME]
//   DIR: a web build's page folder (holding index.html) or a build folder with web/ in it (default
//   build-web); NAME: the scene whose first frame counts (default Game, the first scene after loading).
import fs from 'node:fs';
import path from 'node:path';
import {fileURLToPath} from 'node:url';

import {serve} from './serve.mjs';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const args = {build: path.join(root, 'build-web'), runs: 5, scene: 'Game'};
for (let i = 2; i < process.argv.length; ++i) {
  const a = process.argv[i];
  const value = () => {
    if (i + 1 >= process.argv.length) die(`${a} needs a value`);
    return process.argv[++i];
  };
  if (a === '--build') args.build = path.resolve(value());
  else if (a === '--runs') args.runs = Math.max(1, parseInt(value(), 10) || 1);
  else if (a === '--scene') args.scene = value();
  else if (a === '--help') {
    console.log('usage: node tests/frontend/web_bench.mjs [--build DIR] [--runs N] [--scene NAME]');
    process.exit(0);
  } else die(`unknown option ${a}`);
}
const webDir = fs.existsSync(path.join(args.build, 'index.html')) ? args.build : path.join(args.build, 'web');
if (!fs.existsSync(path.join(webDir, 'index.html'))) die(`no index.html in ${args.build} or ${args.build}/web`);
const chromiumPath = process.env.CHROMIUM || '/usr/bin/chromium';
const phone = {viewport: {width: 412, height: 915}, deviceScaleFactor: 2.625, isMobile: true, hasTouch: true};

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

const server = await serve(webDir).catch((e) => die(e.message));
const {url, served} = server;

const browser = await chromium.launch({
  executablePath: chromiumPath,
  headless: true,
  args: ['--use-angle=swiftshader', '--enable-unsafe-swiftshader', '--ignore-gpu-blocklist', '--no-sandbox',
         '--autoplay-policy=no-user-gesture-required'],
});

// Where the page records the first frame it drew of each scene, in ms from navigation; a page without that
// record is watched once per animation frame instead (one frame coarser).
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
      const drawn = window.pairfall && window.pairfall.drawn;
      return (drawn && drawn[scene] !== undefined) || (window.__benchSeen && window.__benchSeen[scene] !== undefined);
    }, args.scene, {timeout: 30000, polling: 20});
  } catch (e) {
    throw new Error(`${what}: scene ${args.scene} never drawn (errors: ${errors.join(' | ') || 'none'})`);
  }
  const marks = await page.evaluate(() => {
    const hook = window.pairfall || {};
    return {...hook.marks, ...window.__benchSeen, ...hook.drawn};
  });
  return {page, ms: marks[args.scene], marks, errors};
}

// The page's own list of what it downloads for later (other picture sets, themes), when it has one.
async function laterFiles(page) {
  return page.evaluate(() => {
    const c = window.pairfall && window.pairfall.content;
    return c && c.files ? c.files.filter((f) => f.phase === 'later').map((f) => new URL(f.url, location.href).pathname) : [];
  });
}

// Until the service worker (if the page has one) is active and nothing has been served for a while.
async function settle(page) {
  await page.evaluate(async () => {
    if (!navigator.serviceWorker) return;
    const reg = await navigator.serviceWorker.getRegistration();
    if (reg) await Promise.race([navigator.serviceWorker.ready, new Promise((r) => setTimeout(r, 20000))]);
  });
  for (let quiet = 0, last = served.length; quiet < 15; ++quiet) {
    await new Promise((r) => setTimeout(r, 100));
    if (served.length !== last) {
      last = served.length;
      quiet = 0;
    }
  }
}

const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};

const cold = [], warm = [];
let bundle = 0, total = 0, offline = false;
try {
  {
    // serve.sh gzips a file the first time it is asked for, as a host compresses once at deploy time: a
    // visit beforehand, not counted, keeps that from the timings.
    const context = await browser.newContext(phone);
    await context.addInitScript(watchScenes);
    const warmUp = await visit(context, 'warm-up visit');
    await settle(warmUp.page);
    await context.close();
  }
  for (let run = 0; run < args.runs; ++run) {
    const context = await browser.newContext(phone);
    await context.addInitScript(watchScenes);
    const from = served.length;
    const first = await visit(context, `run ${run + 1}, first visit`);
    cold.push(first.ms);
    await settle(first.page);
    const later = new Set(await laterFiles(first.page));
    const mine = served.slice(from);
    if (run === 0) {
      total = mine.reduce((n, r) => n + r.bytes, 0);
      bundle = mine.filter((r) => !later.has(r.path)).reduce((n, r) => n + r.bytes, 0);
      for (const r of mine) console.log(`# first visit: ${r.path} ${r.status} ${r.bytes}${later.has(r.path) ? ' (later)' : ''}`);
    }
    await first.page.close();
    const from2 = served.length;
    const second = await visit(context, `run ${run + 1}, second visit`);
    warm.push(second.ms);
    await settle(second.page);
    const again = served.slice(from2).reduce((n, r) => n + r.bytes, 0);
    const shown = (m) => Object.entries(m).map(([k, v]) => `${k} ${v.toFixed(0)}`).join(', ');
    console.log(`# run ${run + 1}: cold ${first.ms.toFixed(0)} ms (${shown(first.marks)}), warm ${second.ms.toFixed(0)} ms ` +
                `(${shown(second.marks)}), ${again} bytes served on the second visit`);
    await second.page.close();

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
}
if (cold.length) {
  console.log(`# ${webDir}, ${args.runs} run(s), scene ${args.scene}, phone 412x915 at 2.625, ` +
              `cold ${cold.map((x) => x.toFixed(0)).join(' ')} ms, warm ${warm.map((x) => x.toFixed(0)).join(' ')} ms`);
  console.log(`bundle_gz_bytes ${bundle}`);
  console.log(`total_gz_bytes ${total}`);
  console.log(`startup_cold_ms ${median(cold).toFixed(0)}`);
  if (warm.length) console.log(`startup_warm_ms ${median(warm).toFixed(0)}`);
  console.log(`offline_ok ${offline ? 'yes' : 'no'}`);
}
