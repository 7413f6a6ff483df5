// morvane-nls.dll's sort keys and comparison (nls/collate.h) against the
// native core's CompareStringA: for any two texts and any flags the byte
// order of their keys (memcmp and strcmp) and collate() equal the core's
// answer; under NORM_IGNORESYMBOLS the core's answer for the texts with
// their symbols taken out. A key's size is the same with and without a
// buffer, and a short buffer gets the key's first bytes and nothing past.
//
// Input: a flag byte, a count selector for each text, the first text's
// length, then the first text and the second.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core_collation.h"
#include "fuzz_input.h"

namespace {

constexpr size_t MaxText = 512;

const nls::Collation& collation() {
    static const nls::Collation c = nls_test::core_collation();
    return c;
}

int sign(int v) { return v < 0 ? -1 : v > 0 ? 1 : 0; }

// The text as the core's NUL-terminated string, symbols dropped on demand.
std::string text_of(FuzzInput t, bool drop_symbols) {
    std::string s;
    for (size_t i = 0; i < t.size && t.data[i] != 0; ++i)
        if (!drop_symbols || !nls_test::ascii_symbol(t.data[i])) s += static_cast<char>(t.data[i]);
    return s;
}

// The key of `t` passed with the count the selector picks: -1 (a copy with
// its NUL), the exact size (no NUL after it) or any other negative count.
std::string key_of(uint32_t flags, FuzzInput t, uint8_t sel) {
    const int32_t count = sel % 3 == 1 ? static_cast<int32_t>(t.size) : sel % 3 == 2 ? -2 - sel : -1;
    uint8_t* block = count >= 0 ? exact_copy(t.data, t.size) : exact_string(t.data, length_to_nul(t));
    const char* s = reinterpret_cast<const char*>(block);
    if (count == 0) {
        free(block);
        return key_of(flags, t, 0);
    }
    const int size = nls::sort_key(collation(), flags, s, count, nullptr, 0);
    uint8_t* out = exact_filled(static_cast<size_t>(size), 0xA5);
    expect_eq(nls::sort_key(collation(), flags, s, count, out, size), size, "sort key size with a buffer");
    std::string k(reinterpret_cast<char*>(out), static_cast<size_t>(size));
    free(out);
    // One byte short: the first size - 1 bytes, nothing after them.
    uint8_t* part = exact_filled(static_cast<size_t>(size - 1), 0xA5);
    expect_eq(nls::sort_key(collation(), flags, s, count, part, size - 1), size, "sort key size, short buffer");
    expect_eq(memcmp(part, k.data(), static_cast<size_t>(size - 1)), 0, "short buffer holds the key's start");
    free(part);
    free(block);
    expect_eq(static_cast<int>(strlen(k.c_str())) + 1, size, "a key has one NUL, at its end");
    return k;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput in{data, size};
    const uint8_t f = take_u8(in);
    const uint8_t sel1 = take_u8(in);
    const uint8_t sel2 = take_u8(in);
    const uint8_t len1 = take_u8(in);
    const FuzzInput t1 = take_bytes(in, len1);
    const FuzzInput t2 = take_bytes(in, MaxText);

    uint32_t flags = (f & 1 ? nls::kNormIgnoreCase : 0) | (f & 2 ? nls::kSortStringSort : 0);
    const bool symbols = (f & 4) != 0;
    if (symbols) flags |= nls::kNormIgnoreSymbols;
    // Flags the single-level order does not read.
    if (f & 8) flags |= nls::kNormIgnoreNonSpace | nls::kNormIgnoreKanaType | nls::kNormIgnoreWidth;

    const std::string a = text_of(t1, symbols), b = text_of(t2, symbols);
    const int core = mv_CompareStringA(0x0423, flags & 0x1001, a.c_str(), -1, b.c_str(), -1) - 2;

    const std::string ka = key_of(flags, t1, sel1), kb = key_of(flags, t2, sel2);
    const size_t common = ka.size() < kb.size() ? ka.size() : kb.size();
    expect_eq(sign(memcmp(ka.data(), kb.data(), common)), core, "key order against CompareStringA");
    expect_eq(sign(strcmp(ka.c_str(), kb.c_str())), core, "key strcmp order against CompareStringA");

    const std::string ra = text_of(t1, false), rb = text_of(t2, false);
    expect_eq(nls::collate(collation(), flags, ra.c_str(), -1, rb.data(), static_cast<int>(rb.size())), core,
              "collate against CompareStringA");
    return 0;
}
