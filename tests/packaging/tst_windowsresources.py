#!/usr/bin/env python3
"""Checks the compiled Windows resources (a .res file made by windres): the icon
group IDI_ICON1 with its six 32-bit images and the version record."""

import struct
import sys

RT_ICON, RT_GROUP_ICON, RT_VERSION = 3, 14, 16
ICON_SIZES = [256, 128, 64, 48, 32, 16]
VERSION_STRINGS = {
    "FileVersion": "0.0.0.0",
    "ProductVersion": "0.0.0.0",
    "ProductName": "Nudora",
    "OriginalFilename": "Nudora.exe",
}


def align4(offset):
    return (offset + 3) & ~3


def read_id(data, offset):
    """A resource type or name: 0xFFFF and a number, or a UTF-16 string."""
    if struct.unpack_from("<H", data, offset)[0] == 0xFFFF:
        return struct.unpack_from("<H", data, offset + 2)[0], offset + 4
    end = offset
    while struct.unpack_from("<H", data, end)[0] != 0:
        end += 2
    return data[offset:end].decode("utf-16-le"), end + 2


def read_resources(data):
    resources = {}
    offset = 0
    while offset < len(data):
        data_size, header_size = struct.unpack_from("<II", data, offset)
        kind, after = read_id(data, offset + 8)
        name, _ = read_id(data, after)
        body = data[offset + header_size:offset + header_size + data_size]
        if data_size:
            resources[(kind, name)] = body
        offset = align4(offset + header_size + data_size)
    return resources


def image_size(image):
    """Width, height and bits per pixel of an icon image (PNG or DIB)."""
    if image.startswith(b"\x89PNG\r\n\x1a\n"):
        width, height, depth, colour_type = struct.unpack_from(">IIBB", image, 16)
        return width, height, depth * 4 if colour_type == 6 else 0
    _, width, height, _, bits = struct.unpack_from("<IiiHH", image, 0)
    return width, height // 2, bits


def version_nodes(data, offset, end, found):
    """Walks the VS_VERSIONINFO tree, collecting the strings of its tables."""
    while offset < end:
        length, value_length, value_type = struct.unpack_from("<HHH", data, offset)
        key, value_offset = read_id(data, offset + 6)
        value_offset = align4(value_offset)
        if value_type == 1 and value_length:
            text = data[value_offset:value_offset + 2 * value_length].decode("utf-16-le")
            found[key] = text.rstrip("\0")
            children = align4(value_offset + 2 * value_length)
        else:
            children = align4(value_offset + value_length)
            if key == "VS_VERSION_INFO":
                found["fixed"] = struct.unpack_from("<13I", data, value_offset)
        version_nodes(data, children, offset + length, found)
        offset = align4(offset + length)


def main():
    resources = read_resources(open(sys.argv[1], "rb").read())
    failures = []

    group = resources.get((RT_GROUP_ICON, "IDI_ICON1"))
    if group is None:
        failures.append("no icon group IDI_ICON1")
    else:
        _, kind, count = struct.unpack_from("<HHH", group, 0)
        sizes = []
        for index in range(count):
            width, height, _, _, _, bits, length, icon_id = struct.unpack_from(
                "<BBBBHHIH", group, 6 + 14 * index)
            image = resources.get((RT_ICON, icon_id), b"")
            width, height = width or 256, height or 256
            if len(image) != length or image_size(image) != (width, height, 32) or bits != 32:
                failures.append(f"icon image {icon_id} is not a {width}x{height} 32-bit image")
            sizes.append(width)
        if kind != 1 or sizes != ICON_SIZES:
            failures.append(f"icon group holds sizes {sizes}, expected {ICON_SIZES}")

    version = resources.get((RT_VERSION, 1))
    if version is None:
        failures.append("no version record")
    else:
        found = {}
        version_nodes(version, 0, len(version), found)
        fixed = found.get("fixed", (0,))
        if fixed[0] != 0xFEEF04BD or any(fixed[2:6]):
            failures.append(f"fixed version info is wrong: {fixed}")
        for key, expected in VERSION_STRINGS.items():
            if found.get(key) != expected:
                failures.append(f"{key} is {found.get(key)!r}, expected {expected!r}")

    for failure in failures:
        print("FAIL:", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
