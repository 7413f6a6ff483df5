// The kernels of every level this machine runs, called directly on the
// fuzz input next to each target's export check, against the reference
// model of fuzz/reference/kernel_ref.h. The exports reach only the level
// the dispatcher picks, and only for counts of KernelMinLength or more;
// these calls reach every level at every length.
//
// Buffers are exact heap blocks as everywhere in the fuzzers. A default
// character that must not be read is a block of size 0.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "fuzz_input.h"
#include "kernels/kernels.h"
#include "langfunc/langfunc.h"
#include "reference/kernel_ref.h"

// "narrow avx2" and the like, for the mismatch message.
struct LevelWhat {
    char text[48];
};
inline LevelWhat level_what(const char* fn, const KernelSet* k) {
    LevelWhat w;
    snprintf(w.text, sizeof w.text, "%s %s", fn, k->name);
    return w;
}

// dst[i] = map[src[i]] over the text, in place or into a separate block.
inline void check_map_bytes_levels(ByteMapId map, FuzzInput text, bool in_place) {
    const uint32_t n = static_cast<uint32_t>(text.size);
    uint8_t* want = exact_filled(n, 0);
    ref::map_bytes(map, text.data, want, n);
    for (uint32_t l = 0; l < KernelLevelCount; ++l) {
        const KernelSet* k = mv_kernels_at(static_cast<KernelLevel>(l));
        if (k == nullptr) continue;
        uint8_t* src = exact_copy(text.data, n);
        uint8_t* dst = in_place ? src : exact_filled(n, 0xA5);
        k->map_bytes(map, src, dst, n);
        expect_same_bytes(dst, want, n, level_what("map_bytes", k).text);
        if (!in_place) {
            expect_same_bytes(src, text.data, n, "map_bytes source unchanged");
            free(dst);
        }
        free(src);
    }
    free(want);
}

inline void check_widen_levels(FuzzInput text) {
    const uint32_t n = static_cast<uint32_t>(text.size);
    auto* want = reinterpret_cast<uint16_t*>(exact_filled(size_t{n} * 2, 0));
    ref::widen(text.data, want, n);
    for (uint32_t l = 0; l < KernelLevelCount; ++l) {
        const KernelSet* k = mv_kernels_at(static_cast<KernelLevel>(l));
        if (k == nullptr) continue;
        uint8_t* src = exact_copy(text.data, n);
        auto* dst = reinterpret_cast<uint16_t*>(exact_filled(size_t{n} * 2, 0xCC));
        k->widen(src, dst, n);
        expect_same_bytes(dst, want, size_t{n} * 2, level_what("widen", k).text);
        free(src);
        free(dst);
    }
    free(want);
}

// default_byte < 0: a null default; otherwise a one-byte default holding
// it (0 for an empty string). When no unit lacks a byte, the default is
// a block of size 0 instead, which must not be read.
inline void check_narrow_levels(const uint16_t* units, uint32_t n, int default_byte) {
    uint8_t* want = exact_filled(n, 0);
    const uint8_t one = static_cast<uint8_t>(default_byte);
    const bool want_used =
        ref::narrow(units, want, n, default_byte < 0 ? nullptr : reinterpret_cast<const char*>(&one));
    // ReverseUnicodeTable must be built: an accepted call with nothing to
    // convert builds it.
    mv_WideCharToMultiByte(0, 0, nullptr, 0, nullptr, 0, nullptr, nullptr);
    for (uint32_t l = 0; l < KernelLevelCount; ++l) {
        const KernelSet* k = mv_kernels_at(static_cast<KernelLevel>(l));
        if (k == nullptr) continue;
        auto* src = reinterpret_cast<uint16_t*>(exact_copy(units, size_t{n} * 2));
        uint8_t* dst = exact_filled(n, 0xCC);
        uint8_t* def = nullptr;
        if (default_byte >= 0) def = want_used ? exact_filled(1, one) : exact_filled(0, 0);
        const bool used = k->narrow(src, dst, n, reinterpret_cast<const char*>(def));
        expect_eq(used, want_used, level_what("narrow used-default", k).text);
        expect_same_bytes(dst, want, n, level_what("narrow", k).text);
        free(src);
        free(dst);
        free(def);
    }
    free(want);
}

// Both strings in exact blocks of n bytes, with and without stopping at
// punctuation.
inline void check_equal_prefix_levels(const uint8_t* a, const uint8_t* b, uint32_t n) {
    for (uint32_t l = 0; l < KernelLevelCount; ++l) {
        const KernelSet* k = mv_kernels_at(static_cast<KernelLevel>(l));
        if (k == nullptr) continue;
        uint8_t* ca = exact_copy(a, n);
        uint8_t* cb = exact_copy(b, n);
        for (bool stop : {false, true})
            expect_eq(k->equal_prefix(ca, cb, n, stop), ref::equal_prefix(a, b, n, stop),
                      level_what(stop ? "equal_prefix stopping" : "equal_prefix", k).text);
        free(ca);
        free(cb);
    }
}

// byte_length of every level on the text: as a string in an exact block
// that ends at its NUL (the text up to its first NUL), with max at the
// NUL, past it, and picked by pick; and the whole text in an exact block
// without a NUL after it, with max its size. Reads outside the block are
// not reported by AddressSanitizer here (the kernels read aligned blocks
// uninstrumented); the answer must still match the model.
inline void check_byte_length_levels(FuzzInput text, uint32_t pick) {
    const size_t len = length_to_nul(text);
    const uint32_t n = static_cast<uint32_t>(text.size);
    const uint32_t maxima[] = {static_cast<uint32_t>(len) + 1, KernelMaxLength,
                               pick % (static_cast<uint32_t>(len) + 2)};
    for (uint32_t l = 0; l < KernelLevelCount; ++l) {
        const KernelSet* k = mv_kernels_at(static_cast<KernelLevel>(l));
        if (k == nullptr) continue;
        uint8_t* s = exact_string(text.data, len);
        for (uint32_t max : maxima)
            expect_eq(k->byte_length(s, max), ref::length(s, max < len + 1 ? max : static_cast<uint32_t>(len) + 1),
                      level_what("byte_length", k).text);
        free(s);
        uint8_t* whole = exact_copy(text.data, n);
        expect_eq(k->byte_length(whole, n), ref::length(whole, n), level_what("byte_length counted", k).text);
        free(whole);
    }
}

// unit_length of every level on units[0, n) followed by a NUL unit (the
// block holds n + 1 units), with max at the block's end, the largest, and
// picked by pick; and on the n units alone, with max n.
inline void check_unit_length_levels(const uint16_t* units, uint32_t n, uint32_t pick) {
    const uint32_t maxima[] = {n + 1, KernelMaxLength, pick % (n + 2)};
    for (uint32_t l = 0; l < KernelLevelCount; ++l) {
        const KernelSet* k = mv_kernels_at(static_cast<KernelLevel>(l));
        if (k == nullptr) continue;
        auto* s = reinterpret_cast<uint16_t*>(exact_filled((size_t{n} + 1) * 2, 0));
        for (uint32_t i = 0; i < n; ++i) s[i] = units[i];
        for (uint32_t max : maxima)
            expect_eq(k->unit_length(s, max), ref::length(s, max < n + 1 ? max : n + 1),
                      level_what("unit_length", k).text);
        free(s);
        auto* whole = reinterpret_cast<uint16_t*>(exact_copy(units, size_t{n} * 2));
        expect_eq(k->unit_length(whole, n), ref::length(whole, n), level_what("unit_length counted", k).text);
        free(whole);
    }
}
