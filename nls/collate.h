// The profile's collation in the Win32 form: CompareStringA's answer and
// LCMapStringA's sort keys, over morvane.dll's one-level order. Portable:
// the DLL fills a Collation from morvane.dll at load, the native tests and
// the fuzzer from the native core, and all of them run this code.
//
// The order. Each byte has one weight (NUL alone has 0, and ends a text);
// with NORM_IGNORECASE a byte weighs what its upper case weighs. In word
// sort (SORT_STRINGSORT clear) apostrophes and hyphens are passed over:
// a text is compared by its other bytes first, shorter before longer, and
// only when those are all equal does the first place where a run of them
// made the two texts differ decide. NORM_IGNORESYMBOLS drops the symbol
// bytes altogether before that.
//
// A text ends at its NUL or after its count bytes, whichever comes first,
// and the two ends are alike (as in morvane.dll): a text sorts the same
// however it is delimited.
#pragma once

#include <cstdint>

namespace nls {

inline constexpr uint32_t kNormIgnoreCase = 0x00000001;
inline constexpr uint32_t kNormIgnoreNonSpace = 0x00000002;
inline constexpr uint32_t kNormIgnoreSymbols = 0x00000004;
inline constexpr uint32_t kLinguisticIgnoreCase = 0x00000010;
inline constexpr uint32_t kLinguisticIgnoreDiacritic = 0x00000020;
inline constexpr uint32_t kSortStringSort = 0x00001000;
inline constexpr uint32_t kNormIgnoreKanaType = 0x00010000;
inline constexpr uint32_t kNormIgnoreWidth = 0x00020000;
inline constexpr uint32_t kNormLinguisticCasing = 0x08000000;
inline constexpr uint32_t kLocaleUseCpAcp = 0x40000000;

// The flags CompareStringA and LCMapStringA(LCMAP_SORTKEY) accept for the
// profile. The order has a single level, so the nonspace, kana and width
// flags change nothing (1251 has no combining marks, kana or wide forms;
// ё, ў and й are letters of their own); LINGUISTIC_IGNORECASE is
// NORM_IGNORECASE. SORT_DIGITSASNUMBERS is refused (ERROR_INVALID_FLAGS),
// as Wine's CompareStringA refuses it; Microsoft's documentation lists it
// among CompareStringEx's flags from Windows 7 on, and the profile's order
// has no numeric form to give it.
inline constexpr uint32_t kProfileCollationFlags =
    kNormIgnoreCase | kNormIgnoreNonSpace | kNormIgnoreSymbols | kLinguisticIgnoreCase |
    kLinguisticIgnoreDiacritic | kSortStringSort | kNormIgnoreKanaType | kNormIgnoreWidth |
    kNormLinguisticCasing | kLocaleUseCpAcp;

struct Collation {
    uint8_t weight[256];  // the rank of each byte in the profile's order; 0 for NUL only
    uint8_t upper[256];   // the profile's upper case of each byte
    uint8_t symbol[32];   // bit b: byte b is dropped under NORM_IGNORESYMBOLS
};

// Whether `c` is one this code can work with: NUL alone weighs 0, no two
// bytes weigh the same, upper case keeps NUL, the apostrophe and the hyphen
// and maps nothing else onto them. False means the tables were misread.
bool collation_valid(const Collation& c);

// The weights from a strict total order of single bytes: `less(a, b, ctx)`
// says whether byte a sorts before byte b. Merge sort, about 2,000 calls.
// False when the order ties two bytes or is not a total order.
using ByteLess = bool (*)(uint8_t a, uint8_t b, void* context);
bool rank_bytes(ByteLess less, void* context, uint8_t weight[256]);

// -1, 0 or 1: how text a (count_a bytes, or up to its NUL for a negative
// count) sorts against text b under `flags` (only the bits of
// kProfileCollationFlags are read).
int collate(const Collation& c, uint32_t flags, const char* a, int count_a, const char* b, int count_b);

// The sort key of a text, whose byte order (memcmp, or strcmp: it holds no
// NUL before its last byte) is collate()'s. Returns its size in bytes,
// the final NUL included, or -1 when that size is past INT_MAX; writes
// its first min(size, capacity) bytes to `out` (nothing when out is null).
int sort_key(const Collation& c, uint32_t flags, const char* text, int count, uint8_t* out, int capacity);

}  // namespace nls
