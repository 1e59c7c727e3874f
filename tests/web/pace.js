'use strict';
// Measures the browser build in headless Chromium and prints the figures;
// asserts nothing (a shared machine's timings are no test). Run by
// scripts/test-web.sh, or alone:
//   node tests/web/pace.js --site build-web/site [--runs N] [--seconds S] [--phone no]
// - pace in play: the share of pass starts 33 ms after the one before (and
//   within a millisecond of it), as the page records them, with the CPU as
//   it is and throttled four times (Chromium's Emulation.setCPUThrottlingRate),
//   with the picture drawn by the page's worker and by the page itself
//   (?inpage) at a whole factor, and by the worker at the fill scaling
// - where a pass's time goes in the page: the game's pass as a whole, and the
//   page's share of the picture's way to the screen
// - on a phone's profile (844 x 390 at 3 device pixels, touch, the CPU
//   throttled four times, and a fast or slow mobile network): from navigation
//   to the start overlay and to the first frame after a tap, on a first visit
//   and on the next one, which the offline worker serves.
const path = require('path');
const puppeteer = require('puppeteer-core');
const {serveSite} = require('./site-server');
const {options, launch} = require('./harness');

const args = options({runs: '3', seconds: '8'});
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const waitState = (page, states) => page.waitForFunction((s) => s.includes(dw.state), {timeout: 120000}, states);
async function waitPasses(page, more) {
  const target = (await page.evaluate(() => Module._dw_web_passes())) + more;
  await page.waitForFunction((t) => Module._dw_web_passes() >= t, {timeout: 120000, polling: 50}, target);
}

// Times each pass and the page's share of each picture's way to the screen.
function timePasses() {
  const spent = {pass: [], canvas: []};
  window.dwSpent = spent;
  const watch = () => {
    const pass = Module._dw_web_pass;
    Module._dw_web_pass = () => {
      const before = Module._dw_web_passes();
      const t = performance.now();
      const wait = pass();
      // Only the calls that ran a pass, not those that found it early.
      if (Module._dw_web_passes() !== before) {
        spent.pass.push(performance.now() - t);
      }
      return wait;
    };
    const put = Module.dwPutPicture;
    Module.dwPutPicture = (...a) => {
      const t = performance.now();
      put(...a);
      spent.canvas.push(performance.now() - t);
    };
  };
  // After a few passes: the runtime's first call replaces the export.
  const hook = setInterval(() => {
    if (window.Module && Module._dw_web_passes && Module._dw_web_passes() > 2) {
      clearInterval(hook);
      watch();
    }
  }, 5);
}

const pct = (x) => (100 * x).toFixed(1) + ' %';
const ms = (x) => x.toFixed(2) + ' ms';
function spread(list) {
  const s = [...list].sort((a, b) => a - b);
  const at = (q) => s[Math.min(s.length - 1, Math.floor(s.length * q))] || 0;
  return {mean: s.reduce((a, b) => a + b, 0) / Math.max(1, s.length), median: at(0.5), p95: at(0.95)};
}

// Pace over `seconds` of play, with the time spent in passes meanwhile.
async function pace(page, seconds) {
  const from = await page.evaluate(() => {
    dwSpent.pass.length = 0;
    dwSpent.canvas.length = 0;
    return dw.passTicks.length;
  });
  await sleep(seconds * 1000);
  const got = await page.evaluate((f) => ({ticks: dw.passTicks.slice(f), spent: dwSpent, state: dw.state,
                                             said: dw.errors.concat(dw.printed)}), from);
  if (got.state !== 'running') {
    throw new Error('the game is no longer running (' + got.state + '): ' + got.said.join(' | '));
  }
  const gaps = got.ticks.slice(1).map((t, i) => t - got.ticks[i]);
  return {
    passes: gaps.length,
    at33: gaps.filter((g) => g === 33).length / Math.max(1, gaps.length),
    near33: gaps.filter((g) => Math.abs(g - 33) <= 1).length / Math.max(1, gaps.length),
    pass: spread(got.spent.pass),
    canvas: spread(got.spent.canvas),
  };
}

async function paceRuns(browser, site, painter, viewport) {
  const lines = [];
  const context = await browser.createBrowserContext();
  const page = await context.newPage();
  await page.setViewport(viewport);
  await page.evaluateOnNewDocument(timePasses);
  await page.goto(site + (painter === 'page' ? '?inpage' : ''));
  await waitState(page, ['ready']);
  await page.keyboard.press('Enter');
  await waitState(page, ['running']);
  await page.waitForFunction((p) => dw.painter === p, {timeout: 120000}, painter);
  await waitPasses(page, 60);
  await page.keyboard.press('z');
  await waitPasses(page, 40);
  const scale = await page.evaluate(() => dw.factor);
  painter += ' at ' + viewport.width + 'x' + viewport.height + ' (' +
      (Number.isInteger(scale) ? scale + 'x' : 'fill, ' + scale.toFixed(3) + 'x') + ')';
  const cdp = await page.createCDPSession();
  const results = {1: [], 4: []};
  for (let run = 0; run < Number(args.runs); run++) {
    for (const rate of [1, 4]) {
      await cdp.send('Emulation.setCPUThrottlingRate', {rate});
      await sleep(1000);
      const r = await pace(page, Number(args.seconds));
      results[rate].push(r);
      lines.push('pace in play, ' + painter + ' paints, CPU ' + rate + 'x, run ' + (run + 1) + ': ' +
                 pct(r.at33) + ' at 33 ms, ' + pct(r.near33) + ' within 1 ms, over ' + r.passes + ' passes; a pass ' + ms(r.pass.mean) +
                 ' (median ' + ms(r.pass.median) + ', 95th ' + ms(r.pass.p95) + '), of it the picture ' +
                 ms(r.canvas.mean));
    }
  }
  await cdp.send('Emulation.setCPUThrottlingRate', {rate: 1});
  for (const rate of [1, 4]) {
    const shares = results[rate].map((r) => r.at33);
    lines.push('pace in play, ' + painter + ' paints, CPU ' + rate + 'x: ' + pct(Math.min(...shares)) + ' to ' +
               pct(Math.max(...shares)) + ' at 33 ms over ' + shares.length + ' runs');
  }
  await context.close();
  return lines;
}

// Navigation to the overlay and to the first frame after a tap, as a phone.
async function phone(browser, server, network) {
  const lines = [];
  const context = await browser.createBrowserContext();
  for (const visit of ['first visit', 'next visit']) {
    const page = await context.newPage();
    await page.emulate({
      viewport: {width: 844, height: 390, deviceScaleFactor: 3, isMobile: true, hasTouch: true, isLandscape: true},
      userAgent: 'Mozilla/5.0 (Linux; Android 14; Pixel 8) AppleWebKit/537.36 (KHTML, like Gecko) ' +
          'Chrome/140.0.0.0 Mobile Safari/537.36',
    });
    const cdp = await page.createCDPSession();
    await cdp.send('Emulation.setCPUThrottlingRate', {rate: 4});
    if (network) {
      await page.emulateNetworkConditions(puppeteer.PredefinedNetworkConditions[network]);
    }
    await page.goto(server.url, {waitUntil: 'domcontentloaded'});
    await waitState(page, ['ready', 'failed']);
    const box = await page.evaluate(() => {
      const r = document.getElementById('overlay').getBoundingClientRect();
      return {x: r.left + r.width / 2, y: r.top + r.height / 2};
    });
    await page.touchscreen.tap(box.x, box.y);
    await page.waitForFunction(() => dw.firstFrameAt > 0, {timeout: 120000});
    const t = await page.evaluate(() => ({ready: dw.readyAt, first: dw.firstFrameAt}));
    lines.push('phone, CPU 4x, ' + (network || 'no network limit') + ', ' + visit + ': navigation to the overlay ' +
               t.ready.toFixed(0) + ' ms, to the first frame after the tap ' + t.first.toFixed(0) + ' ms');
    if (visit === 'first visit') {
      // The next visit is served by the worker, once it holds the site.
      await page.waitForFunction(() => dw.offline && dw.offline.active, {timeout: 120000});
    }
    await page.close();
  }
  await context.close();
  return lines;
}

async function main() {
  const server = await serveSite({'/': path.resolve(args.site)});
  const browser = await launch();
  const lines = [];
  try {
    // 900x700 takes the whole factor 1; 1000x800 the fill scaling, as a laptop's fullscreen does.
    for (const [painter, width, height] of [['worker', 900, 700], ['page', 900, 700], ['worker', 1000, 800]]) {
      lines.push(...await paceRuns(browser, server.url, painter, {width, height}));
    }
    for (const network of args.phone === 'no' ? [] : [null, 'Fast 4G', 'Slow 4G']) {
      lines.push(...await phone(browser, server, network));
    }
  } finally {
    await browser.close();
    await server.close();
  }
  console.log(lines.join('\n'));
}

main().catch((e) => {
  console.log('pace: ' + e.stack);
  process.exit(1);
});
