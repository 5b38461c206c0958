// The game's files for one build, kept for starts without the network. VERSION and FILES
// are written by tools/web/stamp-version.mjs: FILES maps each file to its SHA-256, VERSION
// is the digest of that list, so any changed file makes a new version (and a new worker).
const VERSION = '@VERSION@';
const FILES = @FILES@;
const PREFIX = 'zelkora-';
const CACHE = PREFIX + VERSION;

const hex = (buffer) => Array.from(new Uint8Array(buffer), (b) => b.toString(16).padStart(2, '0')).join('');

// All files of this version or none: each is fetched past the browser's HTTP cache and
// checked against its digest before any is kept, so a broken download leaves no half version
// and the worker in use stays.
self.addEventListener('install', (event) => {
  event.waitUntil((async () => {
    const fetched = await Promise.all(Object.entries(FILES).map(async ([name, digest]) => {
      const response = await fetch(new Request(name, { cache: 'no-store' }));
      if (!response.ok) throw new Error(`${name}: HTTP ${response.status}`);
      const body = await response.clone().arrayBuffer();
      const got = hex(await crypto.subtle.digest('SHA-256', body));
      if (got !== digest) throw new Error(`${name}: its digest is ${got}, not ${digest}`);
      return [name, response];
    }));
    const cache = await caches.open(CACHE);
    try {
      for (const [name, response] of fetched) await cache.put(new URL(name, self.registration.scope).href, response);
    } catch (e) {
      await caches.delete(CACHE);
      throw e;
    }
  })().catch((e) => {
    console.error(`zelkora: version ${VERSION} cannot be installed: ${e.message}`);
    throw e;
  }));
});

// A new version becomes active only when no page runs the old one (the next start); then the
// old versions' files go.
self.addEventListener('activate', (event) => {
  event.waitUntil((async () => {
    for (const name of await caches.keys())
      if (name.startsWith(PREFIX) && name !== CACHE) await caches.delete(name);
    await self.clients.claim();
  })());
});

// Only this version's own files are answered here; everything else (the back end's replies,
// the creatives) goes to the network untouched and is never kept by the worker.
self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET') return;
  const url = new URL(request.url);
  const scope = new URL(self.registration.scope);
  if (url.origin !== scope.origin || !url.pathname.startsWith(scope.pathname)) return;
  let name = url.pathname.slice(scope.pathname.length);
  if (name === '') name = 'index.html';
  if (!Object.prototype.hasOwnProperty.call(FILES, name)) return;
  event.respondWith((async () => {
    const cache = await caches.open(CACHE);
    const kept = await cache.match(new URL(name, scope).href);
    return kept || fetch(request);
  })());
});

// The page asks which version runs.
self.addEventListener('message', (event) => {
  if (event.data === 'version' && event.source) event.source.postMessage({ version: VERSION });
});
