#!/usr/bin/env python3
"""Converts an xwd window dump (24 or 32 bits a pixel) to an RGB PNG: xwd2png.py IN.xwd OUT.png"""
import struct
import sys
import zlib


def channel(value, mask):
    shift = (mask & -mask).bit_length() - 1
    return (value & mask) >> shift


def main():
    data = open(sys.argv[1], "rb").read()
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

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))

    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    with open(sys.argv[2], "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
                  chunk(b"IDAT", zlib.compress(b"".join(rows), 9)) + chunk(b"IEND", b""))


main()
