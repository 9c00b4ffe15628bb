// Builds the benches' reference page (minimal_page/: a WebGL canvas cleared every frame, emcc -O2) into a
// folder laid out as the game's page is: its code under files/ with content hashes in the names, so serve.sh
// gives it the same headers, gzip and caching. Returns that folder; built again only when its sources change.
import {execFileSync} from 'node:child_process';
import crypto from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';
import {fileURLToPath} from 'node:url';

const here = path.join(path.dirname(fileURLToPath(import.meta.url)), 'minimal_page');

export function buildMinimal(outDir) {
  const source = fs.readFileSync(path.join(here, 'minimal.c'));
  const template = fs.readFileSync(path.join(here, 'index.html'), 'utf8');
  const key = crypto.createHash('sha256').update(source).update(template).digest('hex').slice(0, 16);
  const stamp = path.join(outDir, 'built');
  if (fs.existsSync(stamp) && fs.readFileSync(stamp, 'utf8') === key) return outDir;
  fs.rmSync(outDir, {recursive: true, force: true});
  const code = path.join(outDir, 'code');
  fs.mkdirSync(code, {recursive: true});
  fs.mkdirSync(path.join(outDir, 'files'));
  execFileSync(process.env.EMCC || 'emcc', [path.join(here, 'minimal.c'), '-O2', '-sENVIRONMENT=web',
                                            '-o', path.join(code, 'minimal.js')], {stdio: ['ignore', 'ignore', 'inherit']});
  const place = (name) => {
    const bytes = fs.readFileSync(path.join(code, name));
    const dot = name.lastIndexOf('.');
    const hashed = `files/${name.slice(0, dot)}.${crypto.createHash('sha256').update(bytes).digest('hex').slice(0, 16)}${name.slice(dot)}`;
    fs.writeFileSync(path.join(outDir, hashed), bytes);
    return hashed;
  };
  const page = template.replace('@WASM@', place('minimal.wasm')).replace('@JS@', place('minimal.js'));
  fs.writeFileSync(path.join(outDir, 'index.html'), page);
  fs.writeFileSync(stamp, key);
  return outDir;
}
