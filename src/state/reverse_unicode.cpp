// ReverseUnicodeTable, its one-time build and its release (see
// state/reverse_unicode.h).
#include "state/reverse_unicode.h"

constinit std::atomic<uint32_t> mv_reverse_state{ReverseNotBuilt};
uint16_t ReverseUnicodeTable[256];
uint8_t mv_reverse_page_of[256];
uint8_t mv_reverse_pages[ReversePageCount][256];

namespace {

void build_reverse_table() {
    for (int k = 0; k < 256; ++k)
        ReverseUnicodeTable[k] = AnsiToUnicodeTable[k];

    for (int hi = 0; hi < 256; ++hi)
        mv_reverse_page_of[hi] = 0;
    int pages = 0;
    for (int k = 0; k < 256; ++k) {
        const uint16_t unit = ReverseUnicodeTable[k];
        const int hi = unit >> 8;
        if (mv_reverse_page_of[hi] == 0) {
            // The entries are those counted for ReversePageCount, so pages
            // never runs out.
            for (int lo = 0; lo < 256; ++lo)
                mv_reverse_pages[pages][lo] = 0;
            mv_reverse_page_of[hi] = static_cast<uint8_t>(++pages);
        }
        mv_reverse_pages[mv_reverse_page_of[hi] - 1][unit & 0xFF] = static_cast<uint8_t>(k);
    }
}

inline void cpu_relax() {
#if defined(__i386__) || defined(__x86_64__)
    __builtin_ia32_pause();
#endif
}

}  // namespace

extern "C" {

// One-time build without an operating-system lock. The thread that moves
// the state from not built to building builds and publishes with release
// order; every other thread waits until it sees built with acquire order,
// so no thread searches a half-built table.
void mv_build_reverse_table_once() {
    if (mv_reverse_state.load(std::memory_order_acquire) == ReverseBuilt)
        return;
    uint32_t expected = ReverseNotBuilt;
    if (mv_reverse_state.compare_exchange_strong(expected, ReverseBuilding,
                                                 std::memory_order_acquire,
                                                 std::memory_order_acquire)) {
        build_reverse_table();
        mv_reverse_state.store(ReverseBuilt, std::memory_order_release);
        return;
    }
    while (mv_reverse_state.load(std::memory_order_acquire) != ReverseBuilt)
        cpu_relax();
}

// The storage is part of the library image and goes with it; resetting the
// stage makes a later first call build the table afresh.
void mv_ReleaseReverseUnicodeTable() {
    mv_reverse_state.store(ReverseNotBuilt, std::memory_order_release);
}

}  // extern "C"
