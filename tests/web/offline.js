'use strict';
// The site as an installable page that plays without a network, and its
// loading: run by scripts/test-web.sh after drive.js. Fails (exit 1) when a
// check does not hold.
//   node tests/web/offline.js --site SITE --sources src/web --work DIR
// - the manifest names the game's icons at 192 and 512 pixels, and they are
// - after one visit the site loads and plays with the network off
// - a new build replaces the old one whole, once no page of the old is open;
//   a build whose files do not match their hashes never takes over
// - the overlay shows what has arrived; a file that fails says which, and
//   trying again brings only what is missing
const fs = require('fs');
const path = require('path');
const {execFileSync} = require('child_process');
const {options, checker, launch} = require('./harness');
const {serveSite} = require('./site-server');

const args = options({});
const {check, failed} = checker();
const errors = [];
const waitState = (page, states, timeout) =>
  page.waitForFunction((s) => s.includes(dw.state), {timeout: timeout || 60000}, states);
async function waitPasses(page, more) {
  const target = (await page.evaluate(() => Module._dw_web_passes())) + more;
  await page.waitForFunction((t) => Module._dw_web_passes() >= t || dw.state !== 'running', {timeout: 60000}, target);
}
const overlay = (page) => page.evaluate(() => ({
  hidden: document.getElementById('overlay').hidden,
  message: document.getElementById('message').textContent,
  detail: document.getElementById('detail').hidden ? '' : document.getElementById('detail').textContent,
  retry: !!document.getElementById('retry') && !document.getElementById('retry').hidden,
}));

async function open(context, url) {
  const page = await context.newPage();
  await page.setViewport({width: 900, height: 700});
  page.on('pageerror', (e) => errors.push(url + ': ' + e.message));
  page.on('console', (m) => {
    if (m.type() === 'error') {
      errors.push(url + ': ' + m.text());
    }
  });
  await page.goto(url);
  return page;
}

// A key starts the game, which then runs its passes and shows the title.
async function plays(page) {
  await waitState(page, ['ready', 'failed']);
  await page.keyboard.press('Enter');
  await waitState(page, ['running', 'failed']);
  await waitPasses(page, 45);
  return page.evaluate(async () => {
    const p = await dw.readPicture(600, 100, 1, 1);
    return dw.state === 'running' && p[0] === 123 && p[1] === 138 && p[2] === 176;
  });
}

// The width and height a PNG's header gives.
function pngSize(bytes) {
  const signature = '89504e470d0a1a0a';
  if (bytes.subarray(0, 8).toString('hex') !== signature || bytes.toString('latin1', 12, 16) !== 'IHDR') {
    return null;
  }
  return [bytes.readUInt32BE(16), bytes.readUInt32BE(20)];
}

// The state of the offline worker and its caches, seen from a page.
const worker = (page) => page.evaluate(async () => {
  const r = await navigator.serviceWorker.getRegistration();
  return {
    active: !!(r && r.active),
    waiting: !!(r && r.waiting),
    installing: !!(r && r.installing),
    controlled: !!navigator.serviceWorker.controller,
    caches: (await caches.keys()).map((k) => k.split(' ').pop()).sort(),
  };
});
const buildOf = (site) => /const BUILD = '([0-9a-f]+)'/.exec(fs.readFileSync(path.join(site, 'sw.js'), 'utf8'))[1];

// A second build: the site with page.js changed, the loader and worker made
// again by the build's own step.
function makeBuild(from, to, mark) {
  fs.rmSync(to, {recursive: true, force: true});
  fs.cpSync(from, to, {recursive: true});
  fs.appendFileSync(path.join(to, 'page.js'), '\nwindow.dwBuildMark = ' + JSON.stringify(mark) + ';\n');
  execFileSync('cmake', ['-DSITE=' + to, '-DSOURCES=' + path.resolve(args.sources), '-P',
    path.resolve(args.sources, '../../cmake/web_site.cmake')]);
}

async function manifest(browser, server) {
  const context = await browser.createBrowserContext();
  const page = await open(context, server.url);
  await waitState(page, ['ready', 'failed']);
  const cdp = await page.createCDPSession();
  const answer = await cdp.send('Page.getAppManifest');
  check(answer.url === server.url + 'manifest.webmanifest' && answer.errors.length === 0,
        'the page links its manifest and Chromium reads it without error', JSON.stringify(answer.errors));
  const m = JSON.parse(fs.readFileSync(path.join(args.site, 'manifest.webmanifest'), 'utf8'));
  check(m.name === 'Drizzlewick' && m.short_name && ['fullscreen', 'standalone'].includes(m.display) &&
            m.orientation === 'landscape' && /^#[0-9a-f]{6}$/.test(m.theme_color) &&
            /^#[0-9a-f]{6}$/.test(m.background_color) && m.start_url === './',
        'the manifest names the game, its colours, a landscape fullscreen or standalone display');
  for (const size of [192, 512]) {
    const icon = (m.icons || []).find((i) => i.sizes === size + 'x' + size);
    const file = icon && path.join(args.site, icon.src);
    const real = file && fs.existsSync(file) ? pngSize(fs.readFileSync(file)) : null;
    check(icon && icon.type === 'image/png' && real && real[0] === size && real[1] === size,
          'the manifest names a ' + size + '-pixel icon, and it is one', JSON.stringify({icon, real}));
  }
  await context.close();
}

async function offline(browser, server) {
  const context = await browser.createBrowserContext();
  const first = await open(context, server.url);
  check(await plays(first), 'a first visit plays');
  await first.evaluate(() => navigator.serviceWorker.ready);
  const kept = await worker(first);
  check(kept.active && kept.caches.join() === buildOf(args.site), 'after one visit the worker keeps this build',
        JSON.stringify(kept));
  await first.close();

  // No network at all: the browser's emulation, and a server that answers nothing.
  server.down = true;
  const asked = server.asked.length;
  const page = await context.newPage();
  await page.setOfflineMode(true);
  page.on('pageerror', (e) => errors.push('offline: ' + e.message));
  await page.goto(server.url + '?record');
  check(await plays(page), 'with the network off the site loads and plays');
  await page.keyboard.press('z');
  await waitPasses(page, 30);
  const cues = await page.evaluate(() => UTF8ToString(Module._dw_web_cues()));
  check(cues.includes('gamestart2.wav'), 'offline, Z starts a game');
  // The browser still asks for the worker's script, to look for a new build.
  const reached = server.asked.slice(asked).filter((u) => u !== '/sw.js');
  check(reached.length === 0, 'nothing but the look for a new worker reached the server meanwhile', reached.join());
  await page.close();
  server.down = false;
  await context.close();
}

async function update(browser, server) {
  const context = await browser.createBrowserContext();
  const a = args.site;
  const b = path.join(args.work, 'site-b');
  const bad = path.join(args.work, 'site-bad');
  makeBuild(a, b, 'B');
  makeBuild(b, bad, 'bad');
  // A file changed after its build wrote the hashes.
  fs.appendFileSync(path.join(bad, 'page.js'), '// changed afterwards\n');

  server.roots['/'] = a;
  const first = await open(context, server.url);
  await waitState(first, ['ready']);
  await first.evaluate(() => navigator.serviceWorker.ready);
  await first.close();

  // The server has build B; a page opened now still gets all of A, while B
  // is fetched beside it and waits.
  server.roots['/'] = b;
  const old = await open(context, server.url);
  await waitState(old, ['ready', 'failed']);
  check(await old.evaluate(() => window.dwBuildMark === undefined && dw.state === 'ready'),
        'while a page of the old build is open, pages get the old build');
  await old.waitForFunction(async () => !!(await navigator.serviceWorker.getRegistration()).waiting,
                            {timeout: 60000, polling: 200});
  const both = await worker(old);
  check(both.waiting && both.caches.join() === [buildOf(a), buildOf(b)].sort().join(),
        'the new build waits, whole, in a cache of its own', JSON.stringify(both));
  await old.close();

  // With no page of A open, B takes over and A's files go.
  const fresh = await open(context, server.url);
  await waitState(fresh, ['ready', 'failed']);
  const now = await worker(fresh);
  check(await fresh.evaluate(() => window.dwBuildMark === 'B' && dw.state === 'ready') &&
            now.caches.join() === buildOf(b),
        'once the old pages are closed the next page is all of the new build, and the old cache is gone',
        JSON.stringify(now));

  // A build whose files are not those its worker names never takes over.
  server.roots['/'] = bad;
  await fresh.evaluate(async () => {
    const r = await navigator.serviceWorker.getRegistration();
    await r.update().catch(() => {});
  });
  await fresh.waitForFunction(async () => {
    const r = await navigator.serviceWorker.getRegistration();
    return !r.installing;
  }, {timeout: 60000, polling: 200});
  const after = await worker(fresh);
  check(!after.waiting && after.active && after.caches.join() === buildOf(b),
        'a build whose files do not match their hashes is not kept, and the one before goes on',
        JSON.stringify(after));
  await fresh.close();
  server.roots['/'] = a;
  await context.close();
}

async function loading(browser, server) {
  const cases = [
    {file: 'drizzlewick.wasm', status: 404},
    {file: 'drizzlewick.data', status: 503},
    {file: 'drizzlewick.js', status: 404},
  ];
  for (const c of cases) {
    // A context of its own: no worker serves these pages.
    const context = await browser.createBrowserContext();
    server.failing.set(c.file, c.status);
    const page = await context.newPage();
    page.on('pageerror', (e) => errors.push(c.file + ': ' + e.message));
    await page.goto(server.url);
    await page.waitForFunction(() => dw.loadFailed, {timeout: 60000});
    const shown = await overlay(page);
    check(shown.message === 'Cannot load ' + c.file && shown.retry &&
              (c.file.endsWith('.js') || shown.detail.includes(String(c.status))),
          'a failing ' + c.file + ' is named, with a way to try again', JSON.stringify(shown));
    server.failing.clear();
    // Slow enough to see the bar move.
    await page.emulateNetworkConditions({download: 2e6, upload: 1e6, latency: 20, offline: false});
    const seen = page.evaluate(() => new Promise((resolve) => {
      const values = new Set();
      const look = () => {
        values.add(document.getElementById('message').textContent);
        if (dw.state === 'loading') {
          setTimeout(look, 20);
        } else {
          resolve([...values]);
        }
      };
      look();
    }));
    await page.click('#retry');
    check(await plays(page), 'trying again after a failing ' + c.file + ' loads and plays');
    const messages = await seen;
    // What the page fetched, failures included; the worker's own fetches are not the page's.
    const fetched = await page.evaluate(() => performance.getEntriesByType('resource').map((e) => e.name));
    const asked = (name) => fetched.filter((u) => u.endsWith('/' + name)).length;
    const names = ['drizzlewick.wasm', 'drizzlewick.data', 'drizzlewick.js'];
    check(names.every((f) => asked(f) === (f === c.file ? 2 : 1)), 'trying again fetches only the file that failed',
          names.map((f) => f + ' ' + asked(f)).join(', '));
    if (c.file !== 'drizzlewick.js') {
      check(messages.some((t) => /^Loading… ([1-9]|[1-9][0-9]) %$/.test(t)), 'the overlay shows how much has arrived',
            messages.join(' | '));
    }
    await context.close();
  }
}

async function main() {
  const server = await serveSite({'/': path.resolve(args.site)});
  const browser = await launch();
  try {
    await manifest(browser, server);
    await offline(browser, server);
    await update(browser, server);
    await loading(browser, server);
  } finally {
    await browser.close();
    await server.close();
  }
  check(errors.length === 0, 'no error in the pages', errors.join('\n'));
  if (failed()) {
    console.log('FAIL ' + failed() + ' checks failed');
    process.exit(1);
  }
}

main().catch((e) => {
  console.log('FAIL ' + e.stack);
  process.exit(1);
});
