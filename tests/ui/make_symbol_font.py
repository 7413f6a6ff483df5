#!/usr/bin/python3
"""Writes a small TrueType font of the symbol character set.

    make_symbol_font.py <out.ttf>

"Morvane Symbol": a Microsoft symbol cmap (platform 3, encoding 0) that
maps U+F020..U+F0FF, the codes a SYMBOL_CHARSET font's bytes 0x20..0xFF
reach, to one glyph each, and ulCodePageRange1's symbol bit, so that the
system realizes it as SYMBOL_CHARSET. Each glyph is a bar whose width
follows the byte's low nibble and whose height its high nibble, so that
every byte draws differently; anything outside the cmap draws the
.notdef glyph, a hollow square. The test machines have no symbol font of
their own (Debian's Wine comes without its fonts).
"""
import struct
import sys

UNITS = 1000
FIRST, LAST = 0x20, 0xFF
GLYPHS = 1 + LAST - FIRST + 1  # .notdef, then one per byte
ADVANCE = 600


def rect_contour(x0, y0, x1, y1):
    """A clockwise contour of four on-curve points (an outer contour)."""
    return [(x0, y0), (x0, y1), (x1, y1), (x1, y0)]


def simple_glyph(contours):
    points = [p for c in contours for p in c]
    xs = [p[0] for p in points]
    ys = [p[1] for p in points]
    out = struct.pack(">hhhhh", len(contours), min(xs), min(ys), max(xs), max(ys))
    end = -1
    for c in contours:
        end += len(c)
        out += struct.pack(">H", end)
    out += struct.pack(">H", 0)  # no instructions
    out += bytes([0x01] * len(points))  # on curve, 16-bit x and y deltas
    px = py = 0
    dx = b""
    dy = b""
    for x, y in points:
        dx += struct.pack(">h", x - px)
        dy += struct.pack(">h", y - py)
        px, py = x, y
    out += dx + dy
    return out + b"\0" * (-len(out) % 4)


def glyph_for(byte):
    width = 60 + (byte & 0x0F) * 30
    height = 100 + (byte >> 4) * 45
    return simple_glyph([rect_contour(50, 0, 50 + width, height)])


def notdef():
    return simple_glyph([rect_contour(50, 0, 550, 700), rect_contour(120, 70, 480, 630)[::-1]])


def checksum(data):
    data += b"\0" * (-len(data) % 4)
    return sum(struct.unpack(">%dI" % (len(data) // 4), data)) & 0xFFFFFFFF


def name_table(strings):
    records = []
    for encoding in (0, 1):  # symbol, then Unicode BMP
        for name_id, text in strings:
            records.append((3, encoding, 0x409, name_id, text.encode("utf-16-be")))
    storage = b""
    head = struct.pack(">HHH", 0, len(records), 6 + 12 * len(records))
    for platform, encoding, language, name_id, raw in records:
        head += struct.pack(">HHHHHH", platform, encoding, language, name_id, len(raw), len(storage))
        storage += raw
    return head + storage


def cmap_table():
    # Format 4: one segment U+F020..U+F0FF -> glyphs 1.., then the final one.
    first, last = 0xF000 + FIRST, 0xF000 + LAST
    seg = 2
    search = 2 * 2 ** (seg.bit_length() - 1)
    sub = struct.pack(">HHH", 4, 0, 0)  # length filled below
    sub += struct.pack(">HHHH", seg * 2, search, (search // 2).bit_length() - 1, seg * 2 - search)
    sub += struct.pack(">HH", last, 0xFFFF) + struct.pack(">H", 0)
    sub += struct.pack(">HH", first, 0xFFFF)
    sub += struct.pack(">HH", (1 - first) & 0xFFFF, 1)
    sub += struct.pack(">HH", 0, 0)
    sub = sub[:2] + struct.pack(">H", len(sub)) + sub[4:]
    return struct.pack(">HHHHI", 0, 1, 3, 0, 12) + sub


def font():
    glyphs = [notdef()] + [glyph_for(b) for b in range(FIRST, LAST + 1)]
    loca = b""
    glyf = b""
    for g in glyphs:
        loca += struct.pack(">I", len(glyf))
        glyf += g
    loca += struct.pack(">I", len(glyf))
    hmtx = b"".join(struct.pack(">Hh", ADVANCE, 50) for _ in glyphs)
    head = struct.pack(">IIIIHHqqhhhhHHhhh", 0x00010000, 0x00010000, 0, 0x5F0F3CF5, 0x000B, UNITS, 0, 0,
                       50, 0, 560, 775, 0, 8, 2, 1, 0)
    hhea = struct.pack(">Ihhh" "Hhhh" "hhh" "hhhhh" "H", 0x00010000, 800, -200, 0, ADVANCE, 50, 0, 560, 1, 0, 0,
                       0, 0, 0, 0, 0, len(glyphs))
    maxp = struct.pack(">IHHHHHHHHHHHHHH", 0x00010000, len(glyphs), 8, 2, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0)
    os2 = struct.pack(">HhHHH" "hhhhhhhhhh" "h" "10s" "IIII" "4s" "HHH" "hhhHH" "II",
                      1, ADVANCE, 400, 5, 0,
                      650, 700, 0, 140, 650, 700, 0, 480, 50, 250,
                      0, bytes([5, 0, 0, 0, 0, 0, 0, 0, 0, 0]),
                      0, 0, 0, 0, b"MRVN",
                      0x40, 0xF000 + FIRST, 0xF000 + LAST,
                      800, -200, 0, 800, 200,
                      1 << 31, 0)
    post = struct.pack(">IIhhIIIII", 0x00030000, 0, -100, 50, 0, 0, 0, 0, 0)
    name = name_table([(1, "Morvane Symbol"), (2, "Regular"), (3, "Morvane Symbol"), (4, "Morvane Symbol"),
                       (6, "MorvaneSymbol")])
    tables = {b"OS/2": os2, b"cmap": cmap_table(), b"glyf": glyf, b"head": head, b"hhea": hhea, b"hmtx": hmtx,
              b"loca": loca, b"maxp": maxp, b"name": name, b"post": post}
    tags = sorted(tables)
    n = len(tags)
    search = 16 * 2 ** (n.bit_length() - 1)
    out = struct.pack(">IHHHH", 0x00010000, n, search, n.bit_length() - 1, n * 16 - search)
    offset = 12 + 16 * n
    body = b""
    for tag in tags:
        data = tables[tag]
        out += struct.pack(">4sIII", tag, checksum(data), offset + len(body), len(data))
        body += data + b"\0" * (-len(data) % 4)
    whole = out + body
    # head.checkSumAdjustment makes the whole file sum to 0xB1B0AFBA.
    adjust = (0xB1B0AFBA - checksum(whole)) & 0xFFFFFFFF
    at = offset_of(whole, tags, b"head") + 8
    return whole[:at] + struct.pack(">I", adjust) + whole[at + 4:]


def offset_of(data, tags, tag):
    i = tags.index(tag)
    return struct.unpack(">I", data[12 + 16 * i + 8:12 + 16 * i + 12])[0]


if __name__ == "__main__":
    if len(sys.argv) != 2:
        raise SystemExit(__doc__)
    with open(sys.argv[1], "wb") as f:
        f.write(font())
