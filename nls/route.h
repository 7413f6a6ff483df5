// The portable part of morvane-nls.dll: which implementation answers a code
// page or a locale identifier, and the small readers of the profile's text
// values. Nothing here calls the system, so the native unit tests and the
// fuzzer use the same code the DLL runs.
#pragma once

#include <cstdint>

namespace nls {

// What morvane.dll's locale record says about the machine it describes.
// Filled once from its GetLocaleInfoA(0x0423, ...) answers.
struct Profile {
    uint32_t ansi_cp;  // LOCALE_IDEFAULTANSICODEPAGE, decimal
    uint32_t oem_cp;   // LOCALE_IDEFAULTCODEPAGE, decimal
    uint32_t mac_cp;   // LOCALE_IDEFAULTMACCODEPAGE, decimal
    uint32_t lcid;     // LOCALE_ILANGUAGE, hexadecimal
};

// The pseudo code pages a caller may pass instead of a number.
inline constexpr uint32_t kCpAcp = 0;
inline constexpr uint32_t kCpOemcp = 1;
inline constexpr uint32_t kCpMaccp = 2;
inline constexpr uint32_t kCpThreadAcp = 3;

enum class CpTarget : uint8_t {
    Profile,  // morvane.dll's conversion (it accepts 0 and the ANSI code page)
    System,   // the system's function, with code_page below
};

struct CpRoute {
    CpTarget target;
    uint32_t code_page;  // for Profile: the number to pass to morvane.dll
};

// MultiByteToWideChar / WideCharToMultiByte: CP_ACP, CP_THREAD_ACP and the
// profile's ANSI code page go to morvane.dll; CP_OEMCP and CP_MACCP to the
// system with the profile's OEM and Mac code pages; anything else to the
// system unchanged.
CpRoute route_conversion(uint32_t code_page, const Profile& p);

// GetCPInfo / GetCPInfoEx: the code page the system is asked about. The
// pseudo code pages become the profile's numbers, others stay as they are.
uint32_t resolve_code_page(uint32_t code_page, const Profile& p);

enum class LcidTarget : uint8_t {
    Profile,  // answered for the profile's locale (morvane.dll's record)
    System,   // another language: the system's data for the identifier
};

// The default identifiers (LOCALE_NEUTRAL, LOCALE_USER_DEFAULT,
// LOCALE_SYSTEM_DEFAULT, LOCALE_CUSTOM_DEFAULT, LOCALE_CUSTOM_UNSPECIFIED,
// LOCALE_CUSTOM_UI_DEFAULT) and every identifier whose
// primary language is the profile's map to the profile; the rest keep
// their own data.
bool is_default_lcid(uint32_t lcid);
LcidTarget route_lcid(uint32_t lcid, const Profile& p);

// Decimal and hexadecimal readers for the record's number texts. They read
// up to the first NUL or count bytes; an empty text, a non-digit or a value
// past 32 bits gives false.
bool parse_decimal(const char* text, int count, uint32_t* out);
bool parse_hex(const char* text, int count, uint32_t* out);

// A grouping text such as "3;0" or "3;2;0" as the Grouping field of
// NUMBERFMT/CURRENCYFMT reads it: the digits in order, with a final ";0"
// meaning "no repeat" dropped and a text without one getting a 0 appended
// (the last group then does not repeat). "3;0" -> 3, "3;2;0" -> 32,
// "3" -> 30, "0;0" -> 0. A malformed text gives false.
bool grouping_value(const char* text, int count, uint32_t* out);

}  // namespace nls
