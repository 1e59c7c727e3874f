'use strict';
// A game in play pauses when the page is hidden (another app or tab, the
// screen off) as if the player pressed X: the same key through the same
// path, so it records and replays like any other pause, and it stays paused
// until the player continues. The title, help and game-over are left alone.
(() => {
  const scene = () =>
    window.dw && dw.state === 'running' && Module._dw_web_scene ? UTF8ToString(Module._dw_web_scene()) : '';
  const passes = () => Module._dw_web_passes();
  let pausing = false;

  // Play reads X as held at a pass; a lost focus between the press and that
  // pass lets go of every key, so it is pressed again until play has paused.
  function pauseGame(tries) {
    if (scene() !== 'game' || tries > 5) {
      pausing = false;
      return;
    }
    pausing = true;
    const at = passes();
    dwKeys.press('KeyX', 'away');
    dwKeys.release('KeyX', 'away');
    const seen = () => {
      if (dw.state !== 'running') {
        pausing = false;
      } else if (passes() > at) {
        pauseGame(tries + 1);
      } else {
        setTimeout(seen, 20);
      }
    };
    setTimeout(seen, 20);
  }

  document.addEventListener('visibilitychange', () => {
    // A replay plays what was recorded, whatever is pressed.
    if (document.hidden && !pausing && !dw.replaying) {
      pauseGame(0);
    }
  });
})();
