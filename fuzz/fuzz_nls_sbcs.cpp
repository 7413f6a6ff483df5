// morvane-nls.dll's conversions of code page 1251 by the Win32 rules
// (nls/sbcs.cpp) on any text, flags, default byte and capacity, over a
// one-to-one table built from Python's cp1251 codec. The checks are what
// each answer promises: a size query gives what the conversion writes and
// the same used-default flag; a buffer too small gets the answer's first
// bytes and nothing past them (the blocks are exact, ASan sees a byte
// more); without WC_COMPOSITECHECK every unit is one byte, the codec's
// byte, Microsoft's best fit (unless WC_NO_BEST_FIT_CHARS) or the
// default; MB_COMPOSITE adds one unit for every decomposed byte.
//
// Input: two bytes of flags, the default byte, a capacity selector, four
// bytes of capacity, then the UTF-16 text (also read as bytes for
// MB_COMPOSITE).
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "fixtures/cp1251_unicode.h"
#include "fuzz_input.h"
#include "sbcs.h"
#include "sbcs_tables.h"

namespace {

const nls::SbcsTable& table() {
    static nls::SbcsTable* t = [] {
        auto* p = static_cast<nls::SbcsTable*>(malloc(sizeof(nls::SbcsTable)));
        for (int b = 0; b < 256; ++b)
            p->unit[b] = static_cast<uint16_t>(Cp1251UnitsByCodec[b] < 0 ? b : Cp1251UnitsByCodec[b]);
        nls::sbcs_build(p, true);
        return p;
    }();
    return *t;
}

// The byte of a unit by the codec and Microsoft's table, -1 for none.
int expected_byte(uint16_t unit, bool best_fit) {
    for (int b = 0; b < 256; ++b)
        if ((Cp1251UnitsByCodec[b] < 0 ? b : Cp1251UnitsByCodec[b]) == unit) return b;
    if (best_fit)
        for (const nls::BestFitEntry& e : nls::BestFit1251)
            if (e.unit == unit) return e.byte;
    return -1;
}

int pick_capacity(uint8_t sel, uint32_t raw, int need) {
    switch (sel % 4) {
    case 0: return need;
    case 1: return need - 1;
    case 2: return static_cast<int>(raw % (need + 2));
    default: return need + static_cast<int>(raw % 8);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput in{data, size};
    // Only flags the DLL lets through to the conversion.
    const uint32_t flags = take_u16(in) & (nls::kWcCompositeCheck | nls::kWcDefaultChar | nls::kWcDiscardNs |
                                           nls::kWcSepChars | nls::kWcNoBestFitChars);
    const char def = static_cast<char>(take_u8(in));
    const uint8_t sel = take_u8(in);
    const uint32_t raw = take_u32(in);
    const FuzzInput text = take_bytes(in, 1024);
    const int n = static_cast<int>(text.size / 2);
    auto* units = reinterpret_cast<uint16_t*>(exact_copy(text.data, static_cast<size_t>(n) * 2));

    bool used_query = false;
    const int need = nls::sbcs_from_wide(table(), flags, units, n, nullptr, 0, def, &used_query);
    if (need < 0 || need > n) fuzz_fail("answer size", need, n);
    char* full = reinterpret_cast<char*>(exact_filled(static_cast<size_t>(need), 0x5A));
    bool used = !used_query;
    expect_eq(nls::sbcs_from_wide(table(), flags, units, n, full, need, def, &used), need, "conversion size");
    expect_eq(used, used_query, "used-default flag of the size query");
    if ((flags & nls::kWcCompositeCheck) == 0) {
        expect_eq(need, n, "one byte a unit");
        bool any_default = false;
        for (int i = 0; i < n; ++i) {
            const int b = expected_byte(units[i], (flags & nls::kWcNoBestFitChars) == 0);
            any_default = any_default || b < 0;
            expect_eq(static_cast<unsigned char>(full[i]), b < 0 ? static_cast<unsigned char>(def) : b, "byte of a unit");
        }
        expect_eq(used, any_default, "used-default flag");
    }
    const int cap = pick_capacity(sel, raw, need);
    if (cap > 0 && cap < need) {
        char* part = reinterpret_cast<char*>(exact_filled(static_cast<size_t>(cap), 0x5A));
        expect_eq(nls::sbcs_from_wide(table(), flags, units, n, part, cap, def, &used), -1, "a buffer too small");
        expect_same_bytes(part, full, static_cast<size_t>(cap), "the first bytes of the answer");
        free(part);
    }
    free(full);
    free(units);

    // MB_COMPOSITE over the same bytes.
    const char* bytes = reinterpret_cast<const char*>(exact_copy(text.data, text.size));
    const int m = static_cast<int>(text.size);
    const int wide_need = nls::sbcs_to_wide_composite(table(), bytes, m, nullptr, 0);
    int decomposed = 0;
    for (int i = 0; i < m; ++i)
        for (const nls::DecomposeEntry& e : nls::Decompose1251)
            if (e.byte == static_cast<unsigned char>(bytes[i])) ++decomposed;
    expect_eq(wide_need, m + decomposed, "MB_COMPOSITE size");
    auto* wide = reinterpret_cast<uint16_t*>(exact_filled(static_cast<size_t>(wide_need) * 2, 0x5A));
    expect_eq(nls::sbcs_to_wide_composite(table(), bytes, m, wide, wide_need), wide_need, "MB_COMPOSITE conversion");
    const int wide_cap = pick_capacity(sel >> 2, raw >> 8, wide_need);
    if (wide_cap > 0 && wide_cap < wide_need) {
        auto* part = reinterpret_cast<uint16_t*>(exact_filled(static_cast<size_t>(wide_cap) * 2, 0x5A));
        expect_eq(nls::sbcs_to_wide_composite(table(), bytes, m, part, wide_cap), -1, "MB_COMPOSITE too small");
        expect_same_bytes(part, wide, static_cast<size_t>(wide_cap) * 2, "the first units of the answer");
        free(part);
    }
    free(wide);
    free(const_cast<char*>(bytes));
    return 0;
}
