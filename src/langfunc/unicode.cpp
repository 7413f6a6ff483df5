// ANSI (1251) <-> UTF-16: one byte is one code unit, in both directions.
//
// MultiByteToWideChar reads AnsiToUnicodeTable. WideCharToMultiByte searches
// ReverseUnicodeTable (state/), which its first accepted call builds from
// AnsiToUnicodeTable and the unload step forgets again. Both kinds of source
// run through the dispatched kernels: a NUL-terminated one is first measured
// by byte_length or unit_length (no further than the capacity), then
// converted as a counted one.
#include "langfunc/langfunc.h"
#include "kernels/kernels.h"
#include "kernels/scalar.h"
#include "state/reverse_unicode.h"
#include "tables/locale_record.h"
#include "tables/unicode_table.h"

namespace {

// --- Shared steps -------------------------------------------------------------

// The accepted code page is the record's, or 0 (CP_ACP). The number is
// taken from the record when compiling and kept nowhere else.
bool code_page_accepted(uint32_t code_page) {
    constexpr uint32_t record_code_page = record_ansi_code_page();
    return code_page == 0 || code_page == record_code_page;
}

}  // namespace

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
    mv_ensure_reverse_table();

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

}  // extern "C"
