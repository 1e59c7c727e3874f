#!/usr/bin/env python3
"""Reads the game's picture out of a screen dump (xwd -root) at the window's
place on the screen.

  xwd_window.py diff A.xwd AX AY B.xwd BX BY [--skip X Y W H]...
      prints how many of the 640 x 480 picture's pixels differ between the
      window at (AX, AY) in A and the one at (BX, BY) in B, leaving out the
      rectangles given (in picture coordinates)
  xwd_window.py coat FILE X Y
      prints the mean x of the raincoat-yellow pixels in the street band of
      the picture at (X, Y), or -1 when there are none
"""
import struct
import sys

WIDTH, HEIGHT = 640, 480
COAT = (250, 196, 44)


class Dump:
    def __init__(self, path):
        data = open(path, "rb").read()
        f = struct.unpack(">25I", data[:100])
        self.data = data
        self.width, self.height = f[4], f[5]
        self.step, self.line = f[11] // 8, f[12]
        self.start = f[0] + 12 * f[19]
        order = "<" if f[7] == 0 else ">"
        masks = f[14:17]
        self.shifts = [(m & -m).bit_length() - 1 for m in masks]
        self.masks = masks
        self.fmt = order + "I"

    def rgb(self, x, y):
        if not (0 <= x < self.width and 0 <= y < self.height):
            raise SystemExit("outside the screen dump")
        at = self.start + y * self.line + x * self.step
        raw = self.data[at:at + self.step] + b"\0" * (4 - self.step)
        (v,) = struct.unpack(self.fmt, raw)
        return tuple((v & m) >> s for m, s in zip(self.masks, self.shifts))


def diff(args):
    a, ax, ay = Dump(args[0]), int(args[1]), int(args[2])
    b, bx, by = Dump(args[3]), int(args[4]), int(args[5])
    rest = args[6:]
    skips = []
    while rest:
        if rest[0] != "--skip" or len(rest) < 5:
            raise SystemExit("expected --skip X Y W H")
        skips.append(tuple(map(int, rest[1:5])))
        rest = rest[5:]
    differing = 0
    for y in range(HEIGHT):
        for x in range(WIDTH):
            if any(sx <= x < sx + sw and sy <= y < sy + sh for sx, sy, sw, sh in skips):
                continue
            if a.rgb(ax + x, ay + y) != b.rgb(bx + x, by + y):
                differing += 1
    print(differing)


def coat(args):
    d, ox, oy = Dump(args[0]), int(args[1]), int(args[2])
    xs = []
    # The street the character walks on, below the rain's busiest rows.
    for y in range(300, 400):
        for x in range(WIDTH):
            if all(abs(c - w) <= 8 for c, w in zip(d.rgb(ox + x, oy + y), COAT)):
                xs.append(x)
    print(round(sum(xs) / len(xs)) if xs else -1)


if __name__ == "__main__":
    if len(sys.argv) < 2 or sys.argv[1] not in ("diff", "coat"):
        raise SystemExit(__doc__)
    (diff if sys.argv[1] == "diff" else coat)(sys.argv[2:])
