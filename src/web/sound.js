'use strict';
// The mute buttons, remembered by the browser. Muting turns the page's volume
// to nothing after the game's sound has been mixed: the game plays and mixes
// exactly as it would, only nobody hears it.
(() => {
  const stored = 'drizzlewick.muted';
  let muted = false;
  try {
    muted = localStorage.getItem(stored) === '1';
  } catch (e) {
    // No storage (a private window, say): not remembered.
  }
  const volumes = new Set();
  const buttons = [...document.querySelectorAll('.mute')];

  function apply() {
    for (const v of volumes) {
      v.gain.value = muted ? 0 : 1;
    }
    for (const b of buttons) {
      b.setAttribute('aria-pressed', String(muted));
      b.textContent = muted ? 'Sound off' : 'Sound on';
      b.title = muted ? 'Turn the sound on' : 'Turn the sound off';
    }
    if (window.dw) {
      dw.muted = muted;
    }
  }

  // SDL plays into the context's destination: each context it uses gets a
  // volume in front of the real one.
  function take(c) {
    if (c && !volumes.has(c.dwVolume)) {
      const volume = c.createGain();
      volume.connect(c.destination);
      Object.defineProperty(c, 'destination', {value: volume, configurable: true});
      c.dwVolume = volume;
      volumes.add(volume);
      c.addEventListener('statechange', () => {
        if (c.state === 'closed') {
          volumes.delete(volume);
        }
      });
      apply();
    }
    return c;
  }

  // The game mixes at 44.1 kHz. A context at the device's own rate (48 kHz on
  // most phones) has SDL resample every buffer on the page's thread, which
  // passes share; a context at the game's rate leaves that to the browser's
  // audio thread. SDL makes a context only when it finds none, so one is
  // there for it when it looks.
  const gameRate = 44100;
  function make() {
    const Context = window.AudioContext || window.webkitAudioContext;
    if (!Context) {
      return undefined;
    }
    try {
      return new Context({sampleRate: gameRate});
    } catch (e) {
      return new Context();
    }
  }
  const sdl = Module.SDL2 || (Module.SDL2 = {});
  let context;
  Object.defineProperty(sdl, 'audioContext', {
    configurable: true,
    enumerable: true,
    get: () => context || (context = take(make())),
    set: (c) => {
      context = take(c);
    },
  });
  // A context made before any gesture, or one the system suspended, plays
  // again at the player's next touch or key.
  const wake = () => {
    if (context && context.state === 'suspended') {
      context.resume().catch(() => {});
    }
  };
  for (const type of ['keydown', 'mousedown', 'touchend']) {
    document.addEventListener(type, wake, true);
  }

  for (const b of buttons) {
    b.addEventListener('click', (e) => {
      muted = !muted;
      try {
        localStorage.setItem(stored, muted ? '1' : '0');
      } catch (err) {
        // Not remembered, still muted.
      }
      apply();
      e.currentTarget.blur();
    });
  }
  apply();
})();
