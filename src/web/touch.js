'use strict';
// The touch controls: a D-pad on the left and the game's buttons on the
// right, each an element whose data-key names the key it stands for; a touch
// presses that key through dwKeys. Shown on touch screens (a coarse pointer,
// or from the first touch), hidden once a key or a gamepad is used, and back
// at the next touch. The html element carries the state for the style sheet:
//   touchscreen  a touch screen: no scrolling, zoom or selection; the picture fills the room
//   touch        the controls are shown
(() => {
  const root = document.documentElement;
  const dpad = document.querySelector('.dpad');
  const controls = [...document.querySelectorAll('.touch-controls')];
  // A touch's identifier -> what it holds: {control it started on, key}.
  const fingers = new Map();

  function relayout() {
    if (window.dw && dw.layout) {
      dw.layout();
    }
  }

  const keyed = [...document.querySelectorAll('[data-key]')];
  // Each control looks pressed while a finger holds its key.
  function mark() {
    const held = new Set([...fingers.values()].map((f) => f.key));
    for (const c of keyed) {
      c.classList.toggle('pressed', held.has(c.dataset.key));
    }
  }

  function letGo(id) {
    const f = fingers.get(id);
    if (f) {
      fingers.delete(id);
      if (f.key) {
        dwKeys.release(f.key, 'touch' + id);
      }
      mark();
    }
  }
  function letGoAll() {
    for (const id of [...fingers.keys()]) {
      letGo(id);
    }
  }

  let padsSeen = '';
  function show(on) {
    if (on && !root.classList.contains('touchscreen')) {
      root.classList.add('touchscreen');
    }
    if (root.classList.contains('touch') !== on) {
      root.classList.toggle('touch', on);
      if (on) {
        padsSeen = padState().text;
      } else {
        letGoAll();
      }
    }
    relayout();
  }

  // The key a finger at (x, y) means. On the D-pad it is the direction from
  // its centre, so a thumb slides from one arm to the next without lifting;
  // on a button it is that button while the finger stays on it.
  function keyAt(x, y, start) {
    if (start.closest('.dpad')) {
      const r = dpad.getBoundingClientRect();
      // A thumb a little beyond the pad's edge still holds it.
      const slack = r.width / 6;
      if (x < r.left - slack || x > r.right + slack || y < r.top - slack || y > r.bottom + slack) {
        return null;
      }
      const dx = x - (r.left + r.right) / 2;
      const dy = y - (r.top + r.bottom) / 2;
      if (Math.max(Math.abs(dx), Math.abs(dy)) < r.width / 12) {
        return null;
      }
      if (Math.abs(dx) > Math.abs(dy)) {
        return dx < 0 ? 'ArrowLeft' : 'ArrowRight';
      }
      return dy < 0 ? 'ArrowUp' : 'ArrowDown';
    }
    const under = document.elementFromPoint(x, y);
    const control = start.closest('[data-key]');
    return under && control && control.contains(under) ? control.dataset.key : null;
  }

  function follow(t, f) {
    const key = keyAt(t.clientX, t.clientY, f.start);
    if (key !== f.key) {
      if (f.key) {
        dwKeys.release(f.key, 'touch' + t.identifier);
      }
      f.key = key;
      if (key) {
        dwKeys.press(key, 'touch' + t.identifier);
      }
      mark();
    }
  }

  // Controls that appear under a finger would move what it is tapping (the
  // start overlay, say): when hidden, they wait until the tap is over.
  let showing = 0;
  document.addEventListener('touchstart', (e) => {
    if (!root.classList.contains('touch') && !showing) {
      showing = setTimeout(() => {
        showing = 0;
        show(true);
      }, 400);
    }
    for (const t of e.changedTouches) {
      const start = t.target.closest && t.target.closest('.dpad, [data-key]');
      if (start) {
        const f = {start, key: null};
        fingers.set(t.identifier, f);
        follow(t, f);
      }
    }
    // The controls' touches are the game's alone: no mouse events, focus or zoom after them.
    if (e.cancelable && e.target.closest && e.target.closest('.dpad, [data-key]')) {
      e.preventDefault();
    }
  }, {passive: false, capture: true});

  document.addEventListener('touchmove', (e) => {
    let ours = false;
    for (const t of e.changedTouches) {
      const f = fingers.get(t.identifier);
      if (f) {
        follow(t, f);
        ours = true;
      }
    }
    if (ours && e.cancelable) {
      e.preventDefault();
    }
  }, {passive: false, capture: true});

  document.addEventListener('touchend', (e) => {
    for (const t of e.changedTouches) {
      letGo(t.identifier);
    }
    if (e.cancelable && e.target.closest && e.target.closest('.dpad, [data-key]')) {
      e.preventDefault();
    }
  }, {passive: false, capture: true});

  // A touch the browser took away may have lost its end: nothing stays pressed.
  document.addEventListener('touchcancel', letGoAll, true);
  window.addEventListener('blur', letGoAll);
  window.addEventListener('pagehide', letGoAll);
  document.addEventListener('visibilitychange', () => {
    if (document.hidden) {
      letGoAll();
    }
  });

  for (const c of controls) {
    c.addEventListener('contextmenu', (e) => e.preventDefault());
  }
  document.getElementById('stage').addEventListener('contextmenu', (e) => {
    if (root.classList.contains('touchscreen')) {
      e.preventDefault();
    }
  });

  // A key typed on a keyboard puts the controls away; the page's own are not typed.
  window.addEventListener('keydown', (e) => {
    if (e.isTrusted && root.classList.contains('touch') && !(e.target instanceof HTMLInputElement)) {
      show(false);
    }
  }, true);

  // The gamepads' buttons and sticks, as a string, and whether any is in use.
  function padState() {
    const pads = (navigator.getGamepads ? [...navigator.getGamepads()] : []).filter((p) => p && p.connected);
    const states = pads.map((p) => [
      ...p.buttons.map((b) => ((typeof b === 'object' ? b.pressed : b > 0.5) ? 1 : 0)),
      ...p.axes.map((a) => (a < -0.5 || a > 0.5 ? 1 : 0)),
    ]);
    return {text: states.map((s) => s.join('')).join(' '), used: states.some((s) => s.includes(1))};
  }
  setInterval(() => {
    if (root.classList.contains('touch')) {
      const now = padState();
      if (now.text !== padsSeen && now.used) {
        show(false);
      }
      padsSeen = now.text;
    }
  }, 100);

  if (window.matchMedia('(pointer: coarse)').matches) {
    show(true);
  }
})();
