'use strict';
// Brings the game's WebAssembly and pack with a bar that shows how much has
// arrived, names a file that did not arrive and offers to try again, then
// starts the game's script on what it brought. Runs after page.js, which made
// window.Module. Once the game is here, the worker that keeps the site for
// play without a network (sw.js) is registered, where the browser has one.
(() => {
  // Written in by the build, for a server that sends no length (a compressed
  // answer) and to tell a file of another build or a damaged one.
  const files = [
    {name: 'drizzlewick.wasm', size: @DW_WASM_SIZE@, sha256: '@DW_WASM_SHA256@'},
    {name: 'drizzlewick.data', size: @DW_DATA_SIZE@, sha256: '@DW_DATA_SHA256@'},
  ];
  const script = 'drizzlewick.js';
  const total = files.reduce((sum, f) => sum + f.size, 0);

  const $ = (id) => document.getElementById(id);
  const message = $('message');
  const detail = $('detail');
  // Both are in the page from the start, so nothing moves when loading begins.
  const bar = $('progress');
  bar.max = total;
  bar.value = 0;
  const retry = $('retry');

  // Read by the browser tests.
  const dw = window.dw;
  dw.loaded = 0;
  dw.loadTotal = total;

  function update() {
    const got = files.reduce((sum, f) => sum + (f.got || 0), 0);
    dw.loaded = got;
    bar.value = got;
    message.textContent = 'Loading… ' + Math.floor((100 * got) / total) + ' %';
  }

  // A file that did not arrive: which, why, and the way to try again. A
  // WebAssembly that came but would not start takes the page afresh.
  let reloadToRetry = false;
  function failed(name, why, reload) {
    dw.loadFailed = name;
    reloadToRetry = !!reload;
    message.textContent = 'Cannot load ' + name;
    detail.textContent = why;
    detail.hidden = false;
    bar.hidden = true;
    retry.hidden = false;
    retry.focus();
    console.warn('drizzlewick: ' + name + ': ' + why);
  }

  async function fetchFile(f) {
    f.got = 0;
    const answer = await fetch(f.name);
    if (!answer.ok) {
      throw new Error(answer.status + ' ' + answer.statusText);
    }
    const bytes = new Uint8Array(f.size);
    let at = 0;
    const reader = answer.body.getReader();
    for (;;) {
      const {done, value} = await reader.read();
      if (done) {
        break;
      }
      if (at + value.length > bytes.length) {
        throw new Error('more than the ' + f.size + ' bytes of this build');
      }
      bytes.set(value, at);
      at += value.length;
      f.got = at;
      update();
    }
    if (at !== f.size) {
      throw new Error(at + ' bytes of ' + f.size);
    }
    // A browser hashes only for a secure context (https, or this machine);
    // elsewhere the size is all that is checked.
    if (crypto.subtle) {
      const sum = Array.from(new Uint8Array(await crypto.subtle.digest('SHA-256', bytes)),
                             (b) => b.toString(16).padStart(2, '0')).join('');
      if (sum !== f.sha256) {
        throw new Error('damaged: its SHA-256 is not this build\'s (' + sum.slice(0, 16) + '…)');
      }
    }
    return bytes;
  }

  // Everything that has not arrived yet, at once; then the game's script.
  async function load() {
    dw.loadFailed = null;
    retry.hidden = true;
    detail.hidden = true;
    bar.hidden = false;
    update();
    const results = await Promise.all(files.map(async (f) => {
      if (!f.bytes) {
        try {
          f.bytes = await fetchFile(f);
        } catch (err) {
          return {f, err};
        }
      }
      return null;
    }));
    const bad = results.find((r) => r !== null);
    if (bad) {
      failed(bad.f.name, bad.err.message);
      return;
    }
    startScript();
  }

  function startScript() {
    const [wasm, data] = files;
    Module.instantiateWasm = (imports, receive) => {
      WebAssembly.instantiate(wasm.bytes, imports).then((r) => {
        wasm.bytes = null;
        receive(r.instance, r.module);
      }, (err) => failed(wasm.name, err.message, true));
      return {};
    };
    Module.getPreloadedPackage = () => {
      const buffer = data.bytes.buffer;
      data.bytes = null;
      return buffer;
    };
    bar.hidden = true;
    message.textContent = 'Starting…';
    // Not before: the worker fetches the site too.
    keepForOffline();
    const tag = document.createElement('script');
    tag.src = script;
    tag.onerror = () => {
      tag.remove();
      failed(script, 'the script did not load');
    };
    document.body.append(tag);
  }

  retry.addEventListener('click', (e) => {
    e.stopPropagation();
    if (reloadToRetry) {
      location.reload();
    } else if (dw.loadFailed === script) {
      startScript();
    } else {
      load();
    }
  });

  // Served over http(s), the site is kept for the next visit, which then
  // needs no network. A file opened from disk has no worker.
  function keepForOffline() {
    const able = 'serviceWorker' in navigator && window.isSecureContext && /^https?:$/.test(location.protocol);
    if (!able || dw.offline !== undefined) {
      return;
    }
    dw.offline = null;
    navigator.serviceWorker.register('sw.js', {updateViaCache: 'none'}).then((registration) => {
      dw.offline = registration;
    }, (err) => console.warn('drizzlewick: no copy for offline play: ' + err.message));
  }

  load();
})();
