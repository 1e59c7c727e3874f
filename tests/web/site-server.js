'use strict';
// A static server for the built site on 127.0.0.1 (a secure context, so the
// offline worker may run), which a test can switch to another folder, take
// off the network, have fail or damage chosen files, or have serve made-up
// files of any size without keeping them anywhere; with `compress`, it sends
// gzip to a browser that takes it, as a web host would.
const fs = require('fs');
const http = require('http');
const path = require('path');
const zlib = require('zlib');

const types = {
  '.html': 'text/html',
  '.js': 'text/javascript',
  '.wasm': 'application/wasm',
  '.png': 'image/png',
  '.webmanifest': 'application/manifest+json',
};

// A made-up file in pieces of a mebibyte, as fast as the client takes them,
// until it is all sent or the client goes away.
function sendMade(made, res) {
  const piece = Buffer.alloc(1 << 20);
  made.sent = 0;
  res.writeHead(200, {'Content-Type': 'application/octet-stream', 'Cache-Control': 'no-cache',
                      ...(made.length ? {'Content-Length': String(made.size)} : {})});
  const more = () => {
    while (made.sent < made.size && !res.destroyed) {
      let bytes = piece.subarray(0, Math.min(piece.length, made.size - made.sent));
      if (made.sent < made.head.length) {
        bytes = Buffer.concat([made.head.subarray(made.sent), bytes]).subarray(0, bytes.length);
      }
      made.sent += bytes.length;
      if (!res.write(bytes)) {
        res.once('drain', more);
        return;
      }
    }
    res.end();
  };
  res.on('close', () => res.destroy());
  more();
}

// roots: {'/prefix/': folder, ..., '/': site folder}.
async function serveSite(roots, {compress = false} = {}) {
  const state = {
    roots,
    // Every connection is cut, as with no network at all.
    down: false,
    // File name -> HTTP status answered instead of the file.
    failing: new Map(),
    // File name -> function from the file's bytes to those served instead.
    damaged: new Map(),
    // Path -> {head: Buffer, size, length}: `head` then zeros up to `size`
    // bytes, made as they are sent; `length` says whether a Content-Length goes
    // with them. sent: how many bytes went out before the answer ended.
    generated: new Map(),
    // Paths asked for, in order.
    asked: [],
  };
  const server = http.createServer((req, res) => {
    const url = decodeURIComponent(new URL(req.url, 'http://127.0.0.1').pathname);
    state.asked.push(url);
    if (state.down) {
      req.socket.destroy();
      return;
    }
    const made = state.generated.get(url);
    if (made) {
      sendMade(made, res);
      return;
    }
    const prefix = Object.keys(state.roots).sort((a, b) => b.length - a.length).find((p) => url.startsWith(p));
    let file = path.join(state.roots[prefix], url.slice(prefix.length));
    if (url.endsWith('/')) {
      file = path.join(file, 'index.html');
    }
    const failWith = state.failing.get(path.basename(file));
    if (failWith) {
      res.writeHead(failWith);
      res.end();
      return;
    }
    fs.readFile(file, (err, body) => {
      if (err) {
        res.writeHead(404);
        res.end();
        return;
      }
      const headers = {
        'Content-Type': types[path.extname(file)] || 'application/octet-stream',
        'Cache-Control': 'no-cache',
      };
      const damage = state.damaged.get(path.basename(file));
      if (damage) {
        body = damage(body);
      }
      if (compress && /\bgzip\b/.test(req.headers['accept-encoding'] || '') && path.extname(file) !== '.png') {
        body = zlib.gzipSync(body, {level: 9});
        headers['Content-Encoding'] = 'gzip';
        headers['Vary'] = 'Accept-Encoding';
      }
      res.writeHead(200, headers);
      res.end(body);
    });
  });
  // Chromium keeps connections open; closing must not wait for them.
  const sockets = new Set();
  server.on('connection', (s) => {
    sockets.add(s);
    s.on('close', () => sockets.delete(s));
  });
  await new Promise((r) => server.listen(0, '127.0.0.1', r));
  state.url = 'http://127.0.0.1:' + server.address().port + '/';
  state.close = () => {
    sockets.forEach((s) => s.destroy());
    return new Promise((r) => server.close(r));
  };
  return state;
}

module.exports = {serveSite};
