'use strict';
// The score board in the page, against a real drizzlewick-board serving it:
// a run of today's rain played to its end on the keyboard, a name the board
// refuses and one it takes, the run checked and placed; the panel's three
// boards, Watch and ?run=ID; the same run again made offline, kept through a
// closed tab and sent once the network is back, where the board refuses it
// as a copy in words and is not asked again; the board on a phone by touch.
// Usage: node board.js --board http://127.0.0.1:PORT/ --shots DIR --work DIR --native-game PATH
const fs = require('fs');
const path = require('path');
const {execFileSync} = require('child_process');
const {options, checker, launch} = require('./harness.js');

const args = options({});
const {check, failed} = checker();
const board = args.board;

const waitState = (page, states, timeout) =>
  page.waitForFunction((s) => s.includes(dw.state), {timeout: timeout || 60000}, states);
const waitScene = (page, name, timeout) =>
  page.waitForFunction((n) => dw.state === 'running' && UTF8ToString(Module._dw_web_scene()) === n,
                       {timeout: timeout || 60000}, name);
const waitPasses = async (page, more) => {
  const target = (await page.evaluate(() => Module._dw_web_passes())) + more;
  await page.waitForFunction((t) => Module._dw_web_passes() >= t || dw.state !== 'running', {timeout: 60000}, target);
};
const text = (page, selector) => page.evaluate((s) => {
  const e = document.querySelector(s);
  return e && !e.hidden ? e.textContent : '';
}, selector);
const waitText = (page, selector, re, timeout) =>
  page.waitForFunction((s, source) => {
    const e = document.querySelector(s);
    return e && !e.hidden && new RegExp(source).test(e.textContent);
  }, {timeout: timeout || 30000}, selector, re.source).then(() => true, () => false);
const rows = (page) => page.evaluate(() => [...document.querySelectorAll('#runs-lists li')].map((li) => ({
  text: li.textContent, mine: li.classList.contains('mine')})));
const tabNow = (page) => page.evaluate(() => document.querySelector('#runs-tabs [aria-selected="true"]').textContent);
const outbox = (page) => page.evaluate(() => dw.board.outbox().then((recs) => recs.map((r) => ({state: r.state, id: r.id,
  reason: r.reason, points: r.points}))));
async function api(p) {
  const answer = await fetch(new URL(p, board));
  return {status: answer.status, body: await answer.json().catch(() => null)};
}
const today = new Date().toISOString().slice(0, 10);

async function open(context, url, viewport) {
  const page = await context.newPage();
  await page.setViewport(viewport || {width: 900, height: 700});
  page.on('pageerror', (e) => console.log('page error: ' + e.message));
  await page.goto(url);
  return page;
}

async function main() {
  const browser = await launch();
  fs.mkdirSync(args.shots, {recursive: true});
  try {
    // --- a run of today's rain, played to its end on the keyboard
    const desk = await browser.createBrowserContext();
    const play = await open(desk, board + '?daily');
    await waitState(play, ['ready']);
    const daily = (await api('api/daily')).body;
    check(daily && daily.date === today, 'the board gives today\'s key', JSON.stringify(daily));
    await play.keyboard.press('Enter');
    await waitScene(play, 'splash');
    await waitPasses(play, 20);
    await play.keyboard.press('z');
    await waitScene(play, 'game');
    await waitScene(play, 'gameOver', 300000);
    const asked = await play.waitForFunction(() => !document.getElementById('board-name').hidden, {timeout: 10000})
      .then(() => true, () => false);
    const line = await text(play, '#runline');
    const points = Number((line.match(/^(\d+) points/) || [])[1]);
    check(asked, 'after a run of today\'s rain the page asks for a name', line);

    // A name the board keeps for itself: refused in words, asked again.
    await play.type('#board-name-input', 'Admin');
    await play.keyboard.press('Enter');
    const refusedName = await waitText(play, '#board-name-why', /does not take that name: the name "admin" is kept/);
    check(refusedName && !(await play.evaluate(() => document.getElementById('board-name').hidden)),
          'a name the board refuses is said in words and asked for again', await text(play, '#board-name-why'));
    check((await play.evaluate(() => UTF8ToString(Module._dw_web_scene()))) === 'gameOver',
          'typing the name reached no key of the game');
    await play.click('#board-name-input', {clickCount: 3});
    await play.type('#board-name-input', 'Rain Tester');
    await play.keyboard.press('Enter');
    const checking = await waitText(play, '#board-say', /being checked|On the board/, 10000);
    const placed = await waitText(play, '#board-say', /^On the board: \d+ points, 1st place today\.$/, 60000);
    const said = await text(play, '#board-say');
    check(checking && placed && said.includes(points + ' points'), 'the run is checked, then on the board with its place',
          said);
    const sent = await outbox(play);
    const runId = sent.length === 1 ? sent[0].id : 0;
    const status = (await api('api/runs/' + runId)).body;
    check(status && status.status === 'verified' && status.points === points && status.name === 'Rain Tester',
          'the board holds it verified, under the name, with the points the page saw', JSON.stringify(status));

    // --- the panel's three boards, Watch on an entry, in the page opened again
    await play.close();
    const play2 = await open(desk, board);
    await waitState(play2, ['ready']);
    await play2.keyboard.press('Enter');
    await waitScene(play2, 'splash');
    await waitPasses(play2, 45);
    await play2.keyboard.press('b');
    await play2.waitForFunction(() => !document.getElementById('runs').hidden, {timeout: 5000});
    const tabs = await play2.evaluate(() => [...document.querySelectorAll('#runs-tabs button')].map((b) => b.textContent));
    check(JSON.stringify(tabs) === JSON.stringify(['Best runs', 'Today', 'Yesterday', 'All time']),
          'the panel has the board\'s three lists beside the best runs', tabs.join(', '));
    await play2.keyboard.press('ArrowRight');
    await play2.waitForFunction(() => document.querySelector('#runs-lists li.mine'), {timeout: 10000}).catch(() => {});
    const todays = await rows(play2);
    check((await tabNow(play2)) === 'Today' && todays.length === 1 && todays[0].mine &&
          todays[0].text.startsWith('1.Rain Tester · ' + points + ' points'),
          'Today lists the run at its place, marked as the player\'s', JSON.stringify(todays));
    await play2.screenshot({path: path.join(args.shots, 'board-desktop.png')});
    // Share, where the browser has no Web Share: the link is copied.
    await play2.browserContext().overridePermissions(new URL(board).origin, ['clipboard-read', 'clipboard-write',
                                                                            'clipboard-sanitized-write']);
    const hasShare = await play2.evaluate(() => 'share' in navigator);
    await play2.click('#runs-lists li.mine button:nth-of-type(2)');
    const copied = await waitText(play2, '#board-say', /^Link copied: /, 5000);
    const clip = await play2.evaluate(() => navigator.clipboard.readText().catch((e) => 'unreadable: ' + e.message));
    check(hasShare || (copied && clip === new URL('?run=' + runId, board).href),
          'Share copies a link to the run where the browser has no Web Share', hasShare ? 'it has Web Share' : clip);
    // The name can be changed from the panel; Escape leaves it as it was.
    await play2.click('#board-rename');
    const renaming = await play2.evaluate(() => !document.getElementById('board-name').hidden &&
      document.getElementById('board-name-input').value);
    await play2.keyboard.press('Escape');
    check(renaming === 'Rain Tester' && (await play2.evaluate(() => document.getElementById('board-name').hidden &&
      !document.getElementById('runs').hidden && dw.held)), 'Board name… asks with the name given, over the panel',
          String(renaming));
    await play2.keyboard.press('ArrowRight');
    const emptyYesterday = await waitText(play2, '#runs-lists .empty', /No runs on the board yet/, 10000);
    check(emptyYesterday && (await tabNow(play2)) === 'Yesterday', 'Yesterday has no runs');
    await play2.keyboard.press('ArrowRight');
    await play2.waitForFunction(() => document.querySelector('#runs-lists li'), {timeout: 10000}).catch(() => {});
    const best = await rows(play2);
    check((await tabNow(play2)) === 'All time' && best.length === 1 && best[0].text.includes(today),
          'All time lists it with its day', JSON.stringify(best));
    await play2.keyboard.press('z');
    const watching = await play2.waitForFunction(() => dw.replaying && dw.state === 'running', {timeout: 15000})
      .then(() => true, () => false);
    check(watching, 'Z on an entry watches the run from the board');
    await play2.keyboard.press('Escape');
    // A replay started in a page sometimes breaks the page's runtime (a known
    // fault, not the board's): what follows needs only the page's scripts.
    await waitState(play2, ['ended', 'failed'], 10000).catch(() => {});

    // ?run=ID: the board's recording replays headless to the points it made.
    const link = await open(desk, board + '?run=' + runId + '&headless');
    await waitState(link, ['ended', 'failed'], 300000);
    const printed = await link.evaluate(() => dw.printed.join('\n') + '\n');
    check(printed.includes('final points: ' + points + '\n'), '?run=ID replays the board\'s run to its points',
          printed.split('\n').slice(0, 4).join(' / '));
    await link.close();

    // --- the same run made offline: it waits through a closed tab, goes when the network is back
    const run = await play2.evaluate(() => new Promise((resolve) => {
      const r = indexedDB.open('drizzlewick', 1);
      r.onsuccess = () => {
        const all = r.result.transaction('runs').objectStore('runs').getAll();
        all.onsuccess = () => {
          const x = all.result.find((y) => y.mode !== 'free');
          const bytes = Array.from(x.recording);
          delete x.recording;
          delete x.id;
          resolve({info: x, bytes});
        };
      };
    }));
    await play2.setOfflineMode(true);
    await play2.evaluate((r) => dw.onRun(r.info, new Uint8Array(r.bytes)), run);
    const offlineSaid = await waitText(play2, '#board-say', /^Offline: your run of \d+ points goes to the board when the network is back\.$/);
    const waiting = (await outbox(play2)).filter((r) => r.state === 'waiting');
    check(offlineSaid && waiting.length === 1, 'a run made offline waits, and the page says so', await text(play2, '#board-say'));
    await play2.close();
    const back = await open(desk, board);
    await waitState(back, ['ready']);
    const copySaid = await waitText(back, '#board-say', new RegExp('^This run is already on the board \\(run ' + runId +
      '\\)\\. Play a new run to climb higher\\. The run stays among your best runs\\.$'), 60000);
    const after = await outbox(back);
    check(copySaid && after.filter((r) => r.state === 'refused').length === 1,
          'back online it is sent, and the board\'s refusal as a copy is said in words', await text(back, '#board-say'));
    const copyId = (after.find((r) => r.state === 'refused') || {}).id;
    await back.evaluate(() => dw.board.sendAll());
    check((await api('api/runs/' + (copyId + 1))).status === 404 && (await outbox(back)).length === 2,
          'a refused run is not sent again');
    await desk.close();

    // --- a phone: the board by touch
    const phoneContext = await browser.createBrowserContext();
    const phone = await open(phoneContext, board, {width: 844, height: 390, isMobile: true, hasTouch: true,
                                                   deviceScaleFactor: 3, isLandscape: true});
    await waitState(phone, ['ready']);
    const centre = (selector) => phone.evaluate((s) => {
      const e = [...document.querySelectorAll(s)].find((x) => x.getBoundingClientRect().width > 0);
      if (!e) {
        return null;
      }
      const r = e.getBoundingClientRect();
      return {x: r.x + r.width / 2, y: r.y + r.height / 2, w: r.width, h: r.height};
    }, selector);
    const tap = async (selector) => {
      const at = await centre(selector);
      if (at) {
        await phone.touchscreen.tap(at.x, at.y);
      }
      return at;
    };
    await tap('#stage');
    await waitScene(phone, 'splash');
    await waitPasses(phone, 45);
    await tap('.best-runs');
    await phone.waitForFunction(() => !document.getElementById('runs').hidden, {timeout: 5000}).catch(() => {});
    await phone.waitForFunction(() => document.querySelectorAll('#runs-tabs button').length === 4, {timeout: 10000})
      .catch(() => {});
    const tabAt = await tap('#runs-tabs button:nth-child(2)');
    await phone.waitForFunction(() => document.querySelector('#runs-lists li button'), {timeout: 10000}).catch(() => {});
    const phoneRows = await phone.evaluate(() => [...document.querySelectorAll('#runs-lists li')].map((li) => li.textContent));
    check(tabAt && tabAt.h >= 40 && phoneRows.length === 1 && phoneRows[0].includes('Rain Tester'),
          'touch: the Today tab lists the board on a phone', JSON.stringify(phoneRows));
    await phone.screenshot({path: path.join(args.shots, 'board-phone.png')});
    const watch = await tap('#runs-lists li button');
    const phoneWatching = await phone.waitForFunction(() => dw.replaying && dw.state === 'running', {timeout: 15000})
      .then(() => true, () => false);
    check(watch && watch.h >= 40 && phoneWatching, 'touch: Watch plays the run from the board',
          watch && watch.w + ' x ' + watch.h);
    await phoneContext.close();

    // The recording on the board is the one the page kept.
    const file = path.join(args.work, 'board-run.dwr');
    fs.writeFileSync(file, Buffer.from(await (await fetch(new URL('api/runs/' + runId + '/recording', board))).arrayBuffer()));
    const native = execFileSync(path.resolve(args['native-game']), ['--replay', file, '--headless'],
                                {cwd: path.dirname(path.resolve(args['native-game']))}).toString();
    check(native.includes('final points: ' + points + '\n'), 'the board\'s recording replays natively to the same points');
  } finally {
    await browser.close();
  }
  if (failed()) {
    console.log('board: ' + failed() + ' checks failed');
    process.exit(1);
  }
  console.log('board: passed');
}

main().catch((err) => {
  console.error(err);
  process.exit(1);
});
