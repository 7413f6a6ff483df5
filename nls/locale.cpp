// GetLocaleInfoA: the profile's locale from morvane.dll's record as it
// answers it; what the record does not hold, and other languages, from the
// system's UTF-16 data handed out in code page 1251.
#include "glue.h"

namespace nls {

namespace {

constexpr LCTYPE kFlagsMask = 0xF0000000u;  // LOCALE_NOUSEROVERRIDE, _USE_CP_ACP, _RETURN_NUMBER, _RETURN_GENITIVE_NAMES

// The system's answer for `lcid`, handed to an ANSI caller: numbers and
// the font signature as raw bytes, text through morvane.dll's conversion.
int system_answer(LCID lcid, LCTYPE type, LPSTR buffer, int capacity) {
    const LCTYPE item = type & ~kFlagsMask;
    if (item == LOCALE_SSHORTTIME || (type & LOCALE_RETURN_GENITIVE_NAMES) != 0) {
        // The ANSI function refuses what only the UTF-16 one answers.
        SetLastError(ERROR_INVALID_FLAGS);
        return 0;
    }
    const int units = GetLocaleInfoW(lcid, type, nullptr, 0);
    if (units <= 0) return 0;
    WideBuffer wide;
    if (!wide_reserve(&wide, units)) return 0;
    int result = GetLocaleInfoW(lcid, type, wide.data, units);
    if (result > 0) {
        if ((type & LOCALE_RETURN_NUMBER) != 0 || item == LOCALE_FONTSIGNATURE)
            result = bytes_out(wide.data, result * 2, buffer, capacity);
        else
            result = ansi_out(wide.data, result, text_code_page(lcid, type), buffer, capacity);
    }
    wide_release(&wide);
    return result;
}

// Items whose text is a hexadecimal number.
bool hex_item(LCTYPE item) { return item == LOCALE_ILANGUAGE || item == LOCALE_IDEFAULTLANGUAGE; }

// LOCALE_RETURN_NUMBER for the profile: the system says whether the item is
// a number at all (its own flags and errors), the record gives the value.
int record_number(LCTYPE type, LPSTR buffer, int capacity) {
    const LCTYPE item = type & ~kFlagsMask;
    DWORD system_value = 0;
    if (GetLocaleInfoW(g_profile.lcid, type, reinterpret_cast<LPWSTR>(&system_value),
                       sizeof system_value / sizeof(WCHAR)) == 0)
        return 0;
    char text[16];
    uint32_t value = system_value;
    const int size = mvimp_GetLocaleInfoA(g_profile.lcid, item, text, sizeof text);
    if (size > 0 && size <= static_cast<int>(sizeof text)) {
        uint32_t parsed;
        if (hex_item(item) ? parse_hex(text, size, &parsed) : parse_decimal(text, size, &parsed))
            value = parsed;
    }
    return bytes_out(&value, sizeof value, buffer, capacity);
}

}  // namespace

}  // namespace nls

using namespace nls;

extern "C" int WINAPI nls_GetLocaleInfoA(LCID lcid, LCTYPE type, LPSTR buffer, int capacity) {
    if (capacity < 0 || (capacity > 0 && buffer == nullptr)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (route_lcid(lcid, g_profile) == LcidTarget::System) return system_answer(lcid, type, buffer, capacity);
    if (!profile_id_valid(lcid)) return 0;
    const LCTYPE item = type & ~kFlagsMask;
    // LOCALE_NOUSEROVERRIDE changes nothing (the record has no user
    // overrides) and LOCALE_USE_CP_ACP neither (the locale's code page is
    // the ANSI one).
    const LCTYPE extra = type & kFlagsMask & ~(LOCALE_NOUSEROVERRIDE | LOCALE_USE_CP_ACP);
    // The record's LOCALE_FONTSIGNATURE is two bytes, not the 32-byte
    // LOCALESIGNATURE a Win32 caller reads there: the system's Belarusian
    // structure answers.
    const int size = item == LOCALE_FONTSIGNATURE ? 0 : mvimp_GetLocaleInfoA(g_profile.lcid, item, nullptr, 0);
    if (size > 0 && extra == 0) {
        // Win32's rules over the record's text: a size query gives the
        // size; a buffer too small is filled and the call fails with
        // ERROR_INSUFFICIENT_BUFFER (morvane.dll's own rule returns the
        // capacity and leaves the text without its NUL).
        if (capacity == 0) return size;
        mvimp_GetLocaleInfoA(g_profile.lcid, item, buffer, capacity < size ? capacity : size);
        if (capacity >= size) return size;
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    if (size > 0 && extra == LOCALE_RETURN_NUMBER) return record_number(type, buffer, capacity);
    return system_answer(g_profile.lcid, type, buffer, capacity);
}
