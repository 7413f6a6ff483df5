// Lifecycle under Wine: 10,000 load/unload cycles with calls in between and
// flat private bytes; the caller's x87 control word and MXCSR across load,
// calls and unload; the thread's last-error value across every export,
// failing calls included.
#include <windows.h>
#include <psapi.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>

#include "exercise.h"

namespace {

// The process's private bytes (its commit charge). Windows reports them
// twice, as PrivateUsage and as PagefileUsage; Wine fills only the second.
SIZE_T private_bytes() {
    // The braces zero the whole struct, so a PrivateUsage that the system leaves unfilled reads as
    // 0 and the return below falls back to PagefileUsage.
    PROCESS_MEMORY_COUNTERS_EX pmc{};
    // The size tells the API which layout it received. The prototype takes the shorter base
    // struct, hence the cast in the call, and the extended size is what makes room for
    // PrivateUsage.
    pmc.cb = sizeof pmc;
    if (!GetProcessMemoryInfo(GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&pmc), sizeof pmc))
        return 0;
    return pmc.PrivateUsage != 0 ? pmc.PrivateUsage : pmc.PagefileUsage;
}

// One cycle: load, a few calls (the first conversion back builds the
// lookup table, so the unload has it to release), unload. The number of
// wrong results, or -1 when the load or unload itself failed.
int load_call_unload(unsigned cycle) {
    HMODULE m = LoadLibraryA("morvane.dll");
    if (m == nullptr) return -1;
    Exports e;
    // A failed lookup counts as one wrong result instead of returning at once, so the module is
    // still freed below.
    int wrong = resolve_exports(m, &e) ? 0 : 1;
    if (wrong == 0) {
        // The full exercise runs on cycles 0, 500, 1000 and so on up to 9500, 20 times in 10,000.
        // The other cycles make only the quick calls, one for each kind of work.
        if (cycle % 500 == 0) {
            wrong += exercise_every_export(e, cycle);
        } else {
            const WCHAR may[4] = {0x041C, 0x0430, 0x0439, 0};
            char bytes[4];
            // Length -1 converts the terminator too, so three letters give 4 bytes, exactly the
            // size of the buffer.
            wrong += e.wc(0, 0, may, -1, bytes, 4, nullptr, nullptr) != 4;
            // Comparing 4 bytes includes the literal's own NUL, so a missing terminator also
            // counts as wrong.
            wrong += memcmp(bytes, "\xCC\xE0\xE9", 4) != 0;
            // An argument with a zero high word is a single character, not a pointer. The cycle
            // number walks through 0xE0 to 0xFF, whose capitals lie 0x20 lower: cycle 33 passes
            // 0xE1 and expects 0xC1.
            wrong += reinterpret_cast<uintptr_t>(e.upper(reinterpret_cast<LPSTR>(0xE0 + cycle % 32))) !=
                     0xC0 + cycle % 32;
            // A size query for the first month name: eight letters and the NUL make 9.
            wrong += e.locale_info(0x0423, 0x0038, nullptr, 0) != 9;
            // With flags 0 the hyphen carries only minor weight, so the strings compare like "ac"
            // and "ab" and the first is greater. A plain byte order would put the hyphen before
            // "b" and give the opposite answer.
            wrong += e.compare(0, 0, "a-c", -1, "ab", -1) != CSTR_GREATER_THAN;
        }
    }
    // The handle lookup proves that the module really left the process. With a reference still
    // held, the next LoadLibraryA would only raise the count and the cycle would test nothing.
    // This -1 replaces any count of wrong results.
    if (!FreeLibrary(m) || GetModuleHandleA("morvane.dll") != nullptr) return -1;
    return wrong;
}

// The baseline is taken after 1,000 cycles, so one-time growth of the loader and heap is not
// counted. Nine later samples, at 2,000 to 10,000 cycles, are reduced to their highest. The 256
// KiB tolerance over 9,000 cycles is about 29 bytes a cycle, so even a small block leaked by each
// load goes past it.
TEST(Soak, TenThousandLoadsAndUnloadsKeepPrivateBytesFlat) {
    constexpr unsigned Cycles = 10000;
    constexpr unsigned WarmUp = 1000;
    constexpr SIZE_T Tolerance = 256 * 1024;
    // A module that is already loaded would make every load below a mere reference count change.
    ASSERT_EQ(GetModuleHandleA("morvane.dll"), nullptr);
    SIZE_T after_warm_up = 0;
    SIZE_T highest = 0;
    for (unsigned cycle = 0; cycle < Cycles; ++cycle) {
        const int wrong = load_call_unload(cycle);
        // The negative value is checked first, so a failed load or unload is reported as such and
        // not as a number of wrong results.
        ASSERT_GE(wrong, 0) << "cycle " << cycle << ": load or unload failed";
        ASSERT_EQ(wrong, 0) << "cycle " << cycle;
        if (cycle + 1 == WarmUp) after_warm_up = private_bytes();
        if (cycle + 1 > WarmUp && (cycle + 1) % 1000 == 0) {
            const SIZE_T now = private_bytes();
            if (now > highest) highest = now;
        }
    }
    // private_bytes returns 0 when its query fails, and a baseline of 0 would make the final
    // comparison meaningless.
    ASSERT_GT(after_warm_up, 0u) << "GetProcessMemoryInfo gave no private bytes";
    printf("private bytes after %u cycles: %lu; highest after that, to %u: %lu\n", WarmUp,
           static_cast<unsigned long>(after_warm_up), Cycles, static_cast<unsigned long>(highest));
    EXPECT_LE(highest, after_warm_up + Tolerance);
}

// These four helpers read and write the registers directly. volatile keeps the compiler from
// merging repeated reads into one or dropping them, which would hide a change made by a call in
// between.
uint16_t x87_control_word() {
    uint16_t cw;
    asm volatile("fnstcw %0" : "=m"(cw));
    return cw;
}
void set_x87_control_word(uint16_t cw) { asm volatile("fldcw %0" : : "m"(cw)); }
uint32_t mxcsr() {
    uint32_t v;
    asm volatile("stmxcsr %0" : "=m"(v));
    return v;
}
// ldmxcsr faults when a reserved bit is set, so pass only values read by mxcsr() or built from
// defined bits.
void set_mxcsr(uint32_t v) { asm volatile("ldmxcsr %0" : : "m"(v)); }

// Unusual settings: x87 rounding toward zero at 24-bit precision; SSE
// rounding toward zero with flush-to-zero and denormals-are-zero. All
// exceptions stay masked.
constexpr uint16_t OddControlWord = 0x0C7F;
// The parts are 0x8000 flush-to-zero, 0x6000 rounding toward zero, 0x1F80 the six exception masks
// and 0x0040 denormals-are-zero. The six low status bits start clear, so SSE arithmetic that
// leaves a sticky flag behind also changes the value compared.
constexpr uint32_t OddMxcsr = 0xFFC0;

// Snapshots are taken into local arrays while the odd settings are in force, and judged only after
// the caller's settings are back. An assertion in between could return early and leave the thread
// with the odd rounding modes for later tests.
TEST(FloatingPointState, LoadCallsAndUnloadLeaveTheCallersSettings) {
    ASSERT_EQ(GetModuleHandleA("morvane.dll"), nullptr);
    const uint16_t saved_cw = x87_control_word();
    const uint32_t saved_mxcsr = mxcsr();
    uint16_t cw[4];
    uint32_t sse[4];
    int wrong = 0;
    bool loaded = false;

    set_x87_control_word(OddControlWord);
    set_mxcsr(OddMxcsr);
    HMODULE m = LoadLibraryA("morvane.dll");
    cw[0] = x87_control_word();
    sse[0] = mxcsr();
    // If this load fails, the second pair of snapshots is never written. The assertion on loaded
    // ends the test before those elements are read.
    if (m != nullptr) {
        loaded = true;
        Exports e;
        if (resolve_exports(m, &e)) wrong = exercise_every_export(e, 0);
        cw[1] = x87_control_word();
        sse[1] = mxcsr();
        FreeLibrary(m);
    }
    cw[2] = x87_control_word();
    sse[2] = mxcsr();
    // A load and unload with no call in between.
    m = LoadLibraryA("morvane.dll");
    if (m != nullptr) FreeLibrary(m);
    cw[3] = x87_control_word();
    sse[3] = mxcsr();
    // Restored before the first assertion, so the test framework runs with normal arithmetic.
    set_x87_control_word(saved_cw);
    set_mxcsr(saved_mxcsr);

    ASSERT_TRUE(loaded);
    EXPECT_EQ(wrong, 0);
    const char* after[] = {"after load", "after calls", "after unload", "after load and unload"};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(cw[i], OddControlWord) << after[i];
        EXPECT_EQ(sse[i], OddMxcsr) << after[i];
    }
}

// Calls of every export, the failing ones included: refused code pages and
// locales, unknown items, truncated copies and conversions, negative and
// zero counts.
struct Call {
    // Shown when the check fails, so it names the export and the variation.
    const char* name;
    // A plain function pointer, which only a lambda without captures converts to. That is why the
    // buffers below are at namespace scope.
    void (*make)(const Exports&);
};

// Scratch output shared by the calls below. Nothing checks its contents, so one call may overwrite
// what another left.
char g_buf[64];
WCHAR g_wide[64];
BOOL g_used;
// The first unit has a byte in code page 1251. The accented letter and the lone surrogate have
// none, so these calls go through the default character and set the used flag.
const WCHAR g_units[] = {0x0411, 0x00E9, 0xD800, 0};

// Results are dropped; only the last-error value is checked afterwards. Rows that pass null
// pointers with a count of zero or with the high bit set also depend on the export returning
// before it touches memory.
const Call Calls[] = {
    {"MultiByteToWideChar", [](const Exports& e) { e.mb(0, 0, "abc", -1, g_wide, 64); }},
    {"MultiByteToWideChar truncated", [](const Exports& e) { e.mb(1251, 0, "abc", -1, g_wide, 2); }},
    {"MultiByteToWideChar size query", [](const Exports& e) { e.mb(0, 0, "abc", -1, nullptr, 0); }},
    {"MultiByteToWideChar code page 65001", [](const Exports& e) { e.mb(65001, 0, "abc", -1, g_wide, 64); }},
    {"MultiByteToWideChar code page 1", [](const Exports& e) { e.mb(CP_OEMCP, 0, "abc", -1, g_wide, 64); }},
    {"MultiByteToWideChar length 0", [](const Exports& e) { e.mb(0, 0, "abc", 0, g_wide, 64); }},
    {"MultiByteToWideChar length -2", [](const Exports& e) { e.mb(0, 0, "abc", -2, g_wide, 64); }},
    {"MultiByteToWideChar capacity -1", [](const Exports& e) { e.mb(0, 0, "abc", -1, g_wide, -1); }},
    {"WideCharToMultiByte", [](const Exports& e) { e.wc(0, 0, L"ab", -1, g_buf, 64, nullptr, &g_used); }},
    {"WideCharToMultiByte default used", [](const Exports& e) { e.wc(0, 0, g_units, -1, g_buf, 64, "*", &g_used); }},
    {"WideCharToMultiByte truncated", [](const Exports& e) { e.wc(1251, 0, g_units, -1, g_buf, 1, nullptr, nullptr); }},
    {"WideCharToMultiByte size query", [](const Exports& e) { e.wc(0, 0, g_units, -1, nullptr, 0, nullptr, &g_used); }},
    {"WideCharToMultiByte code page 866", [](const Exports& e) { e.wc(866, 0, g_units, -1, g_buf, 64, nullptr, &g_used); }},
    {"WideCharToMultiByte length -2", [](const Exports& e) { e.wc(0, 0, g_units, -2, g_buf, 64, nullptr, &g_used); }},
    {"WideCharToMultiByte capacity -1", [](const Exports& e) { e.wc(0, 0, g_units, -1, g_buf, -1, nullptr, nullptr); }},
    {"GetANSICharset", [](const Exports& e) { e.charset(); }},
    {"OemToCharBuffA", [](const Exports& e) { e.oem_to_char_buff("\x81\xC9", g_buf, 2); }},
    {"OemToCharBuffA count 0", [](const Exports& e) { e.oem_to_char_buff(nullptr, nullptr, 0); }},
    {"OemToCharBuffA count -1", [](const Exports& e) { e.oem_to_char_buff(nullptr, nullptr, 0xFFFFFFFF); }},
    {"OemToCharA", [](const Exports& e) { e.oem_to_char("\x81\xC9", g_buf); }},
    {"OemToCharA empty", [](const Exports& e) { e.oem_to_char("", nullptr); }},
    {"IsCharUpperA", [](const Exports& e) { e.is_upper('A'); e.is_upper('a'); e.is_upper('1'); }},
    {"IsCharLowerA", [](const Exports& e) { e.is_lower('a'); e.is_lower('A'); e.is_lower('\xB5'); }},
    {"IsCharAlphaA", [](const Exports& e) { e.is_alpha('a'); e.is_alpha('1'); e.is_alpha('\x98'); }},
    {"GetUserDefaultLangID", [](const Exports& e) { e.user_lang(); }},
    {"GetSystemDefaultLangID", [](const Exports& e) { e.system_lang(); }},
    {"GetLocaleInfoA", [](const Exports& e) { e.locale_info(0x0423, 0x0004, g_buf, 64); }},
    {"GetLocaleInfoA truncated", [](const Exports& e) { e.locale_info(0x0423, 0x0004, g_buf, 3); }},
    {"GetLocaleInfoA size query", [](const Exports& e) { e.locale_info(0x0423, 0x1007, nullptr, -1); }},
    {"GetLocaleInfoA LOCALE_USER_DEFAULT", [](const Exports& e) { e.locale_info(LOCALE_USER_DEFAULT, 4, g_buf, 64); }},
    {"GetLocaleInfoA locale 0x0419", [](const Exports& e) { e.locale_info(0x0419, 4, g_buf, 64); }},
    {"GetLocaleInfoA item 0", [](const Exports& e) { e.locale_info(0x0423, 0, g_buf, 64); }},
    {"GetLocaleInfoA item 0x1015", [](const Exports& e) { e.locale_info(0x0423, 0x1015, g_buf, 64); }},
    {"GetLocaleInfoA LOCALE_RETURN_NUMBER", [](const Exports& e) { e.locale_info(0x0423, 0x20000011, g_buf, 64); }},
    {"CompareStringA", [](const Exports& e) { e.compare(0, 0, "a-c", -1, "ab", -1); }},
    {"CompareStringA all flags", [](const Exports& e) { e.compare(0xFFFFFFFF, 0xFFFFFFFF, "a", 1, "A", -1); }},
    {"CompareStringA empty", [](const Exports& e) { e.compare(0x0423, 0, nullptr, 0, nullptr, 0); }},
    {"CharUpperBuffA", [](const Exports& e) { strcpy(g_buf, "abc"); e.upper_buff(g_buf, 3); }},
    {"CharUpperBuffA count -1", [](const Exports& e) { e.upper_buff(nullptr, 0xFFFFFFFF); }},
    {"CharUpperA string", [](const Exports& e) { strcpy(g_buf, "abc"); e.upper(g_buf); }},
    {"CharUpperA character", [](const Exports& e) { e.upper(reinterpret_cast<LPSTR>(0xE0)); }},
    {"CharUpperA null", [](const Exports& e) { e.upper(nullptr); }},
    {"CharToOemBuffA", [](const Exports& e) { e.char_to_oem_buff("\xC1\xB3", g_buf, 2); }},
    {"CharToOemBuffA count 0x80000000", [](const Exports& e) { e.char_to_oem_buff(nullptr, nullptr, 0x80000000); }},
    {"CharToOemA", [](const Exports& e) { e.char_to_oem("\xC1\xB3", g_buf); }},
    {"CharLowerBuffA", [](const Exports& e) { strcpy(g_buf, "ABC"); e.lower_buff(g_buf, 3); }},
    {"CharLowerBuffA count 0", [](const Exports& e) { e.lower_buff(nullptr, 0); }},
    {"CharLowerA string", [](const Exports& e) { strcpy(g_buf, "ABC"); e.lower(g_buf); }},
    {"CharLowerA character", [](const Exports& e) { e.lower(reinterpret_cast<LPSTR>(0xA8)); }},
};

TEST(LastError, NoExportChangesIt) {
    HMODULE m = LoadLibraryA("morvane.dll");
    ASSERT_NE(m, nullptr);
    Exports e;
    ASSERT_TRUE(resolve_exports(m, &e));
    // One sentinel is not enough, because a write of that same value would go unnoticed. Zero
    // exposes an export that sets an error, the nonzero ones expose an export that clears it, and
    // an export that sets ERROR_INSUFFICIENT_BUFFER is caught by the other two.
    const DWORD sentinels[] = {0x20C0FFEE, 0, ERROR_INSUFFICIENT_BUFFER};
    for (DWORD sentinel : sentinels) {
        for (const Call& c : Calls) {
            SetLastError(sentinel);
            c.make(e);
            // Read straight after the call, before the check and its message can run code that
            // sets the value itself.
            const DWORD after = GetLastError();
            EXPECT_EQ(after, sentinel) << c.name;
        }
    }
    ASSERT_TRUE(FreeLibrary(m));
}

}  // namespace
