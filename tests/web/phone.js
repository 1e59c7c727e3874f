'use strict';
// The page on touch screens, with a gamepad, and its sound switch. Called by
// drive.js with its helpers; touch only, through Chromium's device emulation
// and its touch events. Writes screenshots beside drive.js's.
const fs = require('fs');
const path = require('path');

const phone = {deviceScaleFactor: 3, isMobile: true, hasTouch: true};
// The phones' browsers refuse fullscreen: headless Chromium, once out of
// fullscreen, no longer lets a page cancel its touches. The tablet's grants it.
const profiles = [
  // The landscape game is recorded, to be replayed natively: touches are keys.
  {name: 'phone-landscape', viewport: {...phone, width: 844, height: 390, isLandscape: true}, play: true, record: true,
   fullscreen: false},
  {name: 'phone-portrait', viewport: {...phone, width: 390, height: 844}, play: true, fullscreen: false},
  {name: 'tablet', viewport: {width: 1024, height: 768, deviceScaleFactor: 2, isMobile: true, hasTouch: true,
                              isLandscape: true}, fullscreen: true},
];
function refuseFullscreen() {
  Element.prototype.requestFullscreen = () => Promise.reject(new TypeError('fullscreen refused'));
}
const keys = ['ArrowLeft', 'ArrowRight', 'ArrowUp', 'ArrowDown', 'KeyZ', 'KeyX', 'KeyC', 'KeyR'];

const overlaps = (a, b) => a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
const centre = (r) => ({x: r.x + r.w / 2, y: r.y + r.h / 2});

// Where things are, in CSS pixels, and what the style sheet made of them.
function geometry(page) {
  return page.evaluate(() => {
    const box = (el) => {
      const r = el.getBoundingClientRect();
      return {x: r.left, y: r.top, w: r.width, h: r.height};
    };
    const shown = (el) => el.getClientRects().length > 0;
    // The opacity of a control's face: under 1, the picture shows through.
    const alpha = (el) => {
      const c = getComputedStyle(el).backgroundColor.match(/[\d.]+/g).map(Number);
      return c.length > 3 ? c[3] : 1;
    };
    const body = getComputedStyle(document.body);
    return {
      viewport: {w: innerWidth, h: innerHeight},
      canvas: box(document.getElementById('canvas')),
      stage: box(document.getElementById('stage')),
      controls: [...document.querySelectorAll('[data-key]')].map((el) => ({
        key: el.dataset.key,
        shown: shown(el),
        label: el.textContent.trim() || el.getAttribute('aria-label'),
        alpha: alpha(el),
        ...box(el),
      })),
      tools: [...document.querySelectorAll('.tools button')].filter(shown).map((el) => ({...box(el), alpha: alpha(el)})),
      headerTools: [...document.querySelectorAll('header button')].filter(shown).map((el) => el.textContent),
      header: shown(document.querySelector('header')),
      footer: shown(document.querySelector('footer')),
      touch: document.documentElement.classList.contains('touch'),
      factor: dw.factor,
      coarse: matchMedia('(pointer: coarse)').matches,
      rendering: getComputedStyle(document.getElementById('canvas')).imageRendering,
      scroll: {w: document.scrollingElement.scrollWidth, h: document.scrollingElement.scrollHeight},
      touchAction: body.touchAction,
      userSelect: body.userSelect || body.webkitUserSelect,
    };
  });
}

module.exports = async function touchChecks(t) {
  const {browser, site, shots, args, check, open, waitState, waitPasses, canvasRgb, findCoat, pixel, near,
         pointsShowing, skyPoints, colours, cues, cuesSince, report, sleep} = t;
  const scene = (page) => page.evaluate(() => UTF8ToString(Module._dw_web_scene()));
  const held = (page) => page.evaluate((k) => k.filter((c) => dwKeys.isDown(c)), keys);
  const titleShown = (page) =>
    page.waitForFunction(async () => {
      const p = await dw.readPicture(600, 100, 1, 1);
      return p[0] === 123 && p[1] === 138 && p[2] === 176;
    }, {polling: 50, timeout: 30000});
  const controlAt = async (page, key) => centre((await geometry(page)).controls.find((c) => c.key === key));
  const tap = async (page, key) => {
    const p = await controlAt(page, key);
    await page.touchscreen.tap(p.x, p.y);
  };
  const touch = async (page, key) => {
    const p = await controlAt(page, key);
    return page.touchscreen.touchStart(p.x, p.y);
  };

  // Another tab in front hides the page, as a phone's other app would; where
  // the browser keeps it shown, the page is told it is hidden.
  async function hideAndReturn(page, passesAway) {
    const other = await browser.newPage();
    await other.bringToFront();
    let how = 'another tab in front';
    try {
      await page.waitForFunction(() => document.hidden, {timeout: 2000});
    } catch (e) {
      how = 'visibility told';
      await page.evaluate(() => {
        Object.defineProperty(document, 'hidden', {get: () => true, configurable: true});
        Object.defineProperty(document, 'visibilityState', {get: () => 'hidden', configurable: true});
        document.dispatchEvent(new Event('visibilitychange'));
      });
    }
    // Hidden pages run their timers once a second at most.
    await sleep(passesAway * 1000);
    await other.close();
    await page.bringToFront();
    if (how === 'visibility told') {
      await page.evaluate(() => {
        delete document.hidden;
        delete document.visibilityState;
        document.dispatchEvent(new Event('visibilitychange'));
      });
    }
    await page.waitForFunction(() => !document.hidden, {timeout: 5000});
    return how;
  }

  const measured = [];
  for (const prof of profiles) {
    const name = prof.name;
    const page = await open(browser, site + (prof.record ? '?record' : ''), prof.viewport,
                            prof.fullscreen ? null : refuseFullscreen);
    await waitState(page, ['ready', 'failed']);
    check((await page.evaluate(() => document.getElementById('message').textContent)) === 'Tap to play',
          name + ': the start overlay asks for a tap');
    const first = await geometry(page);
    // The first touch starts the game, and shows the controls if they were not yet.
    const start = centre(first.stage);
    await page.touchscreen.tap(start.x, start.y);
    await waitState(page, ['running', 'failed']);
    check((await page.evaluate(() => dw.state)) === 'running', name + ': a tap starts the page');
    await titleShown(page);
    await waitPasses(page, 10);
    const fullscreen = await page.evaluate(() => document.fullscreenElement === document.documentElement);
    check(fullscreen === prof.fullscreen, name + ': the first tap asks for fullscreen, with the controls',
          prof.fullscreen ? 'granted' : 'refused, and the page plays on');
    const marked = await page.evaluate(() => [...document.querySelectorAll('.fullscreen')].map((b) =>
      b.getAttribute('aria-pressed') + ' ' + b.textContent));
    check(marked.every((m) => m === (fullscreen ? 'true Fullscreen on' : 'false Fullscreen off')),
          name + ': the Fullscreen buttons say whether fullscreen is on', marked.join(', '));
    await sleep(300);
    const g = await geometry(page);
    const found = keys.filter((k) => g.controls.some((c) => c.key === k && c.shown));
    check(found.length === keys.length, name + ': the controls are found by data-key', found.join(' '));
    const small = g.controls.filter((c) => c.w < 48 || c.h < 48);
    check(small.length === 0, name + ': every control is 48x48 CSS pixels or more',
          small.map((c) => c.key + ' ' + c.w.toFixed(1) + 'x' + c.h.toFixed(1)).join(', '));
    const outside = g.controls.filter((c) => c.x < 0 || c.y < 0 || c.x + c.w > g.viewport.w ||
                                             c.y + c.h > g.viewport.h);
    check(outside.length === 0, name + ': the controls are on the screen', outside.map((c) => c.key).join());
    // Over the picture only where there is no room beside it, and see-through.
    const over = [...g.controls, ...g.tools].filter((c) => overlaps(c, g.canvas));
    const roomBeside = Math.min(g.canvas.x, g.viewport.w - g.canvas.x - g.canvas.w);
    check(over.every((c) => c.alpha < 1) && (over.length === 0 || roomBeside < 3 * 48),
          name + ': controls stand over the picture only where there is no room beside it, see-through',
          JSON.stringify(over));
    const unlabelled = g.controls.filter((c) => !c.label);
    check(unlabelled.length === 0, name + ': each control is labelled',
          g.controls.map((c) => c.key + '=' + c.label).join(', '));
    // The picture fills its room: the stage's height in landscape, its width in portrait.
    const fill = Math.max(g.canvas.w / g.stage.w, g.canvas.h / g.stage.h);
    check(fill > 0.98 && g.rendering === 'pixelated', name + ': the picture fills its room with sharp pixels',
          'picture ' + g.canvas.w.toFixed(1) + 'x' + g.canvas.h.toFixed(1) + ' in a stage of ' +
              g.stage.w.toFixed(1) + 'x' + g.stage.h.toFixed(1) + ', ' + g.rendering);
    const phoneSized = Math.min(g.viewport.w, g.viewport.h) < 540;
    check(g.header === !phoneSized && !g.footer, name + ': the header ' + (phoneSized ? 'and' : 'stays, the') +
          ' key line fold away', JSON.stringify({header: g.header, footer: g.footer}));
    check(!phoneSized || g.tools.length === 3, name + ': sound, fullscreen and the best runs stay at hand');
    check(g.scroll.w <= g.viewport.w && g.scroll.h <= g.viewport.h && g.touchAction === 'none' &&
              g.userSelect === 'none',
          name + ': no scrolling, zoom or selection', JSON.stringify({scroll: g.scroll, touchAction: g.touchAction,
                                                                       userSelect: g.userSelect}));
    measured.push(name + ' ' + g.viewport.w + 'x' + g.viewport.h + ': picture ' + g.canvas.w.toFixed(1) + 'x' +
                  g.canvas.h.toFixed(1) + ' CSS px (' + (100 * g.canvas.w / g.viewport.w).toFixed(0) + '% of the width, ' +
                  (100 * g.canvas.h / g.viewport.h).toFixed(0) + '% of the height, ' + g.factor.toFixed(3) +
                  ' device px a pixel), controls ' + g.controls[0].w.toFixed(1) + ' px a cell; coarse pointer ' +
                  g.coarse + ', fullscreen on the first tap ' + fullscreen);
    await page.screenshot({path: path.join(shots, name + '.png')});

    // Hidden on the title: nothing changes.
    let heard = await cues(page);
    const hiddenHow = await hideAndReturn(page, 2);
    await waitPasses(page, 5);
    heard = await cuesSince(page, heard);
    check((await scene(page)) === 'splash' && heard.length === 0, name + ': hidden on the title, nothing changes',
          hiddenHow + '; ' + (await scene(page)) + ' ' + heard.join());

    // A tap on Z starts play.
    heard = await cues(page);
    await tap(page, 'KeyZ');
    await waitPasses(page, 3);
    heard = await cuesSince(page, heard);
    check(heard[0] === 'gamestart2.wav' && (await scene(page)) === 'game', name + ': a tap on Z starts play',
          heard.join());
    await waitPasses(page, 40);
    check(pointsShowing(await canvasRgb(page), skyPoints, colours.sky) >= 2, name + ': the play picture appears');
    if (!prof.play) {
      await page.close();
      continue;
    }

    // Holding the right arrow walks right.
    let before = await findCoat(page);
    let finger = await touch(page, 'ArrowRight');
    await waitPasses(page, 20);
    const pressedShown = await page.evaluate(() =>
      document.querySelector('[data-key="ArrowRight"]').classList.contains('pressed'));
    await finger.end();
    let after = await findCoat(page);
    check(before >= 0 && after >= 0 && (after - before > 20 || before - after > 300) && pressedShown,
          name + ': holding the right arrow walks right', before.toFixed(0) + ' to ' + after.toFixed(0));
    await page.screenshot({path: path.join(shots, name + '-play.png')});

    // A thumb slides from right to left over the pad without lifting, and
    // walks left with the umbrella open while another finger taps Z.
    const pad = {left: await controlAt(page, 'ArrowLeft'), right: await controlAt(page, 'ArrowRight'),
                 down: await controlAt(page, 'ArrowDown')};
    finger = await touch(page, 'ArrowRight');
    await waitPasses(page, 2);
    await finger.move(pad.down.x, pad.down.y);
    await waitPasses(page, 1);
    const onDown = await held(page);
    await finger.move(pad.left.x, pad.left.y);
    await waitPasses(page, 1);
    before = await findCoat(page);
    heard = await cues(page);
    await tap(page, 'KeyZ');
    await waitPasses(page, 20);
    heard = await cuesSince(page, heard);
    after = await findCoat(page);
    check(onDown.join() === 'ArrowDown', name + ': sliding onto the down arrow lets go of the right one',
          onDown.join());
    check(before >= 0 && after >= 0 && (before - after > 20 || after - before > 300) && heard.includes('weapon.wav'),
          name + ': left held while Z is tapped walks left with the umbrella open',
          before.toFixed(0) + ' to ' + after.toFixed(0) + ', ' + heard.join());
    // Off the pad onto the picture: the key lets go and the walk stops.
    await finger.move(pad.right.x + 200, pad.right.y - 100);
    await waitPasses(page, 2);
    const afterSlide = await held(page);
    before = await findCoat(page);
    await waitPasses(page, 10);
    after = await findCoat(page);
    await finger.end();
    check(afterSlide.length === 0 && Math.abs(after - before) < 2, name + ': a finger sliding off lets go',
          afterSlide.join() + ' ' + before.toFixed(0) + ' to ' + after.toFixed(0));

    // A cancelled touch and a lost focus let go of every control.
    const cdp = await page.createCDPSession();
    const rightAt = await controlAt(page, 'ArrowRight');
    const zAt = await controlAt(page, 'KeyC');
    await cdp.send('Input.dispatchTouchEvent', {type: 'touchStart', touchPoints: [{x: rightAt.x, y: rightAt.y, id: 71}]});
    await cdp.send('Input.dispatchTouchEvent', {type: 'touchStart', touchPoints: [
      {x: rightAt.x, y: rightAt.y, id: 71}, {x: zAt.x, y: zAt.y, id: 72}]});
    await waitPasses(page, 2);
    const twoHeld = await held(page);
    await cdp.send('Input.dispatchTouchEvent', {type: 'touchCancel', touchPoints: []});
    await waitPasses(page, 2);
    const cancelled = await held(page);
    finger = await touch(page, 'ArrowLeft');
    await waitPasses(page, 2);
    await page.evaluate(() => window.dispatchEvent(new Event('blur')));
    await waitPasses(page, 2);
    const blurred = await held(page);
    await finger.end();
    check(twoHeld.join() === 'ArrowRight,KeyC' && cancelled.length === 0 && blurred.length === 0,
          name + ': a cancelled touch or a lost focus lets go of everything',
          JSON.stringify({twoHeld, cancelled, blurred}));

    // X pauses (a quick tap: the key stays down until play has read it), C continues.
    await tap(page, 'KeyX');
    await waitPasses(page, 30);
    let rgb = await canvasRgb(page);
    check((await scene(page)) === 'paused' && near(pixel(rgb, 600, 100), colours.veil), name + ': a tap on X pauses',
          (await scene(page)) + ' ' + pixel(rgb, 600, 100).join(','));
    await tap(page, 'KeyC');
    await waitPasses(page, 30);
    rgb = await canvasRgb(page);
    check((await scene(page)) === 'game' && pointsShowing(rgb, skyPoints, colours.sky) >= 2,
          name + ': a tap on C continues');

    // Hidden mid-game, with a finger on the pad: back, it is paused, and it stays so.
    const rightNow = await controlAt(page, 'ArrowRight');
    await cdp.send('Input.dispatchTouchEvent', {type: 'touchStart', touchPoints: [{x: rightNow.x, y: rightNow.y, id: 73}]});
    await waitPasses(page, 2);
    const how = await hideAndReturn(page, 2);
    await waitPasses(page, 30);
    const backTo = await scene(page);
    const stillHeld = await held(page);
    await waitPasses(page, 60);
    rgb = await canvasRgb(page);
    check(backTo === 'paused' && (await scene(page)) === 'paused' && near(pixel(rgb, 600, 100), colours.veil) &&
              stillHeld.length === 0,
          name + ': the page hidden mid-game comes back paused, and stays paused', how + ', ' + backTo +
              ', held: ' + stillHeld.join());
    await cdp.send('Input.dispatchTouchEvent', {type: 'touchCancel', touchPoints: []});
    await page.screenshot({path: path.join(shots, name + '-paused.png')});
    await tap(page, 'KeyC');
    await waitPasses(page, 10);
    check((await scene(page)) === 'game', name + ': C continues after it', await scene(page));

    // A key typed on a keyboard puts the controls away and the picture takes
    // their room; the next touch brings them back.
    await page.keyboard.press('Shift');
    await sleep(200);
    const typed = await geometry(page);
    await page.touchscreen.tap(centre(typed.canvas).x, centre(typed.canvas).y);
    await sleep(600);
    const touched = await geometry(page);
    const typedFill = Math.max(typed.canvas.w / typed.stage.w, typed.canvas.h / typed.stage.h);
    check(!typed.touch && typed.controls.every((c) => !c.shown) && typedFill > 0.98 &&
              touched.touch && touched.controls.every((c) => c.shown),
          name + ': a key puts the controls away and the picture fills the room; a touch brings them back',
          'picture ' + typed.canvas.w.toFixed(0) + 'x' + typed.canvas.h.toFixed(0) + ' without them');
    // Whatever was used last, Sound and Fullscreen are at hand.
    check(typed.headerTools.length === 3 && touched.tools.length + touched.headerTools.length >= 3,
          name + ': Sound, Fullscreen and Best runs are at hand after a key and after a touch',
          JSON.stringify({typed: typed.headerTools, touched: touched.tools.length + touched.headerTools.length}));

    if (prof.record) {
      await page.keyboard.press('Escape');
      await waitState(page, ['ended', 'failed']);
      const offered = await page.evaluate(async () => {
        const a = document.getElementById('download');
        const bytes = new Uint8Array(await (await fetch(a.href)).arrayBuffer());
        let s = '';
        bytes.forEach((b) => (s += String.fromCharCode(b)));
        return btoa(s);
      });
      const file = path.join(args.work, 'touch.dwr');
      fs.writeFileSync(file, Buffer.from(offered, 'base64'));
      let want = '';
      try {
        want = t.nativeSummary(file);
      } catch (e) {
        fs.copyFileSync(file, path.join(shots, 'touch.dwr'));
        want = 'native replay failed: ' + e.message;
      }
      const got = await t.headlessReplay(browser, site + '?replay=/test-work/touch.dwr&headless');
      check(got.printed === want, name + ': the game played by touch replays in the page as natively',
            want.trim().split('\n').pop());
    }
    await page.close();
  }

  // --- a gamepad, through a stand-in for the browser's Gamepad API with the standard mapping
  const pad = await open(browser, site, profiles[0].viewport, refuseFullscreen);
  await pad.evaluate(() => {
    const buttons = Array.from({length: 17}, () => ({pressed: false, touched: false, value: 0}));
    const stick = {id: 'stand-in (STANDARD GAMEPAD)', index: 0, connected: true, mapping: 'standard', timestamp: 1,
                   axes: [0, 0, 0, 0], buttons};
    Object.defineProperty(navigator, 'getGamepads', {value: () => [stick, null, null, null], configurable: true});
    window.standIn = (i, on) => {
      buttons[i] = {pressed: on, touched: on, value: on ? 1 : 0};
      stick.timestamp += 1;
    };
  });
  await waitState(pad, ['ready', 'failed']);
  const padStart = centre((await geometry(pad)).stage);
  await pad.touchscreen.tap(padStart.x, padStart.y);
  await waitState(pad, ['running', 'failed']);
  await titleShown(pad);
  await waitPasses(pad, 10);
  const pressPad = async (i, passes) => {
    await pad.evaluate((b) => standIn(b, true), i);
    await waitPasses(pad, passes);
    await pad.evaluate((b) => standIn(b, false), i);
    await waitPasses(pad, 3);
  };
  let heard = await cues(pad);
  await pressPad(0, 6);
  heard = await cuesSince(pad, heard);
  const padGeometry = await geometry(pad);
  check(heard[0] === 'gamestart2.wav' && (await scene(pad)) === 'game', 'a gamepad: South starts', heard.join());
  check(!padGeometry.touch, 'a gamepad in use puts the touch controls away');
  await waitPasses(pad, 40);
  const from = await findCoat(pad);
  await pressPad(15, 20);
  const to = await findCoat(pad);
  check(from >= 0 && to >= 0 && (to - from > 20 || from - to > 300), 'a gamepad: the D-pad walks',
        from.toFixed(0) + ' to ' + to.toFixed(0));
  await pressPad(9, 3);
  await waitPasses(pad, 10);
  check((await scene(pad)) === 'paused', 'a gamepad: Start pauses');
  await pad.touchscreen.tap(padStart.x, padStart.y);
  await sleep(600);
  check((await geometry(pad)).touch, 'the next touch brings the controls back');
  await pad.close();

  // --- a first tap on Fullscreen goes fullscreen, and the next leaves it
  const tablet = await open(browser, site, profiles[2].viewport);
  await waitState(tablet, ['ready', 'failed']);
  const button = async () => {
    await tablet.waitForSelector('#fullscreen', {visible: true});
    return centre((await tablet.$eval('#fullscreen', (b) => {
      const r = b.getBoundingClientRect();
      return {x: r.left, y: r.top, w: r.width, h: r.height};
    })));
  };
  const fullState = () => tablet.evaluate(() => ({on: !!document.fullscreenElement,
    pressed: document.getElementById('fullscreen').getAttribute('aria-pressed'),
    label: document.getElementById('fullscreen').textContent}));
  let at = await button();
  await tablet.touchscreen.tap(at.x, at.y);
  await sleep(600);
  const firstPress = await fullState();
  at = await button();
  await tablet.touchscreen.tap(at.x, at.y);
  await sleep(600);
  const secondPress = await fullState();
  check(firstPress.on && firstPress.pressed === 'true' && firstPress.label === 'Fullscreen on' && !secondPress.on &&
            secondPress.pressed === 'false' && secondPress.label === 'Fullscreen off',
        'tablet: the first tap, on Fullscreen, goes fullscreen, and the next press leaves it',
        JSON.stringify({firstPress, secondPress}));
  await tablet.close();

  // --- the sound switch: remembered, and the game plays on the same
  const desk = await open(browser, site);
  await waitState(desk, ['ready', 'failed']);
  const deskStart = await geometry(desk);
  check(!deskStart.touch && deskStart.controls.every((c) => !c.shown) && !deskStart.coarse,
        'a desktop page shows no touch controls');
  await desk.keyboard.press('Enter');
  await waitState(desk, ['running', 'failed']);
  await titleShown(desk);
  const volume = () => desk.evaluate(() => ({
    gain: Module.SDL2.audioContext.destination.gain.value,
    state: Module.SDL2.audioContext.state,
    stored: localStorage.getItem('drizzlewick.muted'),
    label: document.querySelector('header .mute').textContent,
  }));
  const on = await volume();
  await desk.click('header .mute');
  const off = await volume();
  heard = await cues(desk);
  await desk.keyboard.press('ArrowDown');
  await waitPasses(desk, 3);
  heard = await cuesSince(desk, heard);
  check(on.gain === 1 && off.gain === 0 && off.state === 'running' && off.stored === '1' && heard.join() === 'back.wav',
        'the mute button silences the sound, remembered, and the game plays its cues as before',
        JSON.stringify({on, off, heard}));
  await desk.reload();
  await waitState(desk, ['ready', 'failed']);
  await desk.keyboard.press('Enter');
  await waitState(desk, ['running', 'failed']);
  await waitPasses(desk, 5);
  const again = await volume();
  await desk.click('header .mute');
  const back = await volume();
  check(again.gain === 0 && again.label === 'Sound off' && back.gain === 1 && back.stored === '0',
        'a new visit stays muted until the button is pressed again', JSON.stringify({again, back}));
  await desk.keyboard.press('Escape');
  await waitState(desk, ['ended', 'failed']);
  await desk.close();

  report.push(...measured);
};
