// GetLocaleInfoA against the reference model, for any locale, item code
// and buffer size; the three identity exports ride along.
//
// Input: four bytes of locale, four of item code, a locale selector, an
// item selector, a size selector, four bytes of bits.
#include <cstdint>
#include <cstdlib>

#include "fuzz_input.h"
#include "langfunc/langfunc.h"
#include "reference/locale_ref.h"

namespace {

// Mostly Belarusian locales with anything above the primary language, and
// item codes near the two ranges with or without high flag bits, so that
// most inputs reach the copy.
uint32_t pick_locale(uint8_t sel, uint32_t raw) {
    return sel < 192 ? (raw & ~0x3FFu) | 0x23 : raw;
}

uint32_t pick_item(uint8_t sel, uint32_t raw) {
    const uint32_t high = (sel & 0x40) ? (raw & 0xFF000000u) : (sel & 0x80) ? 0x80000000u : 0;
    switch (sel % 4) {
    case 0: return high | (raw & 0xFF) % 92;             // 0 to 91
    case 1: return high | (0x1000 + (raw & 0xFF) % 22);  // 0x1000 to 0x1015
    case 2: return high | (raw & 0xFFFF);
    default: return raw;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput in{data, size};
    const uint32_t raw_locale = take_u32(in);
    const uint32_t raw_item = take_u32(in);
    const uint8_t locale_sel = take_u8(in);
    const uint8_t item_sel = take_u8(in);
    const uint8_t size_sel = take_u8(in);
    const uint32_t bits = take_u32(in);

    const uint32_t locale = pick_locale(locale_sel, raw_locale);
    const uint32_t item = pick_item(item_sel, raw_item);
    const int32_t need = ref::get_locale_info(locale, item, nullptr, 0);  // 0 when refused

    // The buffer size and the block behind it. A refused call or a size
    // query gets an empty block; a size at or above the value's size gets a
    // block of exactly the value's size or of the size itself.
    int32_t cch = 0;
    size_t block = 0;
    switch (size_sel % 7) {
    case 0: cch = 0; break;
    case 1: cch = -1; break;
    case 2: cch = static_cast<int32_t>(bits | 0x80000000u); break;
    case 3: cch = need > 1 ? 1 + static_cast<int32_t>(bits % (need - 1)) : 1; break;  // short
    case 4: cch = need > 0 ? need : 1; break;                                        // exact
    case 5: cch = (need > 0 ? need : 1) + 1 + static_cast<int32_t>(bits % 48); break; // long
    default: cch = static_cast<int32_t>(bits & 0x7FFFFFFF); break;                    // any
    }
    if (need > 0 && cch > 0) {
        // Never more than the value's size may be written, whatever cch says.
        block = static_cast<size_t>(cch < need ? cch : need);
        if (size_sel % 7 == 5) block = static_cast<size_t>(cch);
    }
    uint8_t* got = exact_filled(block, 0xCC);
    uint8_t* want = exact_filled(block, 0xCC);
    expect_eq(mv_GetLocaleInfoA(locale, item, reinterpret_cast<char*>(got), cch),
              ref::get_locale_info(locale, item, reinterpret_cast<char*>(want), cch),
              "GetLocaleInfoA");
    expect_same_bytes(got, want, block, "GetLocaleInfoA buffer");
    free(got);
    free(want);

    expect_eq(mv_GetUserDefaultLangID(), 0x0423, "GetUserDefaultLangID");
    expect_eq(mv_GetSystemDefaultLangID(), 0x0423, "GetSystemDefaultLangID");
    expect_eq(mv_GetANSICharset(), 204, "GetANSICharset");
    return 0;
}
