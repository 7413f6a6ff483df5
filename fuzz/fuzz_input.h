// Shared pieces of the fuzz targets: reading arguments off the fuzzer's
// input, buffers of exact size, and the check that stops a run.
//
// Every buffer handed to the core is its own heap block of exactly the size
// the call may touch, so AddressSanitizer reports the first byte read or
// written past it. A block of size 0 stands for "must not be touched at all".
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// The input not yet consumed. Reading past its end yields zeros, so every
// input, however short, describes one complete case.
struct FuzzInput {
    const uint8_t* data;
    size_t size;
};

inline uint8_t take_u8(FuzzInput& in) {
    if (in.size == 0) return 0;
    const uint8_t b = in.data[0];
    ++in.data;
    --in.size;
    return b;
}

inline uint16_t take_u16(FuzzInput& in) {
    const uint16_t lo = take_u8(in);
    return static_cast<uint16_t>(lo | (take_u8(in) << 8));
}

inline uint32_t take_u32(FuzzInput& in) {
    const uint32_t lo = take_u16(in);
    return lo | (static_cast<uint32_t>(take_u16(in)) << 16);
}

// Up to n bytes off the front.
inline FuzzInput take_bytes(FuzzInput& in, size_t n) {
    if (n > in.size) n = in.size;
    FuzzInput part{in.data, n};
    in.data += n;
    in.size -= n;
    return part;
}

// A heap block of exactly n bytes holding a copy of src (n bytes of it).
// malloc(0) still returns a distinct block, which ASan treats as zero-sized.
inline uint8_t* exact_copy(const void* src, size_t n) {
    uint8_t* p = static_cast<uint8_t*>(malloc(n));
    if (n != 0) memcpy(p, src, n);
    return p;
}

// A heap block of exactly n bytes, each set to fill.
inline uint8_t* exact_filled(size_t n, uint8_t fill) {
    uint8_t* p = static_cast<uint8_t*>(malloc(n));
    if (n != 0) memset(p, fill, n);
    return p;
}

// The number of bytes before the first NUL, or all of them.
inline size_t length_to_nul(FuzzInput text) {
    size_t n = 0;
    while (n < text.size && text.data[n] != 0) ++n;
    return n;
}

// A NUL-terminated string in a block of exactly len + 1 bytes: the first
// len bytes of src, then the NUL.
inline uint8_t* exact_string(const void* src, size_t len) {
    uint8_t* p = static_cast<uint8_t*>(malloc(len + 1));
    if (len != 0) memcpy(p, src, len);
    p[len] = 0;
    return p;
}

// Stops the run with a message; libFuzzer keeps the input as a crash.
[[noreturn]] inline void fuzz_fail(const char* what, long long got, long long want) {
    fprintf(stderr, "MISMATCH: %s: production %lld, reference %lld\n", what, got, want);
    abort();
}

inline void expect_eq(long long got, long long want, const char* what) {
    if (got != want) fuzz_fail(what, got, want);
}

inline void expect_same_bytes(const void* got, const void* want, size_t n, const char* what) {
    const uint8_t* a = static_cast<const uint8_t*>(got);
    const uint8_t* b = static_cast<const uint8_t*>(want);
    for (size_t i = 0; i < n; ++i) {
        if (a[i] != b[i]) {
            fprintf(stderr, "MISMATCH: %s: byte %zu differs\n", what, i);
            fuzz_fail(what, a[i], b[i]);
        }
    }
}
