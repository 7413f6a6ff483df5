// ReverseUnicodeTable: the library's one piece of state, below both the
// exports (langfunc/) and the kernels (kernels/), which search it.
//
// The table is built from the constant AnsiToUnicodeTable by the first
// accepted WideCharToMultiByte call, once however many threads make it, and
// forgotten by the unload step so that a later load starts from "not built".
// All storage is reserved in the library: building cannot fail and needs no
// allocator.
//
// Entry k is the code unit of byte k; a code unit converts to the k where it
// occurs. To find k in constant time, the build also files every entry
// under its high byte: mv_reverse_page_of maps a high byte to one of a few
// 256-slot pages, and a page maps the low byte to k. A slot no entry filled
// holds 0, which the final check against ReverseUnicodeTable[k] rejects
// (entry 0 is U+0000, whose own slot is filled), so units without a byte
// fall through to the default character.
//
// The search and the test for "built" are inline: narrow looks up units
// one by one, and a short WideCharToMultiByte call should pay a load and a
// compare for them, not calls.
#pragma once

#include <atomic>
#include <cstdint>

#include "tables/unicode_table.h"

constexpr int count_reverse_pages() {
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

inline constexpr int ReversePageCount = count_reverse_pages();
static_assert(ReversePageCount < 256, "page numbers fit a byte");

// The build's stages.
inline constexpr uint32_t ReverseNotBuilt = 0;
inline constexpr uint32_t ReverseBuilding = 1;
inline constexpr uint32_t ReverseBuilt = 2;

extern std::atomic<uint32_t> mv_reverse_state;
extern uint16_t ReverseUnicodeTable[256];
extern uint8_t mv_reverse_page_of[256];                  // high byte -> page + 1, 0 = none
extern uint8_t mv_reverse_pages[ReversePageCount][256];  // low byte -> k

extern "C" {

// Builds the table, or waits for the thread that builds it; returns once
// it is built. mv_ensure_reverse_table() calls it only before that.
void mv_build_reverse_table_once();

// The unload step: forgets the table. Called by the entry point at
// DLL_PROCESS_DETACH.
void mv_ReleaseReverseUnicodeTable();

}  // extern "C"

// Builds the table unless it is built; returns once it is.
inline void mv_ensure_reverse_table() {
    if (mv_reverse_state.load(std::memory_order_acquire) == ReverseBuilt) [[likely]]
        return;
    mv_build_reverse_table_once();
}

// The byte k with ReverseUnicodeTable[k] == unit, or -1. Needs the table
// built.
inline int mv_reverse_lookup(uint16_t unit) {
    const uint8_t page = mv_reverse_page_of[unit >> 8];
    if (page == 0)
        return -1;
    const uint8_t k = mv_reverse_pages[page - 1][unit & 0xFF];
    return ReverseUnicodeTable[k] == unit ? k : -1;
}

// For the unit tests: true once the table is built, false after loading
// and after mv_ReleaseReverseUnicodeTable.
inline bool mv_reverse_unicode_table_built() {
    return mv_reverse_state.load(std::memory_order_acquire) == ReverseBuilt;
}
