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

  // SDL plays into the context's destination: each context it makes gets a
  // volume in front of the real one.
  const sdl = Module.SDL2 || (Module.SDL2 = {});
  let context;
  Object.defineProperty(sdl, 'audioContext', {
    configurable: true,
    enumerable: true,
    get: () => context,
    set: (c) => {
      context = c;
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
    },
  });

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
