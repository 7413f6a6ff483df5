// Reference model of GetLocaleInfoA, written from its documented steps for
// the fuzzers. The record is the generated fixture: every item with its
// listed size and its bytes, encoded from readable text by Python's cp1251
// codec. It is searched, not indexed, and never the library's own record.
#pragma once

#include <cstdint>

#include "fixtures/locale_values.h"

namespace ref {

inline const LocaleValueExpected* find_item(uint32_t item) {
    const bool in_ranges = (item >= 1 && item <= 90) || (item >= 0x1001 && item <= 0x1014);
    if (!in_ranges) return nullptr;
    for (const LocaleValueExpected& v : LocaleValuesExpected)
        if (v.lctype == item) return &v;
    return nullptr;
}

inline int32_t get_locale_info(uint32_t locale, uint32_t lctype, char* dst, int32_t cch) {
    if ((locale & 0x3FF) != 0x23) return 0;                  // 1: locale test
    const uint32_t item = lctype & ~0x80000000u;             // 2: item code
    const LocaleValueExpected* v = find_item(item);          // 3: lookup
    if (v == nullptr) return 0;
    const int32_t size = v->size;                            // 4: size
    if (cch <= 0) return size;                               // 5: size query
    const int32_t count = size <= cch ? size : cch;          // 6: copy
    for (int32_t i = 0; i < count; ++i) dst[i] = i < size - 1 ? v->bytes[i] : 0;
    return count;
}

}  // namespace ref
