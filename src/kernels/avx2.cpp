// The AVX2 kernel set. Functions that need the instructions carry them
// in their own target attribute, so nothing outside this file is compiled
// for AVX2; dispatch.cpp hands this set out only on a CPU that has them.
//
// Every kernel works on blocks of 32 bytes (16 code units for a 256-bit
// register of UTF-16). A count that is not a multiple of the block ends
// with one more block that overlaps the one before, so the last bytes are
// not stepped one by one. A count from 16 to 31 takes one block made of
// two halves that overlap, bytes (or units) 0..15 and n - 16 .. n - 1, so
// a short call costs one block too; counts below 16 take the scalar loop.
// Nothing reads or writes outside [0, n), except equal_prefix's reads
// within a page and the aligned block reads of byte_length and unit_length
// (see kernels.h).
//
// The i686 build has eight vector registers, so the loops keep few values
// live: the constants that do not fit stay as memory operands of the
// instructions that use them (loads from the read-only tables), which cost
// no more than a register and are never rebuilt inside a loop.
#include <immintrin.h>

#include <utility>

#include "kernels/byte_map_plan.h"
#include "kernels/narrow_plan.h"
#include "kernels/scalar.h"
#include "tables/unicode_table.h"

#define MV_AVX2 __attribute__((target("avx2,bmi,bmi2")))

namespace {

constexpr uint32_t Block = 32;

MV_AVX2 inline __m256i load32(const void* p) {
    return _mm256_loadu_si256(static_cast<const __m256i*>(p));
}

MV_AVX2 inline void store32(void* p, __m256i v) {
    _mm256_storeu_si256(static_cast<__m256i*>(p), v);
}

// The short form of a block, for 16 <= n < 32: bytes 0..15 of lo in the
// low half and bytes 0..15 of hi in the high half, and back.
constexpr uint32_t Half = 16;

MV_AVX2 inline __m256i load_halves(const void* lo, const void* hi) {
    return _mm256_loadu2_m128i(static_cast<const __m128i*>(hi), static_cast<const __m128i*>(lo));
}

MV_AVX2 inline void store_halves(void* lo, void* hi, __m256i v) {
    _mm256_storeu2_m128i(static_cast<__m128i*>(hi), static_cast<__m128i*>(lo), v);
}

// A 16-byte row in both halves of a register.
MV_AVX2 inline __m256i row16(const uint8_t* row) {
    return _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row)));
}

// The index that picks entry b & 15 of a row for the bytes whose high
// nibble is nibble, and a zero byte from pshufb for every other byte.
MV_AVX2 inline __m256i row_index(__m256i v, uint8_t nibble) {
    const __m256i in_row = _mm256_xor_si256(v, _mm256_set1_epi8(static_cast<char>(nibble << 4)));
    return _mm256_adds_epu8(in_row, _mm256_set1_epi8(0x70));
}

// --- map_bytes ---------------------------------------------------------------

// The lookup rows of a plan XORed into r. The rows are expanded when
// compiling, so every row's constants are fixed operands.
template <ByteMapId Map, uint32_t... K>
MV_AVX2 inline __m256i xor_rows(__m256i v, __m256i r, std::integer_sequence<uint32_t, K...>) {
    constexpr const ByteMapPlan& p = ByteMapPlans[Map];
    ((r = _mm256_xor_si256(
          r, _mm256_shuffle_epi8(row16(p.row_fix[K]), row_index(v, p.row_nibble[K])))),
     ...);
    return r;
}

// The plan of byte_map_plan.h applied to 32 bytes.
template <ByteMapId Map>
MV_AVX2 inline __m256i map_block(__m256i v) {
    constexpr const ByteMapPlan& p = ByteMapPlans[Map];
    const __m256i high = _mm256_and_si256(_mm256_srli_epi16(v, 4), _mm256_set1_epi8(0x0F));
    __m256i r = _mm256_add_epi8(v, _mm256_shuffle_epi8(row16(p.row_shift), high));
    if constexpr (plan_has_range(p)) {
        // Moved so range_lo is -128 as a signed byte: in the range iff
        // below -128 + its length.
        const __m256i t = _mm256_add_epi8(v, _mm256_set1_epi8(static_cast<char>(0x80 - p.range_lo)));
        const int len = p.range_hi - p.range_lo + 1;
        const __m256i in = _mm256_cmpgt_epi8(_mm256_set1_epi8(static_cast<char>(-128 + len)), t);
        r = _mm256_add_epi8(
            r, _mm256_and_si256(in, _mm256_set1_epi8(static_cast<char>(p.range_shift))));
    }
    return xor_rows<Map>(v, r,
                         std::make_integer_sequence<uint32_t, ByteMapPlans[Map].row_count>());
}

// The last block is loaded and mapped before anything is stored, so when
// dst == src its overlap with the block before is read unmapped. Out of
// line: the compiler sets up the rows of the loop (broadcasts, spilled to
// the stack) at the top of the function that holds it, which a short call
// should not pay for.
template <ByteMapId Map>
[[gnu::noinline]] MV_AVX2 void map_bytes_n(const uint8_t* src, uint8_t* dst, uint32_t n) {
    const uint32_t last = n - Block;
    const __m256i tail = map_block<Map>(load32(src + last));
    for (uint32_t i = 0; i < last; i += Block)
        store32(dst + i, map_block<Map>(load32(src + i)));
    store32(dst + last, tail);
}

// 16 <= n < 32: both halves are loaded before either is stored, so in
// place the overlap is read unmapped.
template <ByteMapId Map>
MV_AVX2 void map_bytes_short(const uint8_t* src, uint8_t* dst, uint32_t n) {
    store_halves(dst, dst + n - Half, map_block<Map>(load_halves(src, src + n - Half)));
}

template <ByteMapId Map>
MV_AVX2 void map_bytes_with(const uint8_t* src, uint8_t* dst, uint32_t n) {
    if (n >= Block)
        map_bytes_n<Map>(src, dst, n);
    else
        map_bytes_short<Map>(src, dst, n);
}

MV_AVX2 void avx2_map_bytes(ByteMapId map, const uint8_t* src, uint8_t* dst, uint32_t n) {
    if (n < Half) {
        scalar_map_bytes(map, src, dst, n);
        return;
    }
    // Only the four ids exist; the last one takes whatever is left.
    if (map == MapUpper)
        map_bytes_with<MapUpper>(src, dst, n);
    else if (map == MapLower)
        map_bytes_with<MapLower>(src, dst, n);
    else if (map == MapAnsiToOem)
        map_bytes_with<MapAnsiToOem>(src, dst, n);
    else
        map_bytes_with<MapOemToAnsi>(src, dst, n);
}

// --- widen -------------------------------------------------------------------

// The code unit of each byte as a low and a high byte, in the same layers
// as a byte map: a shift of the low byte and a high byte per high nibble of
// the byte (0xC0..0xFF: +0x50 and 0x04, for U+0410..U+044F), and lookup
// rows that XOR the rest into place (0x80..0xBF).
struct WidenPlan {
    uint8_t lo_shift[16];
    uint8_t hi_row[16];
    uint32_t row_count;
    uint8_t row_nibble[PlanMaxRows];
    uint8_t lo_fix[PlanMaxRows][16];
    uint8_t hi_fix[PlanMaxRows][16];
};

constexpr uint8_t unit_lo(unsigned b) { return AnsiToUnicodeTable[b] & 0xFF; }
constexpr uint8_t unit_hi(unsigned b) { return AnsiToUnicodeTable[b] >> 8; }

constexpr WidenPlan make_widen_plan() {
    WidenPlan p{};
    for (unsigned h = 0; h < 16; ++h) {
        bool uniform = true;
        for (unsigned lo = 1; lo < 16; ++lo) {
            const unsigned b = h << 4 | lo;
            if (static_cast<uint8_t>(unit_lo(b) - b) != static_cast<uint8_t>(unit_lo(h << 4) - (h << 4)) ||
                unit_hi(b) != unit_hi(h << 4))
                uniform = false;
        }
        if (uniform) {
            p.lo_shift[h] = static_cast<uint8_t>(unit_lo(h << 4) - (h << 4));
            p.hi_row[h] = unit_hi(h << 4);
            continue;
        }
        if (p.row_count == PlanMaxRows) {
            p.row_count = PlanMaxRows + 1;
            return p;
        }
        p.row_nibble[p.row_count] = static_cast<uint8_t>(h);
        for (unsigned lo = 0; lo < 16; ++lo) {
            p.lo_fix[p.row_count][lo] = static_cast<uint8_t>(unit_lo(h << 4 | lo) ^ (h << 4 | lo));
            p.hi_fix[p.row_count][lo] = unit_hi(h << 4 | lo);
        }
        ++p.row_count;
    }
    return p;
}

constexpr WidenPlan Widen = make_widen_plan();

constexpr bool widen_plan_gives_table() {
    if (Widen.row_count > PlanMaxRows)
        return false;
    for (unsigned b = 0; b < 256; ++b) {
        unsigned lo = (b + Widen.lo_shift[b >> 4]) & 0xFF, hi = Widen.hi_row[b >> 4];
        for (uint32_t r = 0; r < Widen.row_count; ++r)
            if (Widen.row_nibble[r] == b >> 4) {
                lo ^= Widen.lo_fix[r][b & 15];
                hi ^= Widen.hi_fix[r][b & 15];
            }
        if ((hi << 8 | lo) != AnsiToUnicodeTable[b])
            return false;
    }
    return true;
}

static_assert(widen_plan_gives_table());
static_assert(Widen.row_count == 4 && Widen.row_nibble[0] == 0x8 && Widen.row_nibble[3] == 0xB,
              "lookup rows 0x80..0xBF");

template <uint32_t K>
MV_AVX2 inline void xor_widen_row(__m256i v, __m256i* lo, __m256i* hi) {
    const __m256i idx = row_index(v, Widen.row_nibble[K]);
    *lo = _mm256_xor_si256(*lo, _mm256_shuffle_epi8(row16(Widen.lo_fix[K]), idx));
    *hi = _mm256_xor_si256(*hi, _mm256_shuffle_epi8(row16(Widen.hi_fix[K]), idx));
}

template <uint32_t... K>
MV_AVX2 inline void xor_widen_rows(__m256i v, __m256i* lo, __m256i* hi,
                                   std::integer_sequence<uint32_t, K...>) {
    (xor_widen_row<K>(v, lo, hi), ...);
}

// The 32 bytes of bytes to 32 code units: those of bytes 0..15 at lo, of
// 16..31 at hi.
MV_AVX2 inline void widen_block(__m256i bytes, uint16_t* __restrict lo_dst, uint16_t* __restrict hi_dst) {
    // Quadwords 0 2 1 3: the unpacks below work within 128-bit halves, and
    // this order makes their outputs units 0..15 and 16..31.
    const __m256i v = _mm256_permute4x64_epi64(bytes, 0xD8);
    const __m256i high = _mm256_and_si256(_mm256_srli_epi16(v, 4), _mm256_set1_epi8(0x0F));
    __m256i lo = _mm256_add_epi8(v, _mm256_shuffle_epi8(row16(Widen.lo_shift), high));
    __m256i hi = _mm256_shuffle_epi8(row16(Widen.hi_row), high);
    xor_widen_rows(v, &lo, &hi, std::make_integer_sequence<uint32_t, Widen.row_count>());
    store32(lo_dst, _mm256_unpacklo_epi8(lo, hi));
    store32(hi_dst, _mm256_unpackhi_epi8(lo, hi));
}

// n >= Block. Out of line, as map_bytes_n, so that the rows the loop sets
// up are not set up for a short call.
[[gnu::noinline]] MV_AVX2 void widen_n(const uint8_t* __restrict src, uint16_t* __restrict dst,
                                       uint32_t n) {
    const uint32_t last = n - Block;
    for (uint32_t i = 0; i < last; i += Block)
        widen_block(load32(src + i), dst + i, dst + i + 16);
    widen_block(load32(src + last), dst + last, dst + last + 16);
}

// The destination does not overlap the source, so an overlapping block
// may rewrite units with the same values.
MV_AVX2 void avx2_widen(const uint8_t* __restrict src, uint16_t* __restrict dst, uint32_t n) {
    if (n < Half) {
        scalar_widen(src, dst, n);
        return;
    }
    if (n < Block) {
        widen_block(load_halves(src, src + n - Half), dst, dst + n - Half);
        return;
    }
    widen_n(src, dst, n);
}

// --- narrow ------------------------------------------------------------------
//
// 32 units at a time, as narrow_plan.h describes, with lookup rows 0x040_
// and 0x045_. Ґ ґ (U+0490, U+0491) are looked up one by one: a third lookup
// row for them made the i686 loop slower than the lookups it saved, on
// text with Belarusian frequencies.

// 32 copies of one byte, or a 16-byte row in both halves (what vpshufb
// reads per half), as aligned constant data the loops read as memory
// operands or load where they use them.
struct alignas(32) Row32 {
    uint8_t b[32];
};

constexpr Row32 splat32(uint8_t v) {
    Row32 r{};
    for (unsigned i = 0; i < 32; ++i)
        r.b[i] = v;
    return r;
}

MV_AVX2 inline __m256i row(const Row32& r) {
    return _mm256_load_si256(reinterpret_cast<const __m256i*>(r.b));
}

constexpr uint32_t NarrowMaxRows = 2;
constexpr uint8_t NarrowLookedUpRow = 0x9;  // Ґ ґ

struct NarrowRows {
    Row32 low_mask;    // 0x00FF in every unit
    Row32 page;        // NarrowPage
    Row32 shift_bias;  // 0x80 - NarrowShiftLo: the shifted rows start at -128
    Row32 shift_end;   // -128 + NarrowShiftLen
    Row32 shift;       // what the shift adds to the low byte
    Row32 row_bias;    // 0x70, see row_index
    uint32_t row_count;
    uint8_t nibble[NarrowMaxRows];
    Row32 key[NarrowMaxRows];    // nibble << 4
    Row32 bytes[NarrowMaxRows];  // the byte of unit (page, nibble, lo), 0 for none, twice
};

constexpr NarrowRows make_narrow_rows() {
    NarrowRows r{};
    for (unsigned i = 0; i < 32; i += 2) {
        r.low_mask.b[i] = 0xFF;
        r.low_mask.b[i + 1] = 0;
    }
    r.page = splat32(NarrowPage);
    r.shift_bias = splat32(static_cast<uint8_t>(0x80 - NarrowShiftLo));
    r.shift_end = splat32(static_cast<uint8_t>(0x80 + NarrowShiftLen));
    r.shift = splat32(static_cast<uint8_t>(table_byte_of(NarrowPage << 8 | NarrowShiftLo) - NarrowShiftLo));
    r.row_bias = splat32(0x70);
    // A lookup row for each row of the page outside the shift that holds
    // a unit of the table, but Ґ ґ's.
    for (unsigned h = 0; h < 16; ++h) {
        bool needed = false;
        for (unsigned lo = 0; lo < 16; ++lo)
            if (!in_narrow_shift(h << 4 | lo) && table_byte_of(NarrowPage << 8 | h << 4 | lo) >= 0)
                needed = true;
        if (!needed || h == NarrowLookedUpRow)
            continue;
        if (r.row_count == NarrowMaxRows) {
            r.row_count = NarrowMaxRows + 1;  // fails the check below
            return r;
        }
        const uint32_t k = r.row_count++;
        r.nibble[k] = static_cast<uint8_t>(h);
        r.key[k] = splat32(static_cast<uint8_t>(h << 4));
        for (unsigned lo = 0; lo < 16; ++lo) {
            const int b = in_narrow_shift(h << 4 | lo) ? -1 : table_byte_of(NarrowPage << 8 | h << 4 | lo);
            r.bytes[k].b[lo] = r.bytes[k].b[lo + 16] = static_cast<uint8_t>(b < 0 ? 0 : b);
        }
    }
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
    uint8_t v = 0;
    if (in_narrow_shift(low))
        v = static_cast<uint8_t>(low + Narrow.shift.b[0]);
    for (uint32_t k = 0; k < Narrow.row_count; ++k)
        if (Narrow.nibble[k] == low >> 4)
            v = static_cast<uint8_t>(v | Narrow.bytes[k].b[low & 15]);
    return v;
}

// Every unit the vector path gives a byte is that byte's entry, and every
// unit of ASCII and of the page that has a byte gets it there, but Ґ ґ.
constexpr bool narrow_rows_agree(unsigned page_high) {
    if (Narrow.row_count > NarrowMaxRows)
        return false;
    for (unsigned low = 0; low < 256; ++low) {
        const unsigned unit = page_high << 8 | low;
        const uint8_t v = narrow_rows_give(unit);
        const int k = table_byte_of(unit);
        const bool ascii = page_high == 0 && low < 0x80;
        if ((v != 0 || ascii) && k != v)
            return false;
        if (k > 0 && v == 0 && page_high == NarrowPage && low >> 4 != NarrowLookedUpRow)
            return false;
    }
    return true;
}
static_assert(narrow_rows_agree(0x00));
static_assert(narrow_rows_agree(NarrowPage));
static_assert(narrow_rows_agree(0x20) && narrow_rows_agree(0x21), "other pages look up");
static_assert(Narrow.row_count == 2 && Narrow.nibble[0] == 0x0 && Narrow.nibble[1] == 0x5,
              "lookup rows 0x040_ and 0x045_");

template <uint32_t K>
MV_AVX2 inline __m256i narrow_row(const NarrowRows& t, __m256i low) {
    __m256i index = low;
    if constexpr (Narrow.nibble[K] != 0)
        index = _mm256_xor_si256(index, row(t.key[K]));
    index = _mm256_adds_epu8(index, row(t.row_bias));
    return _mm256_shuffle_epi8(row(t.bytes[K]), index);
}

template <uint32_t... K>
MV_AVX2 inline __m256i narrow_rows(const NarrowRows& t, __m256i low, __m256i page,
                                   std::integer_sequence<uint32_t, K...>) {
    ((page = _mm256_or_si256(page, narrow_row<K>(t, low))), ...);
    return page;
}

// The bytes of the 32 units u0 (units 0..15) and u1 (16..31), in unit
// order. lookup gets a bit for each unit to look up, in unit order too.
// t is Narrow, read through a pointer the compiler cannot see into (see
// narrow_table).
MV_AVX2 inline __m256i narrow_units(const NarrowRows& t, __m256i u0, __m256i u1, uint32_t* lookup) {
    // The packs work within 128-bit halves: byte j of low and high is unit
    // j of 0..7, 16 + j - 8 of 8..15, j - 8 of 16..23, j of 24..31.
    const __m256i low = _mm256_packus_epi16(_mm256_and_si256(u0, row(t.low_mask)),
                                            _mm256_and_si256(u1, row(t.low_mask)));
    const __m256i high = _mm256_packus_epi16(_mm256_srli_epi16(u0, 8), _mm256_srli_epi16(u1, 8));
    const __m256i zero = _mm256_setzero_si256();

    const __m256i ascii = _mm256_andnot_si256(_mm256_cmpgt_epi8(zero, low), _mm256_cmpeq_epi8(high, zero));
    __m256i r = _mm256_and_si256(ascii, low);

    // The page: the shifted rows (a signed range test as in map_block) and
    // the lookup rows.
    const __m256i in_shift = _mm256_cmpgt_epi8(row(t.shift_end), _mm256_add_epi8(low, row(t.shift_bias)));
    __m256i page = _mm256_and_si256(in_shift, _mm256_add_epi8(low, row(t.shift)));
    page = narrow_rows(t, low, page, std::make_integer_sequence<uint32_t, Narrow.row_count>());
    r = _mm256_or_si256(r, _mm256_and_si256(page, _mm256_cmpeq_epi8(high, row(t.page))));

    const uint32_t m = static_cast<uint32_t>(
        _mm256_movemask_epi8(_mm256_andnot_si256(ascii, _mm256_cmpeq_epi8(r, zero))));
    // Bits 8..15 and 16..23 trade places, as the quadwords do below.
    *lookup = (m & 0xFF0000FF) | (m & 0x0000FF00) << 8 | (m >> 8 & 0x0000FF00);
    return _mm256_permute4x64_epi64(r, 0xD8);
}

// Narrow through a pointer hidden from the optimiser by an empty asm.
// Seeing the constants, gcc rebuilds every row of equal bytes with a
// vmovd and a vpbroadcastb on each block; through the pointer, the
// instructions read the rows as memory operands, and the i686 build keeps
// its eight vector registers for the data.
MV_AVX2 inline const NarrowRows& narrow_table() {
    const NarrowRows* t = &Narrow;
    __asm__("" : "+r"(t));
    return *t;
}

// 16 <= n < 32: units 0..15 and h .. n - 1 (h = n - 16) as one block.
// Both halves are stored before the lookups; the low half's lookups then
// fill units 0..15, the overlap included, and the high half's only units
// 16 .. n - 1, its lanes from 16 - h on.
MV_AVX2 bool narrow_short(const uint16_t* __restrict src, uint8_t* __restrict dst, uint32_t n,
                          DefaultByte& d) {
    const uint32_t h = n - Half;
    uint32_t lookup;
    store_halves(dst, dst + h, narrow_units(narrow_table(), load32(src), load32(src + h), &lookup));
    if (lookup == 0)
        return false;
    const uint32_t low = lookup & 0xFFFF;
    const uint32_t high = lookup >> 16 >> (Half - h) << (Half - h);
    bool used = false;
    if (low != 0 && narrow_lookups(src, dst, low, d))
        used = true;
    if (high != 0 && narrow_lookups(src + h, dst + h, high, d))
        used = true;
    return used;
}

MV_AVX2 bool avx2_narrow(const uint16_t* __restrict src, uint8_t* __restrict dst, uint32_t n,
                         const char* default_char) {
    if (n < Half)
        return scalar_narrow(src, dst, n, default_char);
    DefaultByte d = {default_char, -1};
    if (n < Block)
        return narrow_short(src, dst, n, d);
    const NarrowRows& t = narrow_table();
    bool used = false;
    // Blocks at 0, 32, ... and the last one at n - 32, which may overlap
    // the one before: its units are converted again, to the same bytes.
    const uint32_t last = n - Block;
    for (uint32_t i = 0;; i = i + Block < last ? i + Block : last) {
        uint32_t lookup;
        store32(dst + i, narrow_units(t, load32(src + i), load32(src + i + 16), &lookup));
        if (lookup != 0 && narrow_lookups(src + i, dst + i, lookup, d))
            used = true;
        if (i == last)
            break;
    }
    return used;
}

// --- equal_prefix ------------------------------------------------------------

// Whether a 32-byte block at p lies within one page.
MV_AVX2 inline bool block_in_page(const uint8_t* p) {
    return (reinterpret_cast<uintptr_t>(p) & (KernelPageSize - 1)) <= KernelPageSize - Block;
}

// A bit for each byte of the block where the prefix goes on: the bytes
// are equal, not NUL and, with Punctuation, not 0x27 or 0x2D.
// The loads are lddqu, a builtin rather than a dereference, so that even
// where the compiler instruments inlined code by its own attributes
// (gcc does) they stay unchecked; on every AVX2 CPU lddqu is a plain
// unaligned load.
template <bool Punctuation>
MV_AVX2 MV_NO_SANITIZE_ADDRESS inline uint32_t equal_bits(const uint8_t* a, const uint8_t* b) {
    const __m256i va = _mm256_lddqu_si256(reinterpret_cast<const __m256i*>(a));
    const __m256i vb = _mm256_lddqu_si256(reinterpret_cast<const __m256i*>(b));
    __m256i stop = _mm256_cmpeq_epi8(va, _mm256_setzero_si256());
    if constexpr (Punctuation) {
        stop = _mm256_or_si256(stop, _mm256_cmpeq_epi8(va, _mm256_set1_epi8(0x27)));
        stop = _mm256_or_si256(stop, _mm256_cmpeq_epi8(va, _mm256_set1_epi8(0x2D)));
    }
    const __m256i go = _mm256_andnot_si256(stop, _mm256_cmpeq_epi8(va, vb));
    return static_cast<uint32_t>(_mm256_movemask_epi8(go));
}

MV_AVX2 inline bool byte_goes_on(uint8_t x, uint8_t y, bool punctuation) {
    return x == y && x != 0 && !(punctuation && is_word_punctuation(x));
}

// Blocks are read where they lie in [0, n) and within one page of both
// strings. Where a block would cross a page end of either string, bytes
// are stepped up to that end. The last partial block is read as the block
// that ends at n, whose first bytes are already known to go on.
template <bool Punctuation>
MV_AVX2 MV_NO_SANITIZE_ADDRESS uint32_t equal_prefix_n(const uint8_t* a, const uint8_t* b,
                                                      uint32_t n) {
    uint32_t i = 0;
    while (n - i >= Block) {
        const uint32_t room_a =
            KernelPageSize - (reinterpret_cast<uintptr_t>(a + i) & (KernelPageSize - 1));
        const uint32_t room_b =
            KernelPageSize - (reinterpret_cast<uintptr_t>(b + i) & (KernelPageSize - 1));
        const uint32_t room = room_a < room_b ? room_a : room_b;
        if (room < Block) {
            // room < n - i, so the page end lies within [0, n).
            for (const uint32_t end = i + room; i < end; ++i)
                if (!byte_goes_on(a[i], b[i], Punctuation))
                    return i;
            continue;
        }
        const uint32_t span = room < n - i ? room : n - i;
        const uint32_t end = i + (span & ~(Block - 1));
        do {
            const uint32_t go = equal_bits<Punctuation>(a + i, b + i);
            if (go != 0xFFFFFFFF)
                return i + static_cast<uint32_t>(__builtin_ctz(~go));
            i += Block;
        } while (i < end);
    }
    if (i < n && n >= Block && block_in_page(a + n - Block) && block_in_page(b + n - Block)) {
        // Bytes n - Block .. i - 1 went on; the first stop at i or later.
        const uint32_t go = equal_bits<Punctuation>(a + n - Block, b + n - Block);
        const uint32_t known = i - (n - Block);
        const uint32_t stop = ~go >> known;
        return stop != 0 ? i + static_cast<uint32_t>(__builtin_ctz(stop)) : n;
    }
    while (i < n && byte_goes_on(a[i], b[i], Punctuation))
        ++i;
    return i;
}

MV_AVX2 MV_NO_SANITIZE_ADDRESS uint32_t avx2_equal_prefix(const uint8_t* a, const uint8_t* b,
                                                         uint32_t n, bool stop_at_punctuation) {
    return stop_at_punctuation ? equal_prefix_n<true>(a, b, n) : equal_prefix_n<false>(a, b, n);
}

// --- byte_length, unit_length ------------------------------------------------
//
// First the 32 bytes at s, or where they would cross a page the aligned
// block that holds s[0] (its bytes before s shifted out of the mask); then
// aligned blocks only, single ones up to a 128-byte boundary, then four at
// a time. A 128-byte group at a multiple of 128 lies within one page, so
// reading all of it when its first byte is one the string holds cannot
// fault. The loads start before s and pass the NUL, so this path is not
// instrumented (see kernels.h); they are lddqu, a builtin rather than a
// dereference, for the same reason as in equal_bits above.

constexpr uint32_t Group = 128;

template <uint32_t Elem>
MV_AVX2 MV_NO_SANITIZE_ADDRESS inline __m256i nul_lanes(uintptr_t p) {
    const __m256i v = _mm256_lddqu_si256(reinterpret_cast<const __m256i*>(p));
    if constexpr (Elem == 1)
        return _mm256_cmpeq_epi8(v, _mm256_setzero_si256());
    else
        return _mm256_cmpeq_epi16(v, _mm256_setzero_si256());
}

template <uint32_t Elem>
MV_AVX2 MV_NO_SANITIZE_ADDRESS inline uint32_t nul_bits(uintptr_t p) {
    return static_cast<uint32_t>(_mm256_movemask_epi8(nul_lanes<Elem>(p)));
}

// s is Elem-aligned; max < 2^31 elements.
template <uint32_t Elem>
MV_AVX2 MV_NO_SANITIZE_ADDRESS uint32_t length_with(uintptr_t s, uint32_t max) {
    if (max == 0)
        return 0;
    const uint32_t limit = max * Elem;  // in bytes
    const uint32_t skip = static_cast<uint32_t>(s & (Block - 1));
    // The first block: the 32 bytes at s where they lie within s's page
    // (a string shorter than a block is then found in one load), otherwise
    // the aligned block that holds s, its bytes before s shifted out.
    uint32_t bits;
    if ((s & (KernelPageSize - 1)) <= KernelPageSize - Block)
        bits = nul_bits<Elem>(s);
    else
        bits = nul_bits<Elem>(s - skip) >> skip;
    if (bits != 0) {
        const uint32_t k = static_cast<uint32_t>(__builtin_ctz(bits)) / Elem;
        return k < max ? k : max;
    }
    uint32_t done = Block - skip;  // bytes of s known to hold no NUL
    for (; ((s + done) & (Group - 1)) != 0; done += Block) {
        if (done >= limit)
            return max;
        bits = nul_bits<Elem>(s + done);
        if (bits != 0) {
            const uint32_t k = (done + static_cast<uint32_t>(__builtin_ctz(bits))) / Elem;
            return k < max ? k : max;
        }
    }
    for (; done < limit; done += Group) {
        const uintptr_t p = s + done;
        const __m256i any = _mm256_or_si256(_mm256_or_si256(nul_lanes<Elem>(p), nul_lanes<Elem>(p + 32)),
                                            _mm256_or_si256(nul_lanes<Elem>(p + 64), nul_lanes<Elem>(p + 96)));
        if (_mm256_testz_si256(any, any))
            continue;
        for (uint32_t b = 0;; b += Block) {
            bits = nul_bits<Elem>(p + b);
            if (bits != 0) {
                const uint32_t k = (done + b + static_cast<uint32_t>(__builtin_ctz(bits))) / Elem;
                return k < max ? k : max;
            }
        }
    }
    return max;
}

MV_AVX2 MV_NO_SANITIZE_ADDRESS uint32_t avx2_byte_length(const uint8_t* s, uint32_t max) {
    return length_with<1>(reinterpret_cast<uintptr_t>(s), max);
}

MV_AVX2 MV_NO_SANITIZE_ADDRESS uint32_t avx2_unit_length(const uint16_t* s, uint32_t max) {
    const uintptr_t p = reinterpret_cast<uintptr_t>(s);
    if ((p & 1) != 0)
        return scalar_unit_length(s, max);
    return length_with<2>(p, max);
}

}  // namespace

const KernelSet Avx2Kernels = {
    "avx2",
    avx2_map_bytes,
    avx2_widen,
    avx2_narrow,
    avx2_equal_prefix,
    avx2_byte_length,
    avx2_unit_length,
};
