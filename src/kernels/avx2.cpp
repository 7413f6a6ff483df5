// The AVX2 kernel set. Functions that need the instructions carry them
// in their own target attribute, so nothing outside this file is compiled
// for AVX2; dispatch.cpp hands this set out only on a CPU that has them.
//
// Every kernel works on blocks of 32 bytes (16 code units for a 256-bit
// register of UTF-16). A count that is not a multiple of the block ends
// with one more block that overlaps the one before, so the last bytes are
// not stepped one by one; counts below one block take the scalar loop.
// Nothing reads or writes outside [0, n), except equal_prefix's reads
// within a page (see kernels.h).
//
// The i686 build has eight vector registers, so the loops keep few values
// live: the constants that do not fit stay as memory operands of the
// instructions that use them (loads from the read-only tables), which cost
// no more than a register and are never rebuilt inside a loop.
#include <immintrin.h>

#include <utility>

#include "kernels/byte_map_plan.h"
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
// dst == src its overlap with the block before is read unmapped.
template <ByteMapId Map>
MV_AVX2 void map_bytes_n(const uint8_t* src, uint8_t* dst, uint32_t n) {
    const uint32_t last = n - Block;
    const __m256i tail = map_block<Map>(load32(src + last));
    for (uint32_t i = 0; i < last; i += Block)
        store32(dst + i, map_block<Map>(load32(src + i)));
    store32(dst + last, tail);
}

MV_AVX2 void avx2_map_bytes(ByteMapId map, const uint8_t* src, uint8_t* dst, uint32_t n) {
    if (n < Block) {
        scalar_map_bytes(map, src, dst, n);
        return;
    }
    // Only the four ids exist; the last one takes whatever is left.
    if (map == MapUpper)
        map_bytes_n<MapUpper>(src, dst, n);
    else if (map == MapLower)
        map_bytes_n<MapLower>(src, dst, n);
    else if (map == MapAnsiToOem)
        map_bytes_n<MapAnsiToOem>(src, dst, n);
    else
        map_bytes_n<MapOemToAnsi>(src, dst, n);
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

// 32 bytes to 32 code units at dst.
MV_AVX2 inline void widen_block(const uint8_t* __restrict src, uint16_t* __restrict dst) {
    // Quadwords 0 2 1 3: the unpacks below work within 128-bit halves, and
    // this order makes their outputs units 0..15 and 16..31.
    const __m256i v = _mm256_permute4x64_epi64(load32(src), 0xD8);
    const __m256i high = _mm256_and_si256(_mm256_srli_epi16(v, 4), _mm256_set1_epi8(0x0F));
    __m256i lo = _mm256_add_epi8(v, _mm256_shuffle_epi8(row16(Widen.lo_shift), high));
    __m256i hi = _mm256_shuffle_epi8(row16(Widen.hi_row), high);
    xor_widen_rows(v, &lo, &hi, std::make_integer_sequence<uint32_t, Widen.row_count>());
    store32(dst, _mm256_unpacklo_epi8(lo, hi));
    store32(dst + 16, _mm256_unpackhi_epi8(lo, hi));
}

MV_AVX2 void avx2_widen(const uint8_t* __restrict src, uint16_t* __restrict dst, uint32_t n) {
    if (n < Block) {
        scalar_widen(src, dst, n);
        return;
    }
    const uint32_t last = n - Block;
    for (uint32_t i = 0; i < last; i += Block)
        widen_block(src + i, dst + i);
    widen_block(src + last, dst + last);
}

// --- narrow ------------------------------------------------------------------

// 32 code units to bytes at dst: units below 0x80 are their byte and
// U+0410..U+044F are 0xC0..0xFF. Returns a bit for each unit that is
// neither; its byte is left for the caller to fill.
MV_AVX2 inline uint32_t narrow_block(const uint16_t* __restrict src, uint8_t* __restrict dst) {
    // A unit is below 0x80 when nothing is left of it shifted right by 7,
    // and in U+0410..U+044F when nothing is left of unit - 0x410 shifted
    // right by 6: the shifts need no constants, which the eight registers
    // of the i686 build could not all keep.
    const __m256i zero = _mm256_setzero_si256();
    const __m256i cyr_first = _mm256_set1_epi16(0x410);
    const __m256i cyr_shift = _mm256_set1_epi16(0x350);
    const __m256i u0 = load32(src);
    const __m256i u1 = load32(src + 16);
    const __m256i cyr0 = _mm256_cmpeq_epi16(_mm256_srli_epi16(_mm256_sub_epi16(u0, cyr_first), 6), zero);
    const __m256i cyr1 = _mm256_cmpeq_epi16(_mm256_srli_epi16(_mm256_sub_epi16(u1, cyr_first), 6), zero);
    const __m256i ok0 = _mm256_or_si256(cyr0, _mm256_cmpeq_epi16(_mm256_srli_epi16(u0, 7), zero));
    const __m256i ok1 = _mm256_or_si256(cyr1, _mm256_cmpeq_epi16(_mm256_srli_epi16(u1, 7), zero));
    // Below 0x100 for every unit that converts here, so the saturating
    // pack keeps it; the others get some byte that the caller replaces.
    const __m256i r0 = _mm256_sub_epi16(u0, _mm256_and_si256(cyr0, cyr_shift));
    const __m256i r1 = _mm256_sub_epi16(u1, _mm256_and_si256(cyr1, cyr_shift));
    store32(dst, _mm256_permute4x64_epi64(_mm256_packus_epi16(r0, r1), 0xD8));
    const __m256i ok = _mm256_permute4x64_epi64(_mm256_packs_epi16(ok0, ok1), 0xD8);
    return ~static_cast<uint32_t>(_mm256_movemask_epi8(ok));
}

// Fills the units of other marks with their byte or the default byte.
MV_AVX2 inline void narrow_others(const uint16_t* __restrict src, uint8_t* __restrict dst,
                                  uint32_t other, const char* default_char, bool* used) {
    do {
        const uint32_t j = static_cast<uint32_t>(__builtin_ctz(other));
        other &= other - 1;
        const int k = mv_reverse_lookup(src[j]);
        if (k >= 0) {
            dst[j] = static_cast<uint8_t>(k);
        } else {
            dst[j] = mv_default_byte(default_char);
            *used = true;
        }
    } while (other != 0);
}

MV_AVX2 bool avx2_narrow(const uint16_t* __restrict src, uint8_t* __restrict dst, uint32_t n,
                         const char* default_char) {
    if (n < Block)
        return scalar_narrow(src, dst, n, default_char);
    bool used = false;
    const uint32_t last = n - Block;
    for (uint32_t i = 0; i < last; i += Block) {
        const uint32_t other = narrow_block(src + i, dst + i);
        if (other != 0)
            narrow_others(src + i, dst + i, other, default_char, &used);
    }
    const uint32_t other = narrow_block(src + last, dst + last);
    if (other != 0)
        narrow_others(src + last, dst + last, other, default_char, &used);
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

}  // namespace

const KernelSet Avx2Kernels = {
    "avx2",
    avx2_map_bytes,
    avx2_widen,
    avx2_narrow,
    avx2_equal_prefix,
};
