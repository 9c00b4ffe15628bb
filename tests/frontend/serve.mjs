// app/web/serve.sh for the browser test and the benchmark: the page as a host would serve it (its cache
// headers, gzip, the service worker's type), on a free port of 127.0.0.1, with every response it sent.
import {spawn} from 'node:child_process';
import path from 'node:path';
import readline from 'node:readline';
import {fileURLToPath} from 'node:url';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');

// Resolves to {url, served, stop}: served lists {path, status, bytes} (body bytes, as sent) in order. A port
// of 0 takes any free one.
export function serve(dir, port = 0) {
  const served = [];
  const child = spawn('sh', [path.join(root, 'app/web/serve.sh'), dir, String(port)], {
    env: {...process.env, PAIRFALL_SERVE_LOG: '1', HOST: '127.0.0.1'},
    stdio: ['ignore', 'pipe', 'inherit'],
  });
  let running = true;
  const ended = new Promise((resolve) => child.on('exit', () => {
    running = false;
    resolve();
  }));
  return new Promise((resolve, reject) => {
    readline.createInterface({input: child.stdout}).on('line', (line) => {
      const m = line.match(/^serve: (\S+) (\S+) (\d+) (\d+)$/);
      if (m) served.push({path: m[2].split('?')[0], status: Number(m[3]), bytes: Number(m[4])});
      const u = line.match(/(http:\/\/\S+\/)/);
      if (u) resolve({url: u[1], served, stop: async () => {
        if (running) child.kill();
        await ended;
      }});
    });
    ended.then(() => reject(new Error('serve.sh ended before it served')));
  });
}
