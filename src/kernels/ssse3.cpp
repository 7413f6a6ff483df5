// The SSSE3 kernel set. Functions that need the instructions carry them
// in their own target attribute, so nothing outside this file is compiled
// for SSSE3; dispatch.cpp hands this set out only on a CPU that has them.
//
// Every kernel works on blocks of 16 bytes or code units. Nothing reads or
// writes outside [0, n), except equal_prefix's reads within a page and the
// aligned block reads of byte_length and unit_length (see kernels.h). map_bytes and widen end a count that is not a multiple of the
// block with one more block overlapping the one before; narrow and
// equal_prefix finish it with the scalar step.
//
// The i686 build has eight vector registers, so the loops keep few values
// live: the lookup rows and the other constants are aligned read-only data
// that the loops load (or read as memory operands) where they use them,
// and no constant is rebuilt inside a loop.
#include "kernels/scalar.h"

#if defined(__i386__) || defined(__x86_64__)

#include <tmmintrin.h>

#include <algorithm>

#include "kernels/byte_map_plan.h"
#include "kernels/narrow_plan.h"
#include "tables/unicode_table.h"

#if defined(__x86_64__)
#define MV_SSSE3 __attribute__((target("ssse3")))
#else
#define MV_SSSE3 __attribute__((target("sse2,ssse3")))
#endif

namespace {

constexpr uint32_t Block = 16;

// 16 copies of one byte, or one 16-byte row, as aligned constant data.
struct alignas(16) Row {
    uint8_t b[16];
};

constexpr Row splat(uint8_t v) {
    Row r{};
    for (unsigned i = 0; i < 16; ++i)
        r.b[i] = v;
    return r;
}

constexpr Row copy_row(const uint8_t* src) {
    Row r{};
    for (unsigned i = 0; i < 16; ++i)
        r.b[i] = src[i];
    return r;
}

MV_SSSE3 inline __m128i row(const Row& r) {
    return _mm_load_si128(reinterpret_cast<const __m128i*>(r.b));
}

MV_SSSE3 inline __m128i load16(const void* p) {
    return _mm_loadu_si128(static_cast<const __m128i*>(p));
}

MV_SSSE3 inline void store16(void* p, __m128i v) {
    _mm_storeu_si128(static_cast<__m128i*>(p), v);
}

constexpr Row Nibble = splat(0x0F);
constexpr Row RowBias = splat(0x70);

// The entry of a lookup row for the bytes of v whose high nibble is the
// row's (key = nibble << 4 in every byte), and 0 for every other byte:
// v ^ key is below 16 only in that row, and adding 0x70 with saturation
// leaves an index there and sets the high bit, which pshufb reads as 0,
// everywhere else.
MV_SSSE3 inline __m128i row_entry(__m128i v, const Row& key, const Row& entries) {
    const __m128i index = _mm_adds_epu8(_mm_xor_si128(v, row(key)), row(RowBias));
    return _mm_shuffle_epi8(row(entries), index);
}

// The high nibble of every byte.
MV_SSSE3 inline __m128i high_nibble(__m128i v) {
    return _mm_and_si128(_mm_srli_epi16(v, 4), row(Nibble));
}

// --- map_bytes ---------------------------------------------------------------

// A plan of byte_map_plan.h as aligned rows.
struct MapRows {
    Row row_shift;
    Row range_bias;  // 0x80 - range_lo: the range starts at -128 as a signed byte
    Row range_end;   // -128 + the range's length
    Row range_shift;
    uint32_t row_count;
    Row key[PlanMaxRows];
    Row fix[PlanMaxRows];
};

constexpr MapRows make_map_rows(const ByteMapPlan& p) {
    MapRows m{};
    m.row_shift = copy_row(p.row_shift);
    if (plan_has_range(p)) {
        m.range_bias = splat(static_cast<uint8_t>(0x80 - p.range_lo));
        m.range_end = splat(static_cast<uint8_t>(0x80 + (p.range_hi - p.range_lo + 1)));
        m.range_shift = splat(p.range_shift);
    }
    m.row_count = p.row_count;
    for (uint32_t r = 0; r < p.row_count; ++r) {
        m.key[r] = splat(static_cast<uint8_t>(p.row_nibble[r] << 4));
        m.fix[r] = copy_row(p.row_fix[r]);
    }
    return m;
}

template <ByteMapId Map>
constexpr MapRows MapRowsOf = make_map_rows(ByteMapPlans[Map]);

template <ByteMapId Map, uint32_t R>
MV_SSSE3 inline __m128i apply_fix_row(__m128i r, __m128i v) {
    constexpr const MapRows& m = MapRowsOf<Map>;
    if constexpr (R < m.row_count) {
        if constexpr (ByteMapPlans[Map].row_nibble[R] == 0)
            r = _mm_xor_si128(r, _mm_shuffle_epi8(row(m.fix[R]), _mm_adds_epu8(v, row(RowBias))));
        else
            r = _mm_xor_si128(r, row_entry(v, m.key[R], m.fix[R]));
    }
    return r;
}

// The plan applied to 16 bytes: the row shifts, the range shift, then
// the fix of each lookup row, 0 outside its row.
template <ByteMapId Map>
MV_SSSE3 inline __m128i map_block(__m128i v) {
    constexpr const MapRows& m = MapRowsOf<Map>;
    static_assert(PlanMaxRows == 8, "apply_fix_row below runs 8 rows");
    __m128i r = _mm_add_epi8(v, _mm_shuffle_epi8(row(m.row_shift), high_nibble(v)));
    if constexpr (plan_has_range(ByteMapPlans[Map])) {
        // Signed: a byte is in the range iff, moved, it is below range_end.
        const __m128i t = _mm_add_epi8(v, row(m.range_bias));
        const __m128i in_range = _mm_cmplt_epi8(t, row(m.range_end));
        r = _mm_add_epi8(r, _mm_and_si128(in_range, row(m.range_shift)));
    }
    r = apply_fix_row<Map, 0>(r, v);
    r = apply_fix_row<Map, 1>(r, v);
    r = apply_fix_row<Map, 2>(r, v);
    r = apply_fix_row<Map, 3>(r, v);
    r = apply_fix_row<Map, 4>(r, v);
    r = apply_fix_row<Map, 5>(r, v);
    r = apply_fix_row<Map, 6>(r, v);
    r = apply_fix_row<Map, 7>(r, v);
    return r;
}

// The range test above needs the range's length below 128 so that
// -128 + length is a signed byte.
constexpr bool ranges_fit() {
    for (uint32_t i = 0; i < ByteMapCount; ++i) {
        const ByteMapPlan& p = ByteMapPlans[i];
        if (plan_has_range(p) && p.range_hi - p.range_lo + 1 >= 128)
            return false;
    }
    return true;
}
static_assert(ranges_fit());

// The last block is mapped before any store: in place, the stores before
// it have already changed the bytes it overlaps, and it must map the
// bytes as they were. It stores the same values there.
template <ByteMapId Map>
MV_SSSE3 void map_bytes_with(const uint8_t* src, uint8_t* dst, uint32_t n) {
    if (n < Block) {
        scalar_map_bytes(Map, src, dst, n);
        return;
    }
    const __m128i last = map_block<Map>(load16(src + n - Block));
    for (uint32_t i = 0; i + Block <= n; i += Block)
        store16(dst + i, map_block<Map>(load16(src + i)));
    store16(dst + n - Block, last);
}

MV_SSSE3 void ssse3_map_bytes(ByteMapId map, const uint8_t* src, uint8_t* dst, uint32_t n) {
    switch (map) {
    case MapUpper: map_bytes_with<MapUpper>(src, dst, n); return;
    case MapLower: map_bytes_with<MapLower>(src, dst, n); return;
    case MapAnsiToOem: map_bytes_with<MapAnsiToOem>(src, dst, n); return;
    case MapOemToAnsi: map_bytes_with<MapOemToAnsi>(src, dst, n); return;
    default: return;  // no such map
    }
}

// --- widen -------------------------------------------------------------------

// AnsiToUnicodeTable in the shape of a byte map, once for the low byte and
// once for the high byte of each unit: per row of 16 bytes a shift of the
// low byte and a high byte, for the rows where the whole row follows them
// (the ASCII rows, and А..я), and lookup rows of the two bytes' XOR fix
// for the others.
inline constexpr uint32_t WidenMaxRows = 4;

struct WidenRows {
    Row low_shift;
    Row high;
    uint32_t row_count;
    uint8_t nibble[WidenMaxRows];
    Row key[WidenMaxRows];
    Row low_fix[WidenMaxRows];
    Row high_fix[WidenMaxRows];
};

constexpr uint8_t widen_low_shift(unsigned b) {
    return static_cast<uint8_t>((AnsiToUnicodeTable[b] & 0xFF) - b);
}

constexpr bool widen_row_uniform(unsigned h) {
    for (unsigned lo = 1; lo < 16; ++lo) {
        const unsigned b = h << 4 | lo;
        if (widen_low_shift(b) != widen_low_shift(h << 4) ||
            AnsiToUnicodeTable[b] >> 8 != AnsiToUnicodeTable[h << 4] >> 8)
            return false;
    }
    return true;
}

constexpr WidenRows make_widen_rows() {
    WidenRows w{};
    for (unsigned h = 0; h < 16; ++h) {
        if (widen_row_uniform(h)) {
            w.low_shift.b[h] = widen_low_shift(h << 4);
            w.high.b[h] = static_cast<uint8_t>(AnsiToUnicodeTable[h << 4] >> 8);
            continue;
        }
        if (w.row_count == WidenMaxRows) {
            w.row_count = WidenMaxRows + 1;  // fails the check below
            return w;
        }
        const uint32_t r = w.row_count++;
        w.nibble[r] = static_cast<uint8_t>(h);
        w.key[r] = splat(static_cast<uint8_t>(h << 4));
        for (unsigned lo = 0; lo < 16; ++lo) {
            const unsigned b = h << 4 | lo;
            w.low_fix[r].b[lo] = static_cast<uint8_t>((AnsiToUnicodeTable[b] & 0xFF) ^ b);
            w.high_fix[r].b[lo] = static_cast<uint8_t>(AnsiToUnicodeTable[b] >> 8);
        }
    }
    return w;
}

constexpr WidenRows Widen = make_widen_rows();

// What widen_block computes for byte b, step by step.
constexpr uint16_t widen_rows_give(unsigned b) {
    uint8_t low = static_cast<uint8_t>(b + Widen.low_shift.b[b >> 4]);
    uint8_t high = Widen.high.b[b >> 4];
    for (uint32_t r = 0; r < Widen.row_count; ++r) {
        if (Widen.nibble[r] == b >> 4) {
            low = static_cast<uint8_t>(low ^ Widen.low_fix[r].b[b & 15]);
            high = static_cast<uint8_t>(high | Widen.high_fix[r].b[b & 15]);
        }
    }
    return static_cast<uint16_t>(high << 8 | low);
}

constexpr bool widen_rows_give_table() {
    if (Widen.row_count > WidenMaxRows)
        return false;
    for (unsigned b = 0; b < 256; ++b)
        if (widen_rows_give(b) != AnsiToUnicodeTable[b])
            return false;
    return true;
}
static_assert(widen_rows_give_table());
static_assert(Widen.row_count == 4, "rows 0x8_..0xB_ are looked up");

template <uint32_t R>
MV_SSSE3 inline void widen_fix_row(__m128i v, __m128i& low, __m128i& high) {
    if constexpr (R < Widen.row_count) {
        const __m128i index = _mm_adds_epu8(_mm_xor_si128(v, row(Widen.key[R])), row(RowBias));
        low = _mm_xor_si128(low, _mm_shuffle_epi8(row(Widen.low_fix[R]), index));
        high = _mm_or_si128(high, _mm_shuffle_epi8(row(Widen.high_fix[R]), index));
    }
}

// 16 bytes to 16 units at dst.
MV_SSSE3 inline void widen_block(__m128i v, uint16_t* dst) {
    __m128i low, high;
    if (_mm_movemask_epi8(v) == 0) {
        low = v;
        high = _mm_setzero_si128();
    } else {
        const __m128i nibble = high_nibble(v);
        low = _mm_add_epi8(v, _mm_shuffle_epi8(row(Widen.low_shift), nibble));
        high = _mm_shuffle_epi8(row(Widen.high), nibble);
        static_assert(WidenMaxRows == 4, "widen_fix_row below runs 4 rows");
        widen_fix_row<0>(v, low, high);
        widen_fix_row<1>(v, low, high);
        widen_fix_row<2>(v, low, high);
        widen_fix_row<3>(v, low, high);
    }
    store16(dst, _mm_unpacklo_epi8(low, high));
    store16(dst + 8, _mm_unpackhi_epi8(low, high));
}

// The destination does not overlap the source, so the last block may
// rewrite units the one before has written, with the same values.
MV_SSSE3 void ssse3_widen(const uint8_t* __restrict src, uint16_t* __restrict dst, uint32_t n) {
    if (n < Block) {
        scalar_widen(src, dst, n);
        return;
    }
    for (uint32_t i = 0; i + Block <= n; i += Block)
        widen_block(load16(src + i), dst + i);
    if (n % Block != 0)
        widen_block(load16(src + n - Block), dst + n - Block);
}

// --- narrow ------------------------------------------------------------------
//
// 16 units at a time, as narrow_plan.h describes, with two lookup rows.

constexpr uint8_t NarrowRowA = 0x0;  // lookup rows: high nibble of the low byte
constexpr uint8_t NarrowRowB = 0x5;

// A lookup row: the byte of unit (NarrowPage << 8 | nibble << 4 | lo), 0
// for none.
constexpr Row narrow_row(uint8_t nibble) {
    Row r{};
    for (unsigned lo = 0; lo < 16; ++lo) {
        const int k = table_byte_of(static_cast<unsigned>(NarrowPage) << 8 | nibble << 4 | lo);
        r.b[lo] = static_cast<uint8_t>(k < 0 ? 0 : k);
    }
    return r;
}

struct NarrowRows {
    Row low_mask;     // 0x00FF in every unit
    Row page;         // NarrowPage
    Row shift_bias;   // 0x80 - NarrowShiftLo
    Row shift_end;    // -128 + NarrowShiftLen
    Row shift;        // what the shift adds to the low byte
    Row key_b;        // NarrowRowB << 4
    Row row_a;
    Row row_b;
};

constexpr NarrowRows make_narrow_rows() {
    NarrowRows r{};
    for (unsigned i = 0; i < 16; i += 2) {
        r.low_mask.b[i] = 0xFF;
        r.low_mask.b[i + 1] = 0;
    }
    r.page = splat(NarrowPage);
    r.shift_bias = splat(static_cast<uint8_t>(0x80 - NarrowShiftLo));
    r.shift_end = splat(static_cast<uint8_t>(0x80 + NarrowShiftLen));
    r.shift = splat(static_cast<uint8_t>(table_byte_of(NarrowPage << 8 | NarrowShiftLo) - NarrowShiftLo));
    r.key_b = splat(NarrowRowB << 4);
    r.row_a = narrow_row(NarrowRowA);
    r.row_b = narrow_row(NarrowRowB);
    return r;
}

constexpr NarrowRows Narrow = make_narrow_rows();

// What narrow_block computes for one unit, step by step: the byte, or 0
// for a lane to look up.
constexpr uint8_t narrow_rows_give(unsigned unit) {
    const unsigned low = unit & 0xFF, high = unit >> 8;
    if (high == 0 && low < 0x80)
        return static_cast<uint8_t>(low);
    if (high != NarrowPage)
        return 0;
    if (low >= NarrowShiftLo && low < NarrowShiftLo + NarrowShiftLen)
        return static_cast<uint8_t>(low + Narrow.shift.b[0]);
    if (low >> 4 == NarrowRowA)
        return Narrow.row_a.b[low & 15];
    if (low >> 4 == NarrowRowB)
        return Narrow.row_b.b[low & 15];
    return 0;
}

// Every unit the vector path gives a byte is that byte's entry, and every
// unit with a byte in the page and ASCII gets it there (the shift is
// checked over its whole range, the rows by construction).
constexpr bool narrow_rows_agree(unsigned page_high) {
    for (unsigned low = 0; low < 256; ++low) {
        const unsigned unit = page_high << 8 | low;
        const uint8_t v = narrow_rows_give(unit);
        const int k = table_byte_of(unit);
        const bool ascii = page_high == 0 && low < 0x80;
        if ((v != 0 || ascii) && k != v)
            return false;
        if (k > 0 && v == 0 && page_high == NarrowPage && (low >> 4 < 6))
            return false;
    }
    return true;
}
static_assert(narrow_rows_agree(0x00));
static_assert(narrow_rows_agree(NarrowPage));
static_assert(narrow_rows_agree(0x20) && narrow_rows_agree(0x21), "other pages look up");

// 16 units to 16 bytes; the lanes to look up as a bit mask.
MV_SSSE3 inline __m128i narrow_block(const uint16_t* src, uint32_t& lookup) {
    const __m128i u0 = load16(src);
    const __m128i u1 = load16(src + 8);
    const __m128i low = _mm_packus_epi16(_mm_and_si128(u0, row(Narrow.low_mask)),
                                         _mm_and_si128(u1, row(Narrow.low_mask)));
    const __m128i high = _mm_packus_epi16(_mm_srli_epi16(u0, 8), _mm_srli_epi16(u1, 8));
    const __m128i zero = _mm_setzero_si128();

    // ASCII: high byte 0 and the low byte's top bit clear.
    const __m128i ascii = _mm_andnot_si128(_mm_cmplt_epi8(low, zero), _mm_cmpeq_epi8(high, zero));
    __m128i r = _mm_and_si128(ascii, low);

    // The page: the shifted rows (a signed range test as in map_block) and
    // the two lookup rows.
    const __m128i in_shift = _mm_cmplt_epi8(_mm_add_epi8(low, row(Narrow.shift_bias)),
                                            row(Narrow.shift_end));
    __m128i page = _mm_and_si128(in_shift, _mm_add_epi8(low, row(Narrow.shift)));
    static_assert(NarrowRowA == 0, "row A needs no key");
    page = _mm_or_si128(page, _mm_shuffle_epi8(row(Narrow.row_a), _mm_adds_epu8(low, row(RowBias))));
    page = _mm_or_si128(page, row_entry(low, Narrow.key_b, Narrow.row_b));
    r = _mm_or_si128(r, _mm_and_si128(page, _mm_cmpeq_epi8(high, row(Narrow.page))));

    lookup = static_cast<uint32_t>(_mm_movemask_epi8(_mm_andnot_si128(ascii, _mm_cmpeq_epi8(r, zero))));
    return r;
}

// A block is written once, after its lookups, and the rest after the
// last block goes unit by unit, like the scalar loop: so the result is
// the scalar one even when dst is the start of src's own storage (each
// block writes only bytes of units already read).
MV_SSSE3 bool ssse3_narrow(const uint16_t* src, uint8_t* dst, uint32_t n, const char* default_char) {
    DefaultByte d = {default_char, -1};
    bool used = false;
    uint32_t i = 0;
    for (; i + Block <= n; i += Block) {
        uint32_t lookup;
        const __m128i r = narrow_block(src + i, lookup);
        if (lookup == 0) {
            store16(dst + i, r);
            continue;
        }
        alignas(16) uint8_t out[Block];
        _mm_store_si128(reinterpret_cast<__m128i*>(out), r);
        if (narrow_lookups(src + i, out, lookup, d))
            used = true;
        store16(dst + i, _mm_load_si128(reinterpret_cast<const __m128i*>(out)));
    }
    for (; i < n; ++i) {
        const int k = mv_reverse_lookup(src[i]);
        if (k >= 0) {
            dst[i] = static_cast<uint8_t>(k);
        } else {
            dst[i] = default_byte(d);
            used = true;
        }
    }
    return used;
}

// --- equal_prefix ------------------------------------------------------------

constexpr Row Apostrophe = splat(0x27);
constexpr Row Hyphen = splat(0x2D);

template <bool Punctuation>
MV_SSSE3 inline bool stops(uint8_t x, uint8_t y) {
    return x != y || x == 0 || (Punctuation && (x == 0x27 || x == 0x2D));
}

// A block that may pass a NUL, within the page of a byte before it: the
// compilers instrument inlined helpers by their own attributes, so every
// function on this path carries MV_NO_SANITIZE_ADDRESS.
MV_NO_SANITIZE_ADDRESS MV_SSSE3 inline __m128i load16_in_page(const uint8_t* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// The lanes of a block where the prefix may go on, as a bit mask.
template <bool Punctuation>
MV_NO_SANITIZE_ADDRESS MV_SSSE3 inline uint32_t going_on(const uint8_t* a, const uint8_t* b) {
    const __m128i x = load16_in_page(a);
    __m128i stop = _mm_cmpeq_epi8(x, _mm_setzero_si128());
    if constexpr (Punctuation) {
        stop = _mm_or_si128(stop, _mm_cmpeq_epi8(x, row(Apostrophe)));
        stop = _mm_or_si128(stop, _mm_cmpeq_epi8(x, row(Hyphen)));
    }
    const __m128i same = _mm_cmpeq_epi8(x, load16_in_page(b));
    return static_cast<uint32_t>(_mm_movemask_epi8(_mm_andnot_si128(stop, same)));
}

// Blocks are read only where neither string's block crosses a page; the
// bytes before a page end in either string go one by one. The block reads
// pass a NUL (never the page of a byte before it), so they are not
// instrumented.
template <bool Punctuation>
MV_NO_SANITIZE_ADDRESS MV_SSSE3 uint32_t equal_prefix_with(const uint8_t* a, const uint8_t* b,
                                                           uint32_t n) {
    constexpr uintptr_t PageMask = KernelPageSize - 1;
    constexpr uintptr_t LastBlockStart = KernelPageSize - Block;
    uint32_t i = 0;
    while (n - i >= Block) {
        const uintptr_t pa = reinterpret_cast<uintptr_t>(a + i) & PageMask;
        const uintptr_t pb = reinterpret_cast<uintptr_t>(b + i) & PageMask;
        if (pa > LastBlockStart || pb > LastBlockStart) {
            // Step to the nearer page end of the strings whose block crosses.
            uintptr_t steps = KernelPageSize;
            if (pa > LastBlockStart) steps = KernelPageSize - pa;
            if (pb > LastBlockStart && KernelPageSize - pb < steps) steps = KernelPageSize - pb;
            for (const uint32_t end = i + static_cast<uint32_t>(steps); i < end; ++i)
                if (stops<Punctuation>(a[i], b[i]))
                    return i;
            continue;
        }
        // Blocks up to the first page end of either string, or to n.
        const uintptr_t room = LastBlockStart - (pa > pb ? pa : pb);
        uint32_t blocks = static_cast<uint32_t>(room / Block) + 1;
        if (blocks > (n - i) / Block)
            blocks = (n - i) / Block;
        for (; blocks != 0; --blocks, i += Block) {
            const uint32_t go = going_on<Punctuation>(a + i, b + i);
            if (go != 0xFFFF)
                return i + static_cast<uint32_t>(__builtin_ctz(~go));
        }
    }
    for (; i < n; ++i)
        if (stops<Punctuation>(a[i], b[i]))
            return i;
    return n;
}

MV_SSSE3 uint32_t ssse3_equal_prefix(const uint8_t* a, const uint8_t* b, uint32_t n,
                                     bool stop_at_punctuation) {
    if (stop_at_punctuation)
        return equal_prefix_with<true>(a, b, n);
    return equal_prefix_with<false>(a, b, n);
}

// --- byte_length, unit_length ------------------------------------------------
//
// First the 16 bytes at s, or where they would cross a page the aligned
// block that holds s[0] (its bytes before s shifted out of the mask); then
// aligned blocks only, single ones up to a 64-byte boundary, then four at
// a time. A 64-byte group at a multiple of 64 lies within one page, so
// reading all of it when its first byte is one the string holds cannot
// fault. The loads start before s and pass the NUL, so this path is not
// instrumented (see kernels.h).

constexpr uint32_t Group = 64;

// lddqu, a builtin rather than a dereference, so that no compiler
// instruments the load where it inlines it; it also takes the first block
// at s, which need not be aligned.
MV_NO_SANITIZE_ADDRESS MV_SSSE3 inline __m128i load16_aligned_in_page(uintptr_t p) {
    return _mm_lddqu_si128(reinterpret_cast<const __m128i*>(p));
}

// A bit per byte of the aligned block at p, set where an element is NUL
// (for units both bytes of one are set).
template <uint32_t Elem>
MV_NO_SANITIZE_ADDRESS MV_SSSE3 inline __m128i nul_lanes(uintptr_t p) {
    const __m128i v = load16_aligned_in_page(p);
    if constexpr (Elem == 1)
        return _mm_cmpeq_epi8(v, _mm_setzero_si128());
    else
        return _mm_cmpeq_epi16(v, _mm_setzero_si128());
}

template <uint32_t Elem>
MV_NO_SANITIZE_ADDRESS MV_SSSE3 inline uint32_t nul_bits(uintptr_t p) {
    return static_cast<uint32_t>(_mm_movemask_epi8(nul_lanes<Elem>(p)));
}

// s is Elem-aligned; max < 2^31 elements.
template <uint32_t Elem>
MV_NO_SANITIZE_ADDRESS MV_SSSE3 uint32_t length_with(uintptr_t s, uint32_t max) {
    if (max == 0)
        return 0;
    const uint32_t limit = max * Elem;  // in bytes
    const uint32_t skip = static_cast<uint32_t>(s & (Block - 1));
    // The first block: the 16 bytes at s where they lie within s's page
    // (a string shorter than a block is then found in one load), otherwise
    // the aligned block that holds s, its bytes before s shifted out.
    uint32_t bits;
    if ((s & (KernelPageSize - 1)) <= KernelPageSize - Block)
        bits = nul_bits<Elem>(s);
    else
        bits = nul_bits<Elem>(s - skip) >> skip;
    if (bits != 0)
        return std::min(static_cast<uint32_t>(__builtin_ctz(bits)) / Elem, max);
    uint32_t done = Block - skip;  // bytes of s known to hold no NUL
    for (; ((s + done) & (Group - 1)) != 0; done += Block) {
        if (done >= limit)
            return max;
        bits = nul_bits<Elem>(s + done);
        if (bits != 0)
            return std::min((done + static_cast<uint32_t>(__builtin_ctz(bits))) / Elem, max);
    }
    for (; done < limit; done += Group) {
        const uintptr_t p = s + done;
        const __m128i any = _mm_or_si128(_mm_or_si128(nul_lanes<Elem>(p), nul_lanes<Elem>(p + 16)),
                                         _mm_or_si128(nul_lanes<Elem>(p + 32), nul_lanes<Elem>(p + 48)));
        if (_mm_movemask_epi8(any) == 0)
            continue;
        for (uint32_t b = 0;; b += Block) {
            bits = nul_bits<Elem>(p + b);
            if (bits != 0)
                return std::min((done + b + static_cast<uint32_t>(__builtin_ctz(bits))) / Elem, max);
        }
    }
    return max;
}

MV_NO_SANITIZE_ADDRESS MV_SSSE3 uint32_t ssse3_byte_length(const uint8_t* s, uint32_t max) {
    return length_with<1>(reinterpret_cast<uintptr_t>(s), max);
}

MV_NO_SANITIZE_ADDRESS MV_SSSE3 uint32_t ssse3_unit_length(const uint16_t* s, uint32_t max) {
    const uintptr_t p = reinterpret_cast<uintptr_t>(s);
    if ((p & 1) != 0)
        return scalar_unit_length(s, max);
    return length_with<2>(p, max);
}

}  // namespace

const KernelSet Ssse3Kernels = {
    "ssse3",
    ssse3_map_bytes,
    ssse3_widen,
    ssse3_narrow,
    ssse3_equal_prefix,
    ssse3_byte_length,
    ssse3_unit_length,
};

#else  // no x86: the scalar loops under this level's name

const KernelSet Ssse3Kernels = {
    "ssse3",
    scalar_map_bytes,
    scalar_widen,
    scalar_narrow,
    scalar_equal_prefix,
    scalar_byte_length,
    scalar_unit_length,
};

#endif
