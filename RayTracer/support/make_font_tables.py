#!/usr/bin/python3
"""Writes font_data.cpp, the glyph texts of the two built-in bitmap fonts.

The glyphs come from the public-domain misc-fixed fonts of Debian's
xfonts-base: 7x13B (bold) for medium_bold_font and 9x15 for giant_font.
Codes 32 to 126 are the fonts' ASCII glyphs; codes 1 to 31 hold the VT100
line-drawing set in the order terminals put it there (diamond, checkerboard,
control pictures, corners, scan lines, tees, relations, pi, pound, dot);
code 0 and the space are blank; code 127 is the bold font's "missing
glyph" box and blank in the giant font.

Run it with /usr/bin/python3:
    /usr/bin/python3 make_font_tables.py [FONTDIR [OUTPUT]]
FONTDIR defaults to /usr/share/fonts/X11/misc, OUTPUT to font_data.cpp beside
this script. It reads the PCF files itself, so it needs nothing beyond the
standard library.
"""

import gzip
import os
import struct
import sys
import tempfile

PCF_PROPERTIES = 1 << 0
PCF_METRICS = 1 << 2
PCF_BITMAPS = 1 << 3
PCF_BDF_ENCODINGS = 1 << 5
PCF_BDF_ACCELERATORS = 1 << 8
PCF_ACCELERATORS = 1 << 1

# Code points of the VT100 special graphics, for codes 1 to 31.
VT100_GRAPHICS = [
    0x25C6, 0x2592, 0x2409, 0x240C, 0x240D, 0x240A, 0x00B0, 0x00B1,
    0x2424, 0x240B, 0x2518, 0x2510, 0x250C, 0x2514, 0x253C, 0x23BA,
    0x23BB, 0x2500, 0x23BC, 0x23BD, 0x251C, 0x2524, 0x2534, 0x252C,
    0x2502, 0x2264, 0x2265, 0x03C0, 0x2260, 0x00A3, 0x00B7,
]


class PcfFont:
    """The parts of an X11 PCF font needed to draw its glyphs into cells."""

    def __init__(self, data):
        if data[:4] != b"\x01fcp":
            raise ValueError("not a PCF file")
        (count,) = struct.unpack_from("<I", data, 4)
        self.data = data
        self.tables = {}
        for i in range(count):
            kind, fmt, size, offset = struct.unpack_from("<IIII", data, 8 + 16 * i)
            self.tables[kind] = offset
        self.properties = self._read_properties()
        self.metrics = self._read_metrics()
        self.bitmaps = self._read_bitmaps()
        self.encoding, self.default_char = self._read_encoding()
        self.ascent, self.descent = self._read_font_extent()

    def _table(self, kind):
        offset = self.tables[kind]
        (fmt,) = struct.unpack_from("<I", self.data, offset)
        order = ">" if fmt & 4 else "<"
        return fmt, order, offset + 4

    def _read_font_extent(self):
        kind = PCF_BDF_ACCELERATORS if PCF_BDF_ACCELERATORS in self.tables else PCF_ACCELERATORS
        fmt, o, pos = self._table(kind)
        # Eight one-byte flags come before the font's ascent and descent.
        return struct.unpack_from(o + "ii", self.data, pos + 8)

    def _read_properties(self):
        fmt, o, pos = self._table(PCF_PROPERTIES)
        (nprops,) = struct.unpack_from(o + "i", self.data, pos)
        pos += 4
        raw = []
        for _ in range(nprops):
            name, is_string, value = struct.unpack_from(o + "ibi", self.data, pos)
            raw.append((name, is_string, value))
            pos += 9
        pos += (4 - (nprops & 3)) & 3
        (string_size,) = struct.unpack_from(o + "i", self.data, pos)
        strings = self.data[pos + 4:pos + 4 + string_size]

        def text(at):
            return strings[at:strings.index(b"\0", at)].decode("latin-1")

        return {text(n): (text(v) if s else v) for n, s, v in raw}

    def _read_metrics(self):
        fmt, o, pos = self._table(PCF_METRICS)
        metrics = []
        if fmt & 0x100:
            (count,) = struct.unpack_from(o + "H", self.data, pos)
            pos += 2
            for _ in range(count):
                values = [b - 0x80 for b in self.data[pos:pos + 5]]
                metrics.append(tuple(values))
                pos += 5
        else:
            (count,) = struct.unpack_from(o + "I", self.data, pos)
            pos += 4
            for _ in range(count):
                metrics.append(struct.unpack_from(o + "hhhhh", self.data, pos))
                pos += 12
        return metrics  # (left, right, width, ascent, descent)

    def _read_bitmaps(self):
        fmt, o, pos = self._table(PCF_BITMAPS)
        if bool(fmt & 4) != bool(fmt & 8):
            raise ValueError("byte order and bit order differ: not handled")
        msb_first = bool(fmt & 8)
        pad = 1 << (fmt & 3)
        (count,) = struct.unpack_from(o + "I", self.data, pos)
        pos += 4
        offsets = struct.unpack_from(o + "%dI" % count, self.data, pos)
        pos += 4 * count + 16
        bitmaps = []
        for index, start in enumerate(offsets):
            left, right, _, ascent, descent = self.metrics[index]
            width, height = right - left, ascent + descent
            row_bytes = (width + 8 * pad - 1) // (8 * pad) * pad
            rows = []
            for y in range(height):
                row = self.data[pos + start + y * row_bytes:pos + start + (y + 1) * row_bytes]
                bits = []
                for x in range(width):
                    byte = row[x // 8]
                    bit = 7 - x % 8 if msb_first else x % 8
                    bits.append((byte >> bit) & 1)
                rows.append(bits)
            bitmaps.append(rows)
        return bitmaps

    def _read_encoding(self):
        fmt, o, pos = self._table(PCF_BDF_ENCODINGS)
        min2, max2, min1, max1, default = struct.unpack_from(o + "hhhhh", self.data, pos)
        pos += 10
        count = (max2 - min2 + 1) * (max1 - min1 + 1)
        indices = struct.unpack_from(o + "%dH" % count, self.data, pos)
        encoding = {}
        for b1 in range(min1, max1 + 1):
            for b2 in range(min2, max2 + 1):
                index = indices[(b1 - min1) * (max2 - min2 + 1) + (b2 - min2)]
                if index != 0xFFFF:
                    encoding[(b1 << 8) | b2] = index
        return encoding, default

    def cell(self, code, width, height):
        """The glyph of a code point drawn into a width x height cell, as rows of 0/1."""
        if height != self.ascent + self.descent:
            raise ValueError("cell height %d does not match the font" % height)
        cell = [[0] * width for _ in range(height)]
        index = self.encoding[code]
        left, _, _, ascent, _ = self.metrics[index]
        top = self.ascent - ascent
        for y, row in enumerate(self.bitmaps[index]):
            for x, bit in enumerate(row):
                if bit:
                    if not (0 <= left + x < width and 0 <= top + y < height):
                        raise ValueError("glyph U+%04X leaves its cell" % code)
                    cell[top + y][left + x] = 1
        return cell


def glyph_cells(font, width, height, box_for_127):
    blank = [[0] * width for _ in range(height)]
    cells = []
    for code in range(128):
        if code == 0 or code == 32:
            cells.append(blank)
        elif code < 32:
            cells.append(font.cell(VT100_GRAPHICS[code - 1], width, height))
        elif code < 127:
            cells.append(font.cell(code, width, height))
        else:
            cells.append(font.cell(font.default_char, width, height) if box_for_127 else blank)
    # Every code but the blank ones must draw something.
    for code, cell in enumerate(cells):
        drawn = any(any(row) for row in cell)
        if drawn == (code in (0, 32) or (code == 127 and not box_for_127)):
            raise ValueError("glyph %d is %s" % (code, "drawn" if drawn else "blank"))
    return cells


def c_table(name, cells):
    out = ["const char %s[] =" % name]
    for code, cell in enumerate(cells):
        label = repr(chr(code)) if 32 <= code < 127 else "code %d" % code
        out.append("    // %d: %s" % (code, label))
        for row in cell:
            out.append('    "%s"' % "".join("X" if bit else " " for bit in row))
    out[-1] += ";"
    return out


def main():
    fontdir = sys.argv[1] if len(sys.argv) > 1 else "/usr/share/fonts/X11/misc"
    fonts = [
        ("medium_bold_font", "7x13B", 7, 13, True),
        ("giant_font", "9x15", 9, 15, False),
    ]
    lines = [
        "// Generated by make_font_tables.py from the public-domain misc-fixed",
        "// fonts 7x13B and 9x15 (Debian package xfonts-base). Do not edit: change",
        "// the script and run it again.",
        "",
        '#include "support/ls_image.h"',
        "",
        "namespace quarno {",
        "",
    ]
    for name, fontfile, width, height, box_for_127 in fonts:
        path = os.path.join(fontdir, fontfile + ".pcf.gz")
        with gzip.open(path) as f:
            font = PcfFont(f.read())
        cells = glyph_cells(font, width, height, box_for_127)
        lines += c_table(name + "_data", cells)
        lines.append("")
        lines.append("const MP_Font %s = {0, 128, %d, %d, %s_data};" % (name, width, height, name))
        lines.append("")
    lines.append("} // namespace quarno")
    if len(sys.argv) > 2:
        target = sys.argv[2]
    else:
        target = os.path.join(os.path.dirname(os.path.abspath(__file__)), "font_data.cpp")
    # Written beside the target and renamed over it, so that a failed run
    # leaves the old table in place.
    fd, temporary = tempfile.mkstemp(dir=os.path.dirname(os.path.abspath(target)), suffix=".tmp")
    try:
        with os.fdopen(fd, "w") as f:
            f.write("\n".join(lines) + "\n")
        os.chmod(temporary, 0o644)
        os.replace(temporary, target)
    except BaseException:
        os.unlink(temporary)
        raise


if __name__ == "__main__":
    main()
