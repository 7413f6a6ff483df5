// The one difference between the two builds of avx512.cpp.
//
// The real build (the DLL, and native trees on any CPU) compiles the
// kernels for AVX-512 F/BW/VL/VBMI through MV_AVX512, a target attribute
// on each function, as the other levels do; dispatch.cpp hands the set out
// only where cpuid and XCR0 allow it.
//
// The emulated build (MORVANE_AVX512_EMULATED, the native-avx512emu and
// fuzz-avx512emu presets) compiles the same source against SIMDe, which
// implements the Intel intrinsics with SSE2 instructions, so the kernels'
// logic runs, and is tested, on a CPU without AVX-512. MV_AVX512 is then
// empty. Debian's SIMDe (0.7.4) lacks the masked loads and stores and a
// few tests and compares that the kernels use; the shim below fills them
// in under the Intel names.
//
// The shim's masked loads and stores touch memory byte by byte, only the
// bytes whose mask bit is set, like the instructions, which never fault on
// a masked-off byte. A full-width read with a blend would fault at the end
// of a page where the real instruction does not, and so hide from the
// guard-page tests the very reads they exist to check. Like the
// instructions, which AddressSanitizer does not see, the shim's loads are
// not instrumented: equal_prefix reads past a NUL within a page, and the
// guard-page tests, not ASan, check where masked loads reach.
#pragma once

#include <cstdint>

#include "kernels/kernels.h"

#if defined(MORVANE_AVX512_EMULATED)

#define SIMDE_ENABLE_NATIVE_ALIASES
#include <simde/x86/avx512.h>

// clang warns that passing SIMDe's 64-byte vectors by value depends on
// whether AVX-512 is enabled; every function that does so here is internal
// to avx512.cpp, the one file that includes this header.
#if defined(__clang__)
#pragma clang diagnostic ignored "-Wpsabi"
#endif

#define MV_AVX512
#define MV_KEEP_IN_REGISTER(v) ((void)0)
// The reads that may pass a NUL are the shim's loads, which are not
// instrumented; the kernels around them touch only their own stack, and
// stay instrumented so that ASan keeps track of that stack.
#define MV_AVX512_UNCHECKED

// SIMDe names the mask types only with its own prefix.
using __mmask32 = simde__mmask32;
using __mmask64 = simde__mmask64;

namespace mv_avx512_shim {

MV_NO_SANITIZE_ADDRESS inline __m512i maskz_loadu_epi8(__mmask64 k, const void* p) {
    alignas(64) uint8_t lanes[64] = {};
    const auto* s = static_cast<const uint8_t*>(p);
    for (unsigned i = 0; i < 64; ++i)
        if ((k >> i) & 1)
            lanes[i] = s[i];
    return _mm512_load_si512(lanes);
}

MV_NO_SANITIZE_ADDRESS inline __m512i maskz_loadu_epi16(__mmask32 k, const void* p) {
    alignas(64) uint16_t lanes[32] = {};
    const auto* s = static_cast<const uint8_t*>(p);
    for (unsigned i = 0; i < 32; ++i)
        if ((k >> i) & 1)
            lanes[i] = static_cast<uint16_t>(s[2 * i] | s[2 * i + 1] << 8);
    return _mm512_load_si512(lanes);
}

inline void mask_storeu_epi8(void* p, __mmask64 k, __m512i v) {
    alignas(64) uint8_t lanes[64];
    _mm512_store_si512(lanes, v);
    auto* d = static_cast<uint8_t*>(p);
    for (unsigned i = 0; i < 64; ++i)
        if ((k >> i) & 1)
            d[i] = lanes[i];
}

inline void mask_storeu_epi16(void* p, __mmask32 k, __m512i v) {
    alignas(64) uint16_t lanes[32];
    _mm512_store_si512(lanes, v);
    auto* d = static_cast<uint8_t*>(p);
    for (unsigned i = 0; i < 32; ++i)
        if ((k >> i) & 1) {
            d[2 * i] = static_cast<uint8_t>(lanes[i]);
            d[2 * i + 1] = static_cast<uint8_t>(lanes[i] >> 8);
        }
}

// A bit for each byte lane where a & b is zero.
inline __mmask64 testn_epi8_mask(__m512i a, __m512i b) {
    return ~_mm512_test_epi8_mask(a, b);
}

// A bit for each 16-bit lane where a & b is zero.
inline __mmask32 testn_epi16_mask(__m512i a, __m512i b) {
    alignas(64) uint16_t x[32], y[32];
    _mm512_store_si512(x, a);
    _mm512_store_si512(y, b);
    __mmask32 k = 0;
    for (unsigned i = 0; i < 32; ++i)
        if ((x[i] & y[i]) == 0)
            k |= __mmask32{1} << i;
    return k;
}

inline __mmask64 mask_cmplt_epu8_mask(__mmask64 k, __m512i a, __m512i b) {
    return k & _mm512_cmplt_epu8_mask(a, b);
}

inline __mmask64 mask_cmpneq_epi8_mask(__mmask64 k, __m512i a, __m512i b) {
    return k & ~_mm512_cmpeq_epi8_mask(a, b);
}

inline __mmask32 cmplt_epu16_mask(__m512i a, __m512i b) {
    alignas(64) uint16_t x[32], y[32];
    _mm512_store_si512(x, a);
    _mm512_store_si512(y, b);
    __mmask32 k = 0;
    for (unsigned i = 0; i < 32; ++i)
        if (x[i] < y[i])
            k |= __mmask32{1} << i;
    return k;
}

inline __mmask64 kor_mask64(__mmask64 a, __mmask64 b) { return a | b; }
inline __mmask64 kand_mask64(__mmask64 a, __mmask64 b) { return a & b; }
inline __mmask64 kandn_mask64(__mmask64 a, __mmask64 b) { return ~a & b; }
inline __mmask64 knot_mask64(__mmask64 a) { return ~a; }
// 1 when a | b has every bit set (kortest's carry flag).
inline unsigned char kortestc_mask64_u8(__mmask64 a, __mmask64 b) {
    return (a | b) == ~__mmask64{0};
}
// 1 when a | b is zero (kortest's zero flag).
inline unsigned char kortestz_mask64_u8(__mmask64 a, __mmask64 b) { return (a | b) == 0; }
inline unsigned char kortestz_mask32_u8(__mmask32 a, __mmask32 b) { return (a | b) == 0; }

}  // namespace mv_avx512_shim

#define _mm512_maskz_loadu_epi8(k, p) mv_avx512_shim::maskz_loadu_epi8((k), (p))
#define _mm512_maskz_loadu_epi16(k, p) mv_avx512_shim::maskz_loadu_epi16((k), (p))
#define _mm512_mask_storeu_epi8(p, k, v) mv_avx512_shim::mask_storeu_epi8((p), (k), (v))
#define _mm512_mask_storeu_epi16(p, k, v) mv_avx512_shim::mask_storeu_epi16((p), (k), (v))
#define _mm512_testn_epi8_mask(a, b) mv_avx512_shim::testn_epi8_mask((a), (b))
#define _mm512_mask_cmplt_epu8_mask(k, a, b) mv_avx512_shim::mask_cmplt_epu8_mask((k), (a), (b))
#define _mm512_mask_cmpneq_epi8_mask(k, a, b) mv_avx512_shim::mask_cmpneq_epi8_mask((k), (a), (b))
#define _mm512_cmplt_epu16_mask(a, b) mv_avx512_shim::cmplt_epu16_mask((a), (b))
#define _kor_mask64(a, b) mv_avx512_shim::kor_mask64((a), (b))
#define _kand_mask64(a, b) mv_avx512_shim::kand_mask64((a), (b))
#define _kandn_mask64(a, b) mv_avx512_shim::kandn_mask64((a), (b))
#define _knot_mask64(a) mv_avx512_shim::knot_mask64((a))
#define _kortestc_mask64_u8(a, b) mv_avx512_shim::kortestc_mask64_u8((a), (b))
#define _kortestz_mask64_u8(a, b) mv_avx512_shim::kortestz_mask64_u8((a), (b))
#define _kortestz_mask32_u8(a, b) mv_avx512_shim::kortestz_mask32_u8((a), (b))
#define _mm512_testn_epi16_mask(a, b) mv_avx512_shim::testn_epi16_mask((a), (b))

#else

#include <immintrin.h>

// GCC 12's unmasked AVX-512 intrinsics pass _mm512_undefined_epi32(), a
// self-initialised variable, as the merge source of a full mask, and
// -W(maybe-)uninitialized reports it where they are inlined. The value is
// never used; this header is included only by avx512.cpp.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
#endif

#define MV_AVX512 __attribute__((target("avx512f,avx512bw,avx512vl,avx512vbmi,bmi,bmi2")))

// Ties a loaded vector to a register. vpermi2b overwrites its index, and
// without this gcc loads the same block again for each lookup rather than
// copy a register; unaligned, the extra loads cost more than the lookups.
// (An emulated vector is not a register; there it does nothing.)
#define MV_KEEP_IN_REGISTER(v) __asm__("" : "+v"(v))

// For the kernels whose reads may pass a NUL (see kernels.h).
#define MV_AVX512_UNCHECKED MV_NO_SANITIZE_ADDRESS

#endif
