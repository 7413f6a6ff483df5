// UTF-16 exports of morvane.dll through their Win32 prototypes: the codec
// round trip, the shared cases, refused code pages, the last-error value,
// unload and reload after ReverseUnicodeTable was built, and the first-use
// race on freshly loaded instances.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "cases/unicode_cases.h"
#include "fixtures/cp1251_unicode.h"
#include "morvane_dll.h"

namespace {

// Output buffers are filled with these two patterns before a call, so that a unit or byte the call
// did not write can be recognised afterwards.
constexpr WCHAR FillUnit = 0xCCCC;
constexpr unsigned char FillByte = 0xCC;
// Stored as the last error before the calls. Finding it unchanged shows that they left no error
// code of their own, even when they failed.
constexpr DWORD Sentinel = 0xC0FFEE02;

// The codec's unit of each byte; 0x98, unassigned by the codec, is U+0098.
WCHAR expected_unit(int b) {
    return Cp1251UnitsByCodec[b] < 0 ? 0x0098 : static_cast<WCHAR>(Cp1251UnitsByCodec[b]);
}

// Taking the types from the Win32 declarations makes the calling convention and parameter types
// those of the system prototypes, so a call through these pointers is checked by the compiler.
typedef decltype(&::MultiByteToWideChar) MbFn;
typedef decltype(&::WideCharToMultiByte) WcFn;

// Converts all 256 bytes to UTF-16 and back; returns the number of faults.
int round_trip_256(MbFn mb, WcFn wc) {
    char src[256];
    for (int b = 0; b < 256; ++b) src[b] = static_cast<char>(b);
    WCHAR wide[256];
    // One byte longer than the capacity passed below. The extra byte at index 256 is a guard that
    // exposes a write past the end.
    char back[257];
    back[256] = 0x5A;
    int bad = mb(0, 0, src, 256, wide, 256) != 256;
    for (int b = 0; b < 256; ++b) bad += wide[b] != expected_unit(b);
    // A value that is neither 0 nor -1, so the later test for 0 also proves that the flag was
    // written.
    BOOL used = 0x5A5A;
    // The way back names code page 1251 while the way there used 0, so one round trip covers both
    // spellings. Every unit has a byte, U+0098 included, so the default-used flag has to end at 0.
    bad += wc(1251, 0, wide, 256, back, 256, nullptr, &used) != 256;
    bad += used != 0;
    for (int b = 0; b < 256; ++b) bad += static_cast<unsigned char>(back[b]) != b;
    bad += back[256] != 0x5A;
    return bad;
}

class UnicodeExports : public MorvaneDll {
protected:
    void SetUp() override {
        // The base setup goes before the lookups, which read module_.
        MorvaneDll::SetUp();
        mb = MV_PROC(module_, MultiByteToWideChar);
        wc = MV_PROC(module_, WideCharToMultiByte);
        ASSERT_TRUE(mb && wc);
    }

    MbFn mb = nullptr;
    WcFn wc = nullptr;
};

TEST_F(UnicodeExports, AllBytesRoundTripAgainstTheCodec) { EXPECT_EQ(round_trip_256(mb, wc), 0); }

TEST_F(UnicodeExports, MultiByteToWideCharCases) {
    for (const MbCase& c : MbCases) {
        for (uint32_t flags : FlagsIgnored) {
            SCOPED_TRACE(::testing::Message() << c.name << ", flags 0x" << std::hex << flags);
            WCHAR buf[32];
            // Filled again for each flag value, since leftovers from the previous call would hide
            // a missing or an extra write.
            for (WCHAR& u : buf) u = FillUnit;
            SetLastError(Sentinel);
            const int r = mb(c.code_page, flags, c.src, c.src_len, c.null_dst ? nullptr : buf, c.dst_cap);
            EXPECT_EQ(GetLastError(), Sentinel);
            EXPECT_EQ(r, c.result);
            // With capacity 0 the call only reports a size. A result of 5 then means that nothing
            // was written, and all 32 units have to hold the fill.
            const int written = c.dst_cap != 0 ? c.result : 0;
            for (int i = 0; i < written; ++i) EXPECT_EQ(buf[i], c.written[i]) << "unit " << i;
            for (int i = written; i < 32; ++i) EXPECT_EQ(buf[i], FillUnit) << "unit " << i;
        }
    }
}

TEST_F(UnicodeExports, WideCharToMultiByteCases) {
    for (const WcCase& c : WcCases) {
        for (uint32_t flags : FlagsIgnored) {
            SCOPED_TRACE(::testing::Message() << c.name << ", flags 0x" << std::hex << flags);
            unsigned char buf[32];
            std::memset(buf, FillByte, sizeof buf);
            const WCHAR* src = c.null_src ? nullptr : reinterpret_cast<const WCHAR*>(c.src);
            // The marker is replaced by address 16, which lies in the unmapped first page. A call
            // that reads the default character when no unit needs it faults instead of passing
            // unnoticed.
            const char* def =
                c.default_char == DefaultCharUnreadable ? reinterpret_cast<const char*>(16) : c.default_char;
            // Starts at the untouched value, so the expected value in a case can also say that the
            // flag is not written. That is the only possible outcome when the case passes a null
            // flag pointer.
            BOOL used = UsedDefaultUntouched;
            SetLastError(Sentinel);
            const int r = wc(c.code_page, flags, src, c.src_len, c.null_dst ? nullptr : reinterpret_cast<char*>(buf),
                             c.dst_cap, def, c.null_used ? nullptr : &used);
            EXPECT_EQ(GetLastError(), Sentinel);
            EXPECT_EQ(r, c.result);
            const int written = c.dst_cap != 0 ? c.result : 0;
            for (int i = 0; i < written; ++i)
                EXPECT_EQ(buf[i], static_cast<unsigned char>(c.written[i])) << "byte " << i;
            for (int i = written; i < 32; ++i) EXPECT_EQ(buf[i], FillByte) << "byte " << i;
            EXPECT_EQ(used, c.used_default);
        }
    }
}

TEST_F(UnicodeExports, RefusedCodePagesLeaveEverythingAlone) {
    for (uint32_t cp : CodePagesRefused) {
        SCOPED_TRACE(cp);
        // U+00E9 has no byte in code page 1251, so a call that wrongly accepted the page would
        // change both the output and the flag.
        const WCHAR wide[] = {0x00E9, 0};
        WCHAR wdst[4] = {FillUnit, FillUnit, FillUnit, FillUnit};
        char dst[4] = {'x', 'x', 'x', 'x'};
        BOOL used = UsedDefaultUntouched;
        SetLastError(Sentinel);
        EXPECT_EQ(mb(cp, 0, "\xCC", -1, wdst, 4), 0);
        // The null-source calls show that a refused page returns 0 even for arguments that ask for
        // a size.
        EXPECT_EQ(mb(cp, 0, nullptr, -1, nullptr, 0), 0);
        EXPECT_EQ(wc(cp, 0, wide, -1, dst, 4, nullptr, &used), 0);
        EXPECT_EQ(wc(cp, 0, nullptr, -1, nullptr, 0, nullptr, &used), 0);
        // One check covers all four calls, as none of them may replace the sentinel.
        EXPECT_EQ(GetLastError(), Sentinel);
        EXPECT_EQ(used, UsedDefaultUntouched);
        EXPECT_EQ(wdst[0], FillUnit);
        EXPECT_EQ(dst[0], 'x');
    }
}

TEST_F(UnicodeExports, UsedDefaultIsAllBitsSet) {
    const WCHAR wide[] = {0x00E9};
    char dst[1];
    BOOL used = 0;
    // The single unit has no byte, so the default character takes its place: one byte is still
    // produced and the flag is raised.
    EXPECT_EQ(wc(0, 0, wide, 1, dst, 1, nullptr, &used), 1);
    EXPECT_EQ(used, -1);
    EXPECT_NE(used, TRUE);
}

// The table built by one instance is forgotten at unload; the next load
// builds it again on its first call and converts the same.
TEST_F(UnicodeExports, UnloadAfterBuildThenReloadAndReuse) {
    ASSERT_EQ(round_trip_256(mb, wc), 0);
    for (int cycle = 0; cycle < 20; ++cycle) {
        ASSERT_TRUE(FreeLibrary(module_));
        // If another reference kept the library mapped, the load below would return the old
        // instance with its table already built, and the rebuild would go untested.
        ASSERT_EQ(GetModuleHandleA("morvane.dll"), nullptr);
        // The new handle replaces the old one in the fixture, whose module_ would otherwise name
        // an unloaded instance.
        module_ = LoadLibraryA("morvane.dll");
        ASSERT_NE(module_, nullptr);
        // Both pointers led into the unmapped image and have to be looked up again, even if the
        // library lands at the same address.
        mb = MV_PROC(module_, MultiByteToWideChar);
        wc = MV_PROC(module_, WideCharToMultiByte);
        // An empty first call builds the table and writes flag 0.
        BOOL used = UsedDefaultUntouched;
        ASSERT_EQ(wc(0, 0, nullptr, 0, nullptr, 0, nullptr, &used), 0);
        ASSERT_EQ(used, 0);
        ASSERT_EQ(round_trip_256(mb, wc), 0) << "cycle " << cycle;
    }
}

struct RaceShared {
    WcFn wc;
    HANDLE go;                // manual-reset event: releases all threads at once
    volatile LONG ready;
};

// One thread's first WideCharToMultiByte call on a fresh instance: all 256
// units, which must come back as the 256 bytes.
DWORD WINAPI race_thread(LPVOID param) {
    RaceShared* s = static_cast<RaceShared*>(param);
    WCHAR src[256];
    // The source is prepared before the gate, so the first thing a released thread does is the
    // conversion being raced.
    for (int b = 0; b < 256; ++b) src[b] = expected_unit(b);
    char dst[256];
    BOOL used = UsedDefaultUntouched;
    InterlockedIncrement(&s->ready);
    WaitForSingleObject(s->go, INFINITE);
    DWORD bad = s->wc(0, 0, src, 256, dst, 256, nullptr, &used) != 256;
    bad += used != 0;
    for (int b = 0; b < 256; ++b) bad += static_cast<unsigned char>(dst[b]) != b;
    return bad;
}

TEST(UnicodeRace, FirstUseFromManyThreadsOnFreshLoads) {
    constexpr int Loads = 100;
    constexpr int Threads = 32;
    ASSERT_EQ(GetModuleHandleA("morvane.dll"), nullptr);
    for (int load = 0; load < Loads; ++load) {
        HMODULE m = LoadLibraryA("morvane.dll");
        ASSERT_NE(m, nullptr);
        // The members are initialised in declaration order: function, event, ready count. Only the
        // lookup is done here, so the export is first called by the racing threads.
        RaceShared s{MV_PROC(m, WideCharToMultiByte), CreateEventA(nullptr, TRUE, FALSE, nullptr), 0};
        ASSERT_TRUE(s.wc && s.go);
        HANDLE threads[Threads];
        for (HANDLE& t : threads) {
            t = CreateThread(nullptr, 0, race_thread, &s, 0, nullptr);
            ASSERT_NE(t, nullptr);
        }
        while (s.ready != Threads) Sleep(0);
        // Set only after all 32 threads have counted themselves, which brings their first calls as
        // close together as possible.
        SetEvent(s.go);
        // The limit of 60 seconds turns a deadlock in the first call into a test failure instead
        // of a hang.
        ASSERT_EQ(WaitForMultipleObjects(Threads, threads, TRUE, 60000), WAIT_OBJECT_0);
        for (HANDLE t : threads) {
            DWORD bad = 99;
            GetExitCodeThread(t, &bad);
            EXPECT_EQ(bad, 0u) << "load " << load;
            CloseHandle(t);
        }
        CloseHandle(s.go);
        // No thread may still be inside the library here, which the completed wait guarantees.
        ASSERT_TRUE(FreeLibrary(m));
        ASSERT_EQ(GetModuleHandleA("morvane.dll"), nullptr);
    }
}

}  // namespace
