// The benchmark text: deterministic generated Belarusian in code page 1251,
// the same on the Windows and the native side.
//
// About 73% Cyrillic А-я (0xC0-0xFF; one letter in six upper case, without
// И и Щ щ Ъ ъ, which Belarusian does not write), 20% ASCII spaces and
// punctuation (apostrophes and hyphens among them), 7% letters and
// punctuation of 0x80-0xBF (і ў ё ґ – — « » І Ў Ё, і and ў the most
// frequent). No NUL, and no byte the cp1251 codec leaves unassigned.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace bench_text {

// xorshift32 from a fixed seed: every run sees the same bytes.
struct Random {
    uint32_t state = 0x2545F491u;
    uint32_t next() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    }
};

inline const std::vector<uint8_t>& belarusian_letters() {
    static const std::vector<uint8_t> v = [] {
        std::vector<uint8_t> l;
        for (int b = 0xC0; b <= 0xFF; ++b)
            if (b != 0xC8 && b != 0xE8 && b != 0xD9 && b != 0xF9 && b != 0xDA && b != 0xFA)
                l.push_back(static_cast<uint8_t>(b));
        return l;
    }();
    return v;
}

// і і і ў ў ё ґ – — « » І Ў Ё; the first six are lower-case letters.
inline constexpr uint8_t HighBytes[] = {0xB3, 0xB3, 0xB3, 0xA2, 0xA2, 0xB8, 0xB4,
                                        0x96, 0x97, 0xAB, 0xBB, 0xB2, 0xA1, 0xA8};
inline constexpr size_t HighLetters = 7;

inline constexpr char AsciiBytes[] = "       ,,..--'!?:;()\"";

inline std::vector<uint8_t> generate(size_t n, Random& r) {
    const std::vector<uint8_t>& letters = belarusian_letters();
    std::vector<uint8_t> t(n);
    for (size_t i = 0; i < n; ++i) {
        const uint32_t k = r.next() % 100;
        if (k < 73) {
            uint8_t c = letters[r.next() % letters.size()];
            if (c < 0xE0 && r.next() % 3 != 0)
                c = static_cast<uint8_t>(c + 0x20);  // mostly lower case
            t[i] = c;
        } else if (k < 93) {
            t[i] = static_cast<uint8_t>(AsciiBytes[r.next() % (sizeof AsciiBytes - 1)]);
        } else {
            t[i] = HighBytes[r.next() % sizeof HighBytes];
        }
    }
    return t;
}

// Words of 1-12 lower-case letters, one in five capitalised by upper(),
// some with і ў ё ґ or an apostrophe inside; each NUL-terminated, one after
// another in store. Returns the offset of each word in store.
template <typename Upper>
std::vector<size_t> generate_words(std::vector<char>& store, size_t count, Random& r, Upper upper) {
    const std::vector<uint8_t>& letters = belarusian_letters();
    store.clear();
    std::vector<size_t> starts;
    for (size_t w = 0; w < count; ++w) {
        starts.push_back(store.size());
        const size_t len = 1 + r.next() % 12;
        for (size_t i = 0; i < len; ++i) {
            const uint32_t k = r.next() % 100;
            uint8_t c;
            if (k < 6)
                c = HighBytes[r.next() % HighLetters];
            else if (k < 8 && i > 0 && i + 1 < len)
                c = 0x27;
            else
                c = static_cast<uint8_t>(letters[r.next() % letters.size()] | 0x20);
            if (i == 0 && r.next() % 5 == 0)
                c = upper(c);
            store.push_back(static_cast<char>(c));
        }
        store.push_back(0);
    }
    return starts;
}

}  // namespace bench_text
