'use strict';
// Drives the browser build in headless Chromium; run by scripts/test-web.sh,
// which gives the native game's title and the paths. Fails (exit 1) on the
// first check that does not hold; prints what it measured.
const fs = require('fs');
const http = require('http');
const path = require('path');
const zlib = require('zlib');
const {execFileSync} = require('child_process');
const {options, checker, launch} = require('./harness');
const {readXwd} = require('./pictures');

const args = options({});
const W = 640;
const H = 480;
// Where the title's cursor blinks: the rows of Start and Help.
const cursorBoxes = [{x: 262, y: 268, w: 48, h: 44}, {x: 262, y: 305, w: 48, h: 44}];
const colours = {title: [123, 138, 176], sky: [133, 159, 192], veil: [92, 109, 139]};
const skyPoints = [[600, 100], [420, 120], [200, 150]];

const {check, failed} = checker();
function fatal(what) {
  console.log('FAIL ' + what);
  process.exit(1);
}
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// --- a static server for the site, the committed data and this run's files
const types = {'.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm', '.png': 'image/png'};
const roots = {'/test-data/': args.data, '/test-work/': args.work, '/': args.site};
const server = http.createServer((req, res) => {
  const url = decodeURIComponent(new URL(req.url, 'http://127.0.0.1').pathname);
  const prefix = Object.keys(roots).find((p) => url.startsWith(p));
  let file = path.join(roots[prefix], url.slice(prefix.length));
  if (url.endsWith('/')) {
    file = path.join(file, 'index.html');
  }
  fs.readFile(file, (err, body) => {
    if (err) {
      res.writeHead(404);
      res.end();
      return;
    }
    res.writeHead(200, {'Content-Type': types[path.extname(file)] || 'application/octet-stream'});
    res.end(body);
  });
});

// The canvas's pixels as RGB bytes.
async function canvasRgb(page) {
  const b64 = await page.evaluate(async () => {
    const c = document.getElementById('canvas');
    const data = await dw.readPicture(0, 0, c.width, c.height);
    let s = '';
    for (let i = 0; i < data.length; i += 4) {
      s += String.fromCharCode(data[i], data[i + 1], data[i + 2]);
    }
    return btoa(s);
  });
  return Buffer.from(b64, 'base64');
}

const inBox = (x, y, b) => x >= b.x && x < b.x + b.w && y >= b.y && y < b.y + b.h;
// Pixels that differ, outside the boxes given and inside each box.
function differences(a, b, boxes) {
  const result = {outside: 0, inBox: boxes.map(() => 0)};
  for (let y = 0; y < H; y++) {
    for (let x = 0; x < W; x++) {
      const i = (y * W + x) * 3;
      if (a[i] === b[i] && a[i + 1] === b[i + 1] && a[i + 2] === b[i + 2]) {
        continue;
      }
      const k = boxes.findIndex((bx) => inBox(x, y, bx));
      if (k < 0) {
        result.outside++;
      } else {
        result.inBox[k]++;
      }
    }
  }
  return result;
}
const pixel = (rgb, x, y) => Array.from(rgb.subarray((y * W + x) * 3, (y * W + x) * 3 + 3));
const near = (p, c) => p.every((v, i) => Math.abs(v - c[i]) <= 4);
const pointsShowing = (rgb, points, c) => points.filter(([x, y]) => near(pixel(rgb, x, y), c)).length;
// Mean column of the raincoat's yellow in the street band, or -1.
function coatColumn(rgb) {
  let n = 0;
  let sum = 0;
  for (let y = 300; y < 380; y++) {
    for (let x = 0; x < W; x++) {
      const [r, g, b] = pixel(rgb, x, y);
      if (r > 200 && g > 150 && b < 90) {
        n++;
        sum += x;
      }
    }
  }
  return n > 20 ? sum / n : -1;
}

const passes = (page) => page.evaluate(() => Module._dw_web_passes());
async function waitPasses(page, more) {
  const target = (await passes(page)) + more;
  await page.waitForFunction((t) => Module._dw_web_passes() >= t || dw.state !== 'running', {timeout: 60000}, target);
}
// The raincoat's column. A stunned character blinks, so each look takes a
// few frames until one shows the raincoat.
async function findCoat(page) {
  for (let i = 0; i < 30; i++) {
    const column = coatColumn(await canvasRgb(page));
    if (column >= 0) {
      return column;
    }
    await waitPasses(page, 1);
  }
  return -1;
}
const cues = (page) => page.evaluate(() => UTF8ToString(Module._dw_web_cues()).split('\n').filter((c) => c));
// The effects played after the `before` ones.
const cuesSince = async (page, before) => (await cues(page)).slice(before.length);

// Share of pass starts 33 ms after the one before, over `ms` of play.
async function pace(page, ms) {
  const from = await page.evaluate(() => dw.passTicks.length);
  await sleep(ms);
  const ticks = await page.evaluate((f) => dw.passTicks.slice(f), from);
  const gaps = ticks.slice(1).map((t, i) => t - ticks[i]);
  const sorted = [...gaps].sort((a, b) => a - b);
  const spread = {};
  gaps.forEach((g) => (spread[g] = (spread[g] || 0) + 1));
  return {
    spread,
    passes: gaps.length,
    at33: gaps.filter((g) => g === 33).length / Math.max(1, gaps.length),
    median: sorted[sorted.length >> 1],
    p5: sorted[Math.floor(sorted.length * 0.05)],
    p95: sorted[Math.floor(sorted.length * 0.95)],
  };
}

// CPU seconds per wall second of this browser's renderer processes, and of all of it.
function chromiumProcesses(profile) {
  const out = [];
  for (const pid of fs.readdirSync('/proc').filter((p) => /^\d+$/.test(p))) {
    try {
      const cmd = fs.readFileSync('/proc/' + pid + '/cmdline', 'latin1');
      if (cmd.includes(profile)) {
        out.push({pid, renderer: cmd.includes('--type=renderer')});
      }
    } catch (e) {
      // gone meanwhile
    }
  }
  return out;
}
function cpuTicks(procs) {
  const ticks = (pid) => {
    try {
      const f = fs.readFileSync('/proc/' + pid + '/stat', 'latin1').split(') ')[1].split(' ');
      return Number(f[11]) + Number(f[12]);
    } catch (e) {
      return 0;
    }
  };
  return {
    renderer: procs.filter((p) => p.renderer).reduce((s, p) => s + ticks(p.pid), 0),
    all: procs.reduce((s, p) => s + ticks(p.pid), 0),
  };
}
async function cpu(profile, ms) {
  const procs = chromiumProcesses(profile);
  const a = cpuTicks(procs);
  const t0 = Date.now();
  await sleep(ms);
  const b = cpuTicks(procs);
  const secs = (Date.now() - t0) / 1000;
  const hz = 100;
  return {renderer: (b.renderer - a.renderer) / hz / secs, all: (b.all - a.all) / hz / secs};
}

const errors = [];
async function open(browser, url, viewport, beforeLoad) {
  const page = await browser.newPage();
  await page.setViewport(viewport || {width: 900, height: 700});
  page.on('console', (m) => {
    if (m.type() === 'error') {
      errors.push(url + ': ' + m.text());
    }
  });
  page.on('pageerror', (e) => errors.push(url + ': ' + e.message));
  page.on('requestfailed', (r) => errors.push(url + ': failed request ' + r.url()));
  page.on('response', (r) => {
    if (r.status() >= 400) {
      errors.push(url + ': ' + r.status() + ' ' + r.url());
    }
  });
  // Which of the keys the page keeps from the browser, seen after every listener ran.
  await page.evaluateOnNewDocument(() => {
    window.keptKeys = {};
    window.addEventListener('keydown', (e) => {
      window.keptKeys[e.key] = e.defaultPrevented;
    });
  });
  if (beforeLoad) {
    await page.evaluateOnNewDocument(beforeLoad);
  }
  await page.goto(url);
  return page;
}
const waitState = (page, states, timeout) =>
  page.waitForFunction((s) => s.includes(dw.state), {timeout: timeout || 60000}, states);
const overlayText = (page) =>
  page.evaluate(() => (document.getElementById('overlay').hidden ? '' : document.getElementById('message').textContent));

function nativeSummary(file) {
  return execFileSync(path.resolve(args['native-game']), ['--replay', path.resolve(file), '--headless'], {
    cwd: path.dirname(path.resolve(args['native-game'])),
  }).toString();
}
async function headlessReplay(browser, url) {
  const page = await open(browser, url);
  await waitState(page, ['ended', 'failed'], 300000);
  const printed = await page.evaluate(() => dw.printed.join('\n') + '\n');
  const shown = await page.evaluate(() => document.getElementById('detail').textContent + '\n');
  await page.close();
  return {printed, shown};
}

async function main() {
  await new Promise((r) => server.listen(0, '127.0.0.1', r));
  const site = 'http://127.0.0.1:' + server.address().port + '/';
  const shots = args.shots;
  fs.mkdirSync(shots, {recursive: true});
  const browser = await launch();
  const profile = (browser.process().spawnargs.find((a) => a.startsWith('--user-data-dir=')) || '').slice(16);
  const report = [];

  // --- a game in the page
  const page = await open(browser, site);
  await waitState(page, ['ready', 'failed']);
  check((await overlayText(page)) === 'Click or press a key to play', 'the start overlay asks for a gesture');
  await page.screenshot({path: path.join(shots, 'overlay.png')});
  const readyAt = await page.evaluate(() => dw.readyAt);
  await page.keyboard.press('Enter');
  await waitState(page, ['running', 'failed']);
  check((await page.evaluate(() => dw.state)) === 'running', 'the first key press starts the game');
  check(
      (await page.evaluate(() => Module.SDL2 && Module.SDL2.audioContext && Module.SDL2.audioContext.state)) ===
          'running',
      'the sound runs from the first pass');
  // The title fully shown: its sky pixel, polled from the page.
  await page.waitForFunction(async () => {
    const p = await dw.readPicture(600, 100, 1, 1);
    if (p[0] === 123 && p[1] === 138 && p[2] === 176) {
      dw.titleShownAt = dw.titleShownAt || performance.now();
      return true;
    }
    return false;
  }, {polling: 20, timeout: 30000});
  const start = await page.evaluate(() => ({first: dw.firstFrameAt, shown: dw.titleShownAt}));
  report.push('page: navigation to ready ' + readyAt.toFixed(0) + ' ms; the gesture then; first frame at ' +
              start.first.toFixed(0) + ' ms, title fully shown at ' + start.shown.toFixed(0) + ' ms');
  await waitPasses(page, 20);

  const native = readXwd(args['native-title']);
  let title = await canvasRgb(page);
  let diff = differences(title, native, cursorBoxes);
  check(diff.outside === 0, 'the title equals the native title, the cursor aside',
        diff.outside + ' pixels differ elsewhere');
  check(diff.inBox[1] === 0, 'the Help row shows no cursor, as natively');
  await page.screenshot({path: path.join(shots, 'title-1x.png')});
  check((await page.evaluate(() => dw.factor)) === 1, 'a 900x700 window shows the picture at 1x');

  // Bigger window, bigger picture, at once.
  await page.setViewport({width: 1400, height: 1100});
  await sleep(300);
  const rect = await page.evaluate(() => {
    const r = document.getElementById('canvas').getBoundingClientRect();
    const s = document.getElementById('stage').getBoundingClientRect();
    return {w: r.width, h: r.height, left: r.left - s.left, right: s.right - r.right, top: r.top - s.top,
            bottom: s.bottom - r.bottom, factor: dw.factor};
  });
  check(rect.factor === 2 && rect.w === 1280 && rect.h === 960, 'a 1400x1100 window shows it at 2x',
        JSON.stringify(rect));
  // Within a pixel and a fraction: the stage's height need not be whole.
  check(Math.abs(rect.left - rect.right) < 2 && Math.abs(rect.top - rect.bottom) < 2, 'centred on black');
  await page.screenshot({path: path.join(shots, 'title-2x.png')});
  await page.setViewport({width: 900, height: 700});
  await sleep(300);

  report.push('pace on the title: ' + JSON.stringify(await pace(page, 5000)));
  report.push('CPU per wall second on the title: ' + JSON.stringify(await cpu(profile, 5000)));

  // Down moves the cursor to Help, with its cue.
  let heard = await cues(page);
  await page.keyboard.press('ArrowDown');
  await waitPasses(page, 3);
  heard = await cuesSince(page, heard);
  check(heard.join() === 'back.wav', 'Down plays the menu cue', heard.join());
  title = await canvasRgb(page);
  diff = differences(title, native, cursorBoxes);
  check(diff.inBox[0] > 0 && diff.inBox[1] > 0 && diff.outside === 0, 'Down moves the cursor to Help',
        JSON.stringify(diff));
  check(await page.evaluate(() => keptKeys.ArrowDown === true), 'the page keeps Down from the browser');
  await page.keyboard.press('ArrowUp');
  await waitPasses(page, 3);

  // Z starts the game.
  heard = await cues(page);
  await page.keyboard.press('z');
  await waitPasses(page, 3);
  heard = await cuesSince(page, heard);
  check(heard[0] === 'gamestart2.wav', 'Z starts with its cue', heard.join());
  await waitPasses(page, 40);
  let rgb = await canvasRgb(page);
  check(pointsShowing(rgb, skyPoints, colours.sky) >= 2, 'the play picture appears');
  await page.screenshot({path: path.join(shots, 'play.png')});
  report.push('pace in play: ' + JSON.stringify(await pace(page, 5000)));
  report.push('CPU per wall second in play: ' + JSON.stringify(await cpu(profile, 5000)));

  // Holding Right walks.
  const before = await findCoat(page);
  await page.keyboard.down('ArrowRight');
  await waitPasses(page, 20);
  await page.keyboard.up('ArrowRight');
  const after = await findCoat(page);
  // A walk off the right edge comes back on the left.
  check(before >= 0 && after >= 0 && (after - before > 20 || before - after > 300), 'holding Right walks',
        'raincoat from column ' + before.toFixed(0) + ' to ' + after.toFixed(0));
  check(await page.evaluate(() => keptKeys.ArrowRight === true), 'the page keeps Right from the browser');

  // X pauses, C continues. Play reads X as held, so it stays down a few passes.
  await page.keyboard.down('x');
  await waitPasses(page, 4);
  await page.keyboard.up('x');
  await waitPasses(page, 30);
  rgb = await canvasRgb(page);
  check(near(pixel(rgb, 600, 100), colours.veil), 'X pauses', pixel(rgb, 600, 100).join(','));
  await page.keyboard.press('c');
  await waitPasses(page, 30);
  rgb = await canvasRgb(page);
  check(pointsShowing(rgb, skyPoints, colours.sky) >= 2, 'C continues');
  await page.screenshot({path: path.join(shots, 'play-again.png')});

  // F11 is the page's fullscreen.
  await page.keyboard.press('F11');
  await sleep(500);
  const full = await page.evaluate(() => ({on: !!document.fullscreenElement, kept: keptKeys.F11}));
  check(full.kept === true, 'F11 does not reach the browser');
  if (full.on) {
    await page.keyboard.press('F11');
    await sleep(300);
  }
  report.push('fullscreen by F11 in headless Chromium: ' + (full.on ? 'entered and left' : 'not granted there'));

  // Escape ends the game; the page says so and offers another.
  await page.keyboard.press('Escape');
  await waitState(page, ['ended', 'failed']);
  check((await overlayText(page)) === 'The game has ended.', 'Escape ends the game and the page says so');
  check(await page.evaluate(() => !document.getElementById('again').hidden), 'the page offers Play again');
  check(await page.evaluate(() => document.getElementById('download').hidden), 'no recording offered unasked');
  await page.screenshot({path: path.join(shots, 'end.png')});
  await page.click('#again');
  await waitState(page, ['running', 'failed']);
  await waitPasses(page, 45);
  rgb = await canvasRgb(page);
  check(near(pixel(rgb, 600, 100), colours.title), 'Play again starts at the title');
  await page.keyboard.press('Escape');
  await waitState(page, ['ended', 'failed']);
  await page.close();

  // --- ?record: the recording is offered and replays natively and in the page alike
  const rec = await open(browser, site + '?record');
  await waitState(rec, ['ready']);
  await rec.mouse.click(450, 350);
  await waitState(rec, ['running', 'failed']);
  await waitPasses(rec, 30);
  await rec.keyboard.press('z');
  await waitPasses(rec, 40);
  await rec.keyboard.down('ArrowLeft');
  await waitPasses(rec, 15);
  await rec.keyboard.up('ArrowLeft');
  await rec.keyboard.press('Escape');
  await waitState(rec, ['ended', 'failed']);
  const offered = await rec.evaluate(async () => {
    const a = document.getElementById('download');
    if (a.hidden) {
      return null;
    }
    const bytes = new Uint8Array(await (await fetch(a.href)).arrayBuffer());
    let s = '';
    bytes.forEach((b) => (s += String.fromCharCode(b)));
    return {name: a.download, data: btoa(s)};
  });
  await rec.close();
  if (check(offered !== null && /^drizzlewick-\d{8}T\d{6}\.dwr$/.test(offered.name), '?record offers the recording',
            offered && offered.name)) {
    const file = path.join(args.work, 'page.dwr');
    fs.writeFileSync(file, Buffer.from(offered.data, 'base64'));
    const want = nativeSummary(file);
    const got = await headlessReplay(browser, site + '?replay=/test-work/page.dwr&headless');
    check(got.printed === want, 'the recording replays in the page as natively', want.trim().split('\n').pop());
  }

  // --- the committed demo, headless in the page
  // Headless replays take the built-in font everywhere, so the committed
  // summary is the native one on every machine.
  const committed = fs.readFileSync(path.join(args.data, 'demo.summary'), 'utf8');
  const t0 = Date.now();
  const demo = await headlessReplay(browser, site + '?replay=/test-data/demo.dwr&headless');
  report.push('headless demo replay in the page: ' + (Date.now() - t0) + ' ms');
  check(demo.printed === committed, 'the demo replays headless in the page to the committed summary',
        demo.printed === committed ? '' : '\n' + demo.printed + 'committed:\n' + committed);
  check(demo.shown === demo.printed, 'the page shows the summary it printed');

  // --- a replay in view stops on Escape
  const view = await open(browser, site + '?replay=/test-data/demo.dwr');
  await waitState(view, ['ready']);
  await view.keyboard.press('Enter');
  await waitState(view, ['running', 'failed']);
  await waitPasses(view, 30);
  await view.keyboard.press('Escape');
  await waitState(view, ['ended', 'failed']);
  check((await overlayText(view)) === 'The replay has ended.', 'Escape stops a replay in view');
  await view.close();

  // --- screenshots of the title at each size, against the native one scaled
  await require('./screens.js')({browser, site, shots, native, check, report, sleep});

  // --- today's rain and the best runs
  await require('./runs.js')({browser, site, shots, args, check, open, waitState, waitPasses, nativeSummary,
                              headlessReplay, report, overlayText});

  // --- touch screens, a gamepad and the sound switch
  await require('./phone.js')({browser, site, shots, args, check, open, waitState, waitPasses, canvasRgb, findCoat,
                               pixel, near, pointsShowing, skyPoints, colours, cues, cuesSince, report, sleep,
                               nativeSummary, headlessReplay});

  await browser.close();
  server.close();

  check(errors.length === 0, 'no error on the console', errors.join('\n'));
  let total = 0;
  let gz = 0;
  for (const f of fs.readdirSync(args.site)) {
    const body = fs.readFileSync(path.join(args.site, f));
    total += body.length;
    gz += zlib.gzipSync(body, {level: 9}).length;
  }
  report.push('site: ' + total + ' bytes, ' + gz + ' gzip-compressed (level 9)');
  console.log(report.join('\n'));
  if (failed()) {
    fatal(failed() + ' checks failed');
  }
}

main().catch((e) => fatal(e.stack));
