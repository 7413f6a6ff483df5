// CompareStringA: collation of two CP1251 strings by SortWeightTable.
//
// The two strings are walked together, one byte of each per step, and
// compared by key: the byte's sort weight, or with NORM_IGNORECASE the weight
// of its upper-case form, so both letters of a case pair share a key. Only
// NUL has key 0.
//
// A string ends at its first NUL or, for a count of 0 or more, at its end
// position, whichever comes first. A cursor standing on its end position
// reads as a NUL without touching memory. So a counted string compares
// exactly like the same bytes NUL-terminated, and no byte at or after the end
// position, nor after the first NUL, is ever read; a count of 0 is never read
// at all, and its pointer may be null.
//
// Word sort (SORT_STRINGSORT clear) passes over runs of apostrophes and
// hyphen-minus signs. Before skipping, the first step whose two bytes differ
// records their key difference as a tie-break, used only when the strings
// are equal once those runs are removed. String sort compares every byte.
//
// When both strings are counted, long runs of identical bytes are passed
// over in blocks by the dispatched equal_prefix kernel. It stops before a
// NUL, before any byte that differs and, in word sort, before an apostrophe
// or hyphen, so every byte it passes is one the loop would have passed with
// no change to the tie-break; the stopping byte and everything after go
// through the loop. It is first tried after four equal steps, so strings
// that differ in their first bytes never reach it, and after a skip that
// gained little the loop steps a while before trying again.
//
// The result is 1, 2 or 3 (less, equal, greater), never 0. The locale is not
// read; of the flags only NORM_IGNORECASE and SORT_STRINGSORT count.
#include "kernels/kernels.h"
#include "langfunc/langfunc.h"
#include "tables/case_tables.h"
#include "tables/sort_weights.h"

namespace {

constexpr uint32_t NormIgnoreCase = 0x00000001;
constexpr uint32_t SortStringSort = 0x00001000;

constexpr int32_t CstrLessThan = 1;
constexpr int32_t CstrEqual = 2;
constexpr int32_t CstrGreaterThan = 3;

// A skip that passes fewer bytes than this is not worth its call; the loop
// then steps that far before asking again.
constexpr int32_t SkipBackoff = 16;

// The byte at index i of a string with count n; NUL at the end position.
// A negative count has no end position.
inline unsigned byte_at(const char* s, int32_t n, int32_t i) {
    if (n >= 0 && i == n) return 0;
    return static_cast<unsigned char>(s[i]);
}

inline int key(unsigned b, bool ignore_case) {
    return ignore_case ? SortWeightTable[UpperTable[b]] : SortWeightTable[b];
}

// Moves the cursor *i past a run of apostrophes and hyphen-minus signs and
// returns the byte it then stands on; c is the byte under the cursor now.
// The run ends at any other byte, at a NUL and at the end position.
inline unsigned SkipWordPunctuation(const char* s, int32_t n, int32_t* i, unsigned c) {
    while (c == 0x27 || c == 0x2D) {
        ++*i;
        c = byte_at(s, n, *i);
    }
    return c;
}

}  // namespace

extern "C" int32_t MV_WINAPI mv_CompareStringA(uint32_t /*locale*/, uint32_t flags,
                                               const char* s1, int32_t n1,
                                               const char* s2, int32_t n2) {
    const bool ignore_case = (flags & NormIgnoreCase) != 0;
    const bool word_sort = (flags & SortStringSort) == 0;
    int32_t i1 = 0;
    int32_t i2 = 0;
    int diff = 0;
    int tie = 0;
    // Blocks may be skipped only where both end positions are known.
    const bool counted = n1 >= 0 && n2 >= 0;
    int32_t next_skip = 4;  // the first steps run byte by byte
    const KernelSet* kernels = nullptr;

    for (;;) {
        if (counted && i1 >= next_skip) {
            const int32_t left1 = n1 - i1;
            const int32_t left2 = n2 - i2;
            const int32_t left = left1 < left2 ? left1 : left2;
            if (left >= static_cast<int32_t>(KernelMinLength)) {
                if (kernels == nullptr)
                    kernels = mv_kernels();
                const int32_t k = static_cast<int32_t>(kernels->equal_prefix(
                    reinterpret_cast<const uint8_t*>(s1) + i1,
                    reinterpret_cast<const uint8_t*>(s2) + i2, static_cast<uint32_t>(left),
                    word_sort));
                i1 += k;
                i2 += k;
                next_skip = k < SkipBackoff ? i1 + SkipBackoff : i1;
            } else {
                next_skip = n1;  // too little left: byte by byte to the end
            }
        }

        unsigned c1 = byte_at(s1, n1, i1);
        unsigned c2 = byte_at(s2, n2, i2);
        if (word_sort) {
            if (tie == 0) tie = key(c1, ignore_case) - key(c2, ignore_case);
            c1 = SkipWordPunctuation(s1, n1, &i1, c1);
            c2 = SkipWordPunctuation(s2, n2, &i2, c2);
        }
        diff = key(c1, ignore_case) - key(c2, ignore_case);
        // Equal keys and a NUL: both strings have ended here.
        if (diff != 0 || c1 == 0) break;
        ++i1;
        ++i2;
    }

    if (diff == 0) diff = tie;
    if (diff < 0) return CstrLessThan;
    if (diff > 0) return CstrGreaterThan;
    return CstrEqual;
}
