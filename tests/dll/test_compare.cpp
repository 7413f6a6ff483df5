// CompareStringA through morvane.dll, called with its Win32 prototype: the
// shared case table, in ordinary memory and with every string ending right
// before an inaccessible page.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "cases/compare_cases.h"
#include "morvane_dll.h"

namespace {

class CompareExport : public MorvaneDll {
protected:
    void SetUp() override {
        MorvaneDll::SetUp();
        compare = MV_PROC(module_, CompareStringA);
        ASSERT_NE(compare, nullptr);
    }

    decltype(&::CompareStringA) compare = nullptr;
};

TEST_F(CompareExport, CaseTable) {
    int index = 0;
    for (const CompareCase& c : CompareCases) {
        for (uint32_t locale : CompareLocales) {
            EXPECT_EQ(compare(locale, c.flags, c.s1, c.n1, c.s2, c.n2), c.expected)
                << "case " << index << " locale " << locale;
            EXPECT_EQ(compare(locale, c.flags, c.s2, c.n2, c.s1, c.n1), 4 - c.expected)
                << "case " << index << " swapped, locale " << locale;
        }
        ++index;
    }
}

// Two readable pages, each followed by a PAGE_NOACCESS page.
class GuardPages : public CompareExport {
protected:
    void SetUp() override {
        CompareExport::SetUp();
        SYSTEM_INFO si;
        GetSystemInfo(&si);
        page_ = si.dwPageSize;
        mem_ = static_cast<char*>(VirtualAlloc(nullptr, 4 * page_, MEM_RESERVE | MEM_COMMIT,
                                               PAGE_READWRITE));
        ASSERT_NE(mem_, nullptr);
        DWORD old = 0;
        ASSERT_TRUE(VirtualProtect(mem_ + page_, page_, PAGE_NOACCESS, &old));
        ASSERT_TRUE(VirtualProtect(mem_ + 3 * page_, page_, PAGE_NOACCESS, &old));
    }
    void TearDown() override {
        if (mem_ != nullptr) VirtualFree(mem_, 0, MEM_RELEASE);
        CompareExport::TearDown();
    }

    char* end1() const { return mem_ + page_; }
    char* end2() const { return mem_ + 3 * page_; }

    // Copies the bytes the call may read so that the last of them is the last
    // readable one before the inaccessible page at end: for a counted string
    // without a NUL the count is the readable length; for -1 (or a count past
    // a NUL) the NUL is the last readable byte. Count 0 gets the inaccessible
    // page's own address.
    static const char* place(char* end, const char* s, int32_t n) {
        if (n == 0) return end;
        const int32_t len = compare_readable_length(s, n);
        char* at = end - len;
        std::memcpy(at, s, len);
        return at;
    }

    SIZE_T page_ = 0;
    char* mem_ = nullptr;
};

TEST_F(GuardPages, TheAccessIsReallyRefused) {
    MEMORY_BASIC_INFORMATION info;
    ASSERT_NE(VirtualQuery(end1(), &info, sizeof info), 0u);
    EXPECT_EQ(info.Protect, static_cast<DWORD>(PAGE_NOACCESS));
    EXPECT_TRUE(IsBadReadPtr(end1(), 1));
    EXPECT_FALSE(IsBadReadPtr(end1() - 1, 1));
}

TEST_F(GuardPages, CaseTableWithStringsEndingAtTheGuard) {
    int index = 0;
    for (const CompareCase& c : CompareCases) {
        const char* s1 = c.s1 ? place(end1(), c.s1, c.n1) : nullptr;
        const char* s2 = c.s2 ? place(end2(), c.s2, c.n2) : nullptr;
        EXPECT_EQ(compare(0x0423, c.flags, s1, c.n1, s2, c.n2), c.expected) << "case " << index;
        EXPECT_EQ(compare(0x0423, c.flags, s2, c.n2, s1, c.n1), 4 - c.expected)
            << "case " << index << " swapped";
        ++index;
    }
}

TEST_F(GuardPages, RunsOfWordPunctuationUpToTheGuard) {
    // Word sort skips these runs up to the last readable byte; with the
    // count equal to the readable length and with -1 they sort alike.
    const char* const runs[] = {"-", "'", "--'-", "a-", "a'-'", "ab--"};
    const uint32_t flag_sets[] = {0, NORM_IGNORECASE, SORT_STRINGSORT, NORM_IGNORECASE | SORT_STRINGSORT};
    for (uint32_t flags : flag_sets) {
        for (const char* r : runs) {
            SCOPED_TRACE(r);
            const int32_t len = static_cast<int32_t>(std::strlen(r));
            const char* counted = place(end1(), r, len);
            const char* terminated = place(end2(), r, -1);
            EXPECT_EQ(compare(0, flags, counted, len, terminated, -1), CSTR_EQUAL);
            EXPECT_EQ(compare(0, flags, terminated, -1, counted, len), CSTR_EQUAL);
            EXPECT_EQ(compare(0, flags, counted, len, counted, len), CSTR_EQUAL);
            EXPECT_EQ(compare(0, flags, terminated, -1, terminated, -1), CSTR_EQUAL);
            // Longer strings with the same start sort after both.
            EXPECT_EQ(compare(0, flags, counted, len, "ab--x", -1), CSTR_LESS_THAN);
            EXPECT_EQ(compare(0, flags, "ab--x", -1, terminated, -1), CSTR_GREATER_THAN);
        }
    }
}

TEST_F(CompareExport, LastErrorIsNeverSet) {
    SetLastError(0xC0FFEE);
    compare(0, 0, "a-c", -1, "ab", -1);
    compare(0xFFFFFFFF, 0xFFFFFFFF, nullptr, 0, nullptr, 0);
    compare(LOCALE_USER_DEFAULT, SORT_STRINGSORT, "abc", 3, "abd", 3);
    EXPECT_EQ(GetLastError(), 0xC0FFEEu);
}

}  // namespace
