#!/usr/bin/env python3
"""Checks that a screen dump shows the game's 640 x 480 picture enlarged with
sharp pixels, against a dump of the picture at 1x:

  xwd_fill.py REF.xwd RX RY SHOT.xwd X Y W H

REF holds the picture at 1x with its top-left corner at (RX, RY); SHOT should
show it stretched over the W x H rectangle at (X, Y), black all around.

Sharp means every game pixel became a solid block of whole pixels, its side
the whole part of W / 640 (H / 480) or one more: no colour mixed, no pixel
lost. The check does not assume any particular map from picture to screen:
runs of equal columns (rows) are found in both pictures, must correspond one
to one with the same colours, and each run of r picture columns must take
between r * floor and r * ceil of W / 640 screen columns. Prints one line;
exit status 1 when the picture is not shown so.
"""
import struct
import sys


def load(path):
    data = open(path, "rb").read()
    f = struct.unpack(">25I", data[:100])
    width, height, bpp, line = f[4], f[5], f[11], f[12]
    if bpp != 32:
        raise SystemExit(f"{path}: {bpp} bits a pixel, expected 32")
    start = f[0] + 12 * f[19]
    order = "<" if f[7] == 0 else ">"
    rows = []
    for y in range(height):
        at = start + y * line
        rows.append(tuple(v & 0xFFFFFF for v in struct.unpack_from(f"{order}{width}I", data, at)))
    return width, height, rows


def runs(seq):
    """Lengths and first items of the runs of equal neighbours in seq."""
    out = []
    for item in seq:
        if out and out[-1][1] == item:
            out[-1][0] += 1
        else:
            out.append([1, item])
    return out


def crop(rows, x, y, w, h):
    return [row[x:x + w] for row in rows[y:y + h]]


def check_runs(what, ref_runs, shot_runs, size, shown):
    if len(ref_runs) != len(shot_runs):
        return f"{what}: {len(shot_runs)} runs of equal lines shown, the picture has {len(ref_runs)}"
    lo, hi = shown // size, -(-shown // size)
    for i, ((r, _), (p, _)) in enumerate(zip(ref_runs, shot_runs)):
        if not r * lo <= p <= r * hi:
            return f"{what}: run {i} of {r} picture lines takes {p} screen lines, not {r * lo} to {r * hi}"
    return ""


def main():
    if len(sys.argv) != 9:
        raise SystemExit(__doc__)
    _, _, ref_all = load(sys.argv[1])
    rx, ry = int(sys.argv[2]), int(sys.argv[3])
    sw, sh, shot_all = load(sys.argv[4])
    x, y, w, h = map(int, sys.argv[5:9])
    ref = crop(ref_all, rx, ry, 640, 480)
    if len(ref) != 480 or any(len(r) != 640 for r in ref):
        raise SystemExit("the reference does not hold the whole picture")
    if x < 0 or y < 0 or x + w > sw or y + h > sh:
        raise SystemExit(f"the rectangle {w}x{h} at {x},{y} leaves the {sw}x{sh} dump")

    not_black = sum(
        1
        for j in range(sh)
        for i in (range(sw) if not y <= j < y + h else list(range(x)) + list(range(x + w, sw)))
        if shot_all[j][i] != 0
    )
    if not_black:
        print(f"{not_black} pixels around the picture are not black")
        sys.exit(1)

    shot = crop(shot_all, x, y, w, h)
    # Rows first; each picture row stands for its run when columns are compared.
    ref_rows, shot_rows = runs(ref), runs(shot)
    why = check_runs("rows", ref_rows, shot_rows, 480, h)
    ref_cols = runs(list(zip(*[row for _, row in ref_rows])))
    shot_cols = runs(list(zip(*[row for _, row in shot_rows])))
    why = why or check_runs("columns", ref_cols, shot_cols, 640, w)
    if not why and [c for _, c in ref_cols] != [c for _, c in shot_cols]:
        why = "the colours shown are not the picture's"
    if why:
        print(why)
        sys.exit(1)
    print(f"sharp: {w}x{h} at {x},{y}, blocks {w // 640} or {-(-w // 640)} wide, "
          f"{h // 480} or {-(-h // 480)} high, {len(ref_rows)} x {len(ref_cols)} runs alike")


main()
