#!/usr/bin/env python3
"""Prints the colour of window pixels from an xwd dump: xwd_pixel.py FILE X Y [X Y ...]."""
import struct
import sys


def main():
    data = open(sys.argv[1], "rb").read()
    fields = struct.unpack(">25I", data[:100])
    header_size, width = fields[0], fields[4]
    byte_order, bits_per_pixel, bytes_per_line = fields[7], fields[11], fields[12]
    red_mask, green_mask, blue_mask = fields[14], fields[15], fields[16]
    ncolors = fields[19]
    start = header_size + 12 * ncolors
    step = bits_per_pixel // 8
    order = "<" if byte_order == 0 else ">"

    def channel(value, mask):
        shift = (mask & -mask).bit_length() - 1
        return (value & mask) >> shift

    coords = list(map(int, sys.argv[2:]))
    for x, y in zip(coords[0::2], coords[1::2]):
        if not 0 <= x < width:
            raise SystemExit("x out of range")
        at = start + y * bytes_per_line + x * step
        raw = data[at:at + step] + b"\0" * (4 - step)
        (value,) = struct.unpack(order + "I", raw)
        print(channel(value, red_mask), channel(value, green_mask), channel(value, blue_mask))


main()
