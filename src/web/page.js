'use strict';
// The page around the game: the start on the player's first gesture
// (browsers hold sound back until one), the picture's way to the canvas, the
// pacing between passes, and the end of a game. fit.js sizes and places the
// picture and runs fullscreen.
//   ?record            offers the game's recording for download when it ends
//   ?replay=FILE       replays FILE (a URL on this site) at the recorded pace
//   ?replay=FILE&headless  replays it at full speed and prints the summary
//   ?daily[=YYYY-MM-DD]  plays today's rain (or that day's); with a score
//                      board, today's is the board's (board.js)
//   ?run=ID            replays run ID of the score board
// runs.js keeps the runs and plays kept or chosen ones through dw.watch().
(() => {
  const W = 640;
  const H = 480;
  const params = new URLSearchParams(location.search);
  // A board's run is fetched from the board the page names, never from an address in the link.
  const boardMeta = document.querySelector('meta[name="dw-board"]');
  const board = boardMeta ? boardMeta.content.trim() : '';
  const boardRun = params.get('replay') === null && board ? params.get('run') : null;
  const replayUrl = boardRun !== null
    ? new URL('api/runs/' + encodeURIComponent(boardRun) + '/recording', new URL(board, location.href)).href
    : params.get('replay');
  const headless = replayUrl !== null && params.has('headless');
  const record = params.has('record') && replayUrl === null;
  const daily = params.get('daily');
  // What dw_web_start is asked for, as bits: record, replay, headless, daily.
  let mode = (record ? 1 : 0) | (replayUrl !== null ? 2 : 0) | (headless ? 4 : 0) |
    (daily !== null && replayUrl === null ? 8 : 0);
  // The replay's address as the player gave it, on one line, for messages.
  let replayName = boardRun !== null ? 'board run ' + boardRun : replayUrl === null ? '' : replayUrl.replace(/[\x00-\x1f\x7f]/g, encodeURIComponent);
  // The most a replay may be here: a day of play, the most a replay plays,
  // records to about 45 MB. A longer file is refused as it arrives.
  const replayBound = 64 * 1024 * 1024;

  const $ = (id) => document.getElementById(id);
  const root = document.documentElement;
  const stage = $('stage');
  const canvas = $('canvas');
  const overlay = $('overlay');
  const message = $('message');
  const detail = $('detail');
  const again = $('again');
  const download = $('download');

  // Read by the browser tests: when passes started, what was printed.
  const dw = {state: 'loading', passTicks: [], firstFrameAt: 0, printed: [], errors: [], replaying: replayUrl !== null,
    held: false, onRun: null};
  window.dw = dw;

  function show(text, more) {
    message.textContent = text;
    detail.textContent = more || '';
    detail.hidden = !more;
    overlay.hidden = false;
  }

  // The picture goes to the screen from a worker that holds the canvas, so
  // this thread neither paints nor commits it between passes, which on a slow
  // phone made passes start late. Where a canvas cannot go to a worker, or
  // with ?inpage, the page puts the picture on the canvas itself.
  const painterScript = `'use strict';
let context = null;
onmessage = (e) => {
  const m = e.data;
  if (m.canvas) {
    context = m.canvas.getContext('2d');
  } else if (m.pixels) {
    context.putImageData(new ImageData(new Uint8ClampedArray(m.pixels), m.width, m.height), 0, 0);
    postMessage({spare: m.pixels}, [m.pixels]);
  } else if (m.size) {
    context.canvas.width = m.size[0];
    context.canvas.height = m.size[1];
  } else if (m.read) {
    const r = m.read;
    try {
      postMessage({read: r.id, data: context.getImageData(r.x, r.y, r.width, r.height).data});
    } catch (err) {
      postMessage({read: r.id, error: err.message});
    }
  }
};`;
  let painter = null;
  let context = null;
  let image = null;
  const spares = [];
  const reads = new Map();
  let readsMade = 0;

  function startPainter() {
    if (canvas.transferControlToOffscreen && window.Worker && !params.has('inpage')) {
      try {
        const worker = new Worker(URL.createObjectURL(new Blob([painterScript], {type: 'text/javascript'})));
        const size = {width: canvas.width, height: canvas.height};
        const offscreen = canvas.transferControlToOffscreen();
        worker.postMessage({canvas: offscreen}, [offscreen]);
        worker.onmessage = (e) => {
          const m = e.data;
          if (m.spare) {
            if (spares.length < 4) {
              spares.push(m.spare);
            }
          } else if (reads.has(m.read)) {
            const [resolve, reject] = reads.get(m.read);
            reads.delete(m.read);
            if (m.error) {
              reject(new Error(m.error));
            } else {
              resolve(m.data);
            }
          }
        };
        painter = worker;
        // The canvas's size is the worker's now; SDL's sizing of its window
        // reaches it there, and the element's CSS size follows as it did.
        for (const name of ['width', 'height']) {
          let value = size[name];
          Object.defineProperty(canvas, name, {
            configurable: true,
            get: () => value,
            set: (v) => {
              value = v;
              canvas.style[name] = v + 'px';
              worker.postMessage({size: [canvas.width, canvas.height]});
              dw.layout();
            },
          });
        }
        dw.painter = 'worker';
        return;
      } catch (err) {
        console.error('drizzlewick: the canvas stays with the page: ' + err.message);
      }
    }
    context = canvas.getContext('2d');
    dw.painter = 'page';
  }

  function putPicture(pixels, width, height) {
    if (!painter && !context) {
      startPainter();
    }
    if (painter) {
      let copy = spares.pop();
      if (!copy || copy.byteLength !== pixels.length) {
        copy = new ArrayBuffer(pixels.length);
      }
      new Uint8Array(copy).set(pixels);
      painter.postMessage({pixels: copy, width, height}, [copy]);
      return;
    }
    // A view of the game's memory, made again when memory grows or the pixels move.
    if (!image || image.data.buffer !== pixels.buffer || image.data.byteOffset !== pixels.byteOffset) {
      image = new ImageData(new Uint8ClampedArray(pixels.buffer, pixels.byteOffset, pixels.length), width, height);
    }
    context.putImageData(image, 0, 0);
  }

  // For the tests: RGBA bytes of a part of the picture as the canvas holds it.
  dw.readPicture = (x, y, width, height) => {
    if (!painter) {
      return Promise.resolve((context || canvas.getContext('2d')).getImageData(x, y, width, height).data);
    }
    const id = ++readsMade;
    painter.postMessage({read: {id, x, y, width, height}});
    return new Promise((resolve, reject) => reads.set(id, [resolve, reject]));
  };


  // Keys that would scroll the page or reach the browser stay with the game.
  const keptKeys = /^(Arrow(Up|Down|Left|Right)|F([1-9]|1[0-2]))$/;
  window.addEventListener('keydown', (e) => {
    if (e.key === 'F11' || (e.altKey && e.key === 'Enter')) {
      e.preventDefault();
      if (!e.repeat) {
        dw.toggleFullscreen();
      }
    } else if (dw.state === 'running' && (keptKeys.test(e.key) || e.key === ' ') && !(e.target instanceof HTMLInputElement)) {
      e.preventDefault();
    }
  }, true);

  // A message to itself runs before any timer, with no clamp on how soon.
  const hop = new MessageChannel();
  let hopNext = null;
  hop.port1.onmessage = () => {
    const next = hopNext;
    hopNext = null;
    if (next) {
      next();
    }
  };
  const soon = (fn) => {
    hopNext = fn;
    hop.port2.postMessage(null);
  };

  let passesSeen = 0;
  let runsSeen = 0;
  // Each start begins a new chain of passes; an older chain stops.
  let generation = 0;

  // One pass when its time has come; what the pass asks of the wait after it.
  function runPass() {
    const wait = Module._dw_web_pass();
    const passes = Module._dw_web_passes();
    if (passes !== passesSeen) {
      passesSeen = passes;
      if (dw.passTicks.length < 100000) {
        dw.passTicks.push(Module._dw_web_pass_tick());
      }
      if (!dw.firstFrameAt) {
        dw.firstFrameAt = performance.now();
      }
      const runs = Module._dw_web_runs_kept();
      if (runs !== runsSeen) {
        runsSeen = runs;
        // A copy: the game's memory may move or be reused.
        const bytes = HEAPU8.slice(Module._dw_web_run_bytes(), Module._dw_web_run_bytes() + Module._dw_web_run_size());
        if (dw.onRun) {
          dw.onRun(JSON.parse(UTF8ToString(Module._dw_web_run_info())), bytes);
        }
      }
    }
    return wait;
  }

  // A browser's timer wakes a millisecond or more late as often as not, and on
  // a slow phone a task of the browser's own (the sound's, say) may hold the
  // thread just as a pass is due: either starts the pass a tick late. So the
  // timer wakes a few milliseconds short of the tick the pass waits for,
  // messages (each of which hands the browser back its events first) bring
  // it within the last two, and those are waited out here, holding the
  // thread, so nothing else can start in them. Measured with the CPU slowed
  // four times: 84-86 % of passes on time with the timer alone, 97-99 % so.
  const timerEarlyMs = 3;
  const holdMs = 2;
  function step(gen) {
    if (gen !== generation) {
      return;
    }
    if (dw.held) {
      // The best runs are open over the title: it waits for them.
      setTimeout(() => step(gen), 50);
      return;
    }
    let wait = runPass();
    if (wait > 0 && wait < holdMs) {
      const until = performance.now() + wait;
      while (performance.now() < until) {
        // The pass is due within two milliseconds.
      }
      wait = runPass();
    }
    if (wait < 0) {
      ended();
    } else if (wait < holdMs) {
      soon(() => step(gen));
    } else {
      // The timer runs a message, so the timers never chain and none is
      // held back by the browser's clamp on chained timers.
      setTimeout(() => soon(() => step(gen)), Math.max(0, Math.floor(wait) - timerEarlyMs));
    }
  }

  // Full speed, handing the page back now and then so it stays alive.
  function stepHeadless() {
    const sliceStart = performance.now();
    while (performance.now() - sliceStart < 50) {
      if (runPass() < 0) {
        ended();
        return;
      }
    }
    soon(stepHeadless);
  }

  function start() {
    const gen = ++generation;
    overlay.hidden = true;
    download.hidden = true;
    again.hidden = true;
    passesSeen = 0;
    // A canvas sized from outside would size the game's window; the page
    // sizes it again once the window is made.
    canvas.style.width = canvas.style.height = canvas.style.transform = '';
    if (mode & 2) {
      stringToUTF8(replayName, Module._dw_web_replay_name(), Module._dw_web_replay_name_size());
    }
    dw.replaying = (mode & 2) !== 0;
    runsSeen = Module._dw_web_runs_kept();
    const status = Module._dw_web_start(mode);
    if (dw.rainLine) {
      dw.rainLine(UTF8ToString(Module._dw_web_rain_caption()));
    }
    dw.layout();
    if (status !== 0) {
      failed(status);
      return;
    }
    dw.state = 'running';
    canvas.focus();
    if (headless) {
      stepHeadless();
    } else {
      step(gen);
    }
  }

  // Plays a recording held in memory (a kept run, a chosen file) at the
  // recorded pace; `name` names it in messages.
  dw.watch = (bytes, name) => {
    FS.writeFile('/replay.dwr', bytes);
    replayName = String(name).replace(/[\x00-\x1f\x7f]/g, encodeURIComponent);
    mode = 2;
    dw.held = false;
    start();
  };

  function failed(status) {
    dw.state = 'failed';
    dw.status = status;
    show('The game stopped (status ' + status + ')', dw.errors.join('\n'));
  }

  function ended() {
    const status = Module._dw_web_status();
    dw.status = status;
    if (status !== 0) {
      failed(status);
      return;
    }
    dw.state = 'ended';
    if (headless) {
      show('Replay summary', dw.printed.join('\n'));
      return;
    }
    show(dw.replaying ? 'The replay has ended.' : 'The game has ended.');
    if (record) {
      const bytes = FS.readFile('/recording.dwr');
      if (download.href) {
        URL.revokeObjectURL(download.href);
      }
      download.href = URL.createObjectURL(new Blob([bytes], {type: 'application/octet-stream'}));
      download.download = 'drizzlewick-' + new Date().toISOString().replace(/\..*/, '').replace(/[-:]/g, '') + '.dwr';
      download.hidden = false;
    }
    again.hidden = false;
    again.focus();
  }
  again.addEventListener('click', (e) => {
    e.stopPropagation();
    // Again as the page was opened: a watched run gives way to play.
    if (replayUrl === null) {
      mode = (record ? 1 : 0) | (daily !== null ? 8 : 0);
    }
    start();
  });

  // The first key press or click starts the game, so its sound may play.
  function waitForGesture() {
    dw.state = 'ready';
    dw.readyAt = performance.now();
    show(root.classList.contains('touchscreen') ? 'Tap to play' : 'Click or press a key to play');
    const go = (e) => {
      if (e.type === 'keydown' && (e.repeat || e.key === 'F11' || e.altKey)) {
        return;
      }
      window.removeEventListener('keydown', go, true);
      overlay.removeEventListener('click', go);
      start();
    };
    window.addEventListener('keydown', go, true);
    overlay.addEventListener('click', go);
  }

  // The replay into the game's files as it arrives, counted on the way.
  async function fetchReplay() {
    // Only a file of this site: a link cannot make the page fetch from elsewhere.
    if (boardRun === null && new URL(replayUrl, location.href).origin !== location.origin) {
      throw new Error('not a file of this site');
    }
    const answer = await fetch(replayUrl);
    if (!answer.ok) {
      throw new Error(answer.status + ' ' + answer.statusText);
    }
    const tooLong = 'over the ' + replayBound / (1024 * 1024) + ' MiB a replay may be';
    if (Number(answer.headers.get('Content-Length')) > replayBound) {
      answer.body.cancel().catch(() => {});
      throw new Error(tooLong);
    }
    const reader = answer.body.getReader();
    const parts = [];
    let got = 0;
    for (;;) {
      const {done, value} = await reader.read();
      if (done) {
        break;
      }
      got += value.length;
      if (got > replayBound) {
        reader.cancel().catch(() => {});
        throw new Error(tooLong);
      }
      parts.push(value);
    }
    const bytes = new Uint8Array(got);
    got = 0;
    for (const part of parts.splice(0)) {
      bytes.set(part, got);
      got += part.length;
    }
    // The file system keeps these very bytes rather than a copy.
    FS.writeFile('/replay.dwr', bytes, {canOwn: true});
  }

  async function ready() {
    if (replayUrl !== null) {
      try {
        await fetchReplay();
      } catch (err) {
        dw.state = 'failed';
        show('Cannot fetch the replay', replayName + ': ' + err.message);
        console.error('drizzlewick: ' + replayName + ': ' + err.message);
        return;
      }
    }
    // The date goes in the replay name's room, which a game of today's rain has no use for.
    if (mode & 8) {
      stringToUTF8(daily, Module._dw_web_replay_name(), Module._dw_web_replay_name_size());
    }
    if (mode & 8 && Module._dw_web_set_daily(Module._dw_web_replay_name()) !== 0) {
      dw.state = 'failed';
      show('Not a day of rain', daily + ': a date is YYYY-MM-DD, a real day from 1970-01-01 to 9999-12-31');
      return;
    }
    // Today's rain on a score board's key, and its date as the board counts days.
    const rain = mode & 8 && dw.boardRain ? await dw.boardRain(daily) : null;
    if (rain) {
      stringToUTF8(rain.date, Module._dw_web_replay_name(), Module._dw_web_replay_name_size());
      Module._dw_web_set_daily(Module._dw_web_replay_name());
      stringToUTF8(rain.key, Module._dw_web_replay_name(), Module._dw_web_replay_name_size());
      Module._dw_web_set_daily_key(Module._dw_web_replay_name());
    }
    if (headless) {
      // Nothing to hear: it starts at once.
      start();
    } else {
      waitForGesture();
    }
  }

  window.Module = {
    canvas,
    dwPutPicture: putPicture,
    print: (line) => {
      dw.printed.push(line);
      console.log(line);
    },
    printErr: (line) => {
      dw.errors.push(line);
      console.error(line);
    },
    onRuntimeInitialized: ready,
  };
})();
