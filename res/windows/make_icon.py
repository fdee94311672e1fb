#!/usr/bin/env python3
"""Wraps a 256 x 256 PNG of 32 bits per pixel into an icon file of one image, the form
Windows reads since Vista: the icon directory, one entry, then the PNG as it is.
Usage: make_icon.py in.png out.ico"""
import struct
import sys

png = open(sys.argv[1], 'rb').read()
if png[:8] != b'\x89PNG\r\n\x1a\n' or struct.unpack('>II', png[16:24]) != (256, 256):
    sys.exit('%s: not a 256 x 256 PNG' % sys.argv[1])
# Reserved, type 1 (icon), one image; width and height 0 mean 256, no palette, one plane,
# 32 bits per pixel, the size of the image and where it starts.
header = struct.pack('<HHH', 0, 1, 1) + struct.pack('<BBBBHHII', 0, 0, 0, 0, 1, 32, len(png), 6 + 16)
open(sys.argv[2], 'wb').write(header + png)
