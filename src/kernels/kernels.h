// How the bulk loops run. langfunc/ keeps the rules (counts, code page
// checks, flags, the scalar paths for short input); the kernels here only
// do the arithmetic over a counted block of bytes or code units, or find
// the NUL of a string, and each kernel gives exactly what its scalar
// reference gives.
//
// There is one set of kernels per instruction-set level. The scalar set is
// the reference and the path for CPUs without the others; each vector set
// lives in a file of its own (ssse3.cpp, avx2.cpp, avx512.cpp) whose functions carry
// their own target attributes, so nothing outside them needs the
// instructions. dispatch.cpp reads cpuid once and picks the best level the
// CPU and the operating system allow.
#pragma once

#include <atomic>
#include <cstdint>

// mv_reverse_lookup, which narrow searches.
#include "state/reverse_unicode.h"

// The four byte-to-byte maps of the bulk case and OEM exports.
enum ByteMapId : uint32_t {
    MapUpper,      // UpperTable
    MapLower,      // LowerTable
    MapAnsiToOem,  // AnsiToOemTable
    MapOemToAnsi,  // OemToAnsiTable
    ByteMapCount
};

// dst[i] = table[src[i]] for i < n. dst may equal src (in place); otherwise
// the two do not overlap. Reads src[0..n), writes dst[0..n), nothing else.
using MapBytesFn = void (*)(ByteMapId map, const uint8_t* src, uint8_t* dst, uint32_t n);

// dst[i] = AnsiToUnicodeTable[src[i]] for i < n.
using WidenFn = void (*)(const uint8_t* src, uint16_t* dst, uint32_t n);

// dst[i] = the byte whose AnsiToUnicodeTable entry is src[i], for i < n; a
// unit that is no entry gets the first byte of default_char, or '?' when
// default_char is null or empty. default_char is read only if such a unit
// occurs. Returns true when one did. ReverseUnicodeTable (state/) must be
// built.
using NarrowFn = bool (*)(const uint16_t* src, uint8_t* dst, uint32_t n, const char* default_char);

// The length k <= n of the longest prefix in which a[i] == b[i] and a[i] is
// not NUL and, with stop_at_punctuation, neither an apostrophe (0x27) nor a
// hyphen-minus (0x2D).
//
// The caller knows only that each string is readable up to its first NUL
// or its n-th byte, whichever comes first, so a vector kernel reads a block
// only where it lies within [0, n) of both strings and within one 4 KiB
// page of each: the block then shares a page with a byte the string is
// known to hold, and the read cannot fault even where it passes the NUL.
// Such a block may pass a NUL, so these kernels are not instrumented by
// AddressSanitizer (MV_NO_SANITIZE_ADDRESS); the bytes past a NUL never
// decide the result. The scalar reference reads byte by byte.
using EqualPrefixFn = uint32_t (*)(const uint8_t* a, const uint8_t* b, uint32_t n,
                                   bool stop_at_punctuation);

// The index of the first NUL in s[0, max), or max when there is none: the
// length of a NUL-terminated string, looked for no further than max bytes.
// byte_length reads bytes, unit_length UTF-16 code units (a unit is NUL
// when both its bytes are 0). max is below 2^31.
//
// The caller knows only that s is readable up to its first NUL or its
// max-th element, whichever comes first. A vector kernel reads only blocks
// that lie within the page of a byte of an element the scalar reference
// reads, so no read can fault, even where it starts before s or passes the
// NUL or max: aligned blocks (B bytes at a multiple of B, B a divisor of
// KernelPageSize) that hold such a byte, and a first block at s itself
// where it lies within s's page. These kernels are therefore not instrumented by
// AddressSanitizer (MV_NO_SANITIZE_ADDRESS); the bytes outside
// s[0, result] never decide the result. unit_length takes the scalar step
// for a pointer that is not 2-byte aligned. The scalar references read
// element by element.
using ByteLengthFn = uint32_t (*)(const uint8_t* s, uint32_t max);
using UnitLengthFn = uint32_t (*)(const uint16_t* s, uint32_t max);

// The longest string the length kernels are asked to measure.
inline constexpr uint32_t KernelMaxLength = 0x7FFFFFFF;

struct KernelSet {
    const char* name;
    MapBytesFn map_bytes;
    WidenFn widen;
    NarrowFn narrow;
    EqualPrefixFn equal_prefix;
    ByteLengthFn byte_length;
    UnitLengthFn unit_length;
};

// Instruction-set levels, lowest first. A level's kernels need every
// feature of that level.
enum KernelLevel : uint32_t {
    LevelScalar,  // any i686
    LevelSsse3,   // SSE2 + SSSE3
    LevelAvx2,    // AVX2 (and the OS saving YMM state)
    LevelAvx512,  // AVX-512 F, BW, VL, VBMI (and the OS saving ZMM and mask state)
    KernelLevelCount
};

// The page size that bounds the reads of equal_prefix.
inline constexpr uintptr_t KernelPageSize = 4096;

#if defined(__clang__) || defined(__GNUC__)
#define MV_NO_SANITIZE_ADDRESS __attribute__((no_sanitize_address))
#else
#define MV_NO_SANITIZE_ADDRESS
#endif

// Inputs shorter than this go through the scalar loop in langfunc/ without
// asking for a bulk kernel: below 16 bytes or units (one SSSE3 block, the
// short form of an AVX2 one), setting one up costs more than it saves. A
// NUL-terminated input is measured by byte_length or unit_length first,
// whatever its length, and then takes the same choice. Every kernel still
// gives the scalar result for any count.
inline constexpr uint32_t KernelMinLength = 16;

extern "C" {

// Reads cpuid, keeps the set for this CPU in mv_chosen_kernels and
// returns it. mv_kernels() calls it only while that word is still null.
const KernelSet* mv_choose_kernels();

// The set of one level, or null when this CPU or its operating system
// cannot run it. For tests and benchmarks, which run every level the
// machine has.
const KernelSet* mv_kernels_at(KernelLevel level);

// The best level this CPU and operating system support.
KernelLevel mv_supported_level();

}  // extern "C"

// The byte a unit without one becomes: the first byte of default_char, or
// '?' when it is null or empty.
inline uint8_t mv_default_byte(const char* default_char) {
    if (default_char != nullptr && *default_char != 0)
        return static_cast<uint8_t>(*default_char);
    return '?';
}

// The per-level sets, each defined in its own file.
extern const KernelSet ScalarKernels;
extern const KernelSet Ssse3Kernels;
extern const KernelSet Avx2Kernels;
extern const KernelSet Avx512Kernels;

// The set the dispatcher chose (null until the first choice). Inline, so a
// short call pays one load and a test of that word, not a call.
extern std::atomic<const KernelSet*> mv_chosen_kernels;

// The set the dispatcher chose for this CPU. The first call reads cpuid;
// later calls read one cached word.
inline const KernelSet* mv_kernels() {
    const KernelSet* k = mv_chosen_kernels.load(std::memory_order_relaxed);
    if (k != nullptr) [[likely]]
        return k;
    return mv_choose_kernels();
}
