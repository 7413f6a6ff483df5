// The profile as morvane.dll's locale record states it: the code pages and
// the locale identifier. Read once at load, so this DLL holds no copy of
// its own and the two DLLs cannot disagree.
#include "glue.h"

namespace nls {

Profile g_profile;
DWORD g_tls_slot = TLS_OUT_OF_INDEXES;

namespace {

// The record's answer for Belarusian as it stands in its LANGID (0x0423);
// the record is asked with that identifier before ILANGUAGE is known.
constexpr LCID kAskRecord = MAKELCID(MAKELANGID(LANG_BELARUSIAN, SUBLANG_DEFAULT), SORT_DEFAULT);

bool read_number(LCTYPE item, bool hex, uint32_t* out) {
    char text[16];
    const int size = mvimp_GetLocaleInfoA(kAskRecord, item, nullptr, 0);
    if (size <= 1 || size > static_cast<int>(sizeof text)) return false;
    if (mvimp_GetLocaleInfoA(kAskRecord, item, text, size) != size) return false;
    return hex ? parse_hex(text, size, out) : parse_decimal(text, size, out);
}

}  // namespace

bool read_profile(Profile* p) {
    return read_number(LOCALE_IDEFAULTANSICODEPAGE, false, &p->ansi_cp) &&
           read_number(LOCALE_IDEFAULTCODEPAGE, false, &p->oem_cp) &&
           read_number(LOCALE_IDEFAULTMACCODEPAGE, false, &p->mac_cp) &&
           read_number(LOCALE_ILANGUAGE, true, &p->lcid);
}

}  // namespace nls
