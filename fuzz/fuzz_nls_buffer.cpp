// morvane-nls.dll's ANSI buffer rules (nls/a_buffer.cpp) against the
// reference model: any answer size, any capacity (negative included), a
// present or missing buffer, the answer's NUL anywhere; and the input
// length of any counted or NUL-terminated string. The code page router and
// the identifier mapping ride along, with their invariants.
//
// Input: four bytes of capacity, a size selector, a flags byte, four bytes
// of count, four bytes of code page, four bytes of locale, then the answer
// bytes (also the input string).
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "a_buffer.h"
#include "fuzz_input.h"
#include "reference/nls_buffer_ref.h"
#include "route.h"

namespace {

int pick_capacity(uint8_t sel, uint32_t raw, int need) {
    switch (sel % 6) {
    case 0: return 0;
    case 1: return need;
    case 2: return need - 1;
    case 3: return static_cast<int>(raw % 64);
    case 4: return -static_cast<int>(raw % 3) - 1;
    default: return static_cast<int>(raw);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput in{data, size};
    const uint32_t raw_capacity = take_u32(in);
    const uint8_t sel = take_u8(in);
    const uint8_t flags = take_u8(in);
    const uint32_t raw_count = take_u32(in);
    const uint32_t code_page = take_u32(in);
    const uint32_t lcid = take_u32(in);
    const FuzzInput text = take_bytes(in, 512);

    // The answer: the text's bytes, ending in a NUL as the system's answers
    // do (flag bit 0) or not; at least one byte.
    const int need = static_cast<int>(text.size) + 1;
    uint8_t* answer = exact_filled(static_cast<size_t>(need), 0);
    if (text.size != 0) memcpy(answer, text.data, text.size);
    answer[need - 1] = (flags & 1) ? 0 : 0x41;
    int capacity = pick_capacity(sel, raw_capacity, need);
    const bool have_buffer = (flags & 2) == 0;
    if (capacity > 1024) capacity = 1024;  // the block below is exact; larger ones behave alike
    const int block = capacity > 0 ? capacity : 0;
    uint8_t* buffer = have_buffer ? exact_filled(static_cast<size_t>(block), 0x5A) : nullptr;

    const NlsBufferRef want = nls_buffer_ref(need, capacity, have_buffer);
    const nls::OutputPlan plan = nls::plan_output(need, capacity, have_buffer);
    expect_eq(plan.result, want.result, "plan result");
    expect_eq(plan.write, want.written, "plan write");
    expect_eq(plan.error, want.error, "plan error");
    uint32_t error = 0xFFFFFFFFu;
    const int r = nls::write_output(reinterpret_cast<const char*>(answer), need, reinterpret_cast<char*>(buffer),
                                    capacity, &error);
    expect_eq(r, want.result, "result");
    expect_eq(error, want.error, "error");
    if (buffer != nullptr) {
        expect_same_bytes(buffer, answer, static_cast<size_t>(want.written), "written bytes");
        for (int i = want.written; i < block; ++i) expect_eq(buffer[i], 0x5A, "byte after the written ones");
        // A successful answer that carries its NUL is terminated in the
        // buffer; a failed one never counts as an answer.
        if (r > 0 && capacity > 0 && (flags & 1)) expect_eq(buffer[r - 1], 0, "NUL at the end");
        if (r == 0 && capacity > 0) expect_eq(error, 122, "a too small buffer is an error");
    }

    // The input length of the text as a counted or NUL-terminated string.
    uint8_t* str = exact_string(text.data, text.size);
    const int count = (flags & 4) ? -1 : (flags & 8) ? static_cast<int>(raw_count) : static_cast<int>(raw_count % (text.size + 2));
    const int counted = count > static_cast<int>(text.size) + 1 ? -2 : count;  // never read past the block
    if (counted != -2)
        expect_eq(nls::input_units(reinterpret_cast<const char*>(str), counted),
                  nls_input_units_ref(reinterpret_cast<const char*>(str), counted), "input units");

    // Routing: the profile answers only the pseudo ANSI code pages and its
    // own; every other code page reaches the system, the pseudo ones as the
    // profile's numbers, the rest unchanged.
    const nls::Profile p{1251, 866, 10007, 0x0423};
    const nls::CpRoute route = nls::route_conversion(code_page, p);
    const bool ansi = code_page == 0 || code_page == 3 || code_page == 1251;
    expect_eq(route.target == nls::CpTarget::Profile, ansi, "profile route");
    if (!ansi) {
        const uint32_t want_cp = code_page == 1 ? 866 : code_page == 2 ? 10007 : code_page;
        expect_eq(route.code_page, want_cp, "system code page");
    }
    // The default identifiers, LOCALE_CUSTOM_UNSPECIFIED and
    // LOCALE_CUSTOM_UI_DEFAULT included, are the profile's.
    const bool belarusian = (lcid & 0x3FF) == 0x23 || lcid == 0 || lcid == 0x400 || lcid == 0x800 || lcid == 0xC00 ||
                            lcid == 0x1000 || lcid == 0x1400;
    expect_eq(nls::route_lcid(lcid, p) == nls::LcidTarget::Profile, belarusian, "locale route");

    free(str);
    free(buffer);
    free(answer);
    return 0;
}
