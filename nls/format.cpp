// Dates, times, numbers and currency for an ANSI caller. The system's
// UTF-16 function formats (so names of months and days, genitive forms
// included, are its own for the locale); for the profile's locale every
// picture and NUMBERFMT/CURRENCYFMT field the caller leaves to the locale
// comes from morvane.dll's record, and every string goes in and out through
// morvane.dll's conversions.
#include "glue.h"

namespace nls {

namespace {

// DATE_MONTHDAY takes the locale's LOCALE_SMONTHDAY picture (the record
// holds none: the system's Belarusian one then answers).
constexpr DWORD kDateMonthDay = 0x00000080;
constexpr LCTYPE kLocaleSMonthDay = 0x00000078;

// The size query comes first so that an item longer than 15 characters and its NUL is refused
// rather than cut short, which could parse as a wrong number.
bool record_uint(LCTYPE item, uint32_t* out) {
    char text[16];
    const int size = mvimp_GetLocaleInfoA(g_profile.lcid, item, nullptr, 0);
    if (size <= 0 || size > static_cast<int>(sizeof text)) return false;
    mvimp_GetLocaleInfoA(g_profile.lcid, item, text, size);
    return parse_decimal(text, size, out);
}

// Grouping text is a semicolon list such as 3;0, while NUMBERFMT and CURRENCYFMT take a single
// number, so it goes through grouping_value and not parse_decimal.
bool record_grouping(LCTYPE item, uint32_t* out) {
    char text[32];
    const int size = mvimp_GetLocaleInfoA(g_profile.lcid, item, nullptr, 0);
    if (size <= 0 || size > static_cast<int>(sizeof text)) return false;
    mvimp_GetLocaleInfoA(g_profile.lcid, item, text, size);
    return grouping_value(text, size, out);
}

// One call of a system formatter, with its UTF-16 output in `out`.
struct FormatCall {
    int kind;  // 0 date, 1 time, 2 number, 3 currency
    LCID lcid;
    DWORD flags;
    const SYSTEMTIME* time;
    LPCWSTR value;
    LPCWSTR picture;
    const NUMBERFMTW* number;
    const CURRENCYFMTW* currency;
};

// With a null buffer and 0 units the system only checks the arguments and returns the size needed,
// NUL included. Callers use that form both to validate and to measure; 0 means failure, with the
// reason in the last error.
int run(const FormatCall& c, LPWSTR out, int units) {
    switch (c.kind) {
    case 0: return GetDateFormatW(c.lcid, c.flags, c.time, c.picture, out, units);
    case 1: return GetTimeFormatW(c.lcid, c.flags, c.time, c.picture, out, units);
    case 2: return GetNumberFormatW(c.lcid, c.flags, c.value, c.number, out, units);
    default: return GetCurrencyFormatW(c.lcid, c.flags, c.value, c.currency, out, units);
    }
}

// Formats into a UTF-16 buffer (the stack one, or the heap for a longer
// answer) and hands the answer to the ANSI caller.
int format_out(const FormatCall& c, LPSTR buffer, int capacity) {
    WideBuffer wide;
    wide_reserve(&wide, 256);
    int units = run(c, wide.data, wide.units);
    // The last error must be read right after the failed run, before another call can change it.
    // Only a short buffer is retried, at the measured size; any other failure leaves units at 0
    // and becomes the result.
    if (units == 0 && GetLastError() == ERROR_INSUFFICIENT_BUFFER) {
        const int need = run(c, nullptr, 0);
        if (need > 0 && wide_reserve(&wide, need)) units = run(c, wide.data, need);
    }
    // The capacity is applied only here, to the finished answer. In the profile's code page, a
    // 12-unit answer with capacity 0 returns 12, and with capacity 5 it writes 5 bytes and returns
    // 0.
    const int result = units > 0 ? ansi_out(wide.data, units, text_code_page(c.lcid, c.flags), buffer, capacity) : 0;
    wide_release(&wide);
    return result;
}

// Refuses the same buffers as plan_output, but before any formatting is done and for every code
// page.
bool bad_output(LPSTR buffer, int capacity) {
    if (capacity < 0 || (capacity > 0 && buffer == nullptr)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return true;
    }
    return false;
}

int date_or_time(int kind, LCID lcid, DWORD flags, const SYSTEMTIME* time, LPCSTR picture, LPSTR buffer,
                 int capacity) {
    if (bad_output(buffer, capacity)) return 0;
    const bool profile = route_lcid(lcid, g_profile) == LcidTarget::Profile;
    if (profile && !profile_id_valid(lcid)) return 0;
    FormatCall c{kind, profile ? g_profile.lcid : lcid, flags, time, nullptr, nullptr, nullptr, nullptr};
    WideBuffer pic;
    pic.data = nullptr;
    int result = 0;
    if (picture != nullptr) {
        int units;
        if (!ansi_in(picture, -1, text_code_page(c.lcid, flags), &pic, &units)) return 0;
        c.picture = pic.data;
    } else if (profile) {
        // The system checks flags and time as for its own picture; the
        // record then supplies the picture.
        if (run(c, nullptr, 0) == 0) return 0;
        LCTYPE item = LOCALE_STIMEFORMAT;
        if (kind == 0) {
            item = (flags & DATE_LONGDATE) != 0      ? LOCALE_SLONGDATE
                   : (flags & DATE_YEARMONTH) != 0   ? LOCALE_SYEARMONTH
                   : (flags & kDateMonthDay) != 0    ? kLocaleSMonthDay
                                                     : LOCALE_SSHORTDATE;
            c.flags &= ~static_cast<DWORD>(DATE_SHORTDATE | DATE_LONGDATE | DATE_YEARMONTH | kDateMonthDay);
        }
        c.flags &= ~static_cast<DWORD>(LOCALE_NOUSEROVERRIDE);
        if (record_wide(item, &pic)) c.picture = pic.data;
        else c.flags = flags;  // the record lacks it: the system's own picture
    }
    result = format_out(c, buffer, capacity);
    if (pic.data != nullptr) wide_release(&pic);
    return result;
}

// Owns the strings that the NUMBERFMTW or CURRENCYFMTW fields point to, so it must outlive each
// formatting call that uses them.
struct Separators {
    WideBuffer decimal, thousand, symbol;
};

// Each buffer is tested on its own, since filling stops at the first failure and may leave the
// later ones empty.
void release(Separators* s) {
    if (s->decimal.data != nullptr) wide_release(&s->decimal);
    if (s->thousand.data != nullptr) wide_release(&s->thousand);
    if (s->symbol.data != nullptr) wide_release(&s->symbol);
}

// A caller's string field, or NULL left NULL for the system to judge.
bool field_in(LPCSTR text, UINT cp, WideBuffer* out, LPWSTR* field) {
    out->data = nullptr;
    *field = nullptr;
    if (text == nullptr) return true;
    int units;
    if (!ansi_in(text, -1, cp, out, &units)) return false;
    *field = out->data;
    return true;
}

int number_or_currency(int kind, LCID lcid, DWORD flags, LPCSTR value, const NUMBERFMTA* number,
                       const CURRENCYFMTA* currency, LPSTR buffer, int capacity) {
    if (bad_output(buffer, capacity)) return 0;
    const bool profile = route_lcid(lcid, g_profile) == LcidTarget::Profile;
    if (profile && !profile_id_valid(lcid)) return 0;
    const LCID target = profile ? g_profile.lcid : lcid;
    const UINT cp = text_code_page(target, flags);
    WideBuffer value_w;
    value_w.data = nullptr;
    int value_units;
    if (value != nullptr && !ansi_in(value, -1, cp, &value_w, &value_units)) return 0;
    FormatCall c{kind, target, flags, nullptr, value_w.data, nullptr, nullptr, nullptr};
    NUMBERFMTW nf{};
    CURRENCYFMTW cf{};
    Separators s;
    s.decimal.data = s.thousand.data = s.symbol.data = nullptr;
    int result = 0;
    bool ok = true;
    if (kind == 2 && number != nullptr) {
        nf.NumDigits = number->NumDigits;
        nf.LeadingZero = number->LeadingZero;
        nf.Grouping = number->Grouping;
        nf.NegativeOrder = number->NegativeOrder;
        ok = field_in(number->lpDecimalSep, cp, &s.decimal, &nf.lpDecimalSep) &&
             field_in(number->lpThousandSep, cp, &s.thousand, &nf.lpThousandSep);
        c.number = &nf;
    } else if (kind == 3 && currency != nullptr) {
        cf.NumDigits = currency->NumDigits;
        cf.LeadingZero = currency->LeadingZero;
        cf.Grouping = currency->Grouping;
        cf.NegativeOrder = currency->NegativeOrder;
        cf.PositiveOrder = currency->PositiveOrder;
        ok = field_in(currency->lpDecimalSep, cp, &s.decimal, &cf.lpDecimalSep) &&
             field_in(currency->lpThousandSep, cp, &s.thousand, &cf.lpThousandSep) &&
             field_in(currency->lpCurrencySymbol, cp, &s.symbol, &cf.lpCurrencySymbol);
        c.currency = &cf;
    } else if (profile) {
        // The system checks the flags and the value as for its own fields;
        // the record then supplies every field (flags must be 0 with them).
        ok = run(c, nullptr, 0) != 0;
        bool from_record = ok;
        if (ok && kind == 2) {
            uint32_t digits = 0, zero = 0, grouping = 0, negative = 0;
            from_record = record_uint(LOCALE_IDIGITS, &digits) && record_uint(LOCALE_ILZERO, &zero) &&
                          record_grouping(LOCALE_SGROUPING, &grouping) &&
                          record_uint(LOCALE_INEGNUMBER, &negative) && record_wide(LOCALE_SDECIMAL, &s.decimal) &&
                          record_wide(LOCALE_STHOUSAND, &s.thousand);
            nf = NUMBERFMTW{digits, zero, grouping, s.decimal.data, s.thousand.data, negative};
            c.number = &nf;
        } else if (ok) {
            uint32_t digits = 0, zero = 0, grouping = 0, negative = 0, positive = 0;
            from_record = record_uint(LOCALE_ICURRDIGITS, &digits) && record_uint(LOCALE_ILZERO, &zero) &&
                          record_grouping(LOCALE_SMONGROUPING, &grouping) &&
                          record_uint(LOCALE_INEGCURR, &negative) && record_uint(LOCALE_ICURRENCY, &positive) &&
                          record_wide(LOCALE_SMONDECIMALSEP, &s.decimal) &&
                          record_wide(LOCALE_SMONTHOUSANDSEP, &s.thousand) &&
                          record_wide(LOCALE_SCURRENCY, &s.symbol);
            cf = CURRENCYFMTW{digits, zero, grouping, s.decimal.data, s.thousand.data, negative, positive,
                              s.symbol.data};
            c.currency = &cf;
        }
        if (ok && from_record) c.flags = 0;
        else if (ok) c.number = nullptr, c.currency = nullptr;  // the system's own fields
    }
    if (ok) result = format_out(c, buffer, capacity);
    release(&s);
    if (value_w.data != nullptr) wide_release(&value_w);
    return result;
}

}  // namespace

}  // namespace nls

using namespace nls;

extern "C" {

int WINAPI nls_GetDateFormatA(LCID lcid, DWORD flags, const SYSTEMTIME* date, LPCSTR picture, LPSTR buffer,
                              int capacity) {
    return date_or_time(0, lcid, flags, date, picture, buffer, capacity);
}

int WINAPI nls_GetTimeFormatA(LCID lcid, DWORD flags, const SYSTEMTIME* time, LPCSTR picture, LPSTR buffer,
                              int capacity) {
    return date_or_time(1, lcid, flags, time, picture, buffer, capacity);
}

int WINAPI nls_GetNumberFormatA(LCID lcid, DWORD flags, LPCSTR value, const NUMBERFMTA* format, LPSTR buffer,
                                int capacity) {
    // The kind and the structure must agree: kind 2 reads only the number format and kind 3 only
    // the currency format, so the unused one is passed as null.
    return number_or_currency(2, lcid, flags, value, format, nullptr, buffer, capacity);
}

int WINAPI nls_GetCurrencyFormatA(LCID lcid, DWORD flags, LPCSTR value, const CURRENCYFMTA* format,
                                  LPSTR buffer, int capacity) {
    return number_or_currency(3, lcid, flags, value, nullptr, format, buffer, capacity);
}

}  // extern "C"
