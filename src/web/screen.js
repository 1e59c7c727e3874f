'use strict';
// The screen of a phone or tablet: fullscreen from the first tap where the
// browser allows it, landscape asked for when a phone goes fullscreen, and the
// screen kept awake while a game runs.
(() => {
  const root = document.documentElement;
  const touchscreen = () => root.classList.contains('touchscreen');
  const phone = () => touchscreen() && Math.min(screen.width, screen.height) < 600;

  // A tap's end is the first moment a browser lets a page go fullscreen; asked once.
  let asked = false;
  // A first tap on a Fullscreen button is the button's alone: asked here as
  // well, the button's press would find fullscreen on and leave it.
  document.addEventListener('touchend', (e) => {
    if (asked || !touchscreen() || !document.fullscreenEnabled || document.fullscreenElement) {
      return;
    }
    asked = true;
    if (!(e.target.closest && e.target.closest('.fullscreen'))) {
      root.requestFullscreen({navigationUI: 'hide'}).catch(() => {});
    }
  }, true);

  // The header folds away on a small screen; its button is beside the controls there.
  for (const b of document.querySelectorAll('.to-fullscreen')) {
    b.addEventListener('click', (e) => {
      document.getElementById('fullscreen').click();
      e.currentTarget.blur();
    });
  }

  document.addEventListener('fullscreenchange', () => {
    if (document.fullscreenElement && phone() && screen.orientation && screen.orientation.lock) {
      screen.orientation.lock('landscape').catch(() => {});
    }
  });

  // Held while a game runs and the page is seen; the browser lets it go when
  // the page is hidden, so it is asked for again on coming back.
  let lock = null;
  let asking = false;
  let refused = false;
  async function keepAwake() {
    const wanted = window.dw && dw.state === 'running' && !document.hidden;
    if (wanted && !lock && !asking && !refused && navigator.wakeLock) {
      asking = true;
      try {
        lock = await navigator.wakeLock.request('screen');
        lock.addEventListener('release', () => {
          lock = null;
        });
      } catch (e) {
        // Not granted (a low battery, a policy): the screen may dim as usual.
        refused = true;
      }
      asking = false;
    } else if (!wanted && lock) {
      lock.release().catch(() => {});
      lock = null;
    }
    if (window.dw) {
      dw.wakeLock = !navigator.wakeLock ? 'unsupported' : lock ? 'held' : refused ? 'refused' : 'none';
    }
  }
  document.addEventListener('visibilitychange', () => {
    refused = false;
    keepAwake();
  });
  setInterval(keepAwake, 1000);
})();
