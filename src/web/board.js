'use strict';
// The score board, when the page names one in its dw-board meta (./board.sh
// serves a copy of the site that names its own; scripts/site-with-board.sh
// makes one for any host): today's rain is played on the board's key, and
// each run of it goes to the board under the name the player gave once. Runs
// wait in IndexedDB until they are sent, through reloads and days offline;
// each is sent under its own submission id, so a retry is the same run, and
// one the board refused is never sent again. The best-runs panel gains the
// board's lists: today, yesterday and all time. Runs after runs.js.
(() => {
  const $ = (id) => document.getElementById(id);
  const meta = document.querySelector('meta[name="dw-board"]');
  const address = meta ? meta.content.trim() : '';
  // A page without a board asks nothing of any.
  if (!address) {
    return;
  }
  const base = new URL(address, location.href);
  const api = (path) => new URL('api/' + path, base).href;
  const form = $('board-name');
  const input = $('board-name-input');
  const why = $('board-name-why');
  const banner = $('board-say');

  const local = {
    get: (k) => {
      try {
        return localStorage.getItem(k);
      } catch (err) {
        return null;
      }
    },
    set: (k, v) => {
      try {
        localStorage.setItem(k, v);
      } catch (err) {
        // Not kept: asked again next time.
      }
    },
  };
  const hexId = () => Array.from(crypto.getRandomValues(new Uint8Array(16)), (b) => b.toString(16).padStart(2, '0')).join('');
  function player() {
    let p = local.get('drizzlewick-player');
    if (!/^[0-9a-f]{32}$/.test(p || '')) {
      p = hexId();
      local.set('drizzlewick-player', p);
    }
    return p;
  }
  const isoDay = (ms) => new Date(ms).toISOString().slice(0, 10);
  const dayBefore = (date) => isoDay(Date.parse(date + 'T00:00:00Z') - 86400000);
  const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
  const minutes = (s) => Math.floor(s / 60) + ':' + String(s % 60).padStart(2, '0');
  const ordinal = (n) => {
    const tens = n % 100;
    const suffix = tens >= 11 && tens <= 13 ? 'th' : ['th', 'st', 'nd', 'rd'][n % 10] || 'th';
    return n + suffix;
  };

  // The days' keys the board gave, so a rain can be played for it offline.
  function keys() {
    try {
      return JSON.parse(local.get('drizzlewick-board-keys') || '{}') || {};
    } catch (err) {
      return {};
    }
  }
  const seenHere = () => local.get('drizzlewick-board') === base.href;

  async function json(path, options) {
    const controller = new AbortController();
    const timer = setTimeout(() => controller.abort(), 8000);
    try {
      const answer = await fetch(api(path), Object.assign({cache: 'no-store', signal: controller.signal}, options));
      const body = await answer.json().catch(() => ({}));
      return {status: answer.status, body, retryAfter: Number(answer.headers.get('Retry-After')) || 0};
    } finally {
      clearTimeout(timer);
    }
  }

  // Today's date and key from the board; null without one, or offline.
  async function daily() {
    try {
      const {status, body} = await json('daily');
      if (status !== 200 || !/^\d{4}-\d\d-\d\d$/.test(body.date) || !/^[0-9a-f]{16}$/.test(body.key)) {
        return null;
      }
      const k = keys();
      k[body.date] = body.key;
      // Today's and yesterday's are all a run can use.
      for (const d of Object.keys(k).sort().slice(0, -2)) {
        delete k[d];
      }
      local.set('drizzlewick-board-keys', JSON.stringify(k));
      local.set('drizzlewick-board', base.href);
      return body;
    } catch (err) {
      return null;
    }
  }
  const today = daily();
  let present = false;

  // For page.js: the rain to play for ?daily[=DATE] when it is today's on
  // this board, as {date, key}; null for the public key's.
  dw.boardRain = async (date) => {
    const d = await today;
    if (!d && !seenHere()) {
      return null;
    }
    const day = d ? d.date : isoDay(Date.now());
    const key = keys()[day];
    if ((date && date !== day) || !key) {
      if (!d) {
        tell('Offline: this rain is not the board\'s, so its runs stay here only.', 'refused');
      }
      return null;
    }
    return {date: day, key};
  };

  // --- the runs waiting to be sent, and what the board said of those sent
  let db = null;
  function open() {
    if (!db) {
      db = new Promise((resolve, reject) => {
        const request = indexedDB.open('drizzlewick-board', 1);
        request.onupgradeneeded = () => request.result.createObjectStore('outbox', {keyPath: 'submission'});
        request.onsuccess = () => resolve(request.result);
        request.onerror = () => reject(request.error || new Error('refused'));
        request.onblocked = () => reject(new Error('another tab holds an older copy'));
      });
      db.catch(() => {
        db = null;
      });
    }
    return db;
  }
  async function outbox(write) {
    const t = (await open()).transaction('outbox', write ? 'readwrite' : 'readonly');
    return t.objectStore('outbox');
  }
  const done = (request) =>
    new Promise((resolve, reject) => {
      request.onsuccess = () => resolve(request.result);
      request.onerror = () => reject(request.error);
    });
  const all = async () => done((await outbox(false)).getAll());
  const put = async (rec) => done((await outbox(true)).put(rec));
  // What the board settled is kept a month, for the player's marks on its lists.
  async function forgetOld(recs) {
    const before = isoDay(Date.now() - 30 * 86400000);
    const old = recs.filter((r) => (r.state === 'verified' || r.state === 'refused') && r.date < before);
    if (old.length) {
      const store = await outbox(true);
      await Promise.all(old.map((r) => done(store.delete(r.submission))));
    }
  }

  // What the board said, in words, with what to do.
  function words(rec) {
    const r = rec.reason || '';
    let m;
    if ((m = /^a copy of run (\d+)/.exec(r))) {
      return 'This run is already on the board (run ' + m[1] + '). Play a new run to climb higher.';
    }
    if ((m = /^claimed (\d+) points; the replay makes (\d+)/.exec(r))) {
      return 'The board\'s replay of this run makes ' + m[2] + ' points, not ' + m[1] +
        '. Reload the page for the current game, then play again.';
    }
    if ((m = /^a run of (\S+);/.exec(r))) {
      return 'This run is of ' + m[1] + '; the board takes only today\'s and yesterday\'s rain. Play today\'s rain to get on the board.';
    }
    if (/^not played on this board's key/.test(r)) {
      return 'This run was not played on this board\'s rain. Play today\'s rain from this page to get on the board.';
    }
    return 'The board did not take this run: ' + r + '. Reload the page for the current game, then play again.';
  }

  let bannerTimer = 0;
  function tell(text, kind) {
    banner.textContent = text;
    banner.className = kind || '';
    banner.hidden = false;
    clearTimeout(bannerTimer);
    bannerTimer = setTimeout(() => {
      banner.hidden = true;
    }, kind === 'refused' ? 20000 : 8000);
  }
  function tellOf(rec) {
    if (rec.state === 'verified') {
      tell('On the board: ' + rec.points + ' points' + (rec.place ? ', ' + ordinal(rec.place) + ' place' : '') +
        (rec.date === isoDay(Date.now()) ? ' today.' : ' on ' + rec.date + '.'));
    } else if (rec.state === 'refused') {
      tell(words(rec) + ' The run stays among your best runs.', 'refused');
    }
  }

  // The place of the player's best run of that day, with the board's list around it.
  async function place(rec) {
    try {
      const {status, body} = await json('boards/' + rec.date + '?around=' + rec.id);
      const mine = status === 200 && body.entries.find((e) => e.run === rec.id);
      return mine ? mine.place : 0;
    } catch (err) {
      return 0;
    }
  }

  async function poll(rec) {
    for (let tries = 0; tries < 300; ++tries) {
      let got;
      try {
        got = await json('runs/' + rec.id);
      } catch (err) {
        return false;
      }
      if (got.status === 200 && got.body.status !== 'pending') {
        rec.state = got.body.status;
        rec.reason = got.body.reason || '';
        if (rec.state === 'verified') {
          rec.points = got.body.points;
          rec.place = await place(rec);
        }
        // The recording stays among the best runs; the board has its own.
        rec.recording = null;
        await put(rec);
        tellOf(rec);
        dw.runs.refill();
        return true;
      }
      if (got.status !== 200) {
        return false;
      }
      await sleep(Math.min(1000 + tries * 200, 5000));
    }
    return false;
  }

  // One try at sending; true when nothing more can be done for it now.
  async function send(rec) {
    const query = new URLSearchParams({name: rec.name, player: rec.player, submission: rec.submission, points: String(rec.points)});
    let got;
    try {
      got = await json('runs?' + query, {method: 'POST', headers: {'Content-Type': 'application/octet-stream'}, body: rec.recording});
    } catch (err) {
      tell('Offline: your run of ' + rec.points + ' points goes to the board when the network is back.');
      return false;
    }
    if (got.status === 202) {
      rec.state = 'pending';
      rec.id = got.body.id;
      await put(rec);
      tell('Your run of ' + rec.points + ' points is being checked by the board…');
      return poll(rec);
    }
    const error = String(got.body.error || got.status);
    if (got.status === 429 || got.status >= 500) {
      tell((got.status === 429 ? 'Too many runs sent in a minute' : 'The board is busy') +
        ': your run goes again shortly, by itself.');
      retry(Math.max(got.retryAfter, 5) * 1000);
      return false;
    }
    if (got.status === 400 && /name/.test(error)) {
      rec.state = 'waiting';
      rec.name = '';
      await put(rec);
      local.set('drizzlewick-name', '');
      ask('The board does not take that name: ' + error + '. Choose another.');
      return true;
    }
    rec.state = 'refused';
    rec.reason = error;
    rec.recording = null;
    await put(rec);
    tellOf(rec);
    return true;
  }

  let sending = null;
  let sendAgain = false;
  let again = 0;
  function retry(ms) {
    clearTimeout(again);
    again = setTimeout(sendAll, ms);
  }
  // Sends what waits and follows what is being checked, one at a time.
  function sendAll() {
    if (sending) {
      // A name given while a round was on its way: one more round after it.
      sendAgain = true;
    } else {
      sending = (async () => {
        let recs = [];
        try {
          recs = await all();
        } catch (err) {
          dw.runs.say('Runs are not sent to the board: ' + err.message);
          return;
        }
        await forgetOld(recs).catch(() => {});
        const name = local.get('drizzlewick-name') || '';
        let settled = true;
        for (const rec of recs.sort((a, b) => (a.made < b.made ? -1 : 1))) {
          if (rec.state === 'waiting') {
            if (!rec.name && !name) {
              continue;
            }
            rec.name = rec.name || name;
            settled = (await send(rec)) && settled;
          } else if (rec.state === 'pending') {
            settled = (await poll(rec)) && settled;
          }
        }
        if (!settled) {
          retry(30000);
        }
      })().finally(() => {
        sending = null;
        if (sendAgain) {
          sendAgain = false;
          sendAll();
        }
      });
    }
    return sending;
  }
  window.addEventListener('online', () => sendAll());

  // --- the name, asked once and remembered
  let heldBefore = false;
  function ask(reason) {
    why.textContent = reason || '';
    input.value = local.get('drizzlewick-name') || '';
    if (form.hidden) {
      heldBefore = dw.held;
    }
    form.hidden = false;
    dw.held = true;
    dwKeys.releaseAll();
    // The umbrella key may still be going at the game's end: no Z in the name.
    setTimeout(() => {
      if (!form.hidden) {
        input.focus();
      }
    }, 600);
  }
  function closeAsk() {
    form.hidden = true;
    // Over the best runs the game stays waiting for them.
    dw.held = heldBefore;
    (dw.runs.isOpen() ? $('runs') : $('canvas')).focus();
  }
  form.addEventListener('submit', (e) => {
    e.preventDefault();
    const name = input.value.normalize('NFC').trim();
    if (!name) {
      return;
    }
    local.set('drizzlewick-name', name);
    closeAsk();
    sendAll();
  });
  $('board-name-later').addEventListener('click', () => {
    const waiting = !local.get('drizzlewick-name');
    closeAsk();
    if (waiting) {
      tell('Your run waits here; it goes to the board after your next run of today\'s rain.');
    }
  });
  // Typing a name reaches neither the game nor the page's keys.
  for (const type of ['keydown', 'keyup', 'keypress']) {
    window.addEventListener(type, (e) => {
      if (form.hidden) {
        return;
      }
      e.stopImmediatePropagation();
      if (type === 'keydown' && e.key === 'Escape') {
        $('board-name-later').click();
      }
    }, true);
  }

  dw.onRunForBoard = async (info, bytes) => {
    if (!present || !info.key || keys()[info.mode] !== info.key) {
      return;
    }
    const rec = {submission: hexId(), player: player(), name: local.get('drizzlewick-name') || '', points: info.points,
      seconds: info.seconds, date: info.mode, made: info.when, recording: bytes, state: 'waiting'};
    try {
      await put(rec);
    } catch (err) {
      dw.runs.say('Runs are not sent to the board: ' + err.message);
      return;
    }
    if (rec.name) {
      sendAll();
    } else {
      ask('');
    }
  };

  // --- the board's lists in the best-runs panel
  async function watchRun(id) {
    try {
      const answer = await fetch(api('runs/' + id + '/recording'));
      if (!answer.ok) {
        throw new Error(answer.status + ' ' + answer.statusText);
      }
      dw.runs.watch(new Uint8Array(await answer.arrayBuffer()), 'board run ' + id);
    } catch (err) {
      dw.runs.say('Cannot fetch run ' + id + ' from the board: ' + err.message);
    }
  }
  async function share(e) {
    const url = new URL('?run=' + e.run, location.href).href;
    const text = e.name + ': ' + e.points + ' points in the rain of ' + e.date;
    try {
      if (navigator.share) {
        await navigator.share({title: 'Drizzlewick', text, url});
        return;
      }
      await navigator.clipboard.writeText(url);
      tell('Link copied: ' + url);
    } catch (err) {
      if (err && err.name !== 'AbortError') {
        tell('The link: ' + url);
      }
    }
  }

  function listOf(title, entries, mine, withDate) {
    const section = document.createElement('section');
    const h = document.createElement('h2');
    h.textContent = title;
    section.append(h);
    const rows = [];
    if (entries.length === 0) {
      const p = document.createElement('p');
      p.className = 'empty';
      p.textContent = 'No runs on the board yet.';
      section.append(p);
      return {section, rows};
    }
    const ol = document.createElement('ol');
    for (const e of entries) {
      const li = document.createElement('li');
      const at = document.createElement('b');
      at.className = 'place';
      at.textContent = e.place + '.';
      const text = document.createElement('span');
      text.textContent = e.name + ' · ' + e.points + ' points · ' + minutes(e.seconds) + (withDate ? ' · ' + e.date : '');
      li.append(at, text);
      if (mine.has(e.run)) {
        li.classList.add('mine');
        const mark = document.createElement('b');
        mark.className = 'new';
        mark.textContent = 'you';
        li.append(mark);
      }
      const watch = document.createElement('button');
      watch.type = 'button';
      watch.textContent = 'Watch';
      watch.addEventListener('click', () => watchRun(e.run));
      const link = document.createElement('button');
      link.type = 'button';
      link.textContent = 'Share';
      link.addEventListener('click', () => share(e));
      li.append(watch, link);
      ol.append(li);
      rows.push({row: li, play: () => watchRun(e.run)});
    }
    section.append(ol);
    return {section, rows};
  }

  // The player's own runs of the day that wait or were refused, in words.
  function ownOf(recs, date) {
    const open = recs.filter((r) => r.date === date && r.state !== 'verified');
    if (open.length === 0) {
      return null;
    }
    const section = document.createElement('section');
    const h = document.createElement('h2');
    h.textContent = 'Your runs not on the board';
    const ol = document.createElement('ol');
    for (const r of open) {
      const li = document.createElement('li');
      const text = document.createElement('span');
      text.textContent = r.points + ' points · ' + (r.state === 'refused' ? words(r)
        : r.state === 'pending' ? 'being checked' : r.name ? 'waiting to be sent' : 'waiting for your name');
      li.append(text);
      ol.append(li);
    }
    section.append(h, ol);
    return section;
  }

  async function fill(which, lists) {
    const d = await today;
    const day = d ? d.date : isoDay(Date.now());
    const date = which === 'today' ? day : dayBefore(day);
    const recs = await all().catch(() => []);
    const mine = new Set(recs.filter((r) => r.state === 'verified').map((r) => r.id));
    const own = recs.filter((r) => r.state === 'verified' && r.date === date).sort((a, b) => b.points - a.points)[0];
    const title = which === 'best' ? 'The best of all days' : (which === 'today' ? 'Today, ' : 'Yesterday, ') + date;
    let got;
    try {
      got = await json(which === 'best' ? 'boards/best' : 'boards/' + date + (own ? '?around=' + own.id : ''));
      if (got.status !== 200) {
        throw new Error(got.body.error || String(got.status));
      }
    } catch (err) {
      const p = document.createElement('p');
      p.className = 'empty';
      p.textContent = 'The board cannot be reached (' + (err.name === 'AbortError' ? 'no answer' : err.message) +
        '). Your runs wait here and go when it can.';
      lists.append(p);
      return [];
    }
    const {section, rows} = listOf(title, got.body.entries, mine, which === 'best');
    const waiting = which === 'best' ? null : ownOf(recs, date);
    lists.append(...(waiting ? [waiting, section] : [section]));
    return rows;
  }

  today.then((d) => {
    present = d !== null || seenHere();
    if (!present) {
      return;
    }
    dw.runs.addTab({title: 'Today', fill: (lists) => fill('today', lists)});
    dw.runs.addTab({title: 'Yesterday', fill: (lists) => fill('yesterday', lists)});
    dw.runs.addTab({title: 'All time', fill: (lists) => fill('best', lists)});
    // The name for the runs still to come.
    const rename = document.createElement('button');
    rename.type = 'button';
    rename.id = 'board-rename';
    rename.textContent = 'Board name…';
    rename.addEventListener('click', () => ask(''));
    $('runs-back').before(rename);
    sendAll();
    // A run that waited for a name is asked for at the next one.
    all().then((recs) => {
      if (!local.get('drizzlewick-name') && recs.some((r) => r.state === 'waiting')) {
        tell('A run waits for your name to go to the board: it is asked after your next run of today\'s rain.');
      }
    }).catch(() => {});
  });

  // For the tests: what waits, and a nudge to send it.
  dw.board = {outbox: () => all(), sendAll, base: base.href};
})();
