// The export surface and lifecycle of morvane.dll, seen by a host.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "fixtures/case_fixture.h"
#include "morvane_dll.h"
#include "stack_probe.h"

namespace {

// Scratch buffers that every probed call may read or write.
char g_text[64] = "abc";
// The initialisers leave the rest of both buffers zero, so the text is terminated for the calls
// below that pass no length or pass -1.
WCHAR g_wide[64] = {L'a', L'b', L'c'};

// Narrows an address to one 32-bit argument slot. This loses nothing only because the test runs as
// a 32-bit process, the same assumption the 32-bit PE headers below rest on.
uint32_t ptr(const void* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }

// One row of the table below. The args array has room for eight slots, the widest call, and slots
// past nargs stay zero and are not counted.
struct Export {
    const char* name;
    WORD ordinal;
    uint32_t nargs;
    uint32_t args[8];  // harmless arguments for one call
};

// Every export with its ordinal, the number of 32-bit argument slots it
// removes, and a call that is safe to make.
const Export Exports[] = {
    {"MultiByteToWideChar", 1, 6, {0, 0, ptr(g_text), 0xFFFFFFFFu, ptr(g_wide), 64}},
    {"WideCharToMultiByte", 2, 8, {0, 0, ptr(g_wide), 3, ptr(g_text), 64, 0, 0}},
    {"GetANSICharset", 3, 0, {}},
    {"OemToCharBuffA", 4, 3, {ptr(g_text), ptr(g_text), 3}},
    {"OemToCharA", 5, 2, {ptr(g_text), ptr(g_text)}},
    {"IsCharUpperA", 6, 1, {0x41}},
    {"IsCharLowerA", 7, 1, {0x61}},
    {"IsCharAlphaA", 8, 1, {0x41}},
    {"GetUserDefaultLangID", 9, 0, {}},
    {"GetSystemDefaultLangID", 10, 0, {}},
    {"GetLocaleInfoA", 11, 4, {0x0423, 0x0004, ptr(g_text), 17}},
    {"CompareStringA", 12, 6, {0x0423, 0, ptr(g_text), 3, ptr(g_text), static_cast<uint32_t>(-1)}},
    {"CharUpperBuffA", 13, 2, {ptr(g_text), 3}},
    {"CharUpperA", 14, 1, {ptr(g_text)}},
    {"CharToOemBuffA", 15, 3, {ptr(g_text), ptr(g_text), 3}},
    {"CharToOemA", 16, 2, {ptr(g_text), ptr(g_text)}},
    {"CharLowerBuffA", 17, 2, {ptr(g_text), 3}},
    {"CharLowerA", 18, 1, {0x41}},
};

// Adds nothing to the base class. It only gives these tests a suite name of their own while they
// use its module_.
class Surface : public MorvaneDll {};

TEST_F(Surface, EveryExportResolvesByNameAndOrdinalToTheSameAddress) {
    for (const Export& e : Exports) {
        SCOPED_TRACE(e.name);
        FARPROC by_name = GetProcAddress(module_, e.name);
        // MAKEINTRESOURCEA places the number in the low word of the pointer, with the high word
        // zero, which is how GetProcAddress tells an ordinal from a name.
        FARPROC by_ordinal = GetProcAddress(module_, MAKEINTRESOURCEA(e.ordinal));
        // Two failed lookups would compare equal, so a missing export has to stop the test before
        // the comparison.
        ASSERT_NE(by_name, nullptr);
        EXPECT_EQ(by_name, by_ordinal);
    }
}

TEST_F(Surface, NamesAreCaseSensitiveAndOrdinalsStopAtTheTable) {
    for (const char* wrong : {"charuppera", "CHARUPPERA", "CharUpperW", "_CharUpperA@4", "mv_CharUpperA"}) {
        EXPECT_EQ(GetProcAddress(module_, wrong), nullptr) << wrong;
    }
    // The table uses ordinals 1 to 18, so 0 and 19 are the nearest values outside it on each side.
    EXPECT_EQ(GetProcAddress(module_, MAKEINTRESOURCEA(0)), nullptr);
    EXPECT_EQ(GetProcAddress(module_, MAKEINTRESOURCEA(19)), nullptr);
}

TEST_F(Surface, EachExportRemovesExactlyItsArgumentBytes) {
    for (const Export& e : Exports) {
        SCOPED_TRACE(e.name);
        // Several exports rewrite g_text in place, so it is reset before each call. Otherwise the
        // input of one row would depend on the rows before it.
        std::strcpy(g_text, "abc");
        FARPROC fn = GetProcAddress(module_, e.name);
        ASSERT_NE(fn, nullptr);
        // Starts at a value that cannot pass, so a probe that never stores its result fails the
        // check.
        int32_t left = 12345;
        // A callee that cleans up its own arguments leaves 0. With six slots it has to remove 24
        // bytes; removing only 20 would report 4, and removing 28 would report -4.
        mv_stack_probe(reinterpret_cast<const void*>(fn), e.args, e.nargs, &left);
        EXPECT_EQ(left, 0) << "bytes left on the stack (negative: removed too many)";
    }
}

// The probe itself must see a mismatch: a cdecl callee leaves its
// arguments on the stack.
extern "C" __attribute__((noinline, cdecl)) int cdecl_two(int a, int b) { return a + b; }

// The sum 2 + 3 = 5 shows that both arguments arrived in their slots, and 8 is the two 4-byte
// slots that a cdecl callee leaves for its caller to remove.
TEST(StackProbe, DetectsACalleeThatLeavesItsArguments) {
    const uint32_t args[2] = {2, 3};
    int32_t left = 0;
    EXPECT_EQ(mv_stack_probe(reinterpret_cast<const void*>(&cdecl_two), args, 2, &left), 5u);
    EXPECT_EQ(left, 8);
}

// The entry point, found through the loaded image's own header, answers the
// loader with 1 (TRUE, not -1) for each of the four notifications, and the
// exports still answer afterwards.
TEST_F(Surface, EntryPointAnswersOneToEveryNotification) {
    // A module handle is the address the image is mapped at, so the offset of the NT headers and
    // the relative entry address can both be added to it directly.
    auto base = reinterpret_cast<const BYTE*>(module_);
    auto dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    auto nt = reinterpret_cast<const IMAGE_NT_HEADERS32*>(base + dos->e_lfanew);
    // Zero means that the image has no entry point, and the call below would then jump into the
    // DOS header.
    ASSERT_NE(nt->OptionalHeader.AddressOfEntryPoint, 0u);
    typedef BOOL(WINAPI * EntryFn)(HINSTANCE, DWORD, LPVOID);
    auto entry = reinterpret_cast<EntryFn>(base + nt->OptionalHeader.AddressOfEntryPoint);
    // Process attach comes again after process detach, so that the conversion below runs on an
    // instance whose last notification was an attach.
    for (DWORD reason : {DLL_THREAD_ATTACH, DLL_THREAD_DETACH, DLL_PROCESS_ATTACH, DLL_PROCESS_DETACH,
                         DLL_PROCESS_ATTACH}) {
        EXPECT_EQ(entry(module_, reason, nullptr), 1) << "notification " << reason;
    }
    auto wc = MV_PROC(module_, WideCharToMultiByte);
    ASSERT_NE(wc, nullptr);
    // U+044F is byte 0xFF in code page 1251. Where char is signed, that byte reads back as -1,
    // hence the cast to unsigned char before the comparison.
    const WCHAR ya = 0x044F;
    char out = 0;
    EXPECT_EQ(wc(0, 0, &ya, 1, &out, 1, nullptr, nullptr), 1);
    EXPECT_EQ(static_cast<unsigned char>(out), 0xFFu);
}

TEST_F(Surface, TrueIsAllBitsSet) {
    auto is_alpha = MV_PROC(module_, IsCharAlphaA);
    auto is_upper = MV_PROC(module_, IsCharUpperA);
    ASSERT_NE(is_alpha, nullptr);
    EXPECT_EQ(is_alpha('A'), -1);
    // TRUE is 1, so this pins down that a caller comparing the result with TRUE, instead of
    // testing for nonzero, gets no match.
    EXPECT_NE(is_alpha('A'), TRUE);
    EXPECT_EQ(is_upper('A'), -1);
    EXPECT_EQ(is_alpha('1'), FALSE);
}

// Counts wrong answers and hands the count back as the thread's exit code, so the assertions stay
// on the test's own thread. Zero means that every byte was classified correctly.
DWORD WINAPI classify_on_thread(LPVOID param) {
    HMODULE module = static_cast<HMODULE>(param);
    auto is_alpha = MV_PROC(module, IsCharAlphaA);
    auto upper = MV_PROC(module, CharUpperA);
    int bad = 0;
    for (int b = 0; b < 256; ++b) {
        // A byte counts as a letter when either case table changes it. A byte that both tables map
        // to itself, such as a digit, has to answer 0, and any other byte has to answer exactly
        // -1.
        bad += is_alpha(static_cast<CHAR>(b)) != ((FixtureUpper[b] != b || FixtureLower[b] != b) ? -1 : 0);
    }
    // A pointer whose high word is zero is taken as a single character, and the result comes back
    // the same way: 0xE0 becomes 0xC0 with no memory touched.
    bad += reinterpret_cast<uintptr_t>(upper(reinterpret_cast<LPSTR>(0xE0))) != 0xC0;
    return static_cast<DWORD>(bad);
}

TEST_F(Surface, ThreadsStartedAndEndedChangeNothing) {
    auto is_alpha = MV_PROC(module_, IsCharAlphaA);
    for (int round = 0; round < 20; ++round) {
        HANDLE threads[8];
        for (HANDLE& t : threads) {
            t = CreateThread(nullptr, 0, classify_on_thread, module_, 0, nullptr);
            ASSERT_NE(t, nullptr);
        }
        // The exit codes are read only after all eight threads have ended, because a running
        // thread reports STILL_ACTIVE (259) instead of its count.
        WaitForMultipleObjects(8, threads, TRUE, INFINITE);
        for (HANDLE t : threads) {
            DWORD bad = 99;
            GetExitCodeThread(t, &bad);
            EXPECT_EQ(bad, 0u);
            CloseHandle(t);
        }
    }
    // The same instance is asked once more after 160 threads have come and gone. Byte 0xA2 is the
    // Belarusian short u, a letter outside the contiguous 0xC0 to 0xFF range.
    EXPECT_EQ(is_alpha(static_cast<CHAR>(0xA2)), -1);
}

}  // namespace

// Repeated load and unload: each cycle maps a fresh instance that answers
// at once, and the unload leaves nothing mapped.
TEST(Lifecycle, RepeatedLoadAndUnload) {
    // Loading is reference counted. If the library were already mapped, the loads below would only
    // raise the count and no cycle would unmap anything.
    ASSERT_EQ(GetModuleHandleA("morvane.dll"), nullptr);
    for (int i = 0; i < 200; ++i) {
        HMODULE m = LoadLibraryA("morvane.dll");
        ASSERT_NE(m, nullptr) << "cycle " << i;
        // Even cycles make a call before unloading and odd cycles make none, so both a used and an
        // unused instance go through the unload.
        if (i % 2 == 0) {
            auto lower = MV_PROC(m, CharLowerA);
            ASSERT_EQ(reinterpret_cast<uintptr_t>(lower(reinterpret_cast<LPSTR>(0xA8))), 0xB8u);
        }
        ASSERT_TRUE(FreeLibrary(m));
        // A null handle shows that the count reached zero, which is what makes the next load a
        // fresh one.
        ASSERT_EQ(GetModuleHandleA("morvane.dll"), nullptr) << "cycle " << i;
    }
}
