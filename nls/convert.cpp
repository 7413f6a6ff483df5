// MultiByteToWideChar and WideCharToMultiByte by the Win32 contract: the
// profile's code page (CP_ACP, its number, CP_THREAD_ACP while the thread
// locale is the profile's or shares its code page) with morvane.dll's
// table, Windows' best fit and composition rules and Windows' argument,
// flag and buffer checks; every other code page by the system.
//
// Speed: one byte is one unit in a single-byte code page, so the size of
// an answer is known from the count and morvane.dll converts the text in
// one pass straight into the caller's buffer. Only a text with a unit the
// table has no byte for, or a flag that changes the answer, takes the
// second, table-driven pass of sbcs.cpp.
#include "glue.h"
#include "sbcs.h"

extern "C" LCID WINAPI nls_GetThreadLocale();

namespace nls {

SbcsTable g_sbcs;

namespace {

bool g_cp1251 = false;

// The code page's own default byte (CPINFO.DefaultChar of 1251 is '?').
constexpr char kDefaultByte = '?';

// CP_THREAD_ACP is the ANSI code page of the thread's locale (after
// SetThreadLocale(0x0409) that is 1252); the profile's locale and every
// locale of the profile's code page keep the profile's conversion.
CpRoute conversion_route(UINT code_page) {
    if (code_page == kCpThreadAcp) {
        const UINT cp = thread_code_page();
        if (cp != g_profile.ansi_cp) return {CpTarget::System, cp};
    }
    return route_conversion(code_page, g_profile);
}

int fail(DWORD error) {
    SetLastError(error);
    return 0;
}

}  // namespace

UINT thread_code_page() {
    const LCID lcid = nls_GetThreadLocale();
    return route_lcid(lcid, g_profile) == LcidTarget::System ? text_code_page(lcid, 0) : g_profile.ansi_cp;
}

bool build_sbcs() {
    char bytes[256];
    WCHAR units[256];
    for (int i = 0; i < 256; ++i) bytes[i] = static_cast<char>(i);
    if (mvimp_MultiByteToWideChar(kCpAcp, 0, bytes, 256, units, 256) != 256) return false;
    for (int i = 0; i < 256; ++i) g_sbcs.unit[i] = units[i];
    // Windows' best-fit and composition data are code page 1251's.
    g_cp1251 = g_profile.ansi_cp == 1251;
    sbcs_build(&g_sbcs, g_cp1251);
    return true;
}

namespace {

// The full rules of MultiByteToWideChar, for every call the export's first
// lines do not answer.
__attribute__((noinline)) int WINAPI multi_to_wide(UINT code_page, DWORD flags, LPCSTR source, int source_bytes,
                                                   LPWSTR dest, int dest_units) {
    const CpRoute r = conversion_route(code_page);
    if (r.target == CpTarget::System)
        return MultiByteToWideChar(r.code_page, flags, source, source_bytes, dest, dest_units);
    // A NULL destination with a non-zero size is ERROR_INVALID_PARAMETER.
    if (source == nullptr || source_bytes == 0 || dest_units < 0 || (dest == nullptr && dest_units > 0))
        return fail(ERROR_INVALID_PARAMETER);
    if (!mb_flags_valid(flags)) return fail(ERROR_INVALID_FLAGS);
    if ((flags & kMbComposite) != 0 && g_cp1251) {
        const int n = byte_input_units(source, source_bytes);
        if (n < 0) return fail(ERROR_INVALID_PARAMETER);
        const int got = sbcs_to_wide_composite(g_sbcs, source, n, dest_units > 0 ? reinterpret_cast<uint16_t*>(dest) : nullptr,
                                               dest_units);
        return got < 0 ? fail(ERROR_INSUFFICIENT_BUFFER) : got;
    }
    // MB_PRECOMPOSED, MB_USEGLYPHCHARS and MB_ERR_INVALID_CHARS change
    // nothing here: 1251's characters are precomposed, it has no glyph
    // table and every byte has a character.
    if (source_bytes < 0 && dest_units > 0) {
        // morvane.dll finds the NUL itself; a full buffer that does not
        // end with it was too small (morvane.dll then returns the
        // capacity, Windows 0 with ERROR_INSUFFICIENT_BUFFER).
        const int got = mvimp_MultiByteToWideChar(r.code_page, 0, source, -1, dest, dest_units);
        if (got < dest_units || dest[dest_units - 1] == 0) return got;
        return fail(ERROR_INSUFFICIENT_BUFFER);
    }
    const int n = byte_input_units(source, source_bytes);
    if (n < 0) return fail(ERROR_INVALID_PARAMETER);
    if (dest_units == 0) return n;
    if (dest_units < n) {
        // The buffer is filled before the call fails, as Windows does.
        mvimp_MultiByteToWideChar(r.code_page, 0, source, dest_units, dest, dest_units);
        return fail(ERROR_INSUFFICIENT_BUFFER);
    }
    return mvimp_MultiByteToWideChar(r.code_page, 0, source, n, dest, n);
}

}  // namespace

}  // namespace nls

using namespace nls;

extern "C" {

int WINAPI nls_MultiByteToWideChar(UINT code_page, DWORD flags, LPCSTR source, int source_bytes,
                                   LPWSTR dest, int dest_units) {
    // The common calls first: the profile's code page, no flags, and a
    // size query of a counted text (the count is the size), a counted
    // text with room for it (morvane.dll's call as it stands, a jump to
    // it), or a NUL-terminated text into a buffer.
    if ((code_page == kCpAcp || code_page == g_profile.ansi_cp) && flags == 0 && source != nullptr) {
        // A size query of a counted text: one unit a byte.
        if (dest_units == 0 && source_bytes > 0) return source_bytes;
        if (dest == nullptr) return multi_to_wide(code_page, flags, source, source_bytes, dest, dest_units);
        if (source_bytes > 0 && dest_units >= source_bytes)
            return mvimp_MultiByteToWideChar(code_page, flags, source, source_bytes, dest, dest_units);
        if (source_bytes == -1 && dest_units > 0) {
            // A full buffer that does not end with the NUL was too small.
            const int got = mvimp_MultiByteToWideChar(code_page, 0, source, -1, dest, dest_units);
            if (got < dest_units || dest[dest_units - 1] == 0) return got;
            return fail(ERROR_INSUFFICIENT_BUFFER);
        }
    }
    return multi_to_wide(code_page, flags, source, source_bytes, dest, dest_units);
}

int WINAPI nls_WideCharToMultiByte(UINT code_page, DWORD flags, LPCWSTR source, int source_units,
                                   LPSTR dest, int dest_bytes, LPCSTR default_char, LPBOOL used_default) {
    // The common calls first: the profile's code page, no flags, a
    // counted text with room for it or a NUL-terminated one into a buffer.
    // morvane.dll converts it; a unit it has no byte for, or a buffer too
    // small, sends the call on to the full rules below.
    if ((code_page == kCpAcp || code_page == g_profile.ansi_cp) && flags == 0 && source != nullptr &&
        dest != nullptr && (source_units == -1 ? dest_bytes > 0 : source_units > 0 && dest_bytes >= source_units)) {
        BOOL lossy = FALSE;
        const int got = mvimp_WideCharToMultiByte(code_page, 0, source, source_units, dest, dest_bytes, "?", &lossy);
        if (!lossy && (got < dest_bytes || dest[dest_bytes - 1] == 0 || source_units > 0)) {
            if (used_default != nullptr) *used_default = FALSE;
            return got;
        }
    }
    const CpRoute r = conversion_route(code_page);
    if (r.target == CpTarget::System)
        return WideCharToMultiByte(r.code_page, flags, source, source_units, dest, dest_bytes, default_char,
                                   used_default);
    if (source == nullptr || source_units == 0 || dest_bytes < 0 || (dest == nullptr && dest_bytes > 0))
        return fail(ERROR_INVALID_PARAMETER);
    if (!wc_flags_valid(flags)) return fail(ERROR_INVALID_FLAGS);
    // The caller's default is the byte its pointer points at (an empty
    // string gives NUL, as on Windows).
    const char def = default_char != nullptr ? *default_char : kDefaultByte;
    const uint16_t* units = reinterpret_cast<const uint16_t*>(source);
    if ((flags & kWcCompositeCheck) == 0) {
        if (dest_bytes == 0) {
            // A size query: the size is the count; the used-default flag
            // needs a look at every unit, as Windows sets it here too.
            const int n = wide_input_units(units, source_units);
            if (n < 0) return fail(ERROR_INVALID_PARAMETER);
            if (used_default != nullptr) {
                bool used = false;
                sbcs_from_wide(g_sbcs, flags, units, n, nullptr, 0, def, &used);
                *used_default = used ? TRUE : FALSE;
            }
            return n;
        }
        BOOL lossy = FALSE;
        if (source_units < 0) {
            const int got = mvimp_WideCharToMultiByte(r.code_page, 0, source, -1, dest, dest_bytes, "?", &lossy);
            const bool fits = got < dest_bytes || dest[dest_bytes - 1] == 0;
            if (!lossy) {
                if (used_default != nullptr) *used_default = FALSE;
                return fits ? got : fail(ERROR_INSUFFICIENT_BUFFER);
            }
        } else {
            const int part = source_units < dest_bytes ? source_units : dest_bytes;
            mvimp_WideCharToMultiByte(r.code_page, 0, source, part, dest, part, "?", &lossy);
            if (!lossy) {
                if (used_default != nullptr) *used_default = FALSE;
                return source_units <= dest_bytes ? source_units : fail(ERROR_INSUFFICIENT_BUFFER);
            }
        }
        // A unit without a byte: Windows' replacements and the caller's
        // default decide, in the second pass below.
    }
    const int n = wide_input_units(units, source_units);
    if (n < 0) return fail(ERROR_INVALID_PARAMETER);
    bool used = false;
    const int got = sbcs_from_wide(g_sbcs, flags, units, n, dest_bytes > 0 ? dest : nullptr, dest_bytes, def, &used);
    if (used_default != nullptr) *used_default = used ? TRUE : FALSE;
    return got < 0 ? fail(ERROR_INSUFFICIENT_BUFFER) : got;
}

}  // extern "C"
