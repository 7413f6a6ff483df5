// A Collation (nls/collate.h) read from the native core the way
// morvane-nls.dll reads it from morvane.dll at load: the order from
// CompareStringA on single bytes, the upper case from CharUpperBuffA. The
// symbol set is given by the caller (the DLL takes it from the system's
// character types). Shared by the native tests and the fuzzer.
#pragma once

#include <cstdint>

#include "collate.h"
#include "langfunc/langfunc.h"

namespace nls_test {

inline bool core_less(uint8_t a, uint8_t b, void*) {
    const char x = static_cast<char>(a), y = static_cast<char>(b);
    return mv_CompareStringA(0x0423, 0x1000, &x, 1, &y, 1) == 1;
}

// ASCII punctuation and space, the C library's notion for bytes below 0x80.
inline bool ascii_symbol(int b) {
    return b == ' ' || (b >= 0x21 && b <= 0x2F) || (b >= 0x3A && b <= 0x40) || (b >= 0x5B && b <= 0x60) ||
           (b >= 0x7B && b <= 0x7E);
}

inline nls::Collation core_collation() {
    nls::Collation c{};
    if (!nls::rank_bytes(core_less, nullptr, c.weight)) __builtin_trap();
    for (int b = 0; b < 256; ++b) {
        char u = static_cast<char>(b);
        mv_CharUpperBuffA(&u, 1);
        c.upper[b] = static_cast<uint8_t>(u);
        if (ascii_symbol(b)) c.symbol[b >> 3] |= static_cast<uint8_t>(1u << (b & 7));
    }
    return c;
}

}  // namespace nls_test
