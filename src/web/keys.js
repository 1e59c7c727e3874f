'use strict';
// Keys the page presses for the player (the touch controls, the pause when
// the page is hidden): the keydown and keyup a keyboard gives, so neither the
// game nor its recordings can tell them from typed ones.
//   dwKeys.press(code, holder)    code is a KeyboardEvent code, e.g. 'KeyZ'
//   dwKeys.release(code, holder)  up once no holder is left
//   dwKeys.releaseAll()
(() => {
  // The key and the old numeric code SDL reads beside `code`.
  const table = {
    ArrowLeft: ['ArrowLeft', 37],
    ArrowUp: ['ArrowUp', 38],
    ArrowRight: ['ArrowRight', 39],
    ArrowDown: ['ArrowDown', 40],
    KeyZ: ['z', 90],
    KeyX: ['x', 88],
    KeyC: ['c', 67],
    KeyR: ['r', 82],
  };
  const passes = () => (window.Module && Module._dw_web_passes ? Module._dw_web_passes() : 0);
  const running = () => window.dw && dw.state === 'running';

  function send(type, code) {
    const [key, keyCode] = table[code];
    const e = new KeyboardEvent(type, {key, code, keyCode, which: keyCode, bubbles: true, cancelable: true});
    // Where the init leaves the old fields out.
    if (e.keyCode !== keyCode) {
      Object.defineProperty(e, 'keyCode', {get: () => keyCode});
      Object.defineProperty(e, 'which', {get: () => keyCode});
    }
    document.getElementById('canvas').dispatchEvent(e);
  }

  // code -> {holders, pass}: who holds it, and the passes run when it went down.
  const down = new Map();
  let waiting = false;

  // Play reads some keys as held at a pass, so a key stays down until a pass
  // has run with it: a quick tap is seen as surely as a long one.
  function settle() {
    waiting = false;
    for (const [code, k] of down) {
      if (k.holders.size === 0 && (passes() > k.pass || !running())) {
        down.delete(code);
        send('keyup', code);
      }
    }
    if ([...down.values()].some((k) => k.holders.size === 0)) {
      waiting = true;
      setTimeout(settle, 8);
    }
  }

  function press(code, holder) {
    if (!(code in table)) {
      return;
    }
    let k = down.get(code);
    if (!k) {
      k = {holders: new Set(), pass: passes()};
      down.set(code, k);
      send('keydown', code);
    } else if (k.holders.size === 0) {
      // Up and down again, as two quick taps on a keyboard.
      send('keyup', code);
      send('keydown', code);
      k.pass = passes();
    }
    k.holders.add(holder);
  }

  function release(code, holder) {
    const k = down.get(code);
    if (!k) {
      return;
    }
    k.holders.delete(holder);
    if (k.holders.size === 0 && !waiting) {
      settle();
    }
  }

  function releaseAll() {
    for (const k of down.values()) {
      k.holders.clear();
    }
    if (!waiting) {
      settle();
    }
  }

  const isDown = (code) => down.has(code) && down.get(code).holders.size > 0;
  window.dwKeys = {press, release, releaseAll, isDown, codes: Object.keys(table)};
})();
