#!/usr/bin/env python3
"""Counts the pixels of a rectangle of an X screen dump (the XWD file Xvfb keeps with -fbdir) that are not
in a given colour: what wine drew there, as the X server holds it.
  xwd_count.py <XWD file> <x> <y> <width> <height> <r> <g> <b>"""
import struct
import sys


def main():
    path, x0, y0, w, h, r, g, b = sys.argv[1], *map(int, sys.argv[2:9])
    data = open(path, "rb").read()
    fields = struct.unpack(">25I", data[:100])
    header_size, version = fields[0], fields[1]
    width, height = fields[4], fields[5]
    byte_order, bits_per_pixel, bytes_per_line = fields[7], fields[11], fields[12]
    red_mask, green_mask, blue_mask = fields[14], fields[15], fields[16]
    ncolors = fields[19]
    if version != 7 or bits_per_pixel != 32:
        sys.exit(f"unexpected dump: version {version}, {bits_per_pixel} bits a pixel")
    start = header_size + 12 * ncolors
    order = "<" if byte_order == 0 else ">"

    def channel(pixel, mask):
        shift = (mask & -mask).bit_length() - 1
        return (pixel & mask) >> shift

    drawn = 0
    for y in range(max(0, y0), min(height, y0 + h)):
        row = start + y * bytes_per_line
        for x in range(max(0, x0), min(width, x0 + w)):
            (pixel,) = struct.unpack_from(order + "I", data, row + 4 * x)
            if (channel(pixel, red_mask), channel(pixel, green_mask), channel(pixel, blue_mask)) != (r, g, b):
                drawn += 1
    print(drawn)


main()
