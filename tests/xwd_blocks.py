#!/usr/bin/env python3
"""Prints a fingerprint of each 16x16 picture block shown in an xwd dump of a
window whose picture sits at (OX, OY) enlarged by F:
xwd_blocks.py FILE OX OY F X Y [X Y ...]"""
import hashlib
import struct
import sys


def main():
    data = open(sys.argv[1], "rb").read()
    fields = struct.unpack(">25I", data[:100])
    header_size, width, height = fields[0], fields[4], fields[5]
    bits_per_pixel, bytes_per_line = fields[11], fields[12]
    start = header_size + 12 * fields[19]
    step = bits_per_pixel // 8
    ox, oy, f = map(int, sys.argv[2:5])
    coords = list(map(int, sys.argv[5:]))
    for x, y in zip(coords[0::2], coords[1::2]):
        h = hashlib.md5()
        for j in range(16):
            wy = oy + (y + j) * f
            if not 0 <= wy < height:
                raise SystemExit("y out of range")
            for i in range(16):
                wx = ox + (x + i) * f
                if not 0 <= wx < width:
                    raise SystemExit("x out of range")
                at = start + wy * bytes_per_line + wx * step
                h.update(data[at:at + step])
        print(h.hexdigest()[:12])


main()
