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


TARGETS = {
    "case": case_seeds,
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
