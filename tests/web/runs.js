'use strict';
// Today's rain and the best runs in the page: the committed daily demo, a
// date that is no day, the store's rules through the page's own hook, a run
// of today's rain played to its end and kept with a recording that replays to
// its points natively and in the page, the panel on keyboard, gamepad and
// touch, and a recording chosen or dropped. Called by drive.js.
const fs = require('fs');
const path = require('path');

module.exports = async function runsChecks(t) {
  const {browser, site, args, shots, check, open, waitState, waitPasses, nativeSummary, headlessReplay, report,
         overlayText} = t;
  const scene = (page) => page.evaluate(() => UTF8ToString(Module._dw_web_scene()));
  const waitScene = (page, name, timeout) =>
    page.waitForFunction((n) => dw.state === 'running' && UTF8ToString(Module._dw_web_scene()) === n,
                         {timeout: timeout || 60000}, name);
  // Whether a replay starts in view within ten seconds.
  const watching = (page) =>
    page.waitForFunction(() => dw.replaying && dw.state === 'running', {timeout: 10000}).then(() => true, () => false);
  const panelOpen = (page) => page.evaluate(() => !document.getElementById('runs').hidden);
  const storedRuns = (page) =>
    page.evaluate(() => new Promise((resolve, reject) => {
      const r = indexedDB.open('drizzlewick', 1);
      r.onsuccess = () => {
        const all = r.result.transaction('runs').objectStore('runs').getAll();
        all.onsuccess = () => resolve(all.result.map((x) => ({mode: x.mode, points: x.points, when: x.when,
                                                                size: x.recording.length})));
        all.onerror = () => reject(all.error);
      };
      r.onerror = () => reject(r.error);
    }));
  const today = new Date().toISOString().slice(0, 10);
  const daysAgo = (n) => new Date(Date.now() - n * 86400000).toISOString().slice(0, 10);

  // --- the committed daily demo, headless in the page
  const committed = fs.readFileSync(path.join(args.data, 'daily-demo.summary'), 'utf8');
  const demo = await headlessReplay(browser, site + '?replay=/test-data/daily-demo.dwr&headless');
  check(demo.printed === committed, 'the daily demo replays headless in the page to the committed summary',
        demo.printed === committed ? '' : '\n' + demo.printed + 'committed:\n' + committed);

  // --- a date that is no day of rain is refused before anything starts
  const bad = await open(browser, site + '?daily=2026-02-30');
  await waitState(bad, ['failed', 'ready']);
  check((await overlayText(bad)) === 'Not a day of rain', '?daily with no real day is refused in words',
        await overlayText(bad));
  await bad.close();

  // --- the store's rules, through the page's own hook, in a profile of its own
  const storeContext = await browser.createBrowserContext();
  const store = await storeContext.newPage();
  await store.goto(site);
  await waitState(store, ['ready']);
  const made = [];
  const freePoints = [5, 9, 1, 9, 3, 12, 7, 7, 2, 8, 10, 4];
  freePoints.forEach((p, i) => made.push({mode: 'free', points: p, when: '2026-01-01T00:00:' + String(i).padStart(2, '0') + 'Z'}));
  for (let i = 0; i < 11; i++) {
    made.push({mode: today, points: 100 + i, when: today + 'T01:00:' + String(i).padStart(2, '0') + 'Z'});
  }
  made.push({mode: daysAgo(29), points: 50, when: daysAgo(29) + 'T12:00:00Z'});
  made.push({mode: daysAgo(31), points: 60, when: daysAgo(31) + 'T12:00:00Z'});
  await store.evaluate(async (runs) => {
    for (const r of runs) {
      await dw.onRun(Object.assign({seconds: 30, health: 0, umbrellas: 0, version: 'test'}, r), new Uint8Array([1, 2, 3]));
    }
  }, made);
  const kept = await storeContext.newPage().then(async (p) => {
    await p.goto(site);
    const runs = await storedRuns(p);
    await p.close();
    return runs;
  });
  const freeKept = kept.filter((r) => r.mode === 'free').sort((a, b) => b.points - a.points || (a.when < b.when ? -1 : 1));
  check(JSON.stringify(freeKept.map((r) => r.points)) === JSON.stringify([12, 10, 9, 9, 8, 7, 7, 5, 4, 3]),
        'the ten best free runs are kept, the eleventh and twelfth dropped', freeKept.map((r) => r.points).join());
  check(kept.filter((r) => r.mode === today).length === 10 && !kept.some((r) => r.mode === today && r.points === 100),
        'ten of today\'s rain kept, its worst dropped');
  check(kept.some((r) => r.mode === daysAgo(29)) && !kept.some((r) => r.mode === daysAgo(31)),
        'a day of rain 29 days ago is kept, one 31 days ago is not');
  check((await store.evaluate(() => document.getElementById('runline').textContent)) === '60 points · best 60',
        'the line by the picture gives the run\'s points and the best of its kind');
  await storeContext.close();

  // --- storage refused (private browsing): said once on the page, play goes on
  const refusedContext = await browser.createBrowserContext();
  const refused = await refusedContext.newPage();
  const warnings = [];
  refused.on('console', (m) => warnings.push(m.text()));
  await refused.evaluateOnNewDocument(() => {
    Object.defineProperty(window, 'indexedDB', {value: {open: () => {
      throw new DOMException('The user denied permission to access the database.', 'SecurityError');
    }}});
  });
  await refused.goto(site);
  await waitState(refused, ['ready']);
  await refused.keyboard.press('Enter');
  await waitState(refused, ['running']);
  await refused.evaluate(async () => {
    const info = {mode: 'free', points: 3, seconds: 1, health: 0, umbrellas: 0, when: '2026-01-01T00:00:00Z', version: 't'};
    await dw.onRun(info, new Uint8Array([1]));
    await dw.onRun(info, new Uint8Array([1]));
  });
  const note = await refused.evaluate(() => {
    const n = document.getElementById('runs-note');
    return n.hidden ? '' : n.textContent;
  });
  const said = warnings.filter((w) => w.includes('Runs are not kept')).length;
  await waitPasses(refused, 10);
  check(/^Runs are not kept: /.test(note) && said === 1 && (await refused.evaluate(() => dw.state)) === 'running',
        'refused storage is said once and play goes on', note + ' (said ' + said + ' times)');
  await refusedContext.close();

  // --- a run of today's rain, played to its end on the keyboard
  const playContext = await browser.createBrowserContext();
  const play = await playContext.newPage();
  await play.setViewport({width: 900, height: 700});
  // When the last key went down, seen before the page's own listeners.
  await play.evaluateOnNewDocument(() => window.addEventListener('keydown', () => (window.lastKeyAt = performance.now()), true));
  await play.goto(site + '?daily');
  await waitState(play, ['ready']);
  await play.keyboard.press('Enter');
  await waitState(play, ['running']);
  const rainLine = await play.evaluate(() => document.getElementById('runline').textContent);
  check(rainLine === 'today\'s rain, ' + today, 'the line by the picture names today\'s rain', rainLine);
  await waitPasses(play, 20);
  await play.keyboard.press('z');
  await waitScene(play, 'game');
  // Standing in the rain until the game is over.
  await waitScene(play, 'gameOver', 300000);
  await play.waitForFunction(() => /points · best/.test(document.getElementById('runline').textContent),
                             {timeout: 10000});
  const line = await play.evaluate(() => document.getElementById('runline').textContent);
  const points = Number((line.match(/^(\d+) points · best (\d+)$/) || [])[1]);
  check(/^(\d+) points · best \1$/.test(line), 'at game over the line gives the run\'s points and its best', line);
  const stored = await play.evaluate(() => new Promise((resolve) => {
    const r = indexedDB.open('drizzlewick', 1);
    r.onsuccess = () => {
      const all = r.result.transaction('runs').objectStore('runs').getAll();
      all.onsuccess = () => resolve(all.result.map((x) => ({mode: x.mode, points: x.points,
                                                             bytes: btoa(String.fromCharCode(...x.recording))})));
    };
  }));
  check(stored.length === 1 && stored[0].mode === today && stored[0].points === points,
        'the run is kept with its mode and points', JSON.stringify(stored.map((s) => [s.mode, s.points])));
  if (stored.length === 1) {
    const file = path.join(args.work, 'kept-run.dwr');
    fs.writeFileSync(file, Buffer.from(stored[0].bytes, 'base64'));
    const native = nativeSummary(file);
    check(native.includes('final points: ' + points + '\n') && / gameOver \(/.test(native),
          'the kept recording replays natively to the run\'s points at its game over', native.split('\n')[3]);
    const inPage = await headlessReplay(browser, site + '?replay=/test-work/kept-run.dwr&headless');
    check(inPage.printed === native, 'and in the page to the same summary');
  }

  // Escape, Play again, and B on the title opens the best runs.
  await play.keyboard.press('Escape');
  await waitState(play, ['ended']);
  await play.click('#again');
  await waitScene(play, 'splash');
  await waitPasses(play, 45);
  await play.evaluate(() => {
    window.panelShownIn = null;
    new MutationObserver((list, o) => {
      window.panelShownIn = performance.now() - window.lastKeyAt;
      o.disconnect();
    }).observe(document.getElementById('runs'), {attributes: true});
  });
  await play.keyboard.press('b');
  await play.waitForFunction(() => !document.getElementById('runs').hidden, {timeout: 2000}).catch(() => {});
  check(await panelOpen(play), 'B on the title opens the best runs');
  report.push('best runs shown ' + (await play.evaluate(() => window.panelShownIn)).toFixed(1) + ' ms after B');
  const listed = await play.evaluate(() => [...document.querySelectorAll('#runs li')].map((li) => li.textContent));
  check(listed.length === 1 && listed[0].includes(points + ' points') && /new/.test(listed[0]),
        'the run is listed under today\'s rain, marked new', listed.join(' | '));
  await play.screenshot({path: path.join(shots, 'runs-desktop.png')});
  // Keys in the panel reach no game: the title stays as it was, its cursor with it.
  await play.keyboard.press('ArrowDown');
  check((await scene(play)) === 'splash' && (await panelOpen(play)), 'keys in the panel reach the panel only');
  await play.keyboard.press('z');
  check(await watching(play), 'Z watches the chosen run');
  await waitPasses(play, 30);
  await play.keyboard.press('Escape');
  await waitState(play, ['ended', 'failed']);
  check((await overlayText(play)) === 'The replay has ended.', 'Escape ends the watching');

  // A recording chosen with the picker, then one dropped onto the page.
  const input = await play.$('#runs-file');
  await input.uploadFile(path.join(args.data, 'daily-demo.dwr'));
  check(await watching(play), 'a recording chosen with the file picker plays');
  await play.keyboard.press('Escape');
  await waitState(play, ['ended']);
  await play.evaluate(async () => {
    const bytes = new Uint8Array(await (await fetch('/test-data/demo.dwr')).arrayBuffer());
    const data = new DataTransfer();
    data.items.add(new File([bytes], 'demo.dwr'));
    window.dispatchEvent(new DragEvent('drop', {dataTransfer: data, bubbles: true, cancelable: true}));
  });
  check(await watching(play), 'a recording dropped onto the page plays');
  await play.keyboard.press('Escape');
  await waitState(play, ['ended']);
  await playContext.close();

  // --- a gamepad's North opens the panel from the title, East closes it
  const pad = await open(browser, site, {width: 900, height: 700}, () => {
    const buttons = Array.from({length: 17}, () => ({pressed: false, touched: false, value: 0}));
    const stick = {id: 'stand-in (STANDARD GAMEPAD)', index: 0, connected: true, mapping: 'standard', timestamp: 1,
                   axes: [0, 0, 0, 0], buttons};
    Object.defineProperty(navigator, 'getGamepads', {value: () => [stick, null, null, null], configurable: true});
    window.standIn = (i, on) => {
      buttons[i] = {pressed: on, touched: on, value: on ? 1 : 0};
      stick.timestamp += 1;
    };
  });
  await waitState(pad, ['ready']);
  await pad.keyboard.press('Enter');
  await waitScene(pad, 'splash');
  await waitPasses(pad, 45);
  const tap = async (b) => {
    await pad.evaluate((i) => standIn(i, true), b);
    await new Promise((r) => setTimeout(r, 150));
    await pad.evaluate((i) => standIn(i, false), b);
    await new Promise((r) => setTimeout(r, 150));
  };
  await tap(3);
  const padOpened = await panelOpen(pad);
  await tap(1);
  check(padOpened && !(await panelOpen(pad)) && (await scene(pad)) === 'splash',
        'a gamepad: North opens the best runs, East goes back to the title');
  await pad.close();

  // --- touch: the Best runs control on a phone
  const phone = await open(browser, site, {width: 844, height: 390, isMobile: true, hasTouch: true,
                                           deviceScaleFactor: 3, isLandscape: true});
  await waitState(phone, ['ready']);
  const stage = await phone.evaluate(() => {
    const r = document.getElementById('stage').getBoundingClientRect();
    return {x: r.x + r.width / 2, y: r.y + r.height / 2};
  });
  await phone.touchscreen.tap(stage.x, stage.y);
  await waitScene(phone, 'splash');
  await waitPasses(phone, 45);
  const control = await phone.evaluate(() => {
    const b = [...document.querySelectorAll('.best-runs')].find((e) => e.getBoundingClientRect().width > 0);
    if (!b) {
      return null;
    }
    const r = b.getBoundingClientRect();
    return {x: r.x + r.width / 2, y: r.y + r.height / 2, w: r.width, h: r.height};
  });
  check(control !== null && control.w >= 48 && control.h >= 48, 'a phone shows a Best runs control of 48 px or more',
        control && control.w + ' x ' + control.h);
  if (control) {
    await phone.touchscreen.tap(control.x, control.y);
    await phone.waitForFunction(() => !document.getElementById('runs').hidden, {timeout: 2000}).catch(() => {});
    const opened = await panelOpen(phone);
    await phone.screenshot({path: path.join(shots, 'runs-phone.png')});
    const back = await phone.evaluate(() => {
      const r = document.getElementById('runs-back').getBoundingClientRect();
      return {x: r.x + r.width / 2, y: r.y + r.height / 2};
    });
    await phone.touchscreen.tap(back.x, back.y);
    check(opened && !(await panelOpen(phone)), 'touch: the control opens the best runs and Back closes them');
  }
  await phone.close();
  report.push('best runs: a run of today\'s rain made ' + points + ' points');
};
