// Tables for the bulk exports around kernel block boundaries, shared by the
// native kernel tests (tests/kernels/) and the DLL runner (tests/dll/).
// Expected results come from the fuzz reference models; these tables only
// say what to try.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Counts at and around the 16-, 32- and 64-byte blocks, the kernels'
// minimum length (16) and a page.
inline constexpr int32_t BlockCounts[] = {1,   15,  16,  17,  31,  32,  33,  47,  48,   63,   64,  65,
                                          95,  96,  97,  127, 128, 129, 255, 256, 257, 4095, 4096, 4097};

// Capacities tried for a count n: smaller than n by one, equal, larger,
// and fixed ones on both sides of the kernels' minimum length. Only those
// from 1 to n + 1 are used; 0 (a size query) is tried apart.
inline std::vector<int32_t> block_capacities(int32_t n) {
    std::vector<int32_t> caps;
    for (int32_t m : {n - 1, n, n + 1, 1, 16, 31, 32, 33, 63, 64, 65, n / 2}) {
        if (m < 1 || m > n + 1) continue;
        bool seen = false;
        for (int32_t c : caps) seen = seen || c == m;
        if (!seen) caps.push_back(m);
    }
    return caps;
}

// Where a unit without a byte goes in a WideCharToMultiByte source of n
// units with capacity m: nowhere, first, the last unit converted, the first
// unit past the capacity (which must not set the flag), last in the source.
struct OddPlacement {
    const char* what;
    int which;  // 0 none, 1 first, 2 at m - 1, 3 at m, 4 at n - 1
};
inline constexpr OddPlacement OddPlacements[] = {
    {"no unit without a byte", 0},
    {"the first unit has no byte", 1},
    {"the last converted unit has no byte", 2},
    {"the first unit past the capacity has no byte", 3},
    {"the last source unit has no byte", 4},
};

// The index a placement puts its unit at, or -1.
inline int32_t odd_index(int which, int32_t n, int32_t m) {
    switch (which) {
    case 1: return 0;
    case 2: return (m < n ? m : n) - 1;
    case 3: return m < n ? m : -1;
    case 4: return n - 1;
    default: return -1;
    }
}

// The equal text that CompareStringA cases start with.
struct PrefixRow {
    const char* what;
    int kind;  // see compare_prefix()
};
inline constexpr PrefixRow ComparePrefixes[] = {
    {"Latin letters", 0},
    {"Belarusian letters", 1},
    {"text with an apostrophe or hyphen every 13 bytes", 2},
    {"every byte but NUL, apostrophe and hyphen", 3},
};

inline std::string compare_prefix(int kind, size_t len) {
    static const char belarusian[] = "\xE1\xE5\xEB\xE0\xF0\xF3\xF1\xEA\xE0\xFF \xEC\xEE\xE2\xE0 \xA2\xB3";
    std::string s;
    for (size_t i = 0; i < len; ++i) {
        switch (kind) {
        case 0: s.push_back(static_cast<char>('a' + i % 26)); break;
        case 1: s.push_back(belarusian[i % (sizeof belarusian - 1)]); break;
        case 2: s.push_back(i % 13 == 12 ? (i % 2 ? '\'' : '-') : static_cast<char>('k' + i % 7)); break;
        default: {
            uint8_t b = static_cast<uint8_t>(1 + (i * 37) % 255);
            if (b == 0x27 || b == 0x2D) b = 0x2E;
            s.push_back(static_cast<char>(b));
        }
        }
    }
    return s;
}

// Prefix lengths: short, around each block boundary, long.
inline constexpr int32_t ComparePrefixLengths[] = {0,  1,  15,  16,  17,  31,  32,  33,  47,  48,
                                                   63, 64, 65,  95,  96,  100, 127, 128, 129, 200, 1000};

// What follows the equal prefix in each string. Counts are exact: the
// prefix plus the tail, NULs inside included.
struct CompareTail {
    const char* what;
    std::string a, b;
};

inline std::vector<CompareTail> compare_tails() {
    const std::string run(100, 'q');
    return {
        {"different letters", "b", "c"},
        {"Latin case only", "a", "A"},
        {"Latin case, then a difference", "ax", "Ay"},
        {"Cyrillic case only (a / A)", "\xE0", "\xC0"},
        {"short u / Short U", "\xA2", "\xA1"},
        {"i / I (Belarusian)", "\xB3", "\xB2"},
        {"io / ie", "\xB8", "\xE5"},
        {"high bit only (A / 0xC1)", "A", "\xC1"},
        {"NUL in both, different after", std::string("\0x", 2), std::string("\0y", 2)},
        {"NUL in one", std::string("\0", 1), "a"},
        {"NUL against 0x80", std::string("\0", 1), "\x80"},
        {"apostrophe in one", "'b", "b"},
        {"hyphen in one", "-b", "b"},
        {"apostrophe against hyphen", "'b", "-b"},
        {"apostrophe in both, then different", "'b", "'c"},
        {"hyphen run against one hyphen", "--b", "-b"},
        {"apostrophe against a letter", "'", "a"},
        {"soft hyphen against hyphen", "\xAD", "-"},
        {"one string ends", "", "a"},
        {"one string ends in an apostrophe", "'", ""},
        {"both end", "", ""},
        {"hyphen, a long equal run, then different", "-" + run + "b", "-" + run + "c"},
        {"case only, a long equal run, then different", "a" + run + "b", "A" + run + "c"},
        {"hyphen in one, a long equal run, then equal", "-" + run, run},
    };
}

inline constexpr uint32_t CompareFlagSets[] = {0x0, 0x1, 0x1000, 0x1001};
