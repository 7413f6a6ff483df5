// Code page and locale identifier routing, and the profile's text readers.
#include "route.h"

namespace nls {

CpRoute route_conversion(uint32_t code_page, const Profile& p) {
    if (code_page == kCpAcp || code_page == kCpThreadAcp) return {CpTarget::Profile, kCpAcp};
    if (code_page == p.ansi_cp) return {CpTarget::Profile, p.ansi_cp};
    if (code_page == kCpOemcp) return {CpTarget::System, p.oem_cp};
    if (code_page == kCpMaccp) return {CpTarget::System, p.mac_cp};
    return {CpTarget::System, code_page};
}

uint32_t resolve_code_page(uint32_t code_page, const Profile& p) {
    switch (code_page) {
    case kCpAcp:
    case kCpThreadAcp:
        return p.ansi_cp;
    case kCpOemcp:
        return p.oem_cp;
    case kCpMaccp:
        return p.mac_cp;
    default:
        return code_page;
    }
}

bool is_default_lcid(uint32_t lcid) {
    // LOCALE_NEUTRAL, LOCALE_USER_DEFAULT, LOCALE_SYSTEM_DEFAULT,
    // LOCALE_CUSTOM_DEFAULT, and LOCALE_CUSTOM_UNSPECIFIED and
    // LOCALE_CUSTOM_UI_DEFAULT, which Windows also resolves to the user's
    // locale (on a Belarusian machine, Belarusian).
    return lcid == 0x0000 || lcid == 0x0400 || lcid == 0x0800 || lcid == 0x0C00 || lcid == 0x1000 ||
           lcid == 0x1400;
}

LcidTarget route_lcid(uint32_t lcid, const Profile& p) {
    if (is_default_lcid(lcid)) return LcidTarget::Profile;
    // The primary language is the low 10 bits of the language identifier;
    // the sublanguage and sort bits do not make it another language.
    if ((lcid & 0x3FFu) == (p.lcid & 0x3FFu)) return LcidTarget::Profile;
    return LcidTarget::System;
}

namespace {

// Reads digits of the given base until NUL or count bytes (count < 0: NUL
// only). Returns false for no digits, a non-digit or overflow.
bool parse_number(const char* text, int count, uint32_t base, uint32_t* out) {
    uint64_t value = 0;
    int digits = 0;
    for (int i = 0; count < 0 || i < count; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == 0) break;
        uint32_t d;
        if (c >= '0' && c <= '9') d = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f') d = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F') d = c - 'A' + 10;
        else return false;
        value = value * base + d;
        if (value > 0xFFFFFFFFu) return false;
        ++digits;
    }
    if (digits == 0) return false;
    *out = static_cast<uint32_t>(value);
    return true;
}

}  // namespace

bool parse_decimal(const char* text, int count, uint32_t* out) {
    return parse_number(text, count, 10, out);
}

bool parse_hex(const char* text, int count, uint32_t* out) {
    return parse_number(text, count, 16, out);
}

bool grouping_value(const char* text, int count, uint32_t* out) {
    // Digits separated by single ';', e.g. "3;2;0". At most 8 groups keep
    // the value within 32 bits.
    uint32_t value = 0;
    int groups = 0;
    bool expect_digit = true;
    int last_digit = -1;
    for (int i = 0; count < 0 || i < count; ++i) {
        const char c = text[i];
        if (c == 0) break;
        if (expect_digit) {
            if (c < '0' || c > '9' || groups == 8) return false;
            last_digit = c - '0';
            value = value * 10 + static_cast<uint32_t>(last_digit);
            ++groups;
            expect_digit = false;
        } else {
            if (c != ';') return false;
            expect_digit = true;
        }
    }
    if (groups == 0 || expect_digit) return false;
    if (groups > 1 && last_digit == 0) value /= 10;  // "...;0": the last group repeats
    else value *= 10;                                // no ";0": it does not
    *out = value;
    return true;
}

}  // namespace nls
