// ANSI (1251) <-> UTF-16: one byte is one code unit, in both directions.
//
// MultiByteToWideChar reads AnsiToUnicodeTable. WideCharToMultiByte searches
// ReverseUnicodeTable, which its first accepted call builds from
// AnsiToUnicodeTable and the unload step forgets again. Both kinds of source
// run through the dispatched kernels: a NUL-terminated one is first measured
// by byte_length or unit_length (no further than the capacity), then
// converted as a counted one.
#include <atomic>

#include "langfunc/langfunc.h"
#include "langfunc/reverse_unicode.h"
#include "kernels/kernels.h"
#include "kernels/scalar.h"
#include "tables/locale_record.h"
#include "tables/unicode_table.h"

namespace {

// --- ReverseUnicodeTable ---------------------------------------------------
//
// Entry k is the code unit of byte k; a code unit converts to the k where it
// occurs. To find k in constant time, the build also files every entry
// under its high byte: reverse_page_of maps a high byte to one of a few
// 256-slot pages, and a page maps the low byte to k. A slot no entry filled
// holds 0, which the final check against ReverseUnicodeTable[k] rejects
// (entry 0 is U+0000, whose own slot is filled), so units without a byte
// fall through to the default character.
//
// All storage is reserved in the library: building cannot fail and needs no
// allocator.

constexpr int count_high_bytes() {
    bool seen[256] = {};
    int n = 0;
    for (int k = 0; k < 256; ++k) {
        const int hi = AnsiToUnicodeTable[k] >> 8;
        if (!seen[hi]) {
            seen[hi] = true;
            ++n;
        }
    }
    return n;
}

constexpr int ReversePageCount = count_high_bytes();
static_assert(ReversePageCount < 256, "page numbers fit a byte");

constexpr uint32_t NotBuilt = 0;
constexpr uint32_t Building = 1;
constexpr uint32_t Built = 2;

constinit std::atomic<uint32_t> reverse_state{NotBuilt};

uint16_t ReverseUnicodeTable[256];
uint8_t reverse_page_of[256];                  // high byte -> page + 1, 0 = none
uint8_t reverse_pages[ReversePageCount][256];  // low byte -> k

void build_reverse_table() {
    for (int k = 0; k < 256; ++k)
        ReverseUnicodeTable[k] = AnsiToUnicodeTable[k];

    for (int hi = 0; hi < 256; ++hi)
        reverse_page_of[hi] = 0;
    int pages = 0;
    for (int k = 0; k < 256; ++k) {
        const uint16_t unit = ReverseUnicodeTable[k];
        const int hi = unit >> 8;
        if (reverse_page_of[hi] == 0) {
            // The entries are those counted above, so pages never runs out.
            for (int lo = 0; lo < 256; ++lo)
                reverse_pages[pages][lo] = 0;
            reverse_page_of[hi] = static_cast<uint8_t>(++pages);
        }
        reverse_pages[reverse_page_of[hi] - 1][unit & 0xFF] = static_cast<uint8_t>(k);
    }
}

inline void cpu_relax() {
#if defined(__i386__) || defined(__x86_64__)
    __builtin_ia32_pause();
#endif
}

// One-time build without an operating-system lock. The thread that moves
// the state from NotBuilt to Building builds and publishes with release
// order; every other thread waits until it sees Built with acquire order, so
// no thread searches a half-built table.
void ensure_reverse_table() {
    if (reverse_state.load(std::memory_order_acquire) == Built)
        return;
    uint32_t expected = NotBuilt;
    if (reverse_state.compare_exchange_strong(expected, Building,
                                              std::memory_order_acquire,
                                              std::memory_order_acquire)) {
        build_reverse_table();
        reverse_state.store(Built, std::memory_order_release);
        return;
    }
    while (reverse_state.load(std::memory_order_acquire) != Built)
        cpu_relax();
}


// --- Shared steps -------------------------------------------------------------

// The accepted code page is the record's, or 0 (CP_ACP). The number is
// taken from the record when compiling and kept nowhere else.
bool code_page_accepted(uint32_t code_page) {
    constexpr uint32_t record_code_page = record_ansi_code_page();
    return code_page == 0 || code_page == record_code_page;
}

}  // namespace

extern "C" {

// The byte k with ReverseUnicodeTable[k] == unit, or -1 if there is none.
int mv_reverse_lookup(uint16_t unit) {
    const uint8_t page = reverse_page_of[unit >> 8];
    if (page == 0)
        return -1;
    const uint8_t k = reverse_pages[page - 1][unit & 0xFF];
    return ReverseUnicodeTable[k] == unit ? k : -1;
}

// The first byte of the caller's default string unless it is null or
// empty; otherwise '?'.
uint8_t mv_default_byte(const char* default_char) {
    if (default_char != nullptr && *default_char != 0)
        return static_cast<uint8_t>(*default_char);
    return '?';
}

}  // extern "C"

bool mv_reverse_unicode_table_built() {
    return reverse_state.load(std::memory_order_acquire) == Built;
}

extern "C" {

// Both conversions follow the same loop. n is the source length (-1: up to
// and including the NUL), m the destination capacity (0: count only), i the
// units processed; all comparisons are signed:
//   1. stop if n > i fails and n is not -1;
//   2. stop if m is not 0 and i < m fails;
//   3. if m is not 0, convert unit i into destination position i;
//   4. i += 1; stop if n is -1 and the unit just processed was NUL.
// The result is i. For n > 0 that is min(n, m) units (n in a size query), so
// the counted case runs as one tight loop with no per-unit tests; n of 0 or
// below -1, or a negative m, gives 0. Only n = -1 reads the source to find
// its NUL; otherwise the source is read only when a unit is converted.

// The units the loop processes when n > 0.
inline int32_t counted_units(int32_t n, int32_t m) {
    if (m < 0) return 0;
    return (m != 0 && m < n) ? m : n;
}

// The units the loop processes when n is -1 and m >= 0, from the length
// kernel's answer for max = m (or KernelMaxLength for m = 0): the units
// through the NUL, or m when the first m hold none.
inline uint32_t terminated_units(uint32_t length, int32_t m) {
    const uint32_t cap = static_cast<uint32_t>(m);
    return (m != 0 && length == cap) ? cap : length + 1;
}

inline uint32_t length_limit(int32_t m) {
    return m == 0 ? KernelMaxLength : static_cast<uint32_t>(m);
}

// Whether [a, a + a_size) and [b, b + b_size) share a byte.
inline bool bytes_overlap(const void* a, uint32_t a_size, const void* b, uint32_t b_size) {
    const uintptr_t x = reinterpret_cast<uintptr_t>(a);
    const uintptr_t y = reinterpret_cast<uintptr_t>(b);
    return x < y + b_size && y < x + a_size;
}

int32_t MV_WINAPI mv_MultiByteToWideChar(uint32_t code_page, uint32_t flags,
                                         const char* src, int32_t src_len,
                                         uint16_t* dst, int32_t dst_cap) {
    (void)flags;
    if (!code_page_accepted(code_page))
        return 0;

    const int32_t n = src_len;
    const int32_t m = dst_cap;
    if (n > 0) {
        const int32_t count = counted_units(n, m);
        if (m > 0) {
            const uint8_t* bytes = reinterpret_cast<const uint8_t*>(src);
            const uint32_t units = static_cast<uint32_t>(count);
            if (units < KernelMinLength)
                scalar_widen(bytes, dst, units);
            else
                mv_kernels()->widen(bytes, dst, units);
        }
        return count;
    }
    if (n != -1 || m < 0)
        return 0;

    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(src);
    const KernelSet* k = mv_kernels();
    const uint32_t units = terminated_units(k->byte_length(bytes, length_limit(m)), m);
    if (m == 0)
        return static_cast<int32_t>(units);
    // A destination that overlaps the source is written unit by unit in
    // the loop's order, each byte read just before its unit is written.
    if (bytes_overlap(bytes, units, dst, units * 2)) {
        int32_t i = 0;
        for (;;) {
            if (i >= m)
                break;
            const uint8_t b = bytes[i];
            dst[i] = AnsiToUnicodeTable[b];
            ++i;
            if (b == 0)
                break;
        }
        return i;
    }
    if (units < KernelMinLength)
        scalar_widen(bytes, dst, units);
    else
        k->widen(bytes, dst, units);
    return static_cast<int32_t>(units);
}

int32_t MV_WINAPI mv_WideCharToMultiByte(uint32_t code_page, uint32_t flags,
                                         const uint16_t* src, int32_t src_len,
                                         char* dst, int32_t dst_cap,
                                         const char* default_char,
                                         int32_t* used_default) {
    (void)flags;
    if (!code_page_accepted(code_page))
        return 0;

    // Before looking at the lengths: an accepted call with an empty source
    // still builds the table.
    ensure_reverse_table();

    const int32_t n = src_len;
    const int32_t m = dst_cap;
    bool used = false;
    int32_t i = 0;

    uint8_t* bytes = reinterpret_cast<uint8_t*>(dst);

    if (n > 0) {
        const int32_t count = counted_units(n, m);
        if (m > 0) {
            const uint32_t units = static_cast<uint32_t>(count);
            if (units < KernelMinLength)
                used = scalar_narrow(src, bytes, units, default_char);
            else
                used = mv_kernels()->narrow(src, bytes, units, default_char);
        }
        i = count;
    } else if (n == -1 && m >= 0) {
        const KernelSet* k = mv_kernels();
        const uint32_t units = terminated_units(k->unit_length(src, length_limit(m)), m);
        i = static_cast<int32_t>(units);
        if (m == 0) {
            // A size query converts nothing.
        } else if (bytes != reinterpret_cast<const uint8_t*>(src) &&
                   bytes_overlap(src, units * 2, bytes, units)) {
            // A destination that overlaps the source, other than at its
            // start, is written unit by unit in the loop's order.
            i = 0;
            for (;;) {
                if (i >= m)
                    break;
                const uint16_t unit = src[i];
                if (scalar_narrow(&src[i], &bytes[i], 1, default_char))
                    used = true;
                ++i;
                if (unit == 0)
                    break;
            }
        } else if (units < KernelMinLength) {
            used = scalar_narrow(src, bytes, units, default_char);
        } else {
            used = k->narrow(src, bytes, units, default_char);
        }
    }

    // Written after every accepted call, the size query and the empty
    // source included.
    if (used_default != nullptr)
        *used_default = used ? MvTrue : 0;
    return i;
}

// The unload step. The storage is part of the library image and goes with
// it; resetting the stage makes a later first call build the table afresh.
void mv_ReleaseReverseUnicodeTable() {
    reverse_state.store(NotBuilt, std::memory_order_release);
}

}  // extern "C"
