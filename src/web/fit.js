'use strict';
// The picture's size and place on the page, and fullscreen. Runs after
// page.js, which made window.dw; offers dw.layout() (place the picture
// again, now and until the sizes hold still) and dw.toggleFullscreen().
(() => {
  const W = 640;
  const H = 480;
  const $ = (id) => document.getElementById(id);
  const root = document.documentElement;
  const stage = $('stage');
  const canvas = $('canvas');
  const dw = window.dw;

  // The picture's size in device pixels for a room of width x height: the
  // largest whole factor that fits, unless that leaves it under three
  // quarters of the largest size that fits (a laptop's fullscreen, a small
  // window) or, on a touch screen, under 95 % of it (any phone). Then it
  // fills the room: the largest 4:3 size that fits, each game pixel a block
  // of whole device pixels (the browser's nearest-pixel scaling), the blocks
  // differing by one pixel at most.
  function fit(width, height) {
    const fits = Math.min(width / W, height / H);
    const whole = Math.floor(fits);
    const touch = root.classList.contains('touchscreen');
    if (whole >= 1 && whole >= 0.75 * fits && !(touch && whole < 0.95 * fits)) {
      return {w: W * whole, h: H * whole, factor: whole};
    }
    const w = Math.max(4, Math.floor(Math.min(width, (height * W) / H) / 4) * 4);
    return {w, h: (w * H) / W, factor: w / W};
  }

  // Places the picture in the stage, centred on black, on whole device
  // pixels; true when that differs from the last time.
  let placed = '';
  function layout() {
    const ratio = window.devicePixelRatio || 1;
    const box = stage.getBoundingClientRect();
    // The room's edges in device pixels, as the screen rounds them.
    const left = Math.round(box.left * ratio);
    const top = Math.round(box.top * ratio);
    const room = {w: Math.round(box.right * ratio) - left, h: Math.round(box.bottom * ratio) - top};
    const p = fit(room.w, room.h);
    const x = left + Math.floor((room.w - p.w) / 2);
    const y = top + Math.floor((room.h - p.h) / 2);
    // Scaled and moved by a transform, which no browser rounds to whole CSS
    // pixels (a position or size may be, and where the density is not whole
    // that is off the device's pixels).
    canvas.style.width = W + 'px';
    canvas.style.height = H + 'px';
    canvas.style.transform = 'matrix(' + [p.w / ratio / W, 0, 0, p.h / ratio / H, x / ratio, y / ratio].join() + ')';
    canvas.classList.add('placed');
    dw.factor = p.factor;
    // Where the picture should be, in device pixels of the viewport.
    dw.placed = {x, y, w: p.w, h: p.h, ratio};
    const now = [ratio, x, y, p.w, p.h].join();
    const changed = now !== placed;
    placed = now;
    return changed;
  }

  // A browser may tell of only the first of two changes of size within a
  // frame (a phone turned and back, a window snapping, fullscreen starting),
  // so after any change the room is measured again each frame until it has
  // held still for a few.
  let stillFrames = 0;
  let watching = false;
  function settle() {
    stillFrames = layout() ? 0 : stillFrames + 1;
    if (stillFrames < 3) {
      requestAnimationFrame(settle);
    } else {
      watching = false;
    }
  }
  function relayout() {
    layout();
    stillFrames = 0;
    if (!watching) {
      watching = true;
      requestAnimationFrame(settle);
    }
  }
  dw.layout = relayout;
  try {
    // Told in device pixels, so a change of density alone is heard too.
    new ResizeObserver(relayout).observe(stage, {box: 'device-pixel-content-box'});
  } catch (err) {
    new ResizeObserver(relayout).observe(stage);
  }
  window.addEventListener('resize', relayout);
  if (window.visualViewport) {
    visualViewport.addEventListener('resize', relayout);
  }
  // A window moved to a screen of another density. Some browsers' device
  // emulation changes the density and tells nobody, so it is also looked at
  // now and then.
  function watchDensity() {
    matchMedia('(resolution: ' + (window.devicePixelRatio || 1) + 'dppx)').addEventListener('change', () => {
      relayout();
      watchDensity();
    }, {once: true});
  }
  watchDensity();
  let density = window.devicePixelRatio;
  setInterval(() => {
    if (window.devicePixelRatio !== density) {
      density = window.devicePixelRatio;
      relayout();
    }
  }, 250);

  // A request still on its way counts as fullscreen: a second press before
  // the browser answers must not undo the first.
  let entering = null;
  function toggleFullscreen() {
    if (document.fullscreenElement) {
      document.exitFullscreen().catch(() => {});
    } else if (!entering) {
      // On a touch screen the controls go fullscreen with the picture.
      const touch = root.classList.contains('touchscreen');
      entering = (touch ? root : stage).requestFullscreen().catch(() => {}).finally(() => {
        entering = null;
      });
    }
  }
  dw.toggleFullscreen = toggleFullscreen;
  $('fullscreen').addEventListener('click', (e) => {
    toggleFullscreen();
    e.currentTarget.blur();
  });
  // Each Fullscreen button says whether fullscreen is on.
  function showFullscreen() {
    const on = !!document.fullscreenElement;
    for (const b of document.querySelectorAll('.fullscreen')) {
      b.setAttribute('aria-pressed', String(on));
      b.textContent = on ? 'Fullscreen on' : 'Fullscreen off';
    }
  }
  document.addEventListener('fullscreenchange', () => {
    showFullscreen();
    relayout();
  });
  showFullscreen();
  relayout();
})();
