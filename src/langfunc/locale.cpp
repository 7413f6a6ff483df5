// The locale record and the profile's identity.
#include "langfunc/langfunc.h"
#include "langfunc/platform.h"
#include "tables/locale_record.h"

namespace {

constexpr uint32_t LangBelarusian = 0x23;
constexpr uint32_t PrimaryLanguageMask = 0x3FF;
constexpr uint32_t LocaleNoUserOverride = 0x80000000u;
constexpr uint16_t BelarusianLangId = 0x0423;  // LANG_BELARUSIAN, SUBLANG_DEFAULT
constexpr uint32_t RussianCharset = 204;       // font charset for CP1251 text

// The record's value for an item code, or null when the record has none.
// Both tables are indexed directly.
const char* record_value(uint32_t item) {
    if (item >= LocaleInfoFirstItem && item - LocaleInfoFirstItem < LocaleInfoCount)
        return LocaleInfoTable[item - LocaleInfoFirstItem];
    if (item >= LocaleInfoExtFirstItem && item - LocaleInfoExtFirstItem < LocaleInfoExtCount)
        return LocaleInfoExtTable[item - LocaleInfoExtFirstItem];
    return nullptr;
}

}  // namespace

extern "C" {

int32_t MV_WINAPI mv_GetLocaleInfoA(uint32_t locale, uint32_t lctype,
                                    char* dst, int32_t dst_len) {
    // Only the primary language counts: sublanguage and sort bits may hold
    // anything. LOCALE_USER_DEFAULT and LOCALE_SYSTEM_DEFAULT fail here.
    if ((locale & PrimaryLanguageMask) != LangBelarusian)
        return 0;

    // LOCALE_NOUSEROVERRIDE is the one flag ignored; any other high bit
    // leaves the code outside both ranges.
    const char* value = record_value(lctype & ~LocaleNoUserOverride);
    if (value == nullptr)
        return 0;

    const int32_t size = mv_string_length(value) + 1;
    if (dst_len <= 0)
        return size;

    // A short buffer gets a truncated copy without a NUL.
    const int32_t count = size <= dst_len ? size : dst_len;
    for (int32_t i = 0; i < count; ++i)
        dst[i] = value[i];
    return count;
}

uint16_t MV_WINAPI mv_GetUserDefaultLangID() {
    return BelarusianLangId;
}

uint16_t MV_WINAPI mv_GetSystemDefaultLangID() {
    return mv_GetUserDefaultLangID();
}

uint32_t MV_WINAPI mv_GetANSICharset() {
    return RussianCharset;
}

}  // extern "C"
