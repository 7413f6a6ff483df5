// ANSI text in and out of the system's UTF-16 functions, through
// morvane.dll's conversions (one byte per unit, code page 1251).
#include "glue.h"

namespace nls {

// Up to the size of the inline array no heap is used, and the units are left uninitialised. On
// failure data is null and units 0, so wide_release then frees nothing.
bool wide_reserve(WideBuffer* b, int units) {
    b->units = units;
    if (units <= static_cast<int>(sizeof b->local / sizeof b->local[0])) {
        b->data = b->local;
        return true;
    }
    b->data = static_cast<WCHAR*>(HeapAlloc(GetProcessHeap(), 0, static_cast<SIZE_T>(units) * sizeof(WCHAR)));
    if (b->data == nullptr) {
        b->units = 0;
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return false;
    }
    return true;
}

void wide_release(WideBuffer* b) {
    // After a small reserve data points into the struct itself, so a WideBuffer must not be copied
    // by value while in use.
    if (b->data != nullptr && b->data != b->local) HeapFree(GetProcessHeap(), 0, b->data);
    b->data = nullptr;
    b->units = 0;
}

UINT text_code_page(LCID lcid, DWORD flags) {
    if (lcid == g_profile.lcid || (flags & LOCALE_USE_CP_ACP) != 0) return g_profile.ansi_cp;
    // The locale query may fail and set the last error; the caller's value is put back.
    const DWORD saved = GetLastError();
    DWORD cp = 0;
    // LOCALE_RETURN_NUMBER stores a DWORD, but the size is counted in WCHARs: 4 / 2 = 2.
    const int got = GetLocaleInfoW(lcid, LOCALE_IDEFAULTANSICODEPAGE | LOCALE_RETURN_NUMBER,
                                   reinterpret_cast<LPWSTR>(&cp), sizeof cp / sizeof(WCHAR));
    SetLastError(saved);
    // A failed query, or 0 for a locale with no ANSI code page, falls back to the profile's.
    return got > 0 && cp != 0 ? cp : g_profile.ansi_cp;
}

bool ansi_in(LPCSTR text, int count, UINT cp, WideBuffer* out, int* units) {
    // Cleared first, because a rejected count returns before wide_reserve sets it.
    out->data = nullptr;
    *units = 0;
    if (cp == g_profile.ansi_cp) {
        const int n = input_units(text, count);
        if (n < 0 || !wide_reserve(out, n)) return false;
        mvimp_MultiByteToWideChar(kCpAcp, 0, text, n, out->data, n);
        *units = n;
        return true;
    }
    // The first call only measures; a count of -1 includes the NUL in n.
    const int n = MultiByteToWideChar(cp, 0, text, count, nullptr, 0);
    if (n <= 0 || !wide_reserve(out, n)) return false;
    *units = MultiByteToWideChar(cp, 0, text, count, out->data, n);
    return true;
}

int ansi_out(const WCHAR* answer, int units, UINT cp, LPSTR buffer, int capacity) {
    if (cp != g_profile.ansi_cp) return WideCharToMultiByte(cp, 0, answer, units, buffer, capacity, nullptr, nullptr);
    // One unit becomes one byte, so units is also the byte count needed. With 6 units and capacity
    // 4, 4 bytes are written and the result is 0.
    const OutputPlan plan = plan_output(units, capacity, buffer != nullptr);
    if (plan.write > 0) mvimp_WideCharToMultiByte(kCpAcp, 0, answer, plan.write, buffer, plan.write, nullptr, nullptr);
    if (plan.error != 0) SetLastError(plan.error);
    return plan.result;
}

// Unlike ansi_out, 8 bytes for a capacity of 4 write nothing. Size queries and bad arguments still
// go through write_output's plan.
int bytes_out(const void* answer, int bytes, LPSTR buffer, int capacity) {
    // Raw bytes are copied whole or not at all.
    if (capacity > 0 && capacity < bytes) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    uint32_t error = 0;
    const int result = write_output(static_cast<const char*>(answer), bytes, buffer, capacity, &error);
    if (error != 0) SetLastError(error);
    return result;
}

bool profile_id_valid(LCID lcid) {
    if (lcid == g_profile.lcid || is_default_lcid(lcid)) return true;
    WCHAR probe[8];
    // LOCALE_ILANGUAGE is a short hexadecimal number, so 8 units suffice; only success matters.
    return GetLocaleInfoW(lcid, LOCALE_ILANGUAGE, probe, 8) != 0;
}

bool record_wide(LCTYPE item, WideBuffer* out) {
    char text[128];
    const int size = mvimp_GetLocaleInfoA(g_profile.lcid, item, nullptr, 0);
    // An item longer than the local array is refused, not truncated.
    if (size <= 0 || size > static_cast<int>(sizeof text)) return false;
    mvimp_GetLocaleInfoA(g_profile.lcid, item, text, size);
    if (!wide_reserve(out, size)) return false;
    mvimp_MultiByteToWideChar(kCpAcp, 0, text, size, out->data, size);
    return true;
}

}  // namespace nls
