#!/usr/bin/python3
"""Writes the seed inputs of the fuzz targets under fuzz/corpus/<target>/.

Each seed follows its target's input layout (see the comment at the top of
fuzz/fuzz_<target>.cpp). Text comes from Python's cp1251 codec.

    /usr/bin/python3 tools/gen_fuzz_seeds.py
"""
import os
import struct

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def cp1251(text):
    return text.encode("cp1251")


ALL_BYTES = bytes(range(256))
NONZERO_BYTES = bytes(range(1, 256))
BELARUSIAN = cp1251("Беларусь: па-беларуску, сям'я, ўсё, Ґ і Ї")


def u32(v):
    return struct.pack("<I", v & 0xFFFFFFFF)


def case_seeds():
    # selector byte, 32 bits for above the characters, text.
    return {
        "all-bytes-exact": bytes([0]) + u32(0) + ALL_BYTES,
        "nonzero-bytes-short": bytes([1]) + u32(0x12345678) + NONZERO_BYTES,
        "belarusian-exact": bytes([0]) + u32(0xFFFFFF00) + BELARUSIAN,
        "nul-inside": bytes([0]) + u32(0x100) + b"ab\x00cd\xe0\xa2",
        "count-minus-one": bytes([3]) + u32(0) + b"abc",
        "count-negative": bytes([5]) + u32(0x40000000) + b"xyz",
        "empty": b"",
    }


def oem_seeds():
    # selector byte (bit 0 in place, the rest the count), 32 bits, text.
    return {
        "all-bytes-exact": bytes([0]) + u32(0) + ALL_BYTES,
        "all-bytes-in-place": bytes([1]) + u32(0) + NONZERO_BYTES,
        "belarusian-short": bytes([2]) + u32(7) + BELARUSIAN,
        "box-drawing": bytes([0]) + u32(0) + bytes(range(0xB0, 0xE0)),
        "count-minus-one": bytes([6]) + u32(0) + b"abc",
        "empty": b"",
    }


def unicode_seeds():
    # code page, length, capacity, options, 32 bits, text.
    def seed(cp, n, m, opt, bits, text):
        return bytes([cp, n, m, opt]) + u32(bits) + text
    return {
        "all-bytes-exact": seed(2, 1 | (1 << 3), 1 | (1 << 3), 0x88, 0, ALL_BYTES),
        "terminated-query": seed(0, 0, 0, 0x08, 0, BELARUSIAN),
        "terminated-short": seed(0, 0, 2 | (2 << 3), 0x98, 5, BELARUSIAN),
        "long-capacity": seed(3, 0, 3 | (3 << 3), 0x8C, 0x300, cp1251("Май")),
        "raw-units-default": seed(0, 1 | (1 << 3), 1 | (1 << 3), 0x0E,
                                  0x2A0000, "é─\ud800".encode("utf-16-le", "surrogatepass")),
        "refused-oem": seed(4, 0, 1, 0x18, 0, b"abc"),
        "refused-utf8": seed(6, 0, 1, 0x18, 0, b"abc"),
        "length-zero": seed(0, 3 | (3 << 3), 1, 0x18, 0, b""),
        "length-minus-two": seed(0, 4 | (4 << 3), 1, 0x18, 0, b"ab"),
        "capacity-minus-one": seed(0, 1, 4 | (4 << 3), 0x18, 0, b"ab"),
    }


def compare_seeds():
    # combination, other flag bits, locale, two count selectors, length of
    # the first string, the two strings.
    def seed(combo, s1, sel1, s2, sel2, other=0, locale=0x0423):
        return bytes([combo]) + u32(other) + u32(locale) + bytes([sel1, sel2, len(s1)]) + s1 + s2
    w = cp1251
    return {
        "word-hyphen": seed(0, b"a-c", 0, b"ab", 0),
        "string-hyphen": seed(2, b"a-c", 0, b"ab", 0),
        "apostrophe": seed(0, w("сям'я"), 0, w("сямі"), 0),
        "ignore-case": seed(1, w("Ў"), 0, w("ў"), 0),
        "both-flags": seed(3, b"A-b", 0, b"ab", 0),
        "exact-counts": seed(0, b"ab-", 4, b"ab--", 4),
        "short-count": seed(0, b"abcdef", 5, b"abc", 0, other=3),
        "long-with-nul": seed(0, b"abc", 6, b"abc", 0, other=0x40),
        "empty-counts": seed(0, b"", 2, b"-", 3),
        "nul-inside": seed(0, b"ab\x00c", 4, b"ab\x00d", 4),
        "other-flags": seed(1, b"a", 0, b"A", 0, other=0xFFFFEFFE),
        "tie-then-end": seed(0, b"-bc", 0, b"bz", 5, locale=0x0001),
    }


def locale_seeds():
    # locale, item code, locale selector, item selector, size selector, bits.
    def seed(locale, item, lsel, isel, ssel, bits=0):
        return u32(locale) + u32(item) + bytes([lsel, isel, ssel]) + u32(bits)
    return {
        "native-name-query": seed(0x0423, 0x04, 255, 3, 0),
        "native-name-exact": seed(0x0423, 0x04, 255, 3, 4),
        "native-name-short": seed(0x0423, 0x04, 255, 3, 3, 8),
        "native-name-long": seed(0x0423, 0x04, 255, 3, 5, 90),
        "ext-currency-name": seed(0x0423, 0x1007, 255, 3, 4),
        "no-user-override": seed(0x0423, 0x80000038, 255, 3, 4),
        "return-number": seed(0x0423, 0x20000011, 255, 3, 4),
        "user-default": seed(0x0400, 0x04, 255, 3, 1),
        "sort-bits": seed(0x00050023, 0x1004, 255, 3, 6, 1000),
        "item-zero": seed(0x0423, 0x00, 255, 3, 4),
        "item-0x1015": seed(0x0423, 0x1015, 255, 3, 4),
    }


def nls_sbcs_seeds():
    # flags (2 bytes), default byte, capacity selector, 32 bits, UTF-16 text.
    def seed(flags, default, sel, bits, text):
        return struct.pack("<H", flags) + bytes([default, sel]) + u32(bits) + text.encode("utf-16-le", "surrogatepass")
    mixed = "\u0435\u0308\u0443\u0306\u0438\u0306\u0436\u0308e\u0301\u00e9\u00c0\u2500\uff21\ud83d\ude00A"
    return {
        "plain": seed(0, 0x3F, 0, 0, "Беларусь"),
        "best-fit-short": seed(0, 0x2A, 1, 0, mixed),
        "no-best-fit": seed(0x400, 0x3F, 0, 0, mixed),
        "composite": seed(0x200, 0x3F, 1, 3, mixed),
        "composite-discard": seed(0x210, 0x3F, 2, 7, mixed + "\u0431\u0308"),
        "composite-default": seed(0x240, 0x00, 3, 1, mixed + "\u0308\u0308"),
        # Read as bytes for MB_COMPOSITE: A8 B8 A1 A2 C9 E9 (Ё ё Ў ў Й й).
        "composite-bytes": seed(0, 0x3F, 5, 0, "\ub8a8\ua2a1\ue9c9"),
    }


TARGETS = {
    "case": case_seeds,
    "oem": oem_seeds,
    "unicode": unicode_seeds,
    "compare": compare_seeds,
    "locale": locale_seeds,
    "nls_sbcs": nls_sbcs_seeds,
}


def main():
    for target, make in TARGETS.items():
        folder = os.path.join(ROOT, "fuzz", "corpus", target)
        os.makedirs(folder, exist_ok=True)
        for name, data in make().items():
            with open(os.path.join(folder, name), "wb") as f:
                f.write(data)


if __name__ == "__main__":
    main()
