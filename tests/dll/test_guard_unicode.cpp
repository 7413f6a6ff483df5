// Guard pages: the two UTF-16 conversions with every source ending right
// before an inaccessible page and every destination, default character and
// used-default flag followed by one. The expected results come from the
// reference model (Python's cp1251 codec), run on ordinary memory.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "guard.h"
#include "morvane_dll.h"
#include "reference/unicode_ref.h"

namespace {

constexpr uint8_t Fill = 0xCC;

// How the source is passed, with the block that holds it.
struct SourceKind {
    const char* name;
    int kind;  // 0: -1, NUL last; 1: exact count, no NUL; 2: count one short; 3: 0; 4: -2
};
constexpr SourceKind SourceKinds[] = {
    {"length -1", 0}, {"exact length", 1}, {"short length", 2}, {"length 0", 3}, {"length -2", 4}};

// Units of a source that passes with kind: the count, the block's units and
// the units the conversion needs. text holds no NUL.
struct Source {
    int32_t n;
    size_t block;
    size_t needed;
};

bool source_fits(int kind, size_t len) { return !((kind == 1 && len == 0) || (kind == 2 && len < 2)); }

Source source_of(int kind, size_t len) {
    switch (kind) {
    case 0: return {-1, len + 1, len + 1};
    case 1: return {static_cast<int32_t>(len), len, len};
    case 2: return {static_cast<int32_t>(len - 1), len, len - 1};
    case 3: return {0, 0, 0};
    default: return {-2, 0, 0};
    }
}

// Capacities for a conversion that needs `needed` units: 0 (a query, with
// the destination on the guard page or null), exact, one short, long, -1.
std::vector<int32_t> capacities(size_t needed) {
    std::vector<int32_t> caps = {0, static_cast<int32_t>(needed), static_cast<int32_t>(needed) + 5, -1};
    if (needed > 1) caps.push_back(static_cast<int32_t>(needed) - 1);
    return caps;
}

std::vector<std::string> texts() {
    std::string all;
    for (int b = 1; b < 256; ++b) all.push_back(static_cast<char>(b));
    std::string long_text;
    for (int i = 0; i < 3000; ++i) long_text.push_back(static_cast<char>(1 + (i * 13) % 255));
    return {"", "\xCC\xE0\xE9", all, long_text};  // "", "Май", ...
}

class GuardUnicode : public MorvaneDll {};

TEST_F(GuardUnicode, MultiByteToWideChar) {
    auto mb = MV_PROC(module_, MultiByteToWideChar);
    ASSERT_NE(mb, nullptr);
    for (const std::string& text : texts()) {
        for (const SourceKind& sk : SourceKinds) {
            if (!source_fits(sk.kind, text.size())) continue;
            const Source s = source_of(sk.kind, text.size());
            for (int32_t cap : capacities(s.needed)) {
                for (bool null_dst : {false, true}) {
                    if (null_dst && cap != 0) continue;
                    const std::string what = std::string(sk.name) + " of " + std::to_string(text.size()) +
                                             " bytes, capacity " + std::to_string(cap) +
                                             (null_dst ? ", null destination" : "");
                    GuardedBlock src = guard_alloc_copy(text.c_str(), s.block, Fill);
                    const size_t units = cap > 0 ? static_cast<size_t>(cap) : 0;
                    GuardedBlock dst = guard_alloc(units * 2, Fill);
                    std::vector<uint16_t> want(units + 1, 0xCCCC);
                    const int32_t want_result =
                        ref::multi_to_wide(1251, text.c_str(), s.n, want.data(), cap);
                    GuardResult r = guarded_call(mb, 1251u, 0u, src.data, s.n,
                                                 null_dst ? nullptr : dst.data, cap);
                    ASSERT_FALSE(r.faulted) << what << ": " << describe(r);
                    EXPECT_EQ(static_cast<int32_t>(r.value), want_result) << what;
                    const size_t written = cap > 0 ? static_cast<size_t>(want_result) : 0;
                    const auto* got = reinterpret_cast<const uint16_t*>(dst.data);
                    for (size_t i = 0; i < written; ++i) ASSERT_EQ(got[i], want[i]) << what << " unit " << i;
                    EXPECT_TRUE(guard_untouched_outside(dst, 0, written * 2, Fill)) << what;
                    guard_free(src);
                    guard_free(dst);
                }
            }
        }
    }
}

TEST_F(GuardUnicode, WideCharToMultiByte) {
    auto wc = MV_PROC(module_, WideCharToMultiByte);
    ASSERT_NE(wc, nullptr);
    for (const std::string& text : texts()) {
        // The text's units, with units that have no byte mixed in.
        std::vector<uint16_t> units;
        for (size_t i = 0; i < text.size(); ++i) {
            units.push_back(ref::AnsiToUnicode[static_cast<uint8_t>(text[i])]);
            if (i % 5 == 1) units.push_back(i % 2 ? 0x00E9 : 0xD800);
        }
        units.push_back(0);
        const size_t len = units.size() - 1;
        for (const SourceKind& sk : SourceKinds) {
            if (!source_fits(sk.kind, len)) continue;
            const Source s = source_of(sk.kind, len);
            for (int32_t cap : capacities(s.needed)) {
                for (int extras = 0; extras < 2; ++extras) {
                    const bool with_default = extras == 1;
                    const std::string what = std::string(sk.name) + " of " + std::to_string(len) +
                                             " units, capacity " + std::to_string(cap) +
                                             (with_default ? ", default and flag" : "");
                    GuardedBlock src = guard_alloc_copy(units.data(), s.block * 2, Fill);
                    const size_t bytes = cap > 0 ? static_cast<size_t>(cap) : 0;
                    GuardedBlock dst = guard_alloc(bytes, Fill);
                    // One default byte with no NUL after it, and the flag,
                    // each right before a guard page. A query reads no
                    // default character: there it is the guard page itself.
                    GuardedBlock def = guard_alloc_copy("*", cap == 0 ? 0 : 1, Fill);
                    GuardedBlock used = guard_alloc(4, Fill);
                    std::vector<char> want(bytes + 1, static_cast<char>(Fill));
                    int32_t want_used = 0x5A5A5A5A;
                    const int32_t want_result =
                        ref::wide_to_multi(0, units.data(), s.n, want.data(), cap,
                                           with_default ? "*" : nullptr, with_default ? &want_used : nullptr);
                    GuardResult r = guarded_call(wc, 0u, 0u, src.data, s.n, cap == 0 ? nullptr : dst.data, cap,
                                                 with_default ? def.data : nullptr,
                                                 with_default ? used.data : nullptr);
                    ASSERT_FALSE(r.faulted) << what << ": " << describe(r);
                    EXPECT_EQ(static_cast<int32_t>(r.value), want_result) << what;
                    const size_t written = cap > 0 ? static_cast<size_t>(want_result) : 0;
                    for (size_t i = 0; i < written; ++i)
                        ASSERT_EQ(static_cast<char>(dst.data[i]), want[i]) << what << " byte " << i;
                    EXPECT_TRUE(guard_untouched_outside(dst, 0, written, Fill)) << what;
                    if (with_default) {
                        int32_t got_used;
                        memcpy(&got_used, used.data, 4);
                        EXPECT_EQ(got_used, want_used) << what;
                    }
                    EXPECT_TRUE(guard_untouched_outside(used, 0, with_default ? 4 : 0, Fill)) << what;
                    guard_free(src);
                    guard_free(dst);
                    guard_free(def);
                    guard_free(used);
                }
            }
        }
    }
}

// A refused code page reads no source, writes no destination and leaves
// the used-default flag alone: source and destination are guard pages.
TEST_F(GuardUnicode, RefusedCodePagesTouchNothing) {
    auto mb = MV_PROC(module_, MultiByteToWideChar);
    auto wc = MV_PROC(module_, WideCharToMultiByte);
    for (uint32_t cp : {1u, 866u, 65001u, 1250u}) {
        GuardedBlock src = guard_alloc(0, Fill);
        GuardedBlock dst = guard_alloc(0, Fill);
        GuardedBlock def = guard_alloc(0, Fill);
        GuardedBlock used = guard_alloc(4, Fill);
        for (int32_t cap : {0, 16}) {
            const std::string what = "code page " + std::to_string(cp) + ", capacity " + std::to_string(cap);
            GuardResult m = guarded_call(mb, cp, 0u, src.data, -1, dst.data, cap);
            ASSERT_FALSE(m.faulted) << "MultiByteToWideChar " << what << ": " << describe(m);
            EXPECT_EQ(m.value, 0u) << what;
            GuardResult w = guarded_call(wc, cp, 0u, src.data, -1, dst.data, cap, def.data, used.data);
            ASSERT_FALSE(w.faulted) << "WideCharToMultiByte " << what << ": " << describe(w);
            EXPECT_EQ(w.value, 0u) << what;
            EXPECT_TRUE(guard_untouched_outside(used, 0, 0, Fill)) << what;
        }
        guard_free(src);
        guard_free(dst);
        guard_free(def);
        guard_free(used);
    }
}

}  // namespace
