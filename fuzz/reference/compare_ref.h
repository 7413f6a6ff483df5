// Reference model of CompareStringA, written from its documented steps for
// the fuzzers: two cursors with end positions, the difference, the
// tie-break and SkipWordPunctuation, each as described. A cursor that stands
// at its string's end position reads as a NUL byte without touching memory,
// so the loop has no separate exit for an ended string: it stops on a key
// difference or when both bytes read as NUL.
// The weights come from the generated collation order fixture and the
// upper-case map from the generated case fixture, never the library's.
#pragma once

#include <array>
#include <cstdint>

#include "fixtures/case_fixture.h"
#include "fixtures/sort_order_fixture.h"

namespace ref {

constexpr std::array<uint8_t, 256> sort_weights() {
    std::array<uint8_t, 256> w{};
    for (int i = 0; i < 256; ++i) w[FixtureSortOrder[i]] = static_cast<uint8_t>(i);
    return w;
}

inline constexpr std::array<uint8_t, 256> SortWeights = sort_weights();

struct Cursor {
    const char* s;
    int32_t count;  // negative: no end position
    int32_t pos;
};

inline bool at_end(const Cursor& c) { return c.count >= 0 && c.pos == c.count; }

// The byte under the cursor; NUL at the end position, which is not read.
inline uint8_t under(const Cursor& c) {
    return at_end(c) ? 0 : static_cast<uint8_t>(c.s[c.pos]);
}

inline int key(uint8_t b, bool ignore_case) {
    return ignore_case ? SortWeights[FixtureUpper[b]] : SortWeights[b];
}

// Passes over apostrophes and hyphen-minus signs; stops at any other byte,
// and at the end position, which reads as NUL.
inline void skip_word_punctuation(Cursor& c) {
    for (;;) {
        const uint8_t b = under(c);
        if (b != 0x27 && b != 0x2D) return;
        ++c.pos;
    }
}

inline int32_t compare(uint32_t /*locale*/, uint32_t flags, const char* s1, int32_t n1,
                       const char* s2, int32_t n2) {
    const bool ignore_case = (flags & 0x1) != 0;
    const bool word_sort = (flags & 0x1000) == 0;
    Cursor c1{s1, n1, 0};
    Cursor c2{s2, n2, 0};
    int difference = 0;
    int tie_break = 0;

    for (;;) {
        if (word_sort) {
            if (tie_break == 0) tie_break = key(under(c1), ignore_case) - key(under(c2), ignore_case);
            skip_word_punctuation(c1);
            skip_word_punctuation(c2);
        }
        difference = key(under(c1), ignore_case) - key(under(c2), ignore_case);
        if (difference != 0) break;
        if (under(c1) == 0 && under(c2) == 0) break;
        ++c1.pos;
        ++c2.pos;
    }

    if (difference == 0) difference = tie_break;
    if (difference < 0) return 1;
    if (difference > 0) return 3;
    return 2;
}

}  // namespace ref
