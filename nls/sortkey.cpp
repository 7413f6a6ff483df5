// CompareStringA and LCMapStringA(LCMAP_SORTKEY) by the Win32 contract:
// the profile's locale over morvane.dll's order (collate.cpp), another
// language's through the system's UTF-16 function with the text read in
// that locale's code page, as GetLocaleInfoA routes identifiers.
#include "collation_glue.h"
#include "glue.h"

namespace nls {

Collation g_collation;
HMODULE g_module;

namespace {

// morvane.dll's order of two single bytes (string sort: each byte by its
// own weight).
bool profile_less(uint8_t a, uint8_t b, void*) {
    const CHAR x = static_cast<CHAR>(a), y = static_cast<CHAR>(b);
    return mvimp_CompareStringA(g_profile.lcid, SORT_STRINGSORT, &x, 1, &y, 1) == CSTR_LESS_THAN;
}

// Symbols for NORM_IGNORESYMBOLS: what the system calls punctuation or
// space in the profile's character for the byte, except the profile's
// letters and the digits.
bool is_symbol(CHAR b) {
    WCHAR w = 0;
    WORD type = 0;
    if (b == 0 || mvimp_MultiByteToWideChar(kCpAcp, 0, &b, 1, &w, 1) != 1) return false;
    if (!GetStringTypeW(CT_CTYPE1, &w, 1, &type)) return false;
    if (mvimp_IsCharAlphaA(b) || (type & (C1_DIGIT | C1_ALPHA)) != 0) return false;
    return (type & (C1_PUNCT | C1_SPACE | C1_BLANK)) != 0;
}

// The checks every route shares; false with the last error set. A null
// string is refused whatever its count, as the system refuses it (a count
// of 0 does not make it an empty string).
bool strings_ok(LPCSTR a, LPCSTR b) {
    if (a == nullptr || b == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    return true;
}

// Another language: both texts in the locale's code page, compared by the
// system (which checks the locale and the flags itself).
int system_compare(LCID lcid, DWORD flags, LPCSTR a, int count_a, LPCSTR b, int count_b) {
    const UINT cp = text_code_page(lcid, flags);
    WideBuffer wa, wb;
    int ua = 0, ub = 0;
    WCHAR none = 0;
    wa.data = wb.data = nullptr;
    bool ok = true;
    if (count_a != 0) ok = ansi_in(a, count_a < 0 ? -1 : count_a, cp, &wa, &ua);
    if (ok && count_b != 0) ok = ansi_in(b, count_b < 0 ? -1 : count_b, cp, &wb, &ub);
    int result = 0;
    if (ok) {
        // NUL-terminated texts keep their NUL out of the count.
        if (count_a < 0 && ua > 0) --ua;
        if (count_b < 0 && ub > 0) --ub;
        result = CompareStringW(lcid, flags & ~static_cast<DWORD>(LOCALE_USE_CP_ACP), ua ? wa.data : &none, ua,
                                ub ? wb.data : &none, ub);
    }
    wide_release(&wa);
    wide_release(&wb);
    return result;
}

constexpr DWORD kSortKeyFlags = kProfileCollationFlags | LCMAP_SORTKEY | LCMAP_BYTEREV;

}  // namespace

bool read_collation(Collation* c) {
    if (!rank_bytes(profile_less, nullptr, c->weight)) return false;
    for (int b = 0; b < 256; ++b) {
        CHAR u = static_cast<CHAR>(b);
        mvimp_CharUpperBuffA(&u, 1);
        c->upper[b] = static_cast<uint8_t>(u);
    }
    for (int i = 0; i < 32; ++i) c->symbol[i] = 0;
    for (int b = 0; b < 256; ++b)
        if (is_symbol(static_cast<CHAR>(b))) c->symbol[b >> 3] |= static_cast<uint8_t>(1u << (b & 7));
    return collation_valid(*c);
}

int sort_key_a(LCID lcid, DWORD flags, LPCSTR text, int count, LPSTR buffer, int capacity) {
    if (text == nullptr || count == 0 || capacity < 0 || (capacity > 0 && buffer == nullptr)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (route_lcid(lcid, g_profile) == LcidTarget::System) {
        if (!IsValidLocale(lcid, LCID_SUPPORTED)) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
        }
        if (buffer == text) {
            SetLastError(ERROR_INVALID_FLAGS);
            return 0;
        }
        WideBuffer wide;
        int units;
        if (!ansi_in(text, count < 0 ? -1 : count, text_code_page(lcid, flags), &wide, &units)) return 0;
        // A sort key is bytes, the same for both forms.
        const int result = LCMapStringW(lcid, flags & ~static_cast<DWORD>(LOCALE_USE_CP_ACP), wide.data, units,
                                        reinterpret_cast<LPWSTR>(buffer), capacity);
        wide_release(&wide);
        return result;
    }
    // A sort key is no mapping of the text: no other LCMAP_ flag goes with
    // it, and it cannot take the text's place.
    if ((flags & ~kSortKeyFlags) != 0 || buffer == text) {
        SetLastError(ERROR_INVALID_FLAGS);
        return 0;
    }
    const int size = sort_key(g_collation, flags, text, count, nullptr, 0);
    if (size > 0 && capacity == 0) return size;
    if (size < 0 || capacity < size) {  // (no int counts a key past INT_MAX)
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    uint8_t* out = reinterpret_cast<uint8_t*>(buffer);
    sort_key(g_collation, flags, text, count, out, capacity);
    if ((flags & LCMAP_BYTEREV) != 0)
        for (int i = 0; i + 1 < size; i += 2) {
            const uint8_t t = out[i];
            out[i] = out[i + 1];
            out[i + 1] = t;
        }
    return size;
}

}  // namespace nls

using namespace nls;

extern "C" int WINAPI nls_CompareStringA(LCID lcid, DWORD flags, LPCSTR a, int count_a, LPCSTR b, int count_b) {
    if (!strings_ok(a, b)) return 0;
    if (route_lcid(lcid, g_profile) == LcidTarget::System) return system_compare(lcid, flags, a, count_a, b, count_b);
    if ((flags & ~kProfileCollationFlags) != 0) {
        SetLastError(ERROR_INVALID_FLAGS);
        return 0;
    }
    return collate(g_collation, flags, a, count_a, b, count_b) + CSTR_EQUAL;
}
