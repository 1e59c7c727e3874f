'use strict';
// Pictures for the page's checks: the native title from an X window dump,
// a screenshot's PNG, and a screenshot compared with the native picture
// scaled into a box.
const fs = require('fs');
const zlib = require('zlib');

const W = 640;
const H = 480;

// The 640x480 picture centred in an xwd dump, as RGB bytes.
function readXwd(file) {
  const d = fs.readFileSync(file);
  const f = (i) => d.readUInt32BE(i * 4);
  const [headerSize, width, height, byteOrder, bpp, bpl] = [f(0), f(4), f(5), f(7), f(11), f(12)];
  const masks = [f(14), f(15), f(16)];
  const start = headerSize + 12 * f(19);
  const step = bpp / 8;
  if (width < W || height < H) {
    throw new Error('the native window is ' + width + 'x' + height);
  }
  const ox = (width - W) >> 1;
  const oy = (height - H) >> 1;
  const rgb = Buffer.alloc(W * H * 3);
  for (let y = 0; y < H; y++) {
    for (let x = 0; x < W; x++) {
      const at = start + (y + oy) * bpl + (x + ox) * step;
      const v = byteOrder === 0 ? d.readUIntLE(at, step) : d.readUIntBE(at, step);
      masks.forEach((m, c) => {
        const shift = 31 - Math.clz32(m & -m);
        rgb[(y * W + x) * 3 + c] = (v & m) >>> shift;
      });
    }
  }
  return rgb;
}

// An 8-bit RGB or RGBA PNG (what Chromium's screenshots are) as {width, height, rgb}.
function readPng(buffer) {
  let at = 8;
  let width = 0;
  let height = 0;
  let channels = 0;
  const data = [];
  while (at < buffer.length) {
    const length = buffer.readUInt32BE(at);
    const type = buffer.toString('latin1', at + 4, at + 8);
    const body = buffer.subarray(at + 8, at + 8 + length);
    if (type === 'IHDR') {
      width = body.readUInt32BE(0);
      height = body.readUInt32BE(4);
      const [depth, colour, , , interlace] = body.subarray(8, 13);
      channels = {2: 3, 6: 4}[colour];
      if (depth !== 8 || !channels || interlace) {
        throw new Error('a PNG of a kind not read here: depth ' + depth + ', colour type ' + colour);
      }
    } else if (type === 'IDAT') {
      data.push(body);
    }
    at += 12 + length;
  }
  const raw = zlib.inflateSync(Buffer.concat(data));
  const stride = width * channels;
  const rows = Buffer.alloc(stride * height);
  for (let y = 0; y < height; y++) {
    const filter = raw[y * (stride + 1)];
    const line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    const out = y * stride;
    for (let i = 0; i < stride; i++) {
      const a = i >= channels ? rows[out + i - channels] : 0;
      const b = y > 0 ? rows[out - stride + i] : 0;
      const c = i >= channels && y > 0 ? rows[out - stride + i - channels] : 0;
      let v = line[i];
      if (filter === 1) {
        v += a;
      } else if (filter === 2) {
        v += b;
      } else if (filter === 3) {
        v += (a + b) >> 1;
      } else if (filter === 4) {
        const p = a + b - c;
        const pa = Math.abs(p - a);
        const pb = Math.abs(p - b);
        const pc = Math.abs(p - c);
        v += pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      }
      rows[out + i] = v & 255;
    }
  }
  const rgb = Buffer.alloc(width * height * 3);
  for (let p = 0; p < width * height; p++) {
    rows.copy(rgb, p * 3, p * channels, p * channels + 3);
  }
  return {width, height, rgb};
}

// The game pixels a screen pixel at `offset` of `size` touches, along one axis.
function sources(offset, size, game) {
  const first = Math.floor((offset * game) / size);
  const last = Math.min(game - 1, Math.floor(((offset + 1) * game - 1) / size));
  return first === last ? [first] : [first, last];
}

// The screenshot `shot` against the native picture scaled into `box` (device
// pixels of the shot): each screen pixel must show the game pixel it covers,
// or at a block's edge one of the two it touches, in exactly its colour, so
// a blurred or misplaced picture fails at every edge. Pixels in `masks`
// (screen rectangles: controls over the picture) and game pixels in
// `gameMasks` (the title's blinking cursor) are skipped; the room around the
// box must be black. Returns the counts and the size of the blocks seen.
function compareScaled(shot, native, box, room, masks, gameMasks) {
  const inRect = (x, y, r) => x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h;
  const masked = (x, y) => masks.some((m) => inRect(x, y, m));
  const result = {checked: 0, wrong: 0, firstWrong: null, notBlack: 0, outside: false};
  if (box.x < 0 || box.y < 0 || box.x + box.w > shot.width || box.y + box.h > shot.height) {
    result.outside = true;
    return result;
  }
  const same = (i, j) => shot.rgb[i] === native[j] && shot.rgb[i + 1] === native[j + 1] &&
      shot.rgb[i + 2] === native[j + 2];
  for (let y = 0; y < box.h; y++) {
    const ys = sources(y, box.h, H);
    for (let x = 0; x < box.w; x++) {
      const sx = box.x + x;
      const sy = box.y + y;
      if (masked(sx, sy)) {
        continue;
      }
      const xs = sources(x, box.w, W);
      if (gameMasks.some((m) => inRect(xs[0], ys[0], m))) {
        continue;
      }
      result.checked++;
      const i = (sy * shot.width + sx) * 3;
      if (!ys.some((gy) => xs.some((gx) => same(i, (gy * W + gx) * 3)))) {
        result.wrong++;
        if (!result.firstWrong) {
          result.firstWrong = {x: sx, y: sy, game: [xs[0], ys[0]], shown: [...shot.rgb.subarray(i, i + 3)],
                               want: [...native.subarray((ys[0] * W + xs[0]) * 3, (ys[0] * W + xs[0]) * 3 + 3)]};
        }
      }
    }
  }
  for (let y = room.y; y < room.y + room.h; y++) {
    for (let x = room.x; x < room.x + room.w; x++) {
      if (inRect(x, y, box) || masked(x, y) || x >= shot.width || y >= shot.height) {
        continue;
      }
      const i = (y * shot.width + x) * 3;
      if (shot.rgb[i] + shot.rgb[i + 1] + shot.rgb[i + 2] !== 0) {
        result.notBlack++;
      }
    }
  }
  return result;
}

module.exports = {W, H, readXwd, readPng, compareScaled};
