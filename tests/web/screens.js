'use strict';
// What a player sees at each size: a screenshot of the page (never the
// page's own reading of its canvas) against the native title scaled into the
// box the size calls for, opened at that size in a fresh browser context
// (no offline worker of an earlier case), and after sizes changed twice
// within a frame, back and forth, and after a change of density. Called by
// drive.js with its helpers and the native title.
const fs = require('fs');
const path = require('path');
const {W, H, readPng, compareScaled} = require('./pictures');

const desk = (width, height, deviceScaleFactor) => ({width, height, deviceScaleFactor});
const phone = (width, height, deviceScaleFactor) =>
  ({width, height, deviceScaleFactor, isMobile: true, hasTouch: true, isLandscape: width > height});

// want: the picture in CSS pixels where the size alone decides it, as a
// player would check it with a ruler; every case is also held to the rule.
const cases = [
  {name: 'desk-1000x800', viewport: desk(1000, 800, 1), want: {fill: true}},
  {name: 'desk-1400x1100', viewport: desk(1400, 1100, 1), want: {w: 1280, h: 960}},
  {name: 'desk-1000x800-2x', viewport: desk(1000, 800, 2), want: {w: 960, h: 720}},
  {name: 'desk-1280x800-1.5x', viewport: desk(1280, 800, 1.5), want: {w: 1280 / 1.5, h: 960 / 1.5}},
  {name: 'phone-640x360', viewport: phone(640, 360, 2), want: {w: 480, h: 360}},
  {name: 'phone-360x640', viewport: phone(360, 640, 2), want: {w: 360, h: 270}},
  {name: 'phone-844x390', viewport: phone(844, 390, 3), want: {w: 520, h: 390}},
  {name: 'phone-390x844', viewport: phone(390, 844, 3), want: {w: 390, h: 292.5}},
  {name: 'tablet-1024x768', viewport: phone(1024, 768, 2)},
  // Two changes within a frame, five times over, since it is a race.
  {name: 'desk-snap', viewport: desk(1400, 1100, 1), quick: [desk(1400, 1300, 1), desk(1400, 1100, 1)],
   want: {w: 1280, h: 960}},
  // A screenshot of the canvas alone resizes the page and back within a frame.
  {name: 'desk-element-shot', viewport: desk(1400, 1100, 1), elementShots: 3, want: {w: 1280, h: 960}},
  {name: 'desk-grow', viewport: desk(1000, 800, 1), quick: [desk(1200, 900, 1), desk(1400, 1100, 1)],
   want: {w: 1280, h: 960}},
  {name: 'phone-turned', viewport: phone(844, 390, 3), quick: [phone(390, 844, 3), phone(844, 390, 3)],
   want: {w: 520, h: 390}},
  {name: 'phone-turned-portrait', viewport: phone(390, 844, 3), quick: [phone(844, 390, 3), phone(390, 844, 3)],
   want: {w: 390, h: 292.5}},
  // A window moved to a screen of twice the density.
  {name: 'desk-density', viewport: desk(1000, 800, 1), then: desk(1000, 800, 2), want: {w: 960, h: 720}},
];
const cursorBoxes = [{x: 262, y: 268, w: 48, h: 44}, {x: 262, y: 305, w: 48, h: 44}];

// The box the room calls for, in device pixels: the largest whole factor,
// unless that is under three quarters of the largest size that fits (or, on
// a touch screen, under 95 % of it); then the largest 4:3 size that fits.
function boxFor(room, touchscreen) {
  const fits = Math.min(room.w / W, room.h / H);
  const whole = Math.floor(fits);
  let w = W * whole;
  if (whole < 1 || whole < 0.75 * fits || (touchscreen && whole < 0.95 * fits)) {
    w = Math.floor(Math.min(room.w, (room.h * W) / H) / 4) * 4;
  }
  const h = (w * H) / W;
  return {x: room.x + Math.floor((room.w - w) / 2), y: room.y + Math.floor((room.h - h) / 2), w, h};
}

function refuseFullscreen() {
  Element.prototype.requestFullscreen = () => Promise.reject(new TypeError('fullscreen refused'));
}

module.exports = async function screenChecks(t) {
  const {browser, site, shots, native, check, report, sleep} = t;
  const lines = [];
  for (const c of cases.filter((k) => !process.env.DW_SCREENS || k.name.includes(process.env.DW_SCREENS))) {
    const context = await browser.createBrowserContext();
    const page = await context.newPage();
    await page.setViewport(c.viewport);
    await page.evaluateOnNewDocument(refuseFullscreen);
    await page.bringToFront();
    await page.goto(site);
    await page.waitForFunction(() => ['ready', 'failed'].includes(dw.state), {timeout: 60000});
    if (c.viewport.hasTouch) {
      await page.touchscreen.tap(c.viewport.width / 2, c.viewport.height / 3);
    } else {
      await page.mouse.click(c.viewport.width / 2, c.viewport.height / 2);
    }
    await page.waitForFunction(async () => {
      if (dw.state !== 'running') {
        return false;
      }
      const p = await dw.readPicture(600, 100, 1, 1);
      return p[0] === 123 && p[1] === 138 && p[2] === 176;
    }, {polling: 50, timeout: 60000});
    let last = c.viewport;
    for (let i = 0; c.quick && i < 5; i++) {
      for (const v of c.quick) {
        await page.setViewport(v);
      }
      last = c.quick[c.quick.length - 1];
      await sleep(150);
    }
    for (let i = 0; i < (c.elementShots || 0); i++) {
      await (await page.$('#canvas')).screenshot({type: 'png'});
      await sleep(150);
    }
    if (c.then) {
      await page.setViewport(c.then);
      last = c.then;
    }
    // The picture holds still on the title once the fade-in is done.
    await sleep(1200);
    const seen = await page.evaluate(() => {
      const r = document.getElementById('stage').getBoundingClientRect();
      const shown = (el) => el.getClientRects().length > 0;
      const rect = (el) => {
        const b = el.getBoundingClientRect();
        return {x: b.left, y: b.top, w: b.width, h: b.height};
      };
      // Where controls stand: what is under them is not compared.
      const clusters = [...document.querySelectorAll('.dpad, .buttons, .tools')].filter(shown).map(rect);
      const controls = [...document.querySelectorAll('.touch-controls button')].filter(shown).map((el) => {
        const b = el.getBoundingClientRect();
        const bg = getComputedStyle(el).backgroundColor.match(/[\d.]+/g).map(Number);
        return {x: b.left, y: b.top, w: b.width, h: b.height, alpha: bg.length > 3 ? bg[3] : 1,
                label: el.dataset.key || el.textContent};
      });
      return {stage: {left: r.left, top: r.top, right: r.right, bottom: r.bottom}, ratio: devicePixelRatio,
              touchscreen: document.documentElement.classList.contains('touchscreen'), controls,
              viewport: {w: innerWidth, h: innerHeight}, placed: dw.placed, clusters};
    });
    const ratio = seen.ratio;
    const shotFile = path.join(shots, 'size-' + c.name + '.png');
    fs.writeFileSync(shotFile, await page.screenshot({type: 'png'}));
    const shot = readPng(fs.readFileSync(shotFile));
    const s = seen.stage;
    const room = {x: Math.round(s.left * ratio), y: Math.round(s.top * ratio)};
    room.w = Math.round(s.right * ratio) - room.x;
    room.h = Math.round(s.bottom * ratio) - room.y;
    const box = boxFor(room, seen.touchscreen);
    // The room's edge rows may be rounded to its neighbours (a header, say); inside them it is black.
    const inner = {x: room.x + 1, y: room.y + 1, w: room.w - 2, h: room.h - 2};
    // Controls may stand over the picture's edges; what is under them is not compared.
    const masks = seen.clusters.map((b) => ({x: Math.floor(b.x * ratio) - 4, y: Math.floor(b.y * ratio) - 4,
                                             w: Math.ceil(b.w * ratio) + 8, h: Math.ceil(b.h * ratio) + 8}));
    const r = compareScaled(shot, native, box, inner, masks, cursorBoxes);
    const size = last.width + 'x' + last.height + ' at ' + last.deviceScaleFactor;
    const css = {w: box.w / ratio, h: box.h / ratio};
    const sized = !c.want || (c.want.fill ? box.h >= 0.9 * room.h || box.w >= 0.9 * room.w
                                          : Math.abs(css.w - c.want.w) * ratio < 4 && Math.abs(css.h - c.want.h) * ratio < 4);
    check(shot.width === Math.round(last.width * ratio) && sized,
          c.name + ': the page at ' + size + ' calls for a picture of ' + css.w.toFixed(1) + 'x' + css.h.toFixed(1) +
              ' CSS px', c.want ? 'wanted ' + JSON.stringify(c.want) : '');
    check(!r.outside && r.wrong === 0 && r.notBlack === 0 && r.checked > 0.5 * box.w * box.h,
          c.name + ': the screenshot shows the whole title, sharp, in that box, on black',
          JSON.stringify({box, placed: seen.placed, checked: r.checked, wrong: r.wrong, firstWrong: r.firstWrong, notBlack: r.notBlack}));
    if (seen.touchscreen) {
      const canvas = {x: box.x / ratio, y: box.y / ratio, w: css.w, h: css.h};
      const over = (a, b) => a.x < b.x + b.w - 0.5 && b.x < a.x + a.w - 0.5 && a.y < b.y + b.h - 0.5 &&
          b.y < a.y + a.h - 0.5;
      const small = seen.controls.filter((b) => b.w < 48 || b.h < 48);
      const off = seen.controls.filter((b) => b.x < 0 || b.y < 0 || b.x + b.w > seen.viewport.w + 0.5 ||
                                              b.y + b.h > seen.viewport.h + 0.5);
      const opaque = seen.controls.filter((b) => over(b, canvas) && b.alpha >= 1);
      const crowded = seen.controls.filter((b, i) => seen.controls.some((o, j) => j !== i && over(b, o)));
      check(seen.controls.length >= 8 && !small.length && !off.length && !opaque.length && !crowded.length,
            c.name + ': controls of 48 px or more, on the screen, apart, see-through where over the picture',
            JSON.stringify({count: seen.controls.length, small, off, opaque, crowded}));
    }
    lines.push('screen ' + c.name + ' (' + size + '): picture ' + css.w.toFixed(1) + 'x' + css.h.toFixed(1) +
               ' CSS px, ' + (box.w / W).toFixed(3) + ' device px a game pixel, in a room of ' +
               (room.w / ratio).toFixed(1) + 'x' + (room.h / ratio).toFixed(1) + '; ' + r.checked +
               ' pixels compared, ' + r.wrong + ' wrong');
    await context.close();
  }
  report.push(...lines);
};
