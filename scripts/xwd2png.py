#!/usr/bin/env python3
"""Converts an xwd window dump (24 or 32 bits a pixel) to an RGB PNG: xwd2png.py IN.xwd OUT.png
With --count-coat IN.xwd it prints how many pixels of the street band show the
character's yellow raincoat instead."""
import struct
import sys
import zlib


def channel(value, mask):
    shift = (mask & -mask).bit_length() - 1
    return (value & mask) >> shift


def main():
    count_coat = sys.argv[1] == "--count-coat"
    args = sys.argv[2:] if count_coat else sys.argv[1:]
    data = open(args[0], "rb").read()
    fields = struct.unpack(">25I", data[:100])
    header_size, width, height = fields[0], fields[4], fields[5]
    byte_order, bits_per_pixel, bytes_per_line = fields[7], fields[11], fields[12]
    red_mask, green_mask, blue_mask = fields[14], fields[15], fields[16]
    if bits_per_pixel not in (24, 32):
        raise SystemExit(f"{bits_per_pixel} bits a pixel is not handled")
    start = header_size + 12 * fields[19]
    step = bits_per_pixel // 8
    order = "<" if byte_order == 0 else ">"
    rows = []
    for y in range(height):
        line = bytearray(b"\0")  # PNG filter type: none
        base = start + y * bytes_per_line
        for x in range(width):
            raw = data[base + x * step:base + x * step + step] + b"\0" * (4 - step)
            (value,) = struct.unpack(order + "I", raw)
            line += bytes((channel(value, red_mask), channel(value, green_mask), channel(value, blue_mask)))
        rows.append(bytes(line))
    if count_coat:
        coat = 0
        for y in range(300, min(height, 380)):
            row = rows[y]
            for x in range(width):
                r, g, b = row[1 + 3 * x], row[2 + 3 * x], row[3 + 3 * x]
                coat += r > 200 and g > 150 and b < 90
        print(coat)
        return

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))

    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    with open(args[1], "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
                  chunk(b"IDAT", zlib.compress(b"".join(rows), 9)) + chunk(b"IEND", b""))


main()
