'use strict';
// What the page must come through, seen from outside it: Escape at any
// moment of the fade into play, a replay far too large for it, a replay or a
// pack that is not what it should be, and a page hidden while keys are held
// or a replay plays. Run by scripts/test-web.sh; exit 1 when a check fails.
//   node tests/web/mishaps.js --site SITE --data tests/data --work DIR --native-game DWGAME
const fs = require('fs');
const path = require('path');
const {execFileSync} = require('child_process');
const {options, checker, launch} = require('./harness');
const {serveSite} = require('./site-server');

const args = options({runs: '2'});
const {check, failed} = checker();
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const report = [];

// A promise's value, or `fallback` once `ms` have passed without one: a page
// whose thread never comes back answers nothing.
const within = (promise, ms, fallback) =>
  Promise.race([promise.catch((e) => fallback), sleep(ms).then(() => fallback)]);

// --- the browser's processes, read from /proc
function processesOf(browser) {
  const profile = (browser.process().spawnargs.find((a) => a.startsWith('--user-data-dir=')) || '').slice(16);
  const out = [];
  for (const pid of fs.readdirSync('/proc').filter((p) => /^\d+$/.test(p))) {
    try {
      const cmd = fs.readFileSync('/proc/' + pid + '/cmdline', 'latin1');
      if (profile && cmd.includes(profile)) {
        out.push({pid, renderer: cmd.includes('--type=renderer')});
      }
    } catch (e) {
      // gone meanwhile
    }
  }
  return out;
}
function cpuTicks(pid) {
  try {
    const f = fs.readFileSync('/proc/' + pid + '/stat', 'latin1').split(') ')[1].split(' ');
    return Number(f[11]) + Number(f[12]);
  } catch (e) {
    return 0;
  }
}
// Cores the browser's renderers kept busy over `ms` (1 is one core all the time).
async function rendererCpu(browser, ms) {
  const renderers = processesOf(browser).filter((p) => p.renderer);
  const sum = () => renderers.reduce((s, p) => s + cpuTicks(p.pid), 0);
  const a = sum();
  const t0 = Date.now();
  await sleep(ms);
  return (sum() - a) / 100 / ((Date.now() - t0) / 1000);
}
// The share of `ms` the busiest renderer's main thread spent running or
// waiting to run: near 1 for a page whose thread never comes back, however
// busy the machine is, and near 0 for one at rest.
async function rendererBusy(browser, ms) {
  const renderers = processesOf(browser).filter((p) => p.renderer);
  const counts = renderers.map(() => 0);
  let samples = 0;
  for (const t0 = Date.now(); Date.now() - t0 < ms; samples++) {
    renderers.forEach((p, i) => {
      try {
        if (fs.readFileSync('/proc/' + p.pid + '/stat', 'latin1').split(') ')[1][0] === 'R') {
          counts[i]++;
        }
      } catch (e) {
        // gone meanwhile
      }
    });
    await sleep(20);
  }
  return Math.max(0, ...counts) / Math.max(1, samples);
}
// Memory of all the browser's processes together, in MiB: each one's
// resident pages, those it shares counted in part (proportional set size).
function residentMiB(browser) {
  let kb = 0;
  for (const p of processesOf(browser)) {
    try {
      const m = /Pss:\s+(\d+)/.exec(fs.readFileSync('/proc/' + p.pid + '/smaps_rollup', 'latin1'));
      kb += m ? Number(m[1]) : 0;
    } catch (e) {
      // gone meanwhile
    }
  }
  return kb / 1024;
}

// A page of its own browser. A page that hangs takes its browser with it.
async function fresh(url, viewport, beforeLoad) {
  const browser = await launch();
  const page = await browser.newPage();
  await page.setViewport(viewport || {width: 900, height: 700});
  for (const script of beforeLoad || []) {
    await page.evaluateOnNewDocument(script);
  }
  await page.goto(url);
  const close = async (hung) => {
    if (hung) {
      browser.process().kill('SIGKILL');
      await within(browser.close(), 2000);
    } else {
      await browser.close();
    }
  };
  return {browser, page, close};
}
const waitState = (page, states, timeout) =>
  page.waitForFunction((s) => s.includes(dw.state), {timeout: timeout || 60000}, states);
async function waitPasses(page, more) {
  const target = (await page.evaluate(() => Module._dw_web_passes())) + more;
  await page.waitForFunction((t) => Module._dw_web_passes() >= t || dw.state !== 'running', {timeout: 60000}, target);
}
const scene = (page) => page.evaluate(() => (dw.state === 'running' ? UTF8ToString(Module._dw_web_scene()) : ''));
const overlay = (page) => page.evaluate(() => ({
  state: dw.state,
  message: document.getElementById('overlay').hidden ? '' : document.getElementById('message').textContent,
  detail: document.getElementById('detail').hidden ? '' : document.getElementById('detail').textContent,
}));
const oneLine = (text) => text !== '' && !/[\r\n]/.test(text);

// --- Escape early: Z on the title, then Escape while the title's music fades
// out and the picture fades into play. The page must answer and go idle.
async function earlyEscape(site) {
  const delays = [0, 100, 200, 300];
  for (let run = 1; run <= Number(args.runs); run++) {
    for (const delay of delays) {
      const what = 'Escape ' + delay + ' ms after Z (run ' + run + ')';
      const {browser, page, close} = await fresh(site);
      await waitState(page, ['ready']);
      await page.keyboard.press('Enter');
      await waitState(page, ['running']);
      // The title music plays from the first pass.
      await waitPasses(page, 15);
      await page.keyboard.press('z');
      await sleep(delay);
      // A page that hangs as the key goes down never takes it back up.
      await within(page.keyboard.press('Escape'), 3000);
      const ended = await within(
          page.waitForFunction(() => dw.state !== 'running', {timeout: 3000}).then(() => true), 3500, false);
      const shown = ended ? await within(overlay(page), 2000, null) : null;
      const [busy, cpu] = await Promise.all([rendererBusy(browser, 1000), rendererCpu(browser, 1000)]);
      const answered = (await within(page.evaluate(() => 'here'), 2000, null)) === 'here';
      check(ended && shown && shown.state === 'ended' && shown.message === 'The game has ended.' && answered &&
                busy < 0.5,
            what + ': the page says the game has ended, answers, and goes idle',
            (shown ? shown.message : 'no answer within 3.5 s') + '; over the next second the page\'s thread ran ' +
                (100 * busy).toFixed(0) + ' % of the time, its renderer used ' + cpu.toFixed(2) + ' of a core');
      await close(!answered);
    }
  }
}

// --- a replay far larger than any recording: a sound header, then zeros
async function largeReplay(site, server) {
  const head = fs.readFileSync(path.join(args.data, 'demo.dwr')).subarray(0, 22);
  const cases = [
    {name: '600 MB, its length declared', url: '/made/big.dwr', size: 600e6, length: true},
    {name: '600 MB, no length declared', url: '/made/big-unsized.dwr', size: 600e6, length: false},
  ];
  // What a small replay costs the same browser, for the bound.
  server.generated.set('/made/small.dwr', {head, size: 4096, length: true});
  const small = await fresh(site + '?replay=/made/small.dwr&headless');
  await waitState(small.page, ['ended', 'failed']);
  const base = residentMiB(small.browser);
  await small.close();
  // The page may hold the most a replay may be (64 MiB) a few times over
  // while it reads one; the 600 MB whole would be far more.
  const bound = base + 256;
  for (const c of cases) {
    server.generated.set(c.url, {head, size: c.size, length: c.length});
    const t0 = Date.now();
    const {browser, page, close} = await fresh('about:blank');
    let peak = 0;
    let sampling = true;
    const sampler = (async () => {
      while (sampling) {
        peak = Math.max(peak, residentMiB(browser));
        await sleep(50);
      }
    })();
    await page.goto(site + '?replay=' + c.url + '&headless');
    const settled = await within(waitState(page, ['ended', 'failed'], 120000).then(() => true), 125000, false);
    const took = Date.now() - t0;
    const shown = settled ? await overlay(page) : null;
    // Afterwards, once the page's garbage is collected.
    const cdp = await page.createCDPSession();
    await cdp.send('HeapProfiler.collectGarbage');
    await sleep(1000);
    const after = residentMiB(browser);
    sampling = false;
    await sampler;
    const sent = server.generated.get(c.url).sent;
    check(shown && shown.state === 'failed' && shown.detail.startsWith(c.url + ': ') && oneLine(shown.detail),
          'a replay of ' + c.name + ' is refused, named, on one line',
          shown ? shown.message + ' / ' + shown.detail : 'no verdict in 2 minutes');
    check(peak < bound && after < bound, 'a replay of ' + c.name + ' keeps the browser under ' + bound.toFixed(0) +
              ' MiB (a small replay: ' + base.toFixed(0) + ' MiB, and 256 more)',
          'peak ' + peak.toFixed(0) + ' MiB, afterwards ' + after.toFixed(0) + ' MiB');
    report.push('replay of ' + c.name + ': refused after ' + took + ' ms, ' + (sent / 1e6).toFixed(1) +
                ' MB sent, browser peak ' + peak.toFixed(0) + ' MiB, afterwards ' + after.toFixed(0) +
                ' MiB (a small replay: ' + base.toFixed(0) + ' MiB)');
    await close();
  }
}

// --- messages name the replay by the address given, and a damaged pack by
// its file, each with a reason on one line
async function messages(site, server) {
  const head = fs.readFileSync(path.join(args.data, 'demo.dwr')).subarray(0, 22);
  server.generated.set('/made/zeros.dwr', {head, size: 4096, length: true});
  const names = ['/made/zeros.dwr', '/made/zeros.dwr?a\nb'];
  for (const name of names) {
    const {page, close} = await fresh(site + '?replay=' + encodeURIComponent(name) + '&headless');
    await waitState(page, ['ended', 'failed']);
    const shown = await overlay(page);
    const errors = await page.evaluate(() => dw.errors);
    const said = errors.join('\n');
    const named = name.replace(/\n/g, '%0A');
    check(shown.state === 'failed' && errors.length === 1 && said.startsWith(named + ': ') && oneLine(said) &&
              !said.includes('/replay.dwr'),
          'a damaged replay is named as given (' + JSON.stringify(name) + '), with its reason on one line',
          JSON.stringify(errors));
    await close();
  }

  // The pack the size of this build's, one byte changed; a first visit, so
  // no offline copy stands in.
  const data = fs.readFileSync(path.join(args.site, 'drizzlewick.data'));
  server.damaged.set('drizzlewick.data', (bytes) => {
    const copy = Buffer.from(bytes);
    copy[copy.length >> 1] ^= 0x55;
    return copy;
  });
  const {page, close} = await fresh(site);
  await page.waitForFunction(() => dw.loadFailed || dw.state === 'ready', {timeout: 60000});
  if ((await page.evaluate(() => dw.state)) === 'ready') {
    // Let the game try it.
    await page.keyboard.press('Enter');
    await within(page.waitForFunction(() => dw.state !== 'running', {timeout: 5000}), 6000);
  }
  const shown = await overlay(page);
  check(shown.message === 'Cannot load drizzlewick.data' && oneLine(shown.detail),
        'a damaged pack of the right size is named with its reason, on one line',
        shown.state + ': ' + shown.message + ' / ' + shown.detail + ' (' + data.length + ' bytes)');
  server.damaged.clear();
  await close();
}

// Hides the page as a browser may that gives no blur on the way: the window
// minimised (which hides the page), its blur kept from the page's scripts.
// Resolves to the way back.
async function hideWithoutBlur(page) {
  const cdp = await page.createCDPSession();
  const {windowId} = await cdp.send('Browser.getWindowForTarget');
  await page.evaluate(() => (window.swallowBlur = true));
  await cdp.send('Browser.setWindowBounds', {windowId, bounds: {windowState: 'minimized'}});
  await page.waitForFunction(() => document.hidden, {polling: 50, timeout: 5000});
  return async () => {
    await cdp.send('Browser.setWindowBounds', {windowId, bounds: {windowState: 'normal'}});
    await page.waitForFunction(() => !document.hidden, {polling: 50, timeout: 5000});
    await page.evaluate(() => (window.swallowBlur = false));
  };
}
// Before the page's scripts: the blurs kept from them, the keys that reach the game.
const watchBlursAndKeys = () => {
  window.addEventListener('blur', (e) => {
    if (window.swallowBlur) {
      e.stopImmediatePropagation();
    }
  }, true);
  window.keysSeen = [];
  window.addEventListener('keydown', (e) => window.keysSeen.push(e.code), true);
};

// --- a finger holds a key when the page is hidden with no blur: it lets go
async function hiddenWhileHeld(site) {
  const viewport = {width: 844, height: 390, deviceScaleFactor: 3, isMobile: true, hasTouch: true, isLandscape: true};
  // A window in fullscreen cannot be minimised.
  const noFullscreen = () => {
    Element.prototype.requestFullscreen = () => Promise.reject(new TypeError('fullscreen refused'));
  };
  const {page, close} = await fresh(site, viewport, [watchBlursAndKeys, noFullscreen]);
  await waitState(page, ['ready']);
  const stage = await page.evaluate(() => {
    const r = document.getElementById('stage').getBoundingClientRect();
    return {x: r.left + r.width / 2, y: r.top + r.height / 2};
  });
  await page.touchscreen.tap(stage.x, stage.y);
  await waitState(page, ['running']);
  await waitPasses(page, 10);
  const at = await page.evaluate(() => {
    const r = document.querySelector('[data-key="ArrowRight"]').getBoundingClientRect();
    return {x: r.left + r.width / 2, y: r.top + r.height / 2};
  });
  const cdp = await page.createCDPSession();
  await cdp.send('Input.dispatchTouchEvent', {type: 'touchStart', touchPoints: [{x: at.x, y: at.y, id: 5}]});
  await waitPasses(page, 2);
  const before = await page.evaluate(() => dwKeys.isDown('ArrowRight'));
  const back = await hideWithoutBlur(page);
  await sleep(300);
  const hidden = await page.evaluate(() => ({
    held: dwKeys.isDown('ArrowRight'),
    pressed: document.querySelector('[data-key="ArrowRight"]').classList.contains('pressed'),
    hidden: document.hidden,
  }));
  await back();
  await cdp.send('Input.dispatchTouchEvent', {type: 'touchCancel', touchPoints: []});
  check(before && hidden.hidden && !hidden.held && !hidden.pressed,
        'a page hidden with no blur lets go of the keys its fingers held',
        JSON.stringify({heldBefore: before, ...hidden}));
  await close();
}

// --- a replay in view plays on when the page is hidden: no key reaches it,
// and it runs to its end as the recording says
async function hiddenReplay(site) {
  // A short game to replay: the title, then play.
  const rec = await fresh(site + '?record');
  await waitState(rec.page, ['ready']);
  await rec.page.keyboard.press('Enter');
  await waitState(rec.page, ['running']);
  await waitPasses(rec.page, 20);
  await rec.page.keyboard.press('z');
  await waitPasses(rec.page, 150);
  await rec.page.keyboard.press('Escape');
  await waitState(rec.page, ['ended', 'failed']);
  const bytes = await rec.page.evaluate(async () => {
    const a = document.getElementById('download');
    const b = new Uint8Array(await (await fetch(a.href)).arrayBuffer());
    let s = '';
    b.forEach((x) => (s += String.fromCharCode(x)));
    return btoa(s);
  });
  await rec.close();
  const file = path.join(args.work, 'hidden.dwr');
  fs.writeFileSync(file, Buffer.from(bytes, 'base64'));
  const summary = execFileSync(path.resolve(args['native-game']), ['--replay', file, '--headless'],
                               {cwd: path.dirname(path.resolve(args['native-game']))}).toString();
  const recorded = Number(/^passes: (\d+)$/m.exec(summary)[1]);

  const {page, close} = await fresh(site + '?replay=/test-work/hidden.dwr', null, [watchBlursAndKeys]);
  await waitState(page, ['ready']);
  await page.keyboard.press('Enter');
  await waitState(page, ['running']);
  await page.waitForFunction(() => dw.state === 'running' && UTF8ToString(Module._dw_web_scene()) === 'game',
                             {timeout: 30000});
  const keysBefore = await page.evaluate(() => keysSeen.length);
  const back = await hideWithoutBlur(page);
  await sleep(1500);
  await back();
  await waitState(page, ['ended', 'failed'], 60000);
  const shown = await overlay(page);
  const seen = await page.evaluate((from) => ({keys: keysSeen.slice(from), passes: Module._dw_web_passes()}),
                                   keysBefore);
  check(shown.message === 'The replay has ended.' && seen.keys.length === 0 && seen.passes === recorded,
        'a replay hidden in play gets no key and replays to the end the recording has',
        JSON.stringify({shown: shown.message || shown.detail, keys: seen.keys, passes: seen.passes, recorded}));
  await close();
}

async function main() {
  const server = await serveSite({'/test-work/': path.resolve(args.work), '/': path.resolve(args.site)});
  const site = server.url;
  const only = args.only ? args.only.split(',') : null;
  const parts = {earlyEscape, largeReplay, messages, hiddenWhileHeld, hiddenReplay};
  try {
    for (const [name, part] of Object.entries(parts)) {
      if (!only || only.includes(name)) {
        await part(site, server);
      }
    }
  } finally {
    await server.close();
  }
  console.log(report.join('\n'));
  if (failed()) {
    console.log('FAIL ' + failed() + ' checks failed');
    process.exit(1);
  }
}

main().catch((e) => {
  console.log('FAIL ' + e.stack);
  process.exit(1);
});
