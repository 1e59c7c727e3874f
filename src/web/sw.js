'use strict';
// Keeps the site for play without a network. Each build's files go whole
// into one cache named by their content, each checked against the hash the
// build wrote here, before this worker may take over; pages are then served
// from that cache only, and the caches of older builds go once this build is
// the active one. A new build waits until no page of the old one is open, so
// no page ever holds files of two builds.
const BUILD = '@DW_BUILD@';
// Every file of the site but this one, with the SHA-256 of its bytes.
const FILES = {
@DW_FILES@
};
const SCOPE = new URL(self.registration.scope);
const PREFIX = 'drizzlewick ' + SCOPE.href + ' ';
const CACHE = PREFIX + BUILD;
const TYPES = {
  html: 'text/html; charset=utf-8',
  js: 'text/javascript',
  wasm: 'application/wasm',
  png: 'image/png',
  webmanifest: 'application/manifest+json',
};

const hex = (buffer) => Array.from(new Uint8Array(buffer), (b) => b.toString(16).padStart(2, '0')).join('');

// The file's bytes as this build made them, or an error that says why not.
async function fetchChecked(name) {
  // Past the browser's own cache, which may still hold another build's file.
  const answer = await fetch(new URL(name, SCOPE), {cache: 'no-cache'});
  if (!answer.ok) {
    throw new Error(name + ': ' + answer.status + ' ' + answer.statusText);
  }
  const bytes = await answer.arrayBuffer();
  if (hex(await crypto.subtle.digest('SHA-256', bytes)) !== FILES[name]) {
    throw new Error(name + ': not the file of build ' + BUILD);
  }
  // A fresh answer: no redirect or server header of the original comes along.
  const type = TYPES[name.slice(name.lastIndexOf('.') + 1)] || 'application/octet-stream';
  return new Response(bytes, {headers: {'Content-Type': type, 'Content-Length': String(bytes.byteLength)}});
}

self.addEventListener('install', (event) => {
  event.waitUntil((async () => {
    const names = Object.keys(FILES);
    const answers = await Promise.all(names.map(fetchChecked));
    const cache = await caches.open(CACHE);
    await Promise.all(names.map((name, i) => cache.put(new URL(name, SCOPE), answers[i])));
  })().catch(async (err) => {
    // Nothing half-kept: the old build, if any, goes on serving.
    await caches.delete(CACHE);
    throw err;
  }));
});

self.addEventListener('activate', (event) => {
  event.waitUntil((async () => {
    for (const name of await caches.keys()) {
      if (name.startsWith(PREFIX) && name !== CACHE) {
        await caches.delete(name);
      }
    }
  })());
});

self.addEventListener('fetch', (event) => {
  const request = event.request;
  const url = new URL(request.url);
  if (request.method !== 'GET' || url.origin !== SCOPE.origin || !url.pathname.startsWith(SCOPE.pathname)) {
    return;
  }
  // The address's query (?record, ?replay=) is the page's business.
  const name = url.pathname.slice(SCOPE.pathname.length) || 'index.html';
  if (!Object.prototype.hasOwnProperty.call(FILES, name)) {
    return;
  }
  event.respondWith((async () => {
    const kept = await (await caches.open(CACHE)).match(new URL(name, SCOPE));
    return kept || fetch(request);
  })());
});
