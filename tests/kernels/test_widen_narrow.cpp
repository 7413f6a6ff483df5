// widen and narrow of every level against Python's cp1251 codec (the
// generated fixture, through fuzz/reference/) and the scalar set: every
// byte and every table unit in every lane position, units that have no
// byte at every position, the default character (null, empty, "X", and a
// pointer that must not be read), every alignment and length.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "kernel_support.h"
#include "langfunc/langfunc.h"
#include "reference/kernel_ref.h"

namespace {

// Runs each available level's widen and narrow on padded copies of a buffer and compares the
// output with two answers computed from the original: the ref:: one and the ScalarKernels one.
// Apart from the zero-length and unit-row tests, the tests only build inputs and pick alignments;
// check_widen and check_narrow allocate, compare, check the pads and free. Each narrow test that
// reaches a kernel calls build_reverse_table first, because the scalar set and the level under
// test both depend on that table. Random narrow tests ask ref::narrow beforehand whether a default
// is needed, and pass the unreadable pointer when it is not.
constexpr uint8_t Fill = 0xA5;

// narrow needs ReverseUnicodeTable; an accepted call with an empty source
// builds it.
void build_reverse_table() { mv_WideCharToMultiByte(0, 0, nullptr, 0, nullptr, 0, nullptr, nullptr); }

// --- widen ------------------------------------------------------------------

// dst_align counts units: a uint16_t destination stays 2-byte aligned.
void check_widen(const LevelSet& l, const uint8_t* src, uint32_t n, size_t src_align, size_t dst_align,
                 size_t rear, const std::string& what) {
    // Both expected results are computed from src itself, while the level under test gets the copy
    // in s. A kernel that writes to its source therefore cannot alter the answers it is compared
    // with.
    std::vector<uint16_t> want(n), scalar(n);
    ref::widen(src, want.data(), n);
    ScalarKernels.widen(src, scalar.data(), n);
    Block s = block_copy(src, n, src_align, Fill, rear);
    // Size, alignment and rear are doubled because each source byte becomes a two-byte unit: n =
    // 95 with dst_align 1 asks for 190 bytes, 2 bytes off alignment.
    Block d = block_alloc(size_t{n} * 2, dst_align * 2, Fill, rear * 2);
    auto* got = reinterpret_cast<uint16_t*>(d.data);
    l.set->widen(s.data, got, n);
    for (uint32_t i = 0; i < n; ++i) {
        if (got[i] != want[i] || got[i] != scalar[i]) {
            ADD_FAILURE() << what << ": byte " << i << " (0x" << std::hex << int(src[i]) << ") gave U+"
                          << got[i] << ", codec U+" << want[i] << ", scalar U+" << scalar[i];
            // Stops at the first wrong unit, so a broken kernel gives one message per buffer
            // rather than one for each of its units.
            break;
        }
    }
    EXPECT_TRUE(same_bytes(s.data, src, n)) << what << ": source changed";
    EXPECT_TRUE(pads_intact(d)) << what << ": destination pads";
    EXPECT_TRUE(pads_intact(s)) << what << ": source pads";
    block_free(s);
    block_free(d);
}

TEST(Widen, EveryByteInEveryLanePosition) {
    for (const LevelSet& l : available_levels())
        for (uint32_t n : {32u, 64u, 95u, 128u})
            for (uint32_t r = 0; r < 256; ++r) {
                std::vector<uint8_t> src(n);
                // The cast wraps the sum, so rotation 250 puts byte 4 at position 10 (260 mod
                // 256). Over the 256 rotations each position sees each byte value once.
                for (uint32_t i = 0; i < n; ++i) src[i] = static_cast<uint8_t>(i + r);
                const std::string what = where(l, n, 0) + ", rotation " + std::to_string(r);
                check_widen(l, src.data(), n, 0, 0, 0, what);
                // The source starts 3 bytes and the destination one unit (2 bytes) off alignment.
                // The rear of 32 is counted in source bytes and becomes 64 bytes behind the
                // destination.
                check_widen(l, src.data(), n, 3, 1, 32, what + ", misaligned, sentinels");
            }
}

TEST(Widen, RandomAtEveryAlignmentAndLength) {
    // One generator runs on through the level loop, so the levels get different text. That is
    // fine, since each result is judged against ref:: and scalar for the same buffer and never
    // against another level's output.
    Rng rng{0x7769646eull};
    for (const LevelSet& l : available_levels())
        for (uint32_t n : short_lengths())
            for (size_t a = 0; a < 64; ++a) {
                std::vector<uint8_t> src(n);
                for (uint8_t& b : src) b = static_cast<uint8_t>(rng.next());
                // As 3 and 32 share no factor, the 64 values of a reach each of the 32 destination
                // unit alignments twice, paired with different source alignments. For a = 10 and n
                // = 5 the result is 35 % 32 = 3 units, or 6 bytes.
                const size_t dst_align = (a * 3 + n) % 32;
                check_widen(l, src.data(), n, a, dst_align, 0,
                            where(l, n, a) + ", dst unit align " + std::to_string(dst_align));
            }
}

TEST(Widen, LongBuffers) {
    Rng rng{0x6c776964ull};
    for (const LevelSet& l : available_levels())
        for (uint32_t n : LongLengths)
            for (size_t a : {size_t{0}, size_t{1}, size_t{33}, size_t{63}}) {
                std::vector<uint8_t> src(n);
                for (uint8_t& b : src) b = static_cast<uint8_t>(rng.next());
                // The remainder keeps the destination offset below 32 units (64 bytes): a = 33
                // gives unit 1 and a = 63 gives unit 31.
                check_widen(l, src.data(), n, a, a % 32, 0, where(l, n, a));
            }
}

// --- narrow -----------------------------------------------------------------

// How the default character is passed.
struct DefaultRow {
    const char* what;
    const char* ptr;  // nullptr, "", "X"; the unreadable one is added apart
};
const DefaultRow Defaults[] = {
    {"null default", nullptr},
    {"empty default", ""},
    {"default \"X\"", "X"},
};

// src_align counts units and dst_align counts bytes, the reverse of check_widen, so the uint16_t
// source stays 2-byte aligned. The reverse table must be built before the call. default_char may
// be null, and may be unreadable only if each unit in src has a byte.
void check_narrow(const LevelSet& l, const uint16_t* src, uint32_t n, size_t src_align, size_t dst_align,
                  const char* default_char, size_t rear, const std::string& what) {
    std::vector<uint8_t> want(n), scalar(n);
    // The returned flag says whether some unit had no byte. It is compared separately from the
    // bytes, since a kernel can write the right output and still report the wrong flag.
    const bool want_used = ref::narrow(src, want.data(), n, default_char);
    const bool scalar_used = ScalarKernels.narrow(src, scalar.data(), n, default_char);
    Block s = block_copy(src, size_t{n} * 2, src_align * 2, Fill, rear * 2);
    Block d = block_alloc(n, dst_align, Fill, rear);
    // default_char goes to the kernel as the caller gave it, not copied into a block, so a null or
    // unreadable pointer reaches the kernel unchanged.
    const bool used = l.set->narrow(reinterpret_cast<const uint16_t*>(s.data), d.data, n, default_char);
    EXPECT_EQ(used, want_used) << what << ": used-default result";
    EXPECT_EQ(used, scalar_used) << what << ": used-default result against scalar";
    for (uint32_t i = 0; i < n; ++i) {
        if (d.data[i] != want[i] || d.data[i] != scalar[i]) {
            ADD_FAILURE() << what << ": unit " << i << " (U+" << std::hex << src[i] << ") gave 0x"
                          << int(d.data[i]) << ", codec 0x" << int(want[i]) << ", scalar 0x" << int(scalar[i]);
            break;
        }
    }
    EXPECT_TRUE(same_bytes(s.data, src, size_t{n} * 2)) << what << ": source changed";
    EXPECT_TRUE(pads_intact(d)) << what << ": destination pads";
    EXPECT_TRUE(pads_intact(s)) << what << ": source pads";
    block_free(s);
    block_free(d);
}

// Units to drop into otherwise convertible text, each with whether the
// codec (plus U+0098) gives it a byte. The "has byte" column is checked
// against the fixture below, so a wrong row cannot pass silently.
struct UnitRow {
    const char* what;
    uint16_t unit;
    bool has_byte;
};
// "Odd" means unusual, not odd-numbered, and some rows do have a byte. Several rows catch a kernel
// that looks at only part of the unit: 0x0141 cut to its low byte is 0x41, 'A', and 0x1441 differs
// from the valid 0x0441 only in its high byte. 0x8041 and above are negative when read as signed
// 16-bit values.
constexpr UnitRow OddUnits[] = {
    {"U+0000 (byte 0)", 0x0000, true},
    {"U+007F, last ASCII", 0x007F, true},
    {"U+0080, first after ASCII", 0x0080, false},
    {"U+0098, the one added byte", 0x0098, true},
    {"U+0097", 0x0097, false},
    {"U+00A0 no-break space", 0x00A0, true},
    {"U+00E9 e acute", 0x00E9, false},
    {"U+00FF", 0x00FF, false},
    {"U+0100", 0x0100, false},
    {"U+0110, low byte of a control", 0x0110, false},
    {"U+0141, low byte of 'A'", 0x0141, false},
    {"U+0400, before Cyrillic", 0x0400, false},
    {"U+0401 Io", 0x0401, true},
    {"U+040D, gap in Cyrillic", 0x040D, false},
    {"U+040F Dzhe, below the alphabet", 0x040F, true},
    {"U+0410 A, alphabet start", 0x0410, true},
    {"U+044F ya, alphabet end", 0x044F, true},
    {"U+0450, after the alphabet", 0x0450, false},
    {"U+045D, gap", 0x045D, false},
    {"U+045E short u", 0x045E, true},
    {"U+045F dzhe", 0x045F, true},
    {"U+0460, after Cyrillic", 0x0460, false},
    {"U+048F", 0x048F, false},
    {"U+0490 Ghe with upturn", 0x0490, true},
    {"U+0491 ghe with upturn", 0x0491, true},
    {"U+0492", 0x0492, false},
    {"U+1441, low byte of U+0441", 0x1441, false},
    {"U+2013 en dash", 0x2013, true},
    {"U+2015", 0x2015, false},
    {"U+2116 numero", 0x2116, true},
    {"U+20AC euro", 0x20AC, true},
    {"U+2122 trade mark", 0x2122, true},
    {"U+2500 box drawing", 0x2500, false},
    {"U+8041, high bit set, low byte 'A'", 0x8041, false},
    {"U+D800 high surrogate", 0xD800, false},
    {"U+DBFF", 0xDBFF, false},
    {"U+DC00 low surrogate", 0xDC00, false},
    {"U+DFFF", 0xDFFF, false},
    {"U+FF41", 0xFF41, false},
    {"U+FFFE", 0xFFFE, false},
    {"U+FFFF", 0xFFFF, false},
};

// Needs no reverse table, because reverse_search belongs to the reference; a negative result means
// the unit has no byte. The other tests rely on has_byte to decide when the unreadable default may
// be passed.
TEST(Narrow, TheUnitRowsAgreeWithTheCodec) {
    for (const UnitRow& u : OddUnits)
        EXPECT_EQ(ref::reverse_search(u.unit) >= 0, u.has_byte) << u.what;
}

// Table units: the unit of byte (i + r) mod 256 at position i.
std::vector<uint16_t> rotated_units(uint32_t n, uint32_t r) {
    std::vector<uint16_t> v(n);
    // The mask lets callers pass an r above 255: p * 7 reaches 658 for p = 94, and i = 0 then
    // reads entry 146. Each unit returned comes from the table, so the text converts without a
    // default until a caller overwrites a unit.
    for (uint32_t i = 0; i < n; ++i) v[i] = ref::AnsiToUnicode[(i + r) & 0xFF];
    return v;
}

TEST(Narrow, EveryTableUnitInEveryLanePosition) {
    build_reverse_table();
    for (const LevelSet& l : available_levels())
        for (uint32_t n : {32u, 64u, 95u, 128u})
            for (uint32_t r = 0; r < 256; ++r) {
                const std::vector<uint16_t> src = rotated_units(n, r);
                const std::string what = where(l, n, 0) + ", rotation " + std::to_string(r);
                // Every unit has a byte: the default must not be read.
                check_narrow(l, src.data(), n, 0, 0, unreadable_default(), 0, what + ", unreadable default");
                // The second run moves the source by one unit and the destination by 7 bytes, with
                // a rear of 16 units and 16 bytes. Null must give the same result here, since no
                // unit needs a default.
                check_narrow(l, src.data(), n, 1, 7, nullptr, 16, what + ", misaligned, sentinels");
            }
}

TEST(Narrow, UnitsWithoutAByteAtEveryLanePosition) {
    build_reverse_table();
    for (const LevelSet& l : available_levels())
        for (const UnitRow& u : OddUnits)
            for (uint32_t n : {64u, 95u})
                for (uint32_t p = 0; p < n; ++p) {
                    // The rotation changes with p, so the neighbours of the replaced unit vary
                    // along with its position.
                    std::vector<uint16_t> src = rotated_units(n, p * 7);
                    src[p] = u.unit;
                    const std::string what = where(l, n, 0) + ", " + u.what + " at " + std::to_string(p);
                    // A unit with a byte must not make the kernel touch the default, even next to
                    // the rows that do. Only units without one go on to the three readable or null
                    // defaults below.
                    if (u.has_byte) {
                        check_narrow(l, src.data(), n, 0, 0, unreadable_default(), 0, what + ", unreadable default");
                        continue;
                    }
                    for (const DefaultRow& d : Defaults)
                        check_narrow(l, src.data(), n, p % 2, p % 64, d.ptr, 0, what + ", " + d.what);
                }
}

// Two units without a byte in one block, and every unit of a block
// without one.
TEST(Narrow, SeveralUnitsWithoutAByte) {
    build_reverse_table();
    for (const LevelSet& l : available_levels()) {
        for (uint32_t n : {32u, 64u, 100u}) {
            std::vector<uint16_t> all(n, 0x2500);
            for (const DefaultRow& d : Defaults)
                check_narrow(l, all.data(), n, 0, 0, d.ptr, 0, where(l, n, 0) + ", all U+2500, " + d.what);
            // Puts the two units at mirrored positions, p and n - 1 - p. For n = 32 that is 0 and
            // 31, later 15 and 16 side by side, then 30 and 1 with the order exchanged. The two
            // never coincide, because each n here is even and n - 1 is odd.
            for (uint32_t p = 0; p + 1 < n; p += 5) {
                std::vector<uint16_t> src = rotated_units(n, p);
                src[p] = 0xD800;
                src[n - 1 - p] = 0x00E9;
                check_narrow(l, src.data(), n, 0, 0, "X", 0,
                             where(l, n, 0) + ", U+D800 at " + std::to_string(p) + " and U+00E9 at " +
                                 std::to_string(n - 1 - p));
            }
        }
    }
}

// Random units: mostly table units, some without a byte, some raw 16-bit
// values, at every source and destination alignment and every length.
std::vector<uint16_t> random_units(Rng& rng, uint32_t n, uint32_t odd_per_256) {
    std::vector<uint16_t> v(n);
    for (uint16_t& u : v) {
        // One draw picks the source of the unit. With odd_per_256 = 4, draws 0 to 3 take an
        // OddUnits row, 4 to 7 a raw value and the rest a table unit. With 0 both comparisons
        // fail, so the whole buffer is convertible.
        const uint32_t pick = rng.below(256);
        if (pick < odd_per_256)
            u = OddUnits[rng.below(sizeof OddUnits / sizeof OddUnits[0])].unit;
        else if (pick < odd_per_256 * 2)
            u = static_cast<uint16_t>(rng.next());
        else
            u = ref::AnsiToUnicode[rng.below(256)];
    }
    return v;
}

TEST(Narrow, RandomAtEveryAlignmentAndLength) {
    build_reverse_table();
    Rng rng{0x6e617272ull};
    for (const LevelSet& l : available_levels())
        for (uint32_t n : short_lengths())
            for (size_t a = 0; a < 64; ++a) {
                // Half the buffers convert fully, half have a few odd units.
                const std::vector<uint16_t> src = random_units(rng, n, a % 2 ? 4 : 0);
                const size_t src_align = a % 32;
                const std::string what = where(l, n, a);
                std::vector<uint8_t> probe(n);
                // The odd count alone does not tell whether a default is needed, since OddUnits
                // rows and raw values may have bytes. Asking the reference settles it: text that
                // converts fully gets the unreadable pointer, other text a default chosen by a %
                // 3, for example "X" for a = 5.
                const bool lacks = ref::narrow(src.data(), probe.data(), n, nullptr);
                check_narrow(l, src.data(), n, src_align, a, lacks ? Defaults[a % 3].ptr : unreadable_default(),
                             0, what);
            }
}

TEST(Narrow, LongBuffers) {
    build_reverse_table();
    Rng rng{0x6c6e6172ull};
    for (const LevelSet& l : available_levels())
        for (uint32_t n : LongLengths)
            for (uint32_t odd : {0u, 1u, 16u}) {
                const std::vector<uint16_t> src = random_units(rng, n, odd);
                std::vector<uint8_t> probe(n);
                // With odd = 0 this is false and both runs below use the unreadable default.
                // Otherwise it depends on the units drawn, and text that lacks a byte is run once
                // with "X" and once with null.
                const bool lacks = ref::narrow(src.data(), probe.data(), n, nullptr);
                const std::string what = where(l, n, 0) + ", odd units " + std::to_string(odd) + "/256";
                check_narrow(l, src.data(), n, 0, 0, lacks ? "X" : unreadable_default(), 0, what);
                check_narrow(l, src.data(), n, 5, 37, lacks ? nullptr : unreadable_default(), 0, what + ", misaligned");
                // The only odd unit is the very last one.
                std::vector<uint16_t> last = rotated_units(n, 11);
                // Everything before this unit converts, so the used-default result hangs on the
                // last unit alone. A kernel that drops the flag from its final step would return
                // false here. The index needs n to be at least 1.
                last[n - 1] = 0xFFFF;
                check_narrow(l, last.data(), n, 0, 1, "X", 0, where(l, n, 0) + ", U+FFFF last");
            }
}

TEST(Narrow, LengthZeroTouchesNothing) {
    build_reverse_table();
    for (const LevelSet& l : available_levels()) {
        Block s = block_alloc(0, 0, Fill);
        Block d = block_alloc(0, 3, Fill);
        // With no units there is nothing to replace, so the result must be false and the default
        // must stay unread. The kernel is called directly because there are no output units to
        // compare.
        EXPECT_FALSE(l.set->narrow(reinterpret_cast<const uint16_t*>(s.data), d.data, 0, unreadable_default()))
            << l.set->name;
        EXPECT_TRUE(pads_intact(d)) << l.set->name;
        block_free(s);
        block_free(d);
    }
}

}  // namespace
