// The AVX-512 kernel set (F, BW, VL, VBMI). Written with the Intel
// intrinsics only; avx512_compat.h makes them either the instructions
// (target attributes per function, as in avx2.cpp) or SIMDe's emulation,
// so the same code is tested on machines without the level.
//
// VBMI's vpermi2b looks up 128 bytes held in two registers, indexed by the
// low seven bits of each byte, so a 256-entry byte table is two lookups and
// a select on the top bit, for 64 bytes at a time. Every kernel steps in
// blocks of 64 bytes (or 64 code units) and ends with one masked block:
// masked loads and stores touch only the lanes of their mask and never
// fault on the others, so nothing is read or written outside [0, n) and no
// count needs a scalar loop. equal_prefix also keeps each read within one
// page of each string, and byte_length and unit_length read aligned blocks
// (see kernels.h).
//
// The i686 build has eight vector and eight mask registers. The tables are
// constant data the instructions read as memory operands where the
// registers run out.
#include "kernels/avx512_compat.h"

#include "kernels/byte_maps.h"
#include "kernels/narrow_plan.h"
#include "kernels/scalar.h"
#include "tables/unicode_table.h"

namespace {

constexpr uint32_t Block = 64;

// 64 bytes of constant data, aligned for one load.
struct alignas(64) Zmm {
    uint8_t b[64];
};

MV_AVX512 inline __m512i zmm(const Zmm& z) {
    return _mm512_load_si512(z.b);
}

MV_AVX512 inline __m512i load64(const void* p) {
    return _mm512_loadu_si512(p);
}

MV_AVX512 inline void store64(void* p, __m512i v) {
    _mm512_storeu_si512(p, v);
}

// Lane numbers, for the masks of the first n lanes: a compare of these
// with n gives the mask in a mask register directly. Built in general
// registers instead, a 64-bit mask reaches a mask register on i686 through
// two 32-bit stores and one 64-bit load, which stalls store forwarding.
struct LaneNumbers {
    Zmm bytes;     // 0..63
    Zmm units_lo;  // 16-bit 0..31
    Zmm units_hi;  // 16-bit 32..63
};

constexpr LaneNumbers make_lane_numbers() {
    LaneNumbers l{};
    for (unsigned i = 0; i < 64; ++i)
        l.bytes.b[i] = static_cast<uint8_t>(i);
    for (unsigned i = 0; i < 32; ++i) {
        l.units_lo.b[2 * i] = static_cast<uint8_t>(i);
        l.units_hi.b[2 * i] = static_cast<uint8_t>(32 + i);
    }
    return l;
}

constexpr LaneNumbers Lanes = make_lane_numbers();

// The first n byte lanes, n <= 64.
MV_AVX512 inline __mmask64 first_lanes64(uint32_t n) {
    return _mm512_cmplt_epu8_mask(zmm(Lanes.bytes), _mm512_set1_epi8(static_cast<char>(n)));
}

// Of the first n 16-bit lanes of two registers (n <= 64), those of the
// first register and those of the second.
MV_AVX512 inline __mmask32 first_units_lo(uint32_t n) {
    return _mm512_cmplt_epu16_mask(zmm(Lanes.units_lo), _mm512_set1_epi16(static_cast<short>(n)));
}
MV_AVX512 inline __mmask32 first_units_hi(uint32_t n) {
    return _mm512_cmplt_epu16_mask(zmm(Lanes.units_hi), _mm512_set1_epi16(static_cast<short>(n)));
}

// The index of the lowest set bit of a non-zero mask, in 32-bit halves:
// the DLL links no libgcc, whose __ctzdi2 __builtin_ctzll needs on i686.
inline uint32_t lowest_lane(uint64_t m) {
    const uint32_t lo = static_cast<uint32_t>(m);
    return lo != 0 ? static_cast<uint32_t>(__builtin_ctz(lo))
                   : 32 + static_cast<uint32_t>(__builtin_ctz(static_cast<uint32_t>(m >> 32)));
}

// How many bytes a first, masked block takes so that the next block's
// stores to dst are aligned: 0 when dst already is or when n fits one
// block.
inline uint32_t head_to_align(const void* dst, uint32_t n) {
    const uint32_t gap = static_cast<uint32_t>(0u - reinterpret_cast<uintptr_t>(dst)) & (Block - 1);
    return n > Block ? gap : 0;
}

// A byte table as four registers' worth: quarter q holds entries
// 64q .. 64q + 63.
struct Table256 {
    Zmm q[4];
};

constexpr Table256 table256(const ByteTable& t) {
    Table256 r{};
    for (unsigned b = 0; b < 256; ++b)
        r.q[b / 64].b[b % 64] = t[b];
    return r;
}

// t[v] for each byte: vpermi2b over entries 0..127 and over 128..255,
// then the second where the byte's top bit is set.
MV_AVX512 inline __m512i lookup256(__m512i v, __m512i t0, __m512i t1, __m512i t2, __m512i t3) {
    const __m512i low = _mm512_permutex2var_epi8(t0, v, t1);
    const __m512i high = _mm512_permutex2var_epi8(t2, v, t3);
    return _mm512_mask_blend_epi8(_mm512_movepi8_mask(v), low, high);
}

// --- map_bytes ---------------------------------------------------------------

constexpr Table256 MapTables[ByteMapCount] = {
    table256(*ByteMapTables[MapUpper]),
    table256(*ByteMapTables[MapLower]),
    table256(*ByteMapTables[MapAnsiToOem]),
    table256(*ByteMapTables[MapOemToAnsi]),
};

// The masked form of a block: the first len lanes at i, len < 64.
MV_AVX512 inline void map_part(const uint8_t* src, uint8_t* dst, uint32_t len, __m512i t0, __m512i t1,
                               __m512i t2, __m512i t3) {
    const __mmask64 k = first_lanes64(len);
    _mm512_mask_storeu_epi8(dst, k, lookup256(_mm512_maskz_loadu_epi8(k, src), t0, t1, t2, t3));
}

// 16 <= n < 64 as two halves that overlap, bytes 0 .. h - 1 and n - h ..
// n - 1 for h = 16 or 32, in one register, with plain loads and stores:
// a masked store is slower to reach a later load of the same bytes (the
// string exports measure the string they then convert in place). Both
// halves are loaded before either is stored, so in place the overlap is
// read unmapped.
MV_AVX512 inline void map_short(const uint8_t* src, uint8_t* dst, uint32_t n, __m512i t0, __m512i t1,
                                __m512i t2, __m512i t3) {
    if (n <= 32) {
        const __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src));
        const __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + n - 16));
        const __m512i r = lookup256(_mm512_inserti32x4(_mm512_castsi128_si512(lo), hi, 1), t0, t1, t2, t3);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), _mm512_castsi512_si128(r));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + n - 16), _mm512_extracti32x4_epi32(r, 1));
    } else {
        const __m256i lo = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src));
        const __m256i hi = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + n - 32));
        const __m512i r = lookup256(_mm512_inserti64x4(_mm512_castsi256_si512(lo), hi, 1), t0, t1, t2, t3);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst), _mm512_castsi512_si256(r));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + n - 32), _mm512_extracti64x4_epi64(r, 1));
    }
}

// Blocks in order from the start, so in place each block is read before
// it is written and no block overlaps another. A first, masked block
// brings dst to a 64-byte boundary, so the stores do not split cache
// lines (in place, the loads neither).
MV_AVX512 void avx512_map_bytes(ByteMapId map, const uint8_t* src, uint8_t* dst, uint32_t n) {
    const Table256& t = MapTables[map < ByteMapCount ? map : MapOemToAnsi];
    const __m512i t0 = zmm(t.q[0]), t1 = zmm(t.q[1]), t2 = zmm(t.q[2]), t3 = zmm(t.q[3]);
    if (n >= 16 && n < Block) {
        map_short(src, dst, n, t0, t1, t2, t3);
        return;
    }
    uint32_t i = head_to_align(dst, n);
    if (i != 0)
        map_part(src, dst, i, t0, t1, t2, t3);
    for (; n - i >= Block; i += Block) {
        __m512i v = load64(src + i);
        MV_KEEP_IN_REGISTER(v);
        store64(dst + i, lookup256(v, t0, t1, t2, t3));
    }
    if (i < n)
        map_part(src + i, dst + i, n - i, t0, t1, t2, t3);
}

// --- widen -------------------------------------------------------------------
//
// Bytes below 0x80 are their own code unit. For the others, the low and the
// high byte of the unit are each one vpermi2b over 128 entries; the two are
// then interleaved into units.

struct WidenTables {
    Zmm lo[2];  // low byte of the unit of 0x80 + i
    Zmm hi[2];  // high byte
    Zmm order;  // quadwords 0 4 1 5 2 6 3 7, see widen_block
};

constexpr WidenTables make_widen_tables() {
    WidenTables w{};
    for (unsigned i = 0; i < 128; ++i) {
        w.lo[i / 64].b[i % 64] = static_cast<uint8_t>(AnsiToUnicodeTable[0x80 + i] & 0xFF);
        w.hi[i / 64].b[i % 64] = static_cast<uint8_t>(AnsiToUnicodeTable[0x80 + i] >> 8);
    }
    constexpr uint8_t quad[8] = {0, 4, 1, 5, 2, 6, 3, 7};
    for (unsigned q = 0; q < 8; ++q)
        w.order.b[q * 8] = quad[q];  // little-endian 64-bit indices
    return w;
}

constexpr WidenTables Widen = make_widen_tables();

// The units of 64 bytes: those of bytes 0..31 in u0, of 32..63 in u1.
MV_AVX512 inline void widen_block(__m512i bytes, __m512i* u0, __m512i* u1) {
    // vpunpck*bw interleave within 128-bit lanes: with the quadwords in
    // this order, the low unpack gives bytes 0..31 in order and the high
    // one bytes 32..63.
    const __m512i v = _mm512_permutexvar_epi64(zmm(Widen.order), bytes);
    const __mmask64 high = _mm512_movepi8_mask(v);
    const __m512i lo = _mm512_mask2_permutex2var_epi8(zmm(Widen.lo[0]), v, high, zmm(Widen.lo[1]));
    const __m512i hi = _mm512_maskz_permutex2var_epi8(high, zmm(Widen.hi[0]), v, zmm(Widen.hi[1]));
    *u0 = _mm512_unpacklo_epi8(lo, hi);
    *u1 = _mm512_unpackhi_epi8(lo, hi);
}

// The first len units (len < 64) at i, masked.
MV_AVX512 inline void widen_part(const uint8_t* src, uint16_t* dst, uint32_t len) {
    __m512i u0, u1;
    widen_block(_mm512_maskz_loadu_epi8(first_lanes64(len), src), &u0, &u1);
    _mm512_mask_storeu_epi16(dst, first_units_lo(len), u0);
    _mm512_mask_storeu_epi16(dst + 32, first_units_hi(len), u1);
}

MV_AVX512 void avx512_widen(const uint8_t* __restrict src, uint16_t* __restrict dst, uint32_t n) {
    // Unlike map_bytes, aligning dst with a first block measured no faster.
    uint32_t i = 0;
    __m512i u0, u1;
    for (; n - i >= Block; i += Block) {
        widen_block(load64(src + i), &u0, &u1);
        store64(dst + i, u0);
        store64(dst + i + 32, u1);
    }
    if (i < n)
        widen_part(src + i, dst + i, n - i);
}

// --- narrow ------------------------------------------------------------------
//
// A code unit below 0x80 is its own byte. Every other unit of the table
// gets a slot: its low byte XOR a key chosen by its high byte, so the
// units of pages 0x00, 0x04, 0x20 and 0x21 (all the table has above ASCII)
// fall in distinct slots of one 256-entry byte table. The byte found in
// the slot is then widened back and compared with the unit: only where
// the two agree is it the unit's byte. Any other unit, from a slot that is
// empty or holds another unit's byte, is looked up one by one
// (narrow_lookups), as are all units outside the table. The comparison
// makes the result exact for every unit; the slots only decide how many
// units the vector path finishes.

// The slot key of each high byte, by its low six bits (vpermb reads only
// those). High bytes other than 0x20 and 0x21 get 0; a unit of another
// page that lands in a used slot fails the comparison.
constexpr uint8_t slot_key(unsigned high) {
    switch (high & 63) {
    case 0x20: return 0xC0;  // 0x2013..0x203A to 0xD3..0xFA, U+20AC to 0x6C
    case 0x21: return 0x80;  // U+2116, U+2122 to 0x96, 0xA2
    default: return 0;       // 0x0098, 0x00A0..0x00BB; 0x0401..0x045F, 0x0490, 0x0491
    }
}

constexpr uint8_t slot_of(unsigned unit) {
    return static_cast<uint8_t>((unit & 0xFF) ^ slot_key(unit >> 8));
}

struct NarrowTables {
    Zmm slot[4];     // the byte whose unit has this slot, 0 for none
    Zmm unit_lo[2];  // as WidenTables: the unit of byte 0x80 + i
    Zmm unit_hi[2];
    Zmm key;         // slot_key by high byte & 63
    Zmm even;        // the low bytes of 64 units from two registers
    Zmm odd;         // their high bytes
    uint32_t collisions;  // units above ASCII that found their slot taken
};

constexpr NarrowTables make_narrow_tables() {
    NarrowTables t{};
    for (unsigned b = 0x80; b < 0x100; ++b) {
        const uint8_t s = slot_of(AnsiToUnicodeTable[b]);
        if (t.slot[s / 64].b[s % 64] != 0)
            ++t.collisions;
        else
            t.slot[s / 64].b[s % 64] = static_cast<uint8_t>(b);
    }
    for (unsigned i = 0; i < 128; ++i) {
        t.unit_lo[i / 64].b[i % 64] = static_cast<uint8_t>(AnsiToUnicodeTable[0x80 + i] & 0xFF);
        t.unit_hi[i / 64].b[i % 64] = static_cast<uint8_t>(AnsiToUnicodeTable[0x80 + i] >> 8);
    }
    for (unsigned h = 0; h < 64; ++h)
        t.key.b[h] = slot_key(h);
    for (unsigned i = 0; i < 64; ++i) {
        t.even.b[i] = static_cast<uint8_t>(2 * i);  // byte 2i of the pair of registers
        t.odd.b[i] = static_cast<uint8_t>(2 * i + 1);
    }
    return t;
}

constexpr NarrowTables Narrow = make_narrow_tables();

// Every unit above ASCII that has a byte has a slot of its own, so the
// vector path finishes all of them.
static_assert(Narrow.collisions == 0, "one slot per unit");

// An empty slot reads as byte 0, which the comparison widens as 0x80 (the
// lookups use the low seven bits). That unit has a slot of its own, so no
// unit that lands in an empty slot is it, and the comparison fails there.
static_assert(Narrow.slot[slot_of(AnsiToUnicodeTable[0x80]) / 64].b[slot_of(AnsiToUnicodeTable[0x80]) % 64] ==
              0x80);

// The model of one lane, as narrow_block computes it: the byte, or -1 for
// a lane left to the lookups.
constexpr int narrow_lane(unsigned unit) {
    const unsigned lo = unit & 0xFF, hi = unit >> 8;
    if (unit < 0x80)
        return static_cast<int>(unit);
    const uint8_t s = static_cast<uint8_t>(lo ^ Narrow.key.b[hi & 63]);
    const uint8_t b = Narrow.slot[s / 64].b[s % 64];
    if (Narrow.unit_lo[(b & 127) / 64].b[b % 64] == lo && Narrow.unit_hi[(b & 127) / 64].b[b % 64] == hi)
        return b;
    return -1;
}

// Checked over the pages the table uses and their neighbours: every lane
// the vector path finishes has the table's byte, and every unit of the
// table is finished there.
constexpr bool narrow_lanes_agree(unsigned page) {
    for (unsigned lo = 0; lo < 256; ++lo) {
        const unsigned unit = page << 8 | lo;
        const int v = narrow_lane(unit), k = table_byte_of(unit);
        if (v != k)
            return false;
    }
    return true;
}
static_assert(narrow_lanes_agree(0x00) && narrow_lanes_agree(0x01));
static_assert(narrow_lanes_agree(0x04) && narrow_lanes_agree(0x05));
static_assert(narrow_lanes_agree(0x20) && narrow_lanes_agree(0x21));
static_assert(narrow_lanes_agree(0x40) && narrow_lanes_agree(0x44) && narrow_lanes_agree(0x60),
              "pages whose key aliases a used one");

// 64 units u0 (0..31) and u1 (32..63) to their bytes. found and ascii get
// a bit for each unit the vector path finishes; the others are left to
// the lookups. The masks stay in mask registers (the k-register
// intrinsics): as plain 64-bit integers, the i686 build would move them
// through pairs of general registers and the stack on every block.
MV_AVX512 inline __m512i narrow_block(__m512i u0, __m512i u1, __mmask64* found, __mmask64* ascii) {
    const __m512i lo = _mm512_permutex2var_epi8(u0, zmm(Narrow.even), u1);
    const __m512i hi = _mm512_permutex2var_epi8(u0, zmm(Narrow.odd), u1);
    const __m512i slot = _mm512_xor_si512(lo, _mm512_permutexvar_epi8(hi, zmm(Narrow.key)));
    const __m512i b = lookup256(slot, zmm(Narrow.slot[0]), zmm(Narrow.slot[1]), zmm(Narrow.slot[2]),
                                zmm(Narrow.slot[3]));
    const __m512i back_lo = _mm512_permutex2var_epi8(zmm(Narrow.unit_lo[0]), b, zmm(Narrow.unit_lo[1]));
    const __m512i back_hi = _mm512_permutex2var_epi8(zmm(Narrow.unit_hi[0]), b, zmm(Narrow.unit_hi[1]));
    *found = _mm512_mask_cmpeq_epi8_mask(_mm512_cmpeq_epi8_mask(back_lo, lo), back_hi, hi);
    *ascii = _mm512_mask_cmplt_epu8_mask(_mm512_testn_epi8_mask(hi, hi), lo,
                                         _mm512_set1_epi8(static_cast<char>(0x80)));
    return _mm512_mask_mov_epi8(b, *ascii, lo);
}

// The lookups of the units whose bit is set in lookup.
MV_AVX512 bool lookups64(const uint16_t* src, uint8_t* dst, __mmask64 lookup, DefaultByte& d) {
    bool used = false;
    const uint64_t m = lookup;
    const uint32_t low = static_cast<uint32_t>(m), high = static_cast<uint32_t>(m >> 32);
    if (low != 0 && narrow_lookups(src, dst, low, d))
        used = true;
    if (high != 0 && narrow_lookups(src + 32, dst + 32, high, d))
        used = true;
    return used;
}

// The first len units (len < 64) at src, masked. Lanes past len load as
// U+0000, which needs no lookup.
MV_AVX512 bool narrow_part(const uint16_t* src, uint8_t* dst, uint32_t len, DefaultByte& d) {
    const __mmask64 k = first_lanes64(len);
    __mmask64 found, ascii;
    const __m512i u0 = _mm512_maskz_loadu_epi16(first_units_lo(len), src);
    const __m512i u1 = _mm512_maskz_loadu_epi16(first_units_hi(len), src + 32);
    _mm512_mask_storeu_epi8(dst, k, narrow_block(u0, u1, &found, &ascii));
    const __mmask64 lookup = _kandn_mask64(_kor_mask64(found, ascii), k);
    return !_kortestz_mask64_u8(lookup, lookup) && lookups64(src, dst, lookup, d);
}

MV_AVX512 bool avx512_narrow(const uint16_t* __restrict src, uint8_t* __restrict dst, uint32_t n,
                             const char* default_char) {
    DefaultByte d = {default_char, -1};
    bool used = false;
    // No first block to align either pointer: measured, it made the loop
    // slower whichever of the two it aligned.
    uint32_t i = 0;
    __mmask64 found, ascii;
    for (; n - i >= Block; i += Block) {
        __m512i u0 = load64(src + i), u1 = load64(src + i + 32);
        MV_KEEP_IN_REGISTER(u0);
        MV_KEEP_IN_REGISTER(u1);
        store64(dst + i, narrow_block(u0, u1, &found, &ascii));
        if (!_kortestc_mask64_u8(found, ascii) &&
            lookups64(src + i, dst + i, _knot_mask64(_kor_mask64(found, ascii)), d))
            used = true;
    }
    if (i < n && narrow_part(src + i, dst + i, n - i, d))
        used = true;
    return used;
}

// --- equal_prefix ------------------------------------------------------------

// A bit for each of the lanes in k where the prefix goes on: the bytes are
// equal, not NUL and, with Punctuation, not 0x27 or 0x2D. Each test masks
// the next, so the masks stay in mask registers.
template <bool Punctuation>
MV_AVX512 inline __mmask64 go_on(__m512i va, __m512i vb, __mmask64 k) {
    __mmask64 go = _mm512_mask_cmpeq_epi8_mask(_mm512_mask_test_epi8_mask(k, va, va), va, vb);
    if constexpr (Punctuation) {
        go = _mm512_mask_cmpneq_epi8_mask(go, va, _mm512_set1_epi8(0x27));
        go = _mm512_mask_cmpneq_epi8_mask(go, va, _mm512_set1_epi8(0x2D));
    }
    return go;
}

// A read of 64 bytes that AddressSanitizer does not check, for blocks that
// may pass a NUL: a masked load is a builtin, not a dereference, so gcc
// does not instrument it even where it inlines the intrinsic into an
// instrumented function.
MV_AVX512 MV_AVX512_UNCHECKED inline __m512i load64_unchecked(const uint8_t* p) {
    return _mm512_maskz_loadu_epi8(~__mmask64{0}, p);
}

// Each step reads up to 64 bytes that lie within [0, n) and within the
// page of byte i of each string; a step that a page end or n cuts short is
// one masked read. Byte i is known readable (every byte before it is
// equal and not NUL), so no read reaches a page the strings do not
// occupy.
template <bool Punctuation>
MV_AVX512 MV_AVX512_UNCHECKED uint32_t equal_prefix_n(const uint8_t* a, const uint8_t* b, uint32_t n) {
    uint32_t i = 0;
    while (i < n) {
        const uint32_t room_a = KernelPageSize - (reinterpret_cast<uintptr_t>(a + i) & (KernelPageSize - 1));
        const uint32_t room_b = KernelPageSize - (reinterpret_cast<uintptr_t>(b + i) & (KernelPageSize - 1));
        uint32_t len = room_a < room_b ? room_a : room_b;
        if (len > n - i)
            len = n - i;
        __mmask64 go, k;
        if (len >= Block) {
            // Whole blocks up to the nearer of the page end and n.
            const uint32_t end = i + (len & ~(Block - 1));
            do {
                go = go_on<Punctuation>(load64_unchecked(a + i), load64_unchecked(b + i), ~__mmask64{0});
                if (!_kortestc_mask64_u8(go, go))
                    return i + lowest_lane(_knot_mask64(go));
                i += Block;
            } while (i < end);
            continue;
        }
        k = first_lanes64(len);
        go = go_on<Punctuation>(_mm512_maskz_loadu_epi8(k, a + i), _mm512_maskz_loadu_epi8(k, b + i), k);
        if (!_kortestc_mask64_u8(go, _knot_mask64(k)))
            return i + lowest_lane(_knot_mask64(go));
        i += len;
    }
    return n;
}

MV_AVX512 MV_AVX512_UNCHECKED uint32_t avx512_equal_prefix(const uint8_t* a, const uint8_t* b, uint32_t n,
                                                             bool stop_at_punctuation) {
    return stop_at_punctuation ? equal_prefix_n<true>(a, b, n) : equal_prefix_n<false>(a, b, n);
}

// --- byte_length, unit_length ------------------------------------------------
//
// First the 64 bytes at s, or where they would cross a page the aligned
// block that holds s[0] (its lanes before s shifted out of the mask); then
// aligned 64-byte blocks only, single ones up to a 256-byte boundary, then
// four at a time, their minimum tested for a zero lane. A 256-byte group
// at a multiple of 256 lies within one page, so reading all of it when its
// first byte is one the string holds cannot fault. The reads pass the NUL,
// so this path is not instrumented (see kernels.h); the loads are masked
// loads, builtins rather than dereferences, as in equal_prefix.

constexpr uint32_t Group = 256;

// A bit for each NUL element of the aligned block at p, for elements of
// Elem bytes: 64 bits for bytes, 32 for units.
template <uint32_t Elem>
MV_AVX512 MV_AVX512_UNCHECKED inline uint64_t nul_elements(uintptr_t p) {
    const __m512i v = load64_unchecked(reinterpret_cast<const uint8_t*>(p));
    if constexpr (Elem == 1)
        return _mm512_testn_epi8_mask(v, v);
    else
        return _mm512_testn_epi16_mask(v, v);
}

// Whether v has a zero element.
template <uint32_t Elem>
MV_AVX512 inline bool any_zero(__m512i v) {
    if constexpr (Elem == 1) {
        const __mmask64 z = _mm512_testn_epi8_mask(v, v);
        return !_kortestz_mask64_u8(z, z);
    } else {
        const __mmask32 z = _mm512_testn_epi16_mask(v, v);
        return !_kortestz_mask32_u8(z, z);
    }
}

// The element index of the first NUL of a block that has one, done bytes
// from s, capped at max.
template <uint32_t Elem>
inline uint32_t nul_at(uint32_t done, uint64_t nul, uint32_t max) {
    const uint32_t k = done / Elem + lowest_lane(nul);
    return k < max ? k : max;
}

// s is Elem-aligned; max < 2^31 elements.
template <uint32_t Elem>
MV_AVX512 MV_AVX512_UNCHECKED uint32_t length_n(uintptr_t s, uint32_t max) {
    if (max == 0)
        return 0;
    const uint32_t limit = max * Elem;  // in bytes, below 2^32
    const uint32_t skip = static_cast<uint32_t>(s & (Block - 1));
    // The first block: the 64 bytes at s where they lie within s's page (a
    // string shorter than a block is then found in one load), otherwise
    // the aligned block that holds s, its elements before s shifted out.
    uint64_t nul;
    if ((s & (KernelPageSize - 1)) <= KernelPageSize - Block)
        nul = nul_elements<Elem>(s);
    else
        nul = nul_elements<Elem>(s - skip) >> (skip / Elem);
    if (nul != 0)
        return nul_at<Elem>(0, nul, max);
    uint32_t done = Block - skip;  // bytes of s known to hold no NUL
    for (; ((s + done) & (Group - 1)) != 0; done += Block) {
        if (done >= limit)
            return max;
        nul = nul_elements<Elem>(s + done);
        if (nul != 0)
            return nul_at<Elem>(done, nul, max);
    }
    for (; done < limit; done += Group) {
        const uint8_t* p = reinterpret_cast<const uint8_t*>(s + done);
        __m512i least;
        if constexpr (Elem == 1)
            least = _mm512_min_epu8(_mm512_min_epu8(load64_unchecked(p), load64_unchecked(p + 64)),
                                    _mm512_min_epu8(load64_unchecked(p + 128), load64_unchecked(p + 192)));
        else
            least = _mm512_min_epu16(_mm512_min_epu16(load64_unchecked(p), load64_unchecked(p + 64)),
                                     _mm512_min_epu16(load64_unchecked(p + 128), load64_unchecked(p + 192)));
        if (!any_zero<Elem>(least))
            continue;
        for (uint32_t b = 0; b < Group; b += Block) {
            nul = nul_elements<Elem>(s + done + b);
            if (nul != 0)
                return nul_at<Elem>(done + b, nul, max);
        }
    }
    return max;
}

// 16 bytes at p, for the first steps of byte_length; the read may pass a
// NUL (see kernels.h). The emulated build reads them byte by byte, as its
// masked loads do.
#if defined(MORVANE_AVX512_EMULATED)
MV_NO_SANITIZE_ADDRESS inline __m128i load16_unchecked(const uint8_t* p) {
    alignas(16) uint8_t lanes[16];
    for (unsigned i = 0; i < 16; ++i)
        lanes[i] = p[i];
    return _mm_load_si128(reinterpret_cast<const __m128i*>(lanes));
}
#else
MV_AVX512 MV_AVX512_UNCHECKED inline __m128i load16_unchecked(const uint8_t* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}
#endif

// A bit for each NUL of the 16 bytes at p.
MV_AVX512 MV_AVX512_UNCHECKED inline uint32_t nul_bytes16(const uint8_t* p) {
    return static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(load16_unchecked(p), _mm_setzero_si128())));
}

// Where the first 32 bytes lie within s's page, they are looked at as two
// 16-byte loads before the 64-byte blocks: a string converted in place
// was stored by the previous call as 16-byte halves (map_short), and a
// wider load over those stores waits until they reach the cache, while a
// load of the same 16 bytes takes them straight from the store.
MV_AVX512 MV_AVX512_UNCHECKED uint32_t avx512_byte_length(const uint8_t* s, uint32_t max) {
    if (max == 0)
        return 0;
    uintptr_t p = reinterpret_cast<uintptr_t>(s);
    uint32_t done = 0;
    if ((p & (KernelPageSize - 1)) <= KernelPageSize - 32) {
        uint32_t nul = nul_bytes16(s);
        if (nul != 0 || max <= 16)
            return nul_at<1>(0, nul | 1u << 16, max);
        nul = nul_bytes16(s + 16);
        if (nul != 0 || max <= 32)
            return nul_at<1>(16, nul | 1u << 16, max);
        p += 32;
        done = 32;
    }
    return done + length_n<1>(p, max - done);
}

MV_AVX512 MV_AVX512_UNCHECKED uint32_t avx512_unit_length(const uint16_t* s, uint32_t max) {
    const uintptr_t p = reinterpret_cast<uintptr_t>(s);
    if ((p & 1) != 0)
        return scalar_unit_length(s, max);
    return length_n<2>(p, max);
}

}  // namespace

const KernelSet Avx512Kernels = {
    "avx512",
    avx512_map_bytes,
    avx512_widen,
    avx512_narrow,
    avx512_equal_prefix,
    avx512_byte_length,
    avx512_unit_length,
};
