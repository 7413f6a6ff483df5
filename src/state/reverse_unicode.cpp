// ReverseUnicodeTable and its one-time build (see state/reverse_unicode.h).
//
// Entry k is the code unit of byte k; a code unit converts to the k where it
// occurs. To find k in constant time, the build also files every entry
// under its high byte: reverse_page_of maps a high byte to one of a few
// 256-slot pages, and a page maps the low byte to k. A slot no entry filled
// holds 0, which the final check against ReverseUnicodeTable[k] rejects
// (entry 0 is U+0000, whose own slot is filled), so units without a byte
// fall through to the default character.
#include "state/reverse_unicode.h"

#include <atomic>

#include "tables/unicode_table.h"

namespace {

constexpr int count_high_bytes() {
    bool seen[256] = {};
    int n = 0;
    for (int k = 0; k < 256; ++k) {
        const int hi = AnsiToUnicodeTable[k] >> 8;
        if (!seen[hi]) {
            seen[hi] = true;
            ++n;
        }
    }
    return n;
}

constexpr int ReversePageCount = count_high_bytes();
static_assert(ReversePageCount < 256, "page numbers fit a byte");

constexpr uint32_t NotBuilt = 0;
constexpr uint32_t Building = 1;
constexpr uint32_t Built = 2;

constinit std::atomic<uint32_t> reverse_state{NotBuilt};

uint16_t ReverseUnicodeTable[256];
uint8_t reverse_page_of[256];                  // high byte -> page + 1, 0 = none
uint8_t reverse_pages[ReversePageCount][256];  // low byte -> k

void build_reverse_table() {
    for (int k = 0; k < 256; ++k)
        ReverseUnicodeTable[k] = AnsiToUnicodeTable[k];

    for (int hi = 0; hi < 256; ++hi)
        reverse_page_of[hi] = 0;
    int pages = 0;
    for (int k = 0; k < 256; ++k) {
        const uint16_t unit = ReverseUnicodeTable[k];
        const int hi = unit >> 8;
        if (reverse_page_of[hi] == 0) {
            // The entries are those counted above, so pages never runs out.
            for (int lo = 0; lo < 256; ++lo)
                reverse_pages[pages][lo] = 0;
            reverse_page_of[hi] = static_cast<uint8_t>(++pages);
        }
        reverse_pages[reverse_page_of[hi] - 1][unit & 0xFF] = static_cast<uint8_t>(k);
    }
}

inline void cpu_relax() {
#if defined(__i386__) || defined(__x86_64__)
    __builtin_ia32_pause();
#endif
}

// One-time build without an operating-system lock. The thread that moves
// the state from NotBuilt to Building builds and publishes with release
// order; every other thread waits until it sees Built with acquire order, so
// no thread searches a half-built table.
void ensure_reverse_table() {
    if (reverse_state.load(std::memory_order_acquire) == Built)
        return;
    uint32_t expected = NotBuilt;
    if (reverse_state.compare_exchange_strong(expected, Building,
                                              std::memory_order_acquire,
                                              std::memory_order_acquire)) {
        build_reverse_table();
        reverse_state.store(Built, std::memory_order_release);
        return;
    }
    while (reverse_state.load(std::memory_order_acquire) != Built)
        cpu_relax();
}

}  // namespace

extern "C" {

void mv_ensure_reverse_table() { ensure_reverse_table(); }

// The byte k with ReverseUnicodeTable[k] == unit, or -1 if there is none.
int mv_reverse_lookup(uint16_t unit) {
    const uint8_t page = reverse_page_of[unit >> 8];
    if (page == 0)
        return -1;
    const uint8_t k = reverse_pages[page - 1][unit & 0xFF];
    return ReverseUnicodeTable[k] == unit ? k : -1;
}

// The storage is part of the library image and goes with it; resetting the
// stage makes a later first call build the table afresh.
void mv_ReleaseReverseUnicodeTable() {
    reverse_state.store(NotBuilt, std::memory_order_release);
}

}  // extern "C"

bool mv_reverse_unicode_table_built() {
    return reverse_state.load(std::memory_order_acquire) == Built;
}
