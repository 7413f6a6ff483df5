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
// position is ever read; a count of 0 is never read at all, and its pointer
// may be null. The byte loop never reads past the first NUL either. A block
// skip (below) may load bytes after a NUL, one inside the count or the one
// that ends a NUL-terminated string, but only within one 4 KiB page of a
// byte the string holds, so the load cannot fault, and no byte after the
// NUL decides the result.
//
// Word sort (SORT_STRINGSORT clear) passes over runs of apostrophes and
// hyphen-minus signs. Before skipping, the first step whose two bytes differ
// records their key difference as a tie-break, used only when the strings
// are equal once those runs are removed. String sort compares every byte.
//
// Runs of identical bytes are passed before each step: the first
// ByteHead bytes one at a time (most comparisons in a sort end
// there), the rest in blocks by the dispatched equal_prefix kernel, for
// counted and NUL-terminated strings alike. Both stop before a NUL and before any byte
// that differs, so every byte they pass is one the loop would have passed
// with both cursors together and no change to the tie-break. In word sort a
// run of apostrophes and hyphens must be met by the loop at its first byte,
// where the tie-break is taken: the byte loop stops there, and a block skip
// that ends inside such a run gives back the part of it it passed.
//
// The result is 1, 2 or 3 (less, equal, greater), never 0. The locale is not
// read; of the flags only NORM_IGNORECASE and SORT_STRINGSORT count.
#include "kernels/kernels.h"
#include "kernels/scalar.h"
#include "langfunc/langfunc.h"
#include "tables/case_tables.h"
#include "tables/sort_weights.h"

namespace {

constexpr uint32_t NormIgnoreCase = 0x00000001;
constexpr uint32_t SortStringSort = 0x00001000;

constexpr int32_t CstrLessThan = 1;
constexpr int32_t CstrEqual = 2;
constexpr int32_t CstrGreaterThan = 3;

// How many identical bytes are passed one at a time before a block skip is
// tried, and the least a block skip must have before it: below that the
// byte loop is faster than the call.
constexpr int32_t ByteHead = 32;


// The bytes the byte-at-a-time pass stops before: NUL, and in word sort
// also the apostrophe and the hyphen-minus.
constexpr ByteSet make_stops(bool word_sort) {
    ByteSet t{};
    for (unsigned b = 0; b < 256; ++b)
        t.has[b] = b == 0 || (word_sort && is_word_punctuation(b));
    return t;
}
inline constexpr ByteSet StopsWordSort = make_stops(true);
inline constexpr ByteSet StopsStringSort = make_stops(false);

// The byte at index i of a string with count n; NUL at the end position.
// A negative count has no end position.
inline unsigned byte_at(const char* s, int32_t n, int32_t i) {
    if (n >= 0 && i == n) return 0;
    return static_cast<unsigned char>(s[i]);
}

// The key of each byte under NORM_IGNORECASE: the weight of its upper-case
// form, composed once at compile time so that either mode looks up one
// table per byte.
constexpr ByteTable make_folded_weights() {
    ByteTable t{};
    for (unsigned b = 0; b < 256; ++b)
        t.at[b] = SortWeightTable[UpperTable[b]];
    return t;
}
inline constexpr ByteTable FoldedWeightTable = make_folded_weights();
static_assert(FoldedWeightTable[0] == 0, "only NUL has key 0");
static_assert(FoldedWeightTable[0x27] == SortWeightTable[0x27] &&
              FoldedWeightTable[0x2D] == SortWeightTable[0x2D]);

// Moves the cursor *i past a run of apostrophes and hyphen-minus signs and
// returns the byte it then stands on; c is the byte under the cursor now.
// The run ends at any other byte, at a NUL and at the end position.
inline unsigned SkipWordPunctuation(const char* s, int32_t n, int32_t* i, unsigned c) {
    while (is_word_punctuation(c)) {
        ++*i;
        c = byte_at(s, n, *i);
    }
    return c;
}

// The number of identical bytes at a and b, at most left, holding no NUL
// and, in word sort, not ending inside a run of apostrophes and hyphens
// that the loop has not yet met. left is where the nearer end position is,
// or INT32_MAX when neither string has one. equal_prefix reads each string
// in blocks only within the page of a byte before which all are equal and
// not NUL, so that byte is one the string holds, with or without a count.
int32_t pass_identical(const uint8_t* a, const uint8_t* b, int32_t left, bool word_sort) {
    const int32_t head = left < ByteHead ? left : ByteHead;
    const bool* stop = (word_sort ? StopsWordSort : StopsStringSort).has;
    int32_t k = 0;
    while (k < head && a[k] == b[k] && !stop[a[k]])
        ++k;
    if (k < head || left - k < ByteHead)
        return k;
    k += static_cast<int32_t>(
        mv_kernels()->equal_prefix(a + k, b + k, static_cast<uint32_t>(left - k), false));
    if (word_sort) {
        while (is_word_punctuation(a[k - 1]))
            --k;
    }
    return k;
}

// The comparison from the first step on, with key the weight table of the
// flags.
int32_t compare_strings(const uint8_t* key, bool word_sort, const char* s1, int32_t n1,
                        const char* s2, int32_t n2) {
    const uint8_t* u1 = reinterpret_cast<const uint8_t*>(s1);
    const uint8_t* u2 = reinterpret_cast<const uint8_t*>(s2);
    int32_t i1 = 0;
    int32_t i2 = 0;
    int diff = 0;
    int tie = 0;

    for (;;) {
        // Neither cursor may pass its end position; a count of 0 is never
        // read, since left is then 0.
        int32_t left = INT32_MAX;
        if (n1 >= 0) left = n1 - i1;
        if (n2 >= 0 && n2 - i2 < left) left = n2 - i2;
        const int32_t k = pass_identical(u1 + i1, u2 + i2, left, word_sort);
        i1 += k;
        i2 += k;

        unsigned c1 = byte_at(s1, n1, i1);
        unsigned c2 = byte_at(s2, n2, i2);
        if (word_sort && (is_word_punctuation(c1) || is_word_punctuation(c2))) {
            // The first step whose bytes differ sets the tie-break. Where
            // neither byte is punctuation this step decides or the bytes
            // have equal keys, so only a step that skips needs it taken.
            if (tie == 0) tie = key[c1] - key[c2];
            c1 = SkipWordPunctuation(s1, n1, &i1, c1);
            c2 = SkipWordPunctuation(s2, n2, &i2, c2);
        }
        diff = key[c1] - key[c2];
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

}  // namespace

extern "C" int32_t MV_WINAPI mv_CompareStringA(uint32_t /*locale*/, uint32_t flags,
                                               const char* s1, int32_t n1,
                                               const char* s2, int32_t n2) {
    const uint8_t* key = ((flags & NormIgnoreCase) != 0 ? FoldedWeightTable : SortWeightTable).at;
    const bool word_sort = (flags & SortStringSort) == 0;
    // Most comparisons in a sort are decided by the first bytes: two that
    // differ in key, neither of them punctuation that word sort would pass
    // over, give the result at once (a NUL has the lowest key, so a string
    // that ends there sorts first, as the full loop has it).
    if (n1 != 0 && n2 != 0) {
        const unsigned c1 = static_cast<uint8_t>(s1[0]);
        const unsigned c2 = static_cast<uint8_t>(s2[0]);
        if (!(word_sort && (is_word_punctuation(c1) || is_word_punctuation(c2)))) {
            const int diff = key[c1] - key[c2];
            if (diff < 0) return CstrLessThan;
            if (diff > 0) return CstrGreaterThan;
        }
    }
    return compare_strings(key, word_sort, s1, n1, s2, n2);
}
