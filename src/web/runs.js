'use strict';
// The best runs in the page: the ten best of the described game and of each
// day's rain (30 days kept), each with its recording, in IndexedDB. A panel
// over the picture lists them, opened with B on the title, a gamepad's North
// button or the Best runs button; each has Watch and Download, and a
// recording chosen or dropped onto the page plays the same way. Runs after
// page.js, which made window.dw.
(() => {
  const kept = 10;
  const daysKept = 30;
  // The most a recording may be here, as for a replay fetched by address.
  const bound = 64 * 1024 * 1024;
  const $ = (id) => document.getElementById(id);
  const panel = $('runs');
  const lists = $('runs-lists');
  const note = $('runs-note');
  const runLines = document.querySelectorAll('.runline');
  const line = (text) => {
    for (const l of runLines) {
      l.textContent = text;
      l.hidden = text === '';
    }
  };
  const picker = $('runs-file');

  const today = () => new Date().toISOString().slice(0, 10);
  const daysBefore = (date, n) => new Date(Date.parse(date + 'T00:00:00Z') - n * 86400000).toISOString().slice(0, 10);
  // Each store's trouble is said once, on the page and in the console.
  const said = new Set();
  function say(text) {
    if (said.has(text)) {
      return;
    }
    said.add(text);
    console.warn('drizzlewick: ' + text);
    note.textContent = text;
    note.hidden = false;
  }

  let db = null;
  function open() {
    if (db) {
      return db;
    }
    db = new Promise((resolve, reject) => {
      if (!window.indexedDB) {
        reject(new Error('this browser keeps no data for pages'));
        return;
      }
      let request;
      try {
        request = indexedDB.open('drizzlewick', 1);
      } catch (err) {
        reject(err);
        return;
      }
      request.onupgradeneeded = () => request.result.createObjectStore('runs', {keyPath: 'id', autoIncrement: true});
      request.onsuccess = () => resolve(request.result);
      request.onerror = () => reject(request.error || new Error('refused'));
      request.onblocked = () => reject(new Error('another tab holds an older copy of the runs'));
    });
    db.catch(() => {
      db = null;
    });
    return db;
  }

  const done = (request) =>
    new Promise((resolve, reject) => {
      request.onsuccess = () => resolve(request.result);
      request.onerror = () => reject(request.error);
    });

  // Every kept run, without its recording's bytes read into view.
  async function all() {
    const store = (await open()).transaction('runs').objectStore('runs');
    return done(store.getAll());
  }

  // The list order: points, then the run played first, then the one kept first.
  const order = (a, b) => b.points - a.points || (a.when < b.when ? -1 : a.when > b.when ? 1 : 0) || a.id - b.id;

  // Which runs stay: the ten best of each mode, and the days of rain of the
  // last 30 days.
  function chosen(runs) {
    const oldest = daysBefore(today(), daysKept);
    const byMode = new Map();
    for (const r of runs) {
      if (r.mode !== 'free' && r.mode < oldest) {
        continue;
      }
      if (!byMode.has(r.mode)) {
        byMode.set(r.mode, []);
      }
      byMode.get(r.mode).push(r);
    }
    const stay = new Set();
    for (const list of byMode.values()) {
      list.sort(order);
      for (const r of list.slice(0, kept)) {
        stay.add(r.id);
      }
    }
    return stay;
  }

  // Keeps a run that reached the game-over screen, in one transaction: the
  // list on disk is the old one or the new one, never a mix.
  async function keep(info, bytes) {
    const best = Math.max(info.points, ...(await all().catch(() => [])).filter((r) => r.mode === info.mode).map((r) => r.points));
    line(info.points + ' points · best ' + best);
    const database = await open();
    await new Promise((resolve, reject) => {
      const t = database.transaction('runs', 'readwrite');
      const store = t.objectStore('runs');
      store.add(Object.assign({}, info, {recording: bytes})).onsuccess = () => {
        const everything = store.getAll();
        everything.onsuccess = () => {
          const stay = chosen(everything.result);
          for (const r of everything.result) {
            if (!stay.has(r.id)) {
              store.delete(r.id);
            }
          }
        };
      };
      t.oncomplete = resolve;
      t.onerror = () => reject(t.error);
      t.onabort = () => reject(t.error || new Error('the store refused the run'));
    });
  }

  // The score board (board.js) hears of each run too, kept or not.
  dw.onRun = (info, bytes) => {
    keep(info, bytes).catch((err) => say('Runs are not kept: ' + (err && err.name === 'QuotaExceededError' ? 'the browser\'s storage is full' : (err && err.message) || 'refused')));
    if (dw.onRunForBoard) {
      dw.onRunForBoard(info, bytes);
    }
  };
  dw.rainLine = (caption) => line(caption.replace(/^\s*[—-]\s*/, ''));

  const minutes = (s) => Math.floor(s / 60) + ':' + String(s % 60).padStart(2, '0');
  const fileName = (r) => 'drizzlewick-' + r.mode + '-' + r.points + '-' + r.when.replace(/[-:]/g, '').replace(/Z$/, '') + '.dwr';

  let entries = [];
  let chosenAt = 0;

  function choose(i) {
    if (entries.length === 0) {
      return;
    }
    chosenAt = (i + entries.length) % entries.length;
    entries.forEach((e, n) => e.row.classList.toggle('chosen', n === chosenAt));
    entries[chosenAt].row.scrollIntoView({block: 'nearest'});
  }

  // The run kept last is marked new.
  let newest = null;
  function listOf(title, runs) {
    const section = document.createElement('section');
    const h = document.createElement('h2');
    h.textContent = title;
    section.append(h);
    if (runs.length === 0) {
      const p = document.createElement('p');
      p.className = 'empty';
      p.textContent = 'No runs yet.';
      section.append(p);
      return section;
    }
    const ol = document.createElement('ol');
    runs.forEach((r, n) => {
      const li = document.createElement('li');
      const text = document.createElement('span');
      text.textContent = (n + 1) + '. ' + r.points + ' points · ' + minutes(r.seconds) + ' · ' + r.when.slice(0, 10);
      li.append(text);
      if (r.id === newest) {
        const mark = document.createElement('b');
        mark.className = 'new';
        mark.textContent = 'new';
        li.append(mark);
      }
      const watch = document.createElement('button');
      watch.type = 'button';
      watch.textContent = 'Watch';
      watch.addEventListener('click', () => play(r));
      const download = document.createElement('a');
      download.textContent = 'Download';
      download.download = fileName(r);
      download.href = URL.createObjectURL(new Blob([r.recording], {type: 'application/octet-stream'}));
      li.append(watch, download);
      ol.append(li);
      entries.push({row: li, play: () => play(r)});
    });
    section.append(ol);
    return section;
  }

  // The panel's tabs: the runs kept here, and the score board's when the
  // page has one. Each fills the lists and gives its rows: {row, play}.
  const tabs = [{title: 'Best runs', fill: fillRuns}];
  let tabAt = 0;
  const tabBar = $('runs-tabs');
  function drawTabs() {
    tabBar.textContent = '';
    tabBar.hidden = tabs.length < 2;
    tabs.forEach((t, n) => {
      const b = document.createElement('button');
      b.type = 'button';
      b.textContent = t.title;
      b.setAttribute('role', 'tab');
      b.setAttribute('aria-selected', String(n === tabAt));
      b.addEventListener('click', () => toTab(n));
      tabBar.append(b);
    });
  }
  async function fill() {
    for (const a of lists.querySelectorAll('a[href^="blob:"]')) {
      URL.revokeObjectURL(a.href);
    }
    lists.textContent = '';
    entries = [];
    drawTabs();
    // Filled aside, and shown only while still the tab chosen: a list that
    // arrives late never lands under a newer one.
    const tab = tabs[tabAt];
    const box = document.createElement('div');
    const rows = await tab.fill(box);
    if (tabs[tabAt] !== tab) {
      return;
    }
    lists.replaceChildren(...box.childNodes);
    if (rows) {
      entries = rows;
    }
    choose(0);
  }
  function toTab(n) {
    tabAt = (n + tabs.length) % tabs.length;
    fill();
  }

  async function fillRuns(into) {
    let runs = [];
    try {
      runs = await all();
    } catch (err) {
      say('Runs are not kept: ' + err.message);
    }
    newest = runs.reduce((m, r) => Math.max(m, r.id), -1);
    const of = (mode) => runs.filter((r) => r.mode === mode).sort(order).slice(0, kept);
    into.append(listOf('Best runs', of('free')), listOf('Today\'s rain, ' + today(), of(today())));
  }

  function play(run) {
    close();
    dw.watch(run.recording, run.mode + ' run of ' + run.points + ' points');
  }

  const isOpen = () => !panel.hidden;
  async function show() {
    if (isOpen() || dw.state !== 'running' || dw.replaying) {
      return;
    }
    dw.held = true;
    dwKeys.releaseAll();
    panel.hidden = false;
    await fill();
    panel.focus();
  }
  function close() {
    panel.hidden = true;
    dw.held = false;
    $('canvas').focus();
  }
  // What board.js needs of the panel: a tab of its own, watching, and saying.
  dw.runs = {show, close, isOpen, say,
    addTab: (tab) => {
      tabs.push(tab);
      drawTabs();
    },
    watch: (bytes, name) => {
      close();
      dw.watch(bytes, name);
    },
    refill: () => isOpen() && fill(),
    tabTitle: () => tabs[tabAt].title,
    toTab};

  const onTitle = () =>
    dw.state === 'running' && !dw.replaying && Module._dw_web_scene && UTF8ToString(Module._dw_web_scene()) === 'splash';

  // The board's name form (board.js) over the panel takes the keys itself.
  const asking = () => !$('board-name').hidden;
  // Keys reach the panel, and none reaches the game while it is open.
  window.addEventListener('keydown', (e) => {
    if (asking()) {
      return;
    }
    if (isOpen()) {
      const k = e.key.toLowerCase();
      if (e.target instanceof HTMLInputElement) {
        return;
      }
      e.stopImmediatePropagation();
      if (k === 'arrowdown' || k === 'arrowup') {
        e.preventDefault();
        choose(chosenAt + (k === 'arrowdown' ? 1 : -1));
      } else if (k === 'arrowleft' || k === 'arrowright') {
        e.preventDefault();
        if (!e.repeat) {
          toTab(tabAt + (k === 'arrowright' ? 1 : -1));
        }
      } else if (k === 'z' && !e.repeat && entries[chosenAt]) {
        entries[chosenAt].play();
      } else if ((k === 'x' || k === 'escape' || k === 'b') && !e.repeat) {
        close();
      }
    } else if (e.key.toLowerCase() === 'b' && !e.repeat && !e.altKey && !e.ctrlKey && onTitle() &&
        !(e.target instanceof HTMLInputElement)) {
      e.stopImmediatePropagation();
      show();
    }
  }, true);
  window.addEventListener('keyup', (e) => {
    if (isOpen()) {
      e.stopImmediatePropagation();
    }
  }, true);

  // A gamepad's North button opens the panel from the title; in it the
  // d-pad chooses, South watches and East goes back.
  const wasDown = new Map();
  function pollPads() {
    const pads = navigator.getGamepads ? navigator.getGamepads() : [];
    for (const pad of pads) {
      if (!pad) {
        continue;
      }
      const pressed = (b) => {
        const now = !!(pad.buttons[b] && pad.buttons[b].pressed);
        const key = pad.index + ':' + b;
        const was = wasDown.get(key) || false;
        wasDown.set(key, now);
        return now && !was;
      };
      const north = pressed(3);
      const south = pressed(0);
      const east = pressed(1);
      const up = pressed(12);
      const down = pressed(13);
      const left = pressed(14);
      const right = pressed(15);
      if (asking()) {
        continue;
      }
      if (isOpen()) {
        if (up || down) {
          choose(chosenAt + (down ? 1 : -1));
        } else if (left || right) {
          toTab(tabAt + (right ? 1 : -1));
        } else if (south && entries[chosenAt]) {
          entries[chosenAt].play();
        } else if (east || north) {
          close();
        }
      } else if (north && onTitle()) {
        show();
      }
    }
    requestAnimationFrame(pollPads);
  }
  requestAnimationFrame(pollPads);

  for (const b of document.querySelectorAll('.best-runs')) {
    b.addEventListener('click', (e) => {
      e.stopPropagation();
      if (isOpen()) {
        close();
      } else {
        show();
      }
    });
  }
  $('runs-back').addEventListener('click', close);

  // A recording chosen or dropped onto the page plays at once.
  async function watchFile(file) {
    if (!file) {
      return;
    }
    if (file.size > bound) {
      say(file.name + ': over the ' + bound / (1024 * 1024) + ' MiB a replay may be');
      return;
    }
    if (!window.Module || !Module._dw_web_start || dw.state === 'loading') {
      say(file.name + ': the game has not loaded yet');
      return;
    }
    const bytes = new Uint8Array(await file.arrayBuffer());
    close();
    dw.watch(bytes, file.name);
  }
  picker.addEventListener('change', () => {
    watchFile(picker.files[0]);
    picker.value = '';
  });
  window.addEventListener('dragover', (e) => e.preventDefault());
  window.addEventListener('drop', (e) => {
    e.preventDefault();
    watchFile(e.dataTransfer && e.dataTransfer.files[0]);
  });
})();
