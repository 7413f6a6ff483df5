// Character types and case mapping of 1251 text. GetStringTypeA and
// GetStringTypeExA ask the system's GetStringTypeW and take the letter
// bits (C1_ALPHA, C1_UPPER, C1_LOWER) from morvane.dll's letter classes;
// LCMapStringA maps case through morvane.dll's tables and leaves every
// other mapping to the system's LCMapStringW.
#include "glue.h"

namespace nls {

namespace {

BOOL string_type(DWORD type, LPCSTR text, int count, LPWORD types) {
    WCHAR none = 0;
    if (text == nullptr) return GetStringTypeW(type, nullptr, count, types);
    // Any negative count means up to and including the NUL.
    const int units = count < 0 ? input_units(text, -1) : count;
    if (units <= 0) return GetStringTypeW(type, &none, 0, types);
    WideBuffer wide;
    if (!wide_reserve(&wide, units)) return FALSE;
    mvimp_MultiByteToWideChar(kCpAcp, 0, text, units, wide.data, units);
    BOOL ok = GetStringTypeW(type, wide.data, units, types);
    wide_release(&wide);
    if (ok && type == CT_CTYPE1 && types != nullptr) {
        for (int i = 0; i < units; ++i) {
            const CHAR c = text[i];
            WORD t = types[i] & ~static_cast<WORD>(C1_ALPHA | C1_UPPER | C1_LOWER);
            if (mvimp_IsCharAlphaA(c)) t |= C1_ALPHA;
            if (mvimp_IsCharUpperA(c)) t |= C1_UPPER;
            if (mvimp_IsCharLowerA(c)) t |= C1_LOWER;
            types[i] = t;
        }
    }
    return ok ? TRUE : FALSE;
}

// The types of text in another locale's code page `cp`, by the system's
// UTF-16 data (its letters, not the profile's, also where the code page
// is the profile's: Russian text is typed as Russian). In a single-byte code page each byte is one unit; a text
// whose bytes make fewer units (a double-byte code page) gets the types of
// its units and 0 for the rest of its bytes.
BOOL other_string_type(UINT cp, DWORD type, LPCSTR text, int count, LPWORD types) {
    WCHAR none = 0;
    if (text == nullptr) return GetStringTypeW(type, nullptr, count, types);
    const int bytes = count < 0 ? input_units(text, -1) : count;
    if (bytes <= 0) return GetStringTypeW(type, &none, 0, types);
    WideBuffer wide;
    if (!wide_reserve(&wide, bytes)) return FALSE;
    const int units = MultiByteToWideChar(cp, 0, text, bytes, wide.data, bytes);
    BOOL ok = units > 0 && GetStringTypeW(type, wide.data, units, types);
    wide_release(&wide);
    if (ok && types != nullptr)
        for (int i = units; i < bytes; ++i) types[i] = 0;
    return ok ? TRUE : FALSE;
}

// Upper or lower case of `units` bytes into the caller's buffer, by the
// system's rules for sizes (a_buffer.h).
int map_case(LPCSTR text, int units, LPSTR buffer, int capacity, bool upper) {
    const OutputPlan plan = plan_output(units, capacity, buffer != nullptr);
    if (plan.write > 0) {
        if (buffer != text)
            for (int i = 0; i < plan.write; ++i) buffer[i] = text[i];
        if (upper) mvimp_CharUpperBuffA(buffer, static_cast<DWORD>(plan.write));
        else mvimp_CharLowerBuffA(buffer, static_cast<DWORD>(plan.write));
    }
    if (plan.error != 0) SetLastError(plan.error);
    return plan.result;
}

}  // namespace

}  // namespace nls

using namespace nls;

extern "C" {

// Another language's locale reads the bytes in that locale's code page
// and types them by the system (0x0409: 1252, where 0xA2 is the cent sign,
// not a letter); the profile's locale reads them as the profile's.
BOOL WINAPI nls_GetStringTypeA(LCID lcid, DWORD type, LPCSTR text, int count, LPWORD types) {
    if (route_lcid(lcid, g_profile) == LcidTarget::System)
        return other_string_type(text_code_page(lcid, 0), type, text, count, types);
    return string_type(type, text, count, types);
}

BOOL WINAPI nls_GetStringTypeExA(LCID lcid, DWORD type, LPCSTR text, int count, LPWORD types) {
    if (route_lcid(lcid, g_profile) == LcidTarget::System)
        return other_string_type(text_code_page(lcid, 0), type, text, count, types);
    return string_type(type, text, count, types);
}

int WINAPI nls_LCMapStringA(LCID lcid, DWORD flags, LPCSTR text, int count, LPSTR buffer, int capacity) {
    if (text == nullptr || count == 0 || capacity < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const LCID target = route_lcid(lcid, g_profile) == LcidTarget::Profile ? g_profile.lcid : lcid;
    const UINT cp = text_code_page(target, flags);
    if ((flags == LCMAP_UPPERCASE || flags == LCMAP_LOWERCASE) && cp == g_profile.ansi_cp) {
        const int units = input_units(text, count < 0 ? -1 : count);
        if (units < 0) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
        }
        return map_case(text, units, buffer, capacity, flags == LCMAP_UPPERCASE);
    }
    WideBuffer wide;
    int units;
    if (!ansi_in(text, count < 0 ? -1 : count, cp, &wide, &units)) return 0;
    int result = 0;
    if ((flags & LCMAP_SORTKEY) != 0) {
        // A sort key is bytes, the same for both forms.
        result = LCMapStringW(target, flags, wide.data, units, reinterpret_cast<LPWSTR>(buffer), capacity);
    } else {
        const int need = LCMapStringW(target, flags, wide.data, units, nullptr, 0);
        WideBuffer out;
        if (need > 0 && wide_reserve(&out, need)) {
            const int got = LCMapStringW(target, flags, wide.data, units, out.data, need);
            if (got > 0) result = ansi_out(out.data, got, cp, buffer, capacity);
            wide_release(&out);
        }
    }
    wide_release(&wide);
    return result;
}

}  // extern "C"
