// The page's service worker: keeps every file of one version of the game in a cache of that version, so a
// second visit, and one without a network, start from it at once. The build writes the list in (see
// package_web.mjs): `hashed` are files whose names carry their content's hash, `plain` the few that a
// browser asks for by name (the web app manifest and its icons), `page` the hashed copy of index.html that
// every visit of the page is answered with.
// An update is a new sw.js: the browser finds it on a visit, this worker installs the new version beside
// the old one, taking the files that did not change from the old cache, and then takes over; the version
// after is what the next visit opens.
// config.json (the server the host names) is the host's, not the build's: it is asked of the network at
// every visit, as the page is revalidated, and the last answer is kept for a visit without a network.
'use strict';
const BUILD = /*@PAIRFALL_CACHE@*/null;
const PREFIX = 'pairfall-';
const CACHE = PREFIX + BUILD.version;
const CONFIG = new URL('config.json', self.registration.scope).href;

self.addEventListener('install', (event) => {
  event.waitUntil((async () => {
    const cache = await caches.open(CACHE);
    for (const url of BUILD.hashed) {
      // Same name, same bytes: a file an older version holds needs no download.
      const old = await caches.match(url);
      if (old) await cache.put(url, old);
      else await cache.add(url);
    }
    // Unhashed names may hold other bytes than last time: past the browser's HTTP cache.
    for (const url of BUILD.plain) await cache.add(new Request(url, {cache: 'no-cache'}));
    // The host's config.json as it is now (the first visit asked for it before this worker answered), else
    // the one an older version kept: a visit without a network plays with the server its host named.
    try {
      const reply = await fetch(new Request(CONFIG, {cache: 'no-cache'}));
      if (reply.ok) await cache.put(CONFIG, reply);
    } catch (e) {
      const config = await caches.match(CONFIG);
      if (config) await cache.put(CONFIG, config);
    }
    await self.skipWaiting();
  })());
});

self.addEventListener('activate', (event) => {
  event.waitUntil((async () => {
    for (const name of await caches.keys())
      if (name.startsWith(PREFIX) && name !== CACHE) await caches.delete(name);
    await self.clients.claim();
  })());
});

// The version's cache, opened once per run of the worker: a visit asks it for a dozen files at once.
let cacheOpen = null;
const opened = () => (cacheOpen = cacheOpen || caches.open(CACHE));

self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET' || new URL(request.url).origin !== self.location.origin) return;
  if (request.url.split('?')[0] === CONFIG) {
    event.respondWith((async () => {
      const cache = await caches.open(CACHE);
      try {
        const reply = await fetch(request);
        if (reply.ok) await cache.put(CONFIG, reply.clone());
        else if (reply.status === 404) await cache.delete(CONFIG);  // the host took it away
        return reply;
      } catch (e) {
        const kept = await cache.match(CONFIG);
        if (kept) return kept;
        throw e;
      }
    })());
    return;
  }
  event.respondWith((async () => {
    const cache = await opened();
    // The page of this version, whatever address it was opened at within the scope: its files are the
    // ones this cache holds.
    const hit = request.mode === 'navigate' ? await cache.match(BUILD.page) : await cache.match(request);
    return hit || fetch(request);
  })());
});
