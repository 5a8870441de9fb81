#!/usr/bin/env python3
"""Writes tools/ogghost/text/width_table.inc: the code points a terminal
shows in two columns (East Asian Width W and F) and in none (combining
marks, Mn and Me, and the zero-width characters), as ranges, from Python's
own Unicode database (unicodedata). Run it again with a newer Python for a
newer Unicode:

    scripts/make-width-table.py > tools/ogghost/text/width_table.inc
"""
import unicodedata

ZERO_WIDTH = {0x200B, 0x200C, 0x200D, 0x2060, 0x2061, 0x2062, 0x2063, 0x2064, 0xFEFF}
# Unassigned code points that East Asian Width gives W all the same: the
# ideographs' blocks and planes.
WIDE_UNASSIGNED = [(0x3400, 0x4DBF), (0x4E00, 0x9FFF), (0xF900, 0xFAFF), (0x20000, 0x2FFFD),
                   (0x30000, 0x3FFFD)]


def assigned(code):
    return unicodedata.category(chr(code)) != "Cn"


def wide(code):
    if not assigned(code):
        return any(low <= code <= high for low, high in WIDE_UNASSIGNED)
    return unicodedata.east_asian_width(chr(code)) in "WF"


def zero(code):
    return assigned(code) and (unicodedata.category(chr(code)) in ("Mn", "Me") or
                               code in ZERO_WIDTH)


def ranges(wanted):
    found, start = [], None
    for code in range(0x110000):
        if wanted(code):
            if start is None:
                start = code
        elif start is not None:
            found.append((start, code - 1))
            start = None
    if start is not None:
        found.append((start, 0x10FFFF))
    # Ranges with only unassigned code points between them are one: fewer
    # rows, and the same width for every character there is.
    merged = []
    for low, high in found:
        if merged and not any(assigned(c) for c in range(merged[-1][1] + 1, low)):
            merged[-1] = (merged[-1][0], high)
        else:
            merged.append((low, high))
    return merged


def table(name, found):
    cells = ["{0x%X, 0x%X}" % pair for pair in found]
    lines = []
    line = "   "
    for cell in cells:
        if len(line) + len(cell) + 2 > 100:
            lines.append(line.rstrip())
            line = "   "
        line += " " + cell + ","
    lines.append(line.rstrip())
    return "constexpr CodeRange %s[] = {\n%s\n};\n" % (name, "\n".join(lines))


def main():
    print("// Made by scripts/make-width-table.py from Unicode %s: do not edit." %
          unicodedata.unidata_version)
    print("// clang-format off")
    print(table("kWide", ranges(wide)))
    print(table("kZeroWidth", ranges(zero)))
    print("// clang-format on")


main()
