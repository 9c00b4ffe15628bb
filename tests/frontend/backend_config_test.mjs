// How the page finds its server (app/web/backend_config.js): config.json when the host has one, else the
// page's own origin under /api; a config.json that is there but unreadable leaves the page offline rather
// than on a server its host did not name. Runs on node: node tests/frontend/backend_config_test.mjs
import assert from 'node:assert/strict';
import {createRequire} from 'node:module';

const require = createRequire(import.meta.url);
const config = require('../../app/web/backend_config.js');
const page = 'https://play.example.com/game/index.html';
const origin = {url: 'https://play.example.com/api', source: "the page's origin", error: ''};
const named = (url) => ({url, source: 'config.json', error: ''});
const cases = [
  ['no config.json', 404, '', origin],
  ['no answer at all', 0, '', origin],
  ['a server', 200, '{"backend": "https://api.example.net/v"}', named('https://api.example.net/v')],
  ['no server', 200, '{"backend": "none"}', named('none')],
  ['an empty value', 200, '{"backend": ""}', named('')],
  ['other keys beside it', 200, '{"backend": "https://a.example", "x": 1}', named('https://a.example')],
];
for (const [what, status, text, want] of cases) assert.deepEqual(config.fromReply(status, text, page), want, what);
// A config.json that is there and cannot be read: an error, and no URL to fall back on.
for (const [what, status, text] of [
  ['a server error', 500, '{"backend": "https://a.example"}'],
  ['not JSON', 200, '<html>'],
  ['no backend key', 200, '{"server": "https://a.example"}'],
  ['a backend that is not text', 200, '{"backend": 8765}'],
  ['an array', 200, '["https://a.example"]'],
]) {
  const got = config.fromReply(status, text, page);
  assert.equal(got.url, '', what);
  assert.equal(got.source, 'config.json', what);
  assert.match(got.error, /config\.json/, what);
}

// load(): config.json beside the page, revalidated with the host at every start.
const asked = [];
const answer = (status, text) => (u, init) => {
  asked.push([u, init.cache]);
  return Promise.resolve({status, text: () => Promise.resolve(text)});
};
assert.deepEqual(await config.load(answer(200, '{"backend": "none"}'), page), named('none'));
assert.deepEqual(asked, [['https://play.example.com/game/config.json', 'no-cache']]);
assert.deepEqual(await config.load(answer(404, 'missing'), page), origin);
assert.deepEqual(await config.load(() => Promise.reject(new TypeError('offline')), page), origin);
console.log('backend_config: ok');
