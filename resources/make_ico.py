#!/usr/bin/env python3
"""Assembles nudora.ico from the PNG icons beside it (256 to 16 px, 32-bit).

Each image is stored as a PNG entry, which Windows reads since Vista.
Run it again after changing an icon: python3 resources/make_ico.py
"""
import pathlib
import struct

here = pathlib.Path(__file__).resolve().parent
sizes = [256, 128, 64, 48, 32, 16]
images = [(here / "icons" / f"nudora-{s}.png").read_bytes() for s in sizes]

header = struct.pack("<HHH", 0, 1, len(images))
offset = len(header) + 16 * len(images)
entries = b""
for size, data in zip(sizes, images):
    dim = 0 if size == 256 else size  # 0 stands for 256
    entries += struct.pack("<BBBBHHII", dim, dim, 0, 0, 1, 32, len(data), offset)
    offset += len(data)
(here / "nudora.ico").write_bytes(header + entries + b"".join(images))
