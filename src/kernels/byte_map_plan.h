// Each of the four byte maps written as arithmetic a vector unit can do on
// many bytes at once, derived from its ByteTable when compiling.
//
// A plan describes the map in three layers:
//   1. row_shift: a shift (mod 256) per high nibble, for the rows of 16
//      bytes that the map shifts as a whole (0 where it keeps them);
//   2. one range [range_lo, range_hi] shifted by range_shift, for a long
//      run that covers only parts of rows (the ASCII letters of the case
//      maps); range_lo > range_hi when the plan has none;
//   3. up to PlanMaxRows lookup rows: for the byte (row_nibble[r] << 4 | lo),
//      row_fix[r][lo] is the table's entry XOR the result of layers 1 and 2.
// So table[b] == shifted(b) ^ fix(b), where fix(b) is 0 outside the lookup
// rows (see plan_map_byte). Fix entries may be 0; the XOR needs no blend.
//
// With a 16-byte shuffle (pshufb: a zero byte for an index with the high
// bit set, entry index & 15 otherwise), the fix of a row r is
//     pshufb(row_fix[r], adds_epu8(b ^ (row_nibble[r] << 4), 0x70))
// since b ^ (r << 4) is below 16 only for bytes of that row; every other
// byte saturates to an index with the high bit set and gets 0. The shift
// of layer 1 is pshufb(row_shift, (b >> 4) & 15).
//
// The static_asserts at the end check that every plan gives its table for
// all 256 bytes, and pin the layout the kernels were tuned for.
#pragma once

#include <cstdint>

#include "kernels/byte_maps.h"
#include "tables/byte_table.h"

inline constexpr uint32_t PlanMaxRows = 8;

struct ByteMapPlan {
    uint8_t row_shift[16];
    uint8_t range_lo;
    uint8_t range_hi;
    uint8_t range_shift;
    uint32_t row_count;
    uint8_t row_nibble[PlanMaxRows];
    uint8_t row_fix[PlanMaxRows][16];
};

constexpr bool plan_has_range(const ByteMapPlan& p) {
    return p.range_lo <= p.range_hi;
}

// Layers 1 and 2: the byte after the row shift and the range shift.
constexpr uint8_t plan_shifted(const ByteMapPlan& p, unsigned b) {
    unsigned v = b + p.row_shift[b >> 4];
    if (plan_has_range(p) && b >= p.range_lo && b <= p.range_hi)
        v += p.range_shift;
    return static_cast<uint8_t>(v);
}

// What the plan gives for byte b; equal to the table's entry.
constexpr uint8_t plan_map_byte(const ByteMapPlan& p, unsigned b) {
    uint8_t v = plan_shifted(p, b);
    for (uint32_t r = 0; r < p.row_count; ++r)
        if (p.row_nibble[r] == (b >> 4))
            v = static_cast<uint8_t>(v ^ p.row_fix[r][b & 15]);
    return v;
}

namespace plan_gen {

constexpr uint8_t shift_of(const ByteTable& t, unsigned b) {
    return static_cast<uint8_t>(t[b] - b);
}

// A row the map shifts as a whole, by one amount (0 included).
constexpr bool row_is_uniform(const ByteTable& t, unsigned h) {
    for (unsigned lo = 1; lo < 16; ++lo)
        if (shift_of(t, h << 4 | lo) != shift_of(t, h << 4))
            return false;
    return true;
}

// Fills the lookup rows: every row with a byte that layers 1 and 2 do not
// already give.
constexpr void fill_rows(const ByteTable& t, ByteMapPlan& p) {
    p.row_count = 0;
    for (unsigned h = 0; h < 16; ++h) {
        bool needed = false;
        for (unsigned lo = 0; lo < 16; ++lo)
            if (plan_shifted(p, h << 4 | lo) != t[h << 4 | lo])
                needed = true;
        if (!needed)
            continue;
        if (p.row_count == PlanMaxRows) {
            p.row_count = PlanMaxRows + 1;  // fails the static_assert below
            return;
        }
        p.row_nibble[p.row_count] = static_cast<uint8_t>(h);
        for (unsigned lo = 0; lo < 16; ++lo)
            p.row_fix[p.row_count][lo] =
                static_cast<uint8_t>(t[h << 4 | lo] ^ plan_shifted(p, h << 4 | lo));
        ++p.row_count;
    }
}

constexpr ByteMapPlan make_plan(const ByteTable& t) {
    ByteMapPlan p{};
    for (unsigned h = 0; h < 16; ++h)
        p.row_shift[h] = row_is_uniform(t, h) ? shift_of(t, h << 4) : 0;

    // The longest run of bytes in non-uniform rows that share one non-zero
    // shift becomes the range, if it saves at least one lookup row.
    p.range_lo = 1;
    p.range_hi = 0;
    fill_rows(t, p);
    const uint32_t rows_without = p.row_count;
    unsigned best_lo = 0, best_len = 0;
    for (unsigned b = 0; b < 256;) {
        const uint8_t s = shift_of(t, b);
        if (row_is_uniform(t, b >> 4) || s == 0) {
            ++b;
            continue;
        }
        unsigned e = b;
        while (e + 1 < 256 && !row_is_uniform(t, (e + 1) >> 4) && shift_of(t, e + 1) == s)
            ++e;
        if (e - b + 1 > best_len) {
            best_lo = b;
            best_len = e - b + 1;
        }
        b = e + 1;
    }
    if (best_len > 0) {
        ByteMapPlan q = p;
        q.range_lo = static_cast<uint8_t>(best_lo);
        q.range_hi = static_cast<uint8_t>(best_lo + best_len - 1);
        q.range_shift = shift_of(t, best_lo);
        fill_rows(t, q);
        if (q.row_count < rows_without)
            return q;
    }
    return p;
}

constexpr bool plan_gives_table(const ByteMapPlan& p, const ByteTable& t) {
    if (p.row_count > PlanMaxRows)
        return false;
    for (unsigned b = 0; b < 256; ++b)
        if (plan_map_byte(p, b) != t[b])
            return false;
    return true;
}

}  // namespace plan_gen

// The plan of each map, by ByteMapId.
inline constexpr ByteMapPlan ByteMapPlans[ByteMapCount] = {
    plan_gen::make_plan(*ByteMapTables[MapUpper]),
    plan_gen::make_plan(*ByteMapTables[MapLower]),
    plan_gen::make_plan(*ByteMapTables[MapAnsiToOem]),
    plan_gen::make_plan(*ByteMapTables[MapOemToAnsi]),
};

static_assert(plan_gen::plan_gives_table(ByteMapPlans[MapUpper], UpperTable));
static_assert(plan_gen::plan_gives_table(ByteMapPlans[MapLower], LowerTable));
static_assert(plan_gen::plan_gives_table(ByteMapPlans[MapAnsiToOem], AnsiToOemTable));
static_assert(plan_gen::plan_gives_table(ByteMapPlans[MapOemToAnsi], OemToAnsiTable));

// The layout of each plan. A table change that keeps these still works
// (the checks above are what matters); these say what the kernels cost.
namespace plan_gen {

constexpr bool rows_are(const ByteMapPlan& p, const uint8_t* rows, uint32_t n) {
    if (p.row_count != n)
        return false;
    for (uint32_t r = 0; r < n; ++r)
        if (p.row_nibble[r] != rows[r])
            return false;
    return true;
}

constexpr uint8_t UpperRows[] = {0x8, 0x9, 0xA, 0xB};
constexpr uint8_t LowerRows[] = {0x8, 0xA, 0xB};  // no capital stands in 0x9_
constexpr uint8_t AnsiToOemRows[] = {0x8, 0x9, 0xA, 0xB};
// 0x0_ and 0x1_: the control codes 0x0F, 0x14 and 0x15 become ¤ ¶ §.
constexpr uint8_t OemToAnsiRows[] = {0x0, 0x1, 0xB, 0xC, 0xD, 0xF};

}  // namespace plan_gen

static_assert(plan_gen::rows_are(ByteMapPlans[MapUpper], plan_gen::UpperRows, 4));
static_assert(plan_gen::rows_are(ByteMapPlans[MapLower], plan_gen::LowerRows, 3));
static_assert(plan_gen::rows_are(ByteMapPlans[MapAnsiToOem], plan_gen::AnsiToOemRows, 4));
static_assert(plan_gen::rows_are(ByteMapPlans[MapOemToAnsi], plan_gen::OemToAnsiRows, 6));
static_assert(ByteMapPlans[MapUpper].range_lo == 0x61 && ByteMapPlans[MapUpper].range_hi == 0x7A &&
              ByteMapPlans[MapUpper].range_shift == 0xE0);
static_assert(ByteMapPlans[MapLower].range_lo == 0x41 && ByteMapPlans[MapLower].range_hi == 0x5A &&
              ByteMapPlans[MapLower].range_shift == 0x20);
static_assert(!plan_has_range(ByteMapPlans[MapAnsiToOem]));
static_assert(!plan_has_range(ByteMapPlans[MapOemToAnsi]));
