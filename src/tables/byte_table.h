// The shape shared by the byte-indexed tables: 256 entries, one per byte
// value. Kept as plain aggregates so every table is constexpr data.
#pragma once

#include <cstdint>

// A map from a byte to a byte.
struct ByteTable {
    uint8_t at[256];
    constexpr uint8_t operator[](unsigned b) const { return at[b]; }
};

// A yes/no member for each byte value.
struct ByteSet {
    bool has[256];
    constexpr bool operator[](unsigned b) const { return has[b]; }
};
