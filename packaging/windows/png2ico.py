#!/usr/bin/env python3
"""Packs PNG pictures into one Windows icon file, each kept as PNG (which
Windows reads from Vista on): png2ico.py OUT.ico IN.png [IN.png ...]"""
import struct
import sys


def main():
    out, pictures = sys.argv[1], sys.argv[2:]
    blobs = [open(p, "rb").read() for p in pictures]
    entries = b""
    offset = 6 + 16 * len(blobs)
    for blob in blobs:
        if blob[:8] != b"\x89PNG\r\n\x1a\n" or blob[12:16] != b"IHDR":
            raise SystemExit("not a PNG picture")
        width, height = struct.unpack(">II", blob[16:24])
        if not (0 < width <= 256 and 0 < height <= 256):
            raise SystemExit("icons are at most 256 x 256")
        # 256 is written as 0; one plane, 32 bits a pixel.
        entries += struct.pack("<BBBBHHII", width % 256, height % 256, 0, 0, 1, 32, len(blob), offset)
        offset += len(blob)
    with open(out, "wb") as f:
        f.write(struct.pack("<HHH", 0, 1, len(blobs)) + entries + b"".join(blobs))


if __name__ == "__main__":
    main()
