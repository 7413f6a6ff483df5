// Shared pieces of the kernel tests: the kernel levels this machine runs,
// heap blocks that end exactly where a call must stop, a default-character
// pointer that must not be read, and a fixed-seed generator.
//
// A block's data ends at the end of its heap allocation, so AddressSanitizer
// reports the first byte read or written past it. Before the data sits a pad
// of at least 64 bytes that holds a fill value and is poisoned: a read
// before the data is reported (to ASan's 8-byte granularity), and a write
// there changes the fill, which pads_intact() sees. A block may also carry
// a rear pad of sentinel bytes (not poisoned), for the tests that check the
// fill after the data rather than rely on the allocation's end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "kernels/kernels.h"

struct LevelSet {
    KernelLevel level;
    const KernelSet* set;
};

// Every level whose set this machine can run, lowest first. Levels without
// one are skipped; the first call prints which levels run.
const std::vector<LevelSet>& available_levels();

// The name of a level as the tests print it.
const char* level_name(KernelLevel level);

struct Block {
    uint8_t* base;   // the allocation
    uint8_t* data;   // base + front
    size_t front;    // pad before the data; data - base is align mod 64
    size_t size;     // bytes of data
    size_t rear;     // sentinel bytes after the data (0: the allocation ends there)
    uint8_t fill;
};

// size bytes whose address is align mod 64, every byte set to fill.
Block block_alloc(size_t size, size_t align, uint8_t fill, size_t rear = 0);
// The same holding a copy of src (size bytes).
Block block_copy(const void* src, size_t size, size_t align, uint8_t fill, size_t rear = 0);
// True when both pads still hold the fill. Unpoisons the front pad, so call
// it only once the block's calls are over.
bool pads_intact(Block& b);
void block_free(Block& b);

// A default-character pointer whose byte is poisoned under ASan: a kernel
// that reads it when no unit lacks a byte is reported. Its byte is '#'
// where the poisoning is not available.
const char* unreadable_default();

// Deterministic xorshift generator, so every run tests the same inputs.
struct Rng {
    uint64_t s;
    uint32_t next() {
        s ^= s << 13;
        s ^= s >> 7;
        s ^= s << 17;
        return static_cast<uint32_t>(s >> 16);
    }
    uint32_t below(uint32_t n) { return n == 0 ? 0 : next() % n; }
};

// Lengths every bulk test runs: 0 to 130 one by one, then long ones.
std::vector<uint32_t> short_lengths();
inline constexpr uint32_t LongLengths[] = {255, 256, 257, 1000, 4095, 4096, 4097, 65536 + 7};

// "avx2, length 33, align 5" and the like, for failure messages.
std::string where(const LevelSet& l, uint32_t n, size_t align);

// memcmp that accepts n == 0 with null pointers (an empty vector's data()).
bool same_bytes(const void* a, const void* b, size_t n);
