// The profile's single-byte code page by the Win32 rules of
// MultiByteToWideChar and WideCharToMultiByte: which flags the code page
// takes, and the conversions that go beyond morvane.dll's one-to-one table
// (best fit, WC_COMPOSITECHECK, MB_COMPOSITE, the caller's default byte).
// The one-to-one table itself is morvane.dll's, read at load; the rest is
// Windows' own data for code page 1251 (sbcs_tables.h). Portable: the DLL,
// the native tests and the fuzzer share it.
#pragma once

#include <cstdint>

namespace nls {

inline constexpr uint32_t kErrorInvalidFlags = 1004;

inline constexpr uint32_t kMbPrecomposed = 0x01;
inline constexpr uint32_t kMbComposite = 0x02;
inline constexpr uint32_t kMbUseGlyphChars = 0x04;
inline constexpr uint32_t kMbErrInvalidChars = 0x08;

inline constexpr uint32_t kWcDiscardNs = 0x10;
inline constexpr uint32_t kWcSepChars = 0x20;
inline constexpr uint32_t kWcDefaultChar = 0x40;
inline constexpr uint32_t kWcErrInvalidChars = 0x80;
inline constexpr uint32_t kWcCompositeCheck = 0x200;
inline constexpr uint32_t kWcNoBestFitChars = 0x400;

// MultiByteToWideChar's flags for a single-byte code page: MB_PRECOMPOSED,
// MB_COMPOSITE, MB_USEGLYPHCHARS, MB_ERR_INVALID_CHARS, and not both of the
// first two (Windows' documentation: MB_COMPOSITE "cannot be used with
// MB_PRECOMPOSED"; Wine accepts the pair). Anything else is
// ERROR_INVALID_FLAGS.
bool mb_flags_valid(uint32_t flags);

// WideCharToMultiByte's flags for a single-byte code page: WC_COMPOSITECHECK,
// WC_DEFAULTCHAR, WC_DISCARDNS, WC_SEPCHARS, WC_NO_BEST_FIT_CHARS. Windows'
// documentation allows WC_ERR_INVALID_CHARS only with CP_UTF8 and GB18030
// ("it cannot be used with other code page values"); Wine ignores it here.
// The documentation is followed: ERROR_INVALID_FLAGS.
bool wc_flags_valid(uint32_t flags);

inline constexpr uint16_t kSbcsExact = 0x100;    // the byte maps back to the unit
inline constexpr uint16_t kSbcsBestFit = 0x200;  // Windows' replacement for the unit

struct SbcsTable {
    uint16_t unit[256];    // byte -> UTF-16 unit
    uint16_t byte[65536];  // unit -> kSbcsExact | byte, kSbcsBestFit | byte, or 0
};

// Fills t->byte from t->unit (the first byte of a unit wins) and, when
// `cp1251` is set, Windows' best-fit replacements of code page 1251 for
// the units no byte maps to.
void sbcs_build(SbcsTable* t, bool cp1251);

// The byte Windows writes for `unit`, or -1 when it writes the default.
int sbcs_byte(const SbcsTable& t, uint16_t unit, bool best_fit);

bool is_nonspacing(uint16_t unit);
// The precomposed character of base + mark that code page 1251 holds
// (exactly or by best fit), 0 when there is none.
uint16_t compose_pair(uint16_t base, uint16_t mark);

// WideCharToMultiByte's conversion of `n` units by `flags` (already
// checked) with the default byte `def`. With `dst` null, counts only.
// Returns the bytes of the answer, or -1 when `cap` bytes are not enough
// (then the first cap bytes are written, as the system fills the buffer
// before it fails). `*used` becomes true when a unit got the default byte.
int sbcs_from_wide(const SbcsTable& t, uint32_t flags, const uint16_t* src, int n, char* dst, int cap,
                   char def, bool* used);

// MultiByteToWideChar with MB_COMPOSITE: each byte whose character
// decomposes (ё -> е + U+0308) gives its base and mark. Same return rule.
// Only for code page 1251 (the decompositions are its bytes').
int sbcs_to_wide_composite(const SbcsTable& t, const char* src, int n, uint16_t* dst, int cap);

// The units of a counted or NUL-terminated input: count itself when it is
// positive, the length with its NUL for any negative count (Windows reads
// every negative count as "NUL-terminated"), -1 for 0 or a length no int holds.
int wide_input_units(const uint16_t* text, int count);
int byte_input_units(const char* text, int count);

}  // namespace nls
