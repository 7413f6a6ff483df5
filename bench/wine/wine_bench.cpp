// Speed of morvane.dll's bulk exports under Wine, next to the system's own
// functions and memcpy, on the same data in the same trials.
//
//   morvane_wine_bench [--smoke] label=path.dll [label=path.dll ...]
//
// Each DLL named on the command line is loaded with LoadLibraryA and becomes
// one column; the system's kernel32/user32 functions are the last column.
// A Unix path (starting with '/') is taken through Wine's Z: drive.
//
// Every row is one export at one input size. Within a trial the row's
// calls run one after the other (the order rotates from pass to pass), each
// as a batch timed with QueryPerformanceCounter, and every time is divided
// by the time memcpy takes for the bytes the call reads in the same trial.
// Trials are spread over passes through the whole table, and a cell shows
// the median ratio over the passes and, in brackets, the spread of the
// ratios: their interquartile range over the median.
//
// Every result is checked, after each trial and outside the timing: a DLL
// against a plain table loop over the project's fixtures (Python's codecs,
// Unicode case data and the transcribed grids); the system against the
// same reference where the two must agree (code page conversions of
// characters both code pages have, case of А-я and ASCII, equal strings
// comparing equal), so there the system and every DLL give the same
// bytes. A sort must give a permutation of the words in an order its own
// comparator accepts; a DLL's order must also satisfy the reference model
// and be the first DLL's order. A wrong answer makes the program exit with
// status 1. Nothing about the times is asserted.
//
// --smoke runs every row briefly (short batches, three passes, fewer
// sort words): the figures mean little, the checks are the same.
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "belarusian_text.h"
#include "fixtures/case_fixture.h"
#include "fixtures/cp1251_unicode.h"
#include "fixtures/oem_expected.h"
#include "reference/compare_ref.h"
#include "reference/oem_ref.h"
#include "reference/unicode_ref.h"

namespace {

// --- Settings ----------------------------------------------------------------

struct Settings {
    bool smoke = false;
    int passes = 15;
    double batch_ns = 2e6;  // a batch runs at least this long
    size_t sort_words = 50000;
};

Settings g_settings;
int g_failures = 0;

void fail(const std::string& what) {
    if (g_failures < 50)
        std::printf("MISMATCH: %s\n", what.c_str());
    ++g_failures;
}

// --- Clock -------------------------------------------------------------------

double g_ns_per_tick;

int64_t ticks() {
    LARGE_INTEGER t;
    QueryPerformanceCounter(&t);
    return t.QuadPart;
}

// --- The functions under test ------------------------------------------------

using MultiByteToWideCharFn = decltype(&::MultiByteToWideChar);
using WideCharToMultiByteFn = decltype(&::WideCharToMultiByte);
using CharBuffFn = decltype(&::CharUpperBuffA);
using ConvertBuffFn = decltype(&::CharToOemBuffA);
using CompareStringAFn = decltype(&::CompareStringA);
using CharStringFn = decltype(&::CharUpperA);
using ConvertStringFn = decltype(&::CharToOemA);

struct Exports {
    std::string label;
    bool system = false;
    MultiByteToWideCharFn multi_to_wide;
    WideCharToMultiByteFn wide_to_multi;
    CharBuffFn upper;
    CharBuffFn lower;
    ConvertBuffFn to_oem;
    ConvertBuffFn to_ansi;
    CompareStringAFn compare;
    CharStringFn upper_string;
    CharStringFn lower_string;
    ConvertStringFn to_oem_string;
    ConvertStringFn to_ansi_string;
};

template <typename F>
F proc(HMODULE m, const char* name, const std::string& where) {
    FARPROC p = GetProcAddress(m, name);
    if (p == nullptr) {
        std::printf("%s: %s does not resolve\n", where.c_str(), name);
        std::exit(2);
    }
    return reinterpret_cast<F>(p);
}

Exports exports_of(const std::string& label, HMODULE kernel, HMODULE user, bool system) {
    Exports e;
    e.label = label;
    e.system = system;
    e.multi_to_wide = proc<MultiByteToWideCharFn>(kernel, "MultiByteToWideChar", label);
    e.wide_to_multi = proc<WideCharToMultiByteFn>(kernel, "WideCharToMultiByte", label);
    e.upper = proc<CharBuffFn>(user, "CharUpperBuffA", label);
    e.lower = proc<CharBuffFn>(user, "CharLowerBuffA", label);
    e.to_oem = proc<ConvertBuffFn>(user, "CharToOemBuffA", label);
    e.to_ansi = proc<ConvertBuffFn>(user, "OemToCharBuffA", label);
    e.compare = proc<CompareStringAFn>(kernel, "CompareStringA", label);
    e.upper_string = proc<CharStringFn>(user, "CharUpperA", label);
    e.lower_string = proc<CharStringFn>(user, "CharLowerA", label);
    e.to_oem_string = proc<ConvertStringFn>(user, "CharToOemA", label);
    e.to_ansi_string = proc<ConvertStringFn>(user, "OemToCharA", label);
    return e;
}

std::string windows_path(const std::string& path) {
    if (path.empty() || path[0] != '/')
        return path;
    std::string w = "Z:" + path;
    std::replace(w.begin(), w.end(), '/', '\\');
    return w;
}

// Loads a DLL by full path. Two builds share the module name morvane.dll;
// if the loader hands back a module loaded before, the file is copied under
// a name of its own into the temporary folder and loaded from there (the
// exports are found by GetProcAddress, so the file name does not matter).
HMODULE load_distinct(const std::string& label, const std::string& path,
                      const std::vector<HMODULE>& loaded) {
    HMODULE m = LoadLibraryA(path.c_str());
    if (m == nullptr) {
        std::printf("%s: LoadLibraryA(%s) failed, error %lu\n", label.c_str(), path.c_str(),
                    GetLastError());
        std::exit(2);
    }
    if (std::find(loaded.begin(), loaded.end(), m) == loaded.end())
        return m;
    FreeLibrary(m);
    char dir[MAX_PATH];
    if (GetTempPathA(MAX_PATH, dir) == 0) {
        std::printf("GetTempPathA failed\n");
        std::exit(2);
    }
    const std::string copy = std::string(dir) + "morvane-bench-" + label + ".dll";
    if (!CopyFileA(path.c_str(), copy.c_str(), FALSE)) {
        std::printf("%s: CopyFileA to %s failed, error %lu\n", label.c_str(), copy.c_str(),
                    GetLastError());
        std::exit(2);
    }
    m = LoadLibraryA(copy.c_str());
    if (m == nullptr || std::find(loaded.begin(), loaded.end(), m) != loaded.end()) {
        std::printf("%s: no distinct module from %s\n", label.c_str(), copy.c_str());
        std::exit(2);
    }
    std::printf("  (%s: same module as an earlier load; loaded the copy %s)\n", label.c_str(),
                copy.c_str());
    return m;
}

// --- Text --------------------------------------------------------------------

bench_text::Random g_random;

std::vector<uint8_t> generate_text(size_t n) { return bench_text::generate(n, g_random); }

std::vector<const char*> generate_words(std::vector<char>& store, size_t count) {
    const std::vector<size_t> starts = bench_text::generate_words(
        store, count, g_random, [](uint8_t c) { return FixtureUpper[c]; });
    std::vector<const char*> words;
    for (size_t s : starts)
        words.push_back(store.data() + s);
    return words;
}

// --- Reference maps ----------------------------------------------------------

// The units of the text's bytes by Python's codec; the text uses no byte
// the codec leaves unassigned.
uint16_t ref_unit(uint8_t b) { return ref::AnsiToUnicode[b]; }

int ref_byte_of_unit(uint16_t u) { return ref::reverse_search(u); }

// Whether the system's conversion must agree with the reference on byte b:
// both code pages have the character (the codecs map it), so no substitute
// of morvane's grids is involved.
template <size_t N>
bool shared_character(const int16_t (&codecs)[256], const ByteSubstitute (&subs)[N], uint8_t b) {
    if (codecs[b] < 0)
        return false;
    for (const ByteSubstitute& s : subs)
        if (s.byte == b)
            return false;
    return true;
}

// Case is checked against the system only for А-я and ASCII.
bool shared_case(uint8_t b) { return b < 0x80 || b >= 0xC0; }

// --- Rows --------------------------------------------------------------------

struct Contender {
    std::string label;
    int reps = 0;                     // calls per batch, found in the first pass
    std::function<void(int)> batch;   // reps calls
    std::function<void()> check;      // one fresh call, results compared
    std::function<double()> measure;  // if set: ns per unit of one run (sorts)
    std::vector<double> ns;           // ns per call of each pass
};

struct Row {
    std::string name;
    std::string size;
    std::string baseline;  // what the first contender is
    std::vector<Contender> contenders;  // [0] is the baseline
    std::vector<std::vector<double>> ratios;  // per contender, per pass
};

struct Column {
    Exports fn;
    std::vector<uint16_t> wide_out;
    std::vector<uint8_t> byte_out;
    std::vector<uint8_t> work;
};

using MemcpyFn = void* (*)(void*, const void*, size_t);
MemcpyFn volatile g_memcpy = std::memcpy;
volatile int g_sink;

std::string size_name(size_t n) {
    char s[32];
    if (n >= (1u << 20) && n % (1u << 20) == 0)
        std::snprintf(s, sizeof s, "%u MiB", static_cast<unsigned>(n >> 20));
    else if (n >= 1024 && n % 1024 == 0)
        std::snprintf(s, sizeof s, "%u KiB", static_cast<unsigned>(n >> 10));
    else
        std::snprintf(s, sizeof s, "%u B", static_cast<unsigned>(n));
    return s;
}

std::string where(const Row& r, const Contender& c, size_t i) {
    return r.name + " " + r.size + " " + c.label + " at " + std::to_string(i);
}

struct Data {
    std::vector<uint8_t> text;      // ANSI text
    std::vector<uint8_t> text2;     // an equal copy, apart in memory
    std::vector<uint8_t> oem;       // the text in OEM, by the reference
    std::vector<uint16_t> wide;     // the text in UTF-16, by the reference
    // The same, each followed by a NUL, for the NUL-terminated forms.
    std::vector<uint8_t> text_z, text2_z, oem_z;
    std::vector<uint16_t> wide_z;
    std::vector<uint8_t> up, low, to_oem, to_ansi;  // reference results
    std::vector<uint8_t> copy_dst;  // memcpy's destination
};

Contender memcpy_contender(Data& d, size_t bytes) {
    Contender c;
    c.label = "memcpy";
    std::vector<uint8_t>* dst = &d.copy_dst;
    const uint8_t* src = bytes <= d.text.size() ? d.text.data()
                                                : reinterpret_cast<const uint8_t*>(d.wide.data());
    c.batch = [dst, src, bytes](int reps) {
        for (int i = 0; i < reps; ++i)
            g_memcpy(dst->data(), src, bytes);
    };
    c.check = [dst, src, bytes] {
        std::fill(dst->begin(), dst->end(), 0);
        g_memcpy(dst->data(), src, bytes);
        if (std::memcmp(dst->data(), src, bytes) != 0)
            fail("memcpy");
    };
    return c;
}

// Compares a column's bytes with the reference: all positions for a DLL,
// the positions where the two must agree for the system.
std::string hex(unsigned v) {
    char s[16];
    std::snprintf(s, sizeof s, "0x%02X", v);
    return s;
}

template <typename T, typename Agree>
void compare_output(const Row& r, const Contender& c, const T* got, const T* want, size_t n,
                    bool system, Agree agree) {
    size_t compared = 0;
    for (size_t i = 0; i < n; ++i) {
        if (system && !agree(i))
            continue;
        ++compared;
        if (got[i] != want[i]) {
            fail(where(r, c, i) + ": got " + hex(got[i]) + ", expected " + hex(want[i]));
            return;
        }
    }
    // The text is mostly А-я: a check that passes no position at all
    // would be no check.
    if (n != 0 && compared == 0)
        fail(where(r, c, 0) + ": no position where the results must agree");
}

void add_row(std::vector<Row>& rows, const std::string& name, size_t n, size_t base_bytes,
             Data& d, std::vector<Column>& cols,
             const std::function<Contender(Row&, Column&)>& make) {
    Row r;
    r.name = name;
    r.size = size_name(n);
    r.baseline = "memcpy " + size_name(base_bytes);
    r.contenders.push_back(memcpy_contender(d, base_bytes));
    rows.push_back(r);
    for (Column& col : cols) {
        Contender c = make(rows.back(), col);
        c.label = col.fn.label;
        rows.back().contenders.push_back(c);
    }
}

// The export rows, in table order; kind picks one of them.
constexpr int RowKinds = 16;

void add_rows(std::vector<Row>& rows, Data& d, std::vector<Column>& cols, size_t n, int kind) {
    const int len = static_cast<int>(n);
    // The system's results go through the reference checks only where they
    // must agree; agree(i) names those positions for byte i of the input.
    if (kind == 0) add_row(rows, "MultiByteToWideChar", n, n, d, cols, [&d, n, len](Row& r, Column& col) {
        Contender c;
        auto f = col.fn.multi_to_wide;
        uint16_t* out = col.wide_out.data();
        const char* src = reinterpret_cast<const char*>(d.text.data());
        c.batch = [f, src, len, out](int reps) {
            for (int i = 0; i < reps; ++i)
                g_sink = f(CP_ACP, 0, src, len, reinterpret_cast<wchar_t*>(out), len);
        };
        const bool sys = col.fn.system;
        c.check = [&r, &d, f, src, len, out, n, sys, label = col.fn.label] {
            std::fill(out, out + n, 0xFFFF);
            const int got = f(CP_ACP, 0, src, len, reinterpret_cast<wchar_t*>(out), len);
            Contender who;
            who.label = label;
            if (got != len)
                fail(where(r, who, 0) + ": returned " + std::to_string(got));
            compare_output(r, who, out, d.wide.data(), n, sys, [](size_t) { return true; });
        };
        return c;
    });

    for (bool with_flag : {false, true}) {
        if (kind != (with_flag ? 2 : 1))
            continue;
        const std::string name = with_flag ? "WideCharToMultiByte +used" : "WideCharToMultiByte";
        add_row(rows, name, n, 2 * n, d, cols, [&d, n, len, with_flag](Row& r, Column& col) {
            Contender c;
            auto f = col.fn.wide_to_multi;
            uint8_t* out = col.byte_out.data();
            const wchar_t* src = reinterpret_cast<const wchar_t*>(d.wide.data());
            static BOOL used_sink;
            BOOL* used = with_flag ? &used_sink : nullptr;
            c.batch = [f, src, len, out, used](int reps) {
                for (int i = 0; i < reps; ++i)
                    g_sink = f(CP_ACP, 0, src, len, reinterpret_cast<char*>(out), len, nullptr,
                               used);
            };
            const bool sys = col.fn.system;
            c.check = [&r, &d, f, src, len, out, n, sys, with_flag, label = col.fn.label] {
                std::fill(out, out + n, 0);
                BOOL flag = 12345;
                const int got = f(CP_ACP, 0, src, len, reinterpret_cast<char*>(out), len, nullptr,
                                  with_flag ? &flag : nullptr);
                Contender who;
                who.label = label;
                if (got != len)
                    fail(where(r, who, 0) + ": returned " + std::to_string(got));
                if (with_flag && flag != FALSE)
                    fail(where(r, who, 0) + ": used-default flag " + std::to_string(flag));
                compare_output(r, who, out, d.text.data(), n, sys, [](size_t) { return true; });
            };
            return c;
        });
    }

    struct CaseRow {
        const char* name;
        bool upper;
    };
    struct OemRow {
        const char* name;
        bool to_oem;
    };
    for (CaseRow cr : {CaseRow{"CharUpperBuffA", true}, CaseRow{"CharLowerBuffA", false}}) {
        if (kind != (cr.upper ? 3 : 4))
            continue;
        add_row(rows, cr.name, n, n, d, cols, [&d, n, cr](Row& r, Column& col) {
            Contender c;
            auto f = cr.upper ? col.fn.upper : col.fn.lower;
            uint8_t* work = col.work.data();
            const DWORD count = static_cast<DWORD>(n);
            // In place: the first call of a trial sees the text, later calls
            // its converted form (the same mix of byte classes).
            c.batch = [f, work, count](int reps) {
                for (int i = 0; i < reps; ++i)
                    g_sink = static_cast<int>(f(reinterpret_cast<char*>(work), count));
            };
            const bool sys = col.fn.system;
            const std::vector<uint8_t>* want = cr.upper ? &d.up : &d.low;
            c.check = [&r, &d, f, work, count, n, sys, want, label = col.fn.label] {
                std::memcpy(work, d.text.data(), n);
                const DWORD got = f(reinterpret_cast<char*>(work), count);
                Contender who;
                who.label = label;
                if (got != count)
                    fail(where(r, who, 0) + ": returned " + std::to_string(got));
                compare_output(r, who, work, want->data(), n, sys,
                               [&d](size_t i) { return shared_case(d.text[i]); });
                std::memcpy(work, d.text.data(), n);  // the next trial starts from the text
            };
            return c;
        });
    }

    for (OemRow orow : {OemRow{"CharToOemBuffA", true}, OemRow{"OemToCharBuffA", false}}) {
        if (kind != (orow.to_oem ? 5 : 6))
            continue;
        add_row(rows, orow.name, n, n, d, cols, [&d, n, orow](Row& r, Column& col) {
            Contender c;
            auto f = orow.to_oem ? col.fn.to_oem : col.fn.to_ansi;
            uint8_t* out = col.byte_out.data();
            const char* src = reinterpret_cast<const char*>(orow.to_oem ? d.text.data() : d.oem.data());
            const DWORD count = static_cast<DWORD>(n);
            c.batch = [f, src, out, count](int reps) {
                for (int i = 0; i < reps; ++i)
                    g_sink = f(src, reinterpret_cast<char*>(out), count);
            };
            const bool sys = col.fn.system;
            const std::vector<uint8_t>* want = orow.to_oem ? &d.to_oem : &d.to_ansi;
            const std::vector<uint8_t>* input = orow.to_oem ? &d.text : &d.oem;
            const bool to_oem = orow.to_oem;
            c.check = [&r, f, src, out, count, n, sys, want, input, to_oem, label = col.fn.label] {
                std::fill(out, out + n, 0);
                const BOOL got = f(src, reinterpret_cast<char*>(out), count);
                Contender who;
                who.label = label;
                if (!got)
                    fail(where(r, who, 0) + ": returned FALSE");
                compare_output(r, who, out, want->data(), n, sys, [input, to_oem](size_t i) {
                    const uint8_t b = (*input)[i];
                    return to_oem ? shared_character(AnsiToOemByCodecs, AnsiToOemSubstitutes, b)
                                  : shared_character(OemToAnsiByCodecs, OemToAnsiSubstitutes, b);
                });
            };
            return c;
        });
    }

    // Two equal strings, counted, in word sort (flags 0; the text's
    // apostrophes and hyphens interrupt the skips over equal runs) and in
    // string sort: every export must answer CSTR_EQUAL, the system's too.
    for (DWORD flags : {DWORD{0}, DWORD{SORT_STRINGSORT}}) {
        if (kind != (flags == 0 ? 7 : 8))
            continue;
        const char* name = flags == 0 ? "CompareStringA equal" : "CompareStringA equal STRINGSORT";
        add_row(rows, name, n, 2 * n, d, cols, [&d, len, flags](Row& r, Column& col) {
            Contender c;
            auto f = col.fn.compare;
            const char* a = reinterpret_cast<const char*>(d.text.data());
            const char* b = reinterpret_cast<const char*>(d.text2.data());
            c.batch = [f, a, b, len, flags](int reps) {
                for (int i = 0; i < reps; ++i)
                    g_sink = f(LOCALE_USER_DEFAULT, flags, a, len, b, len);
            };
            c.check = [&r, f, a, b, len, flags, label = col.fn.label] {
                const int got = f(LOCALE_USER_DEFAULT, flags, a, len, b, len);
                Contender who;
                who.label = label;
                if (got != CSTR_EQUAL)
                    fail(where(r, who, 0) + ": returned " + std::to_string(got));
                if (ref::compare(0, flags, a, len, b, len) != CSTR_EQUAL)
                    fail(where(r, who, 0) + ": reference model says not equal");
            };
            return c;
        });
    }

    // The NUL-terminated forms: the same text followed by a NUL. The size
    // is the text's; the call also reads the NUL.
    if (kind == 9) add_row(rows, "MultiByteToWideChar -1", n, n, d, cols, [&d, n, len](Row& r, Column& col) {
        Contender c;
        auto f = col.fn.multi_to_wide;
        uint16_t* out = col.wide_out.data();
        const char* src = reinterpret_cast<const char*>(d.text_z.data());
        c.batch = [f, src, len, out](int reps) {
            for (int i = 0; i < reps; ++i)
                g_sink = f(CP_ACP, 0, src, -1, reinterpret_cast<wchar_t*>(out), len + 1);
        };
        const bool sys = col.fn.system;
        c.check = [&r, &d, f, src, len, out, n, sys, label = col.fn.label] {
            std::fill(out, out + n + 1, 0xFFFF);
            const int got = f(CP_ACP, 0, src, -1, reinterpret_cast<wchar_t*>(out), len + 1);
            Contender who;
            who.label = label;
            if (got != len + 1 || out[n] != 0)
                fail(where(r, who, 0) + ": returned " + std::to_string(got));
            compare_output(r, who, out, d.wide.data(), n, sys, [](size_t) { return true; });
        };
        return c;
    });

    if (kind == 10) add_row(rows, "WideCharToMultiByte -1", n, 2 * n, d, cols, [&d, n, len](Row& r, Column& col) {
        Contender c;
        auto f = col.fn.wide_to_multi;
        uint8_t* out = col.byte_out.data();
        const wchar_t* src = reinterpret_cast<const wchar_t*>(d.wide_z.data());
        c.batch = [f, src, len, out](int reps) {
            for (int i = 0; i < reps; ++i)
                g_sink = f(CP_ACP, 0, src, -1, reinterpret_cast<char*>(out), len + 1, nullptr, nullptr);
        };
        const bool sys = col.fn.system;
        c.check = [&r, &d, f, src, len, out, n, sys, label = col.fn.label] {
            std::fill(out, out + n + 1, 0xFF);
            const int got = f(CP_ACP, 0, src, -1, reinterpret_cast<char*>(out), len + 1, nullptr, nullptr);
            Contender who;
            who.label = label;
            if (got != len + 1 || out[n] != 0)
                fail(where(r, who, 0) + ": returned " + std::to_string(got));
            compare_output(r, who, out, d.text.data(), n, sys, [](size_t) { return true; });
        };
        return c;
    });

    for (CaseRow cr : {CaseRow{"CharUpperA string", true}, CaseRow{"CharLowerA string", false}}) {
        if (kind != (cr.upper ? 11 : 12))
            continue;
        add_row(rows, cr.name, n, n, d, cols, [&d, n, cr](Row& r, Column& col) {
            Contender c;
            auto f = cr.upper ? col.fn.upper_string : col.fn.lower_string;
            // A string of this row's own, converted in place as in the
            // counted rows; its NUL stays where it is.
            auto own = std::make_shared<std::vector<uint8_t>>(d.text_z);
            char* work = reinterpret_cast<char*>(own->data());
            c.batch = [f, work, own](int reps) {
                for (int i = 0; i < reps; ++i)
                    g_sink = static_cast<int>(reinterpret_cast<uintptr_t>(f(work)));
            };
            const bool sys = col.fn.system;
            const std::vector<uint8_t>* want = cr.upper ? &d.up : &d.low;
            c.check = [&r, &d, f, work, n, sys, want, label = col.fn.label] {
                std::memcpy(work, d.text_z.data(), n + 1);
                const char* got = f(work);
                Contender who;
                who.label = label;
                if (got != work || work[n] != 0)
                    fail(where(r, who, 0) + ": returned another pointer or lost the NUL");
                compare_output(r, who, reinterpret_cast<const uint8_t*>(work), want->data(), n, sys,
                               [&d](size_t i) { return shared_case(d.text[i]); });
                std::memcpy(work, d.text_z.data(), n + 1);
            };
            return c;
        });
    }

    for (OemRow orow : {OemRow{"CharToOemA", true}, OemRow{"OemToCharA", false}}) {
        if (kind != (orow.to_oem ? 13 : 14))
            continue;
        add_row(rows, orow.name, n, n, d, cols, [&d, n, orow](Row& r, Column& col) {
            Contender c;
            auto f = orow.to_oem ? col.fn.to_oem_string : col.fn.to_ansi_string;
            uint8_t* out = col.byte_out.data();
            const char* src = reinterpret_cast<const char*>(orow.to_oem ? d.text_z.data() : d.oem_z.data());
            c.batch = [f, src, out](int reps) {
                for (int i = 0; i < reps; ++i)
                    g_sink = f(src, reinterpret_cast<char*>(out));
            };
            const bool sys = col.fn.system;
            const std::vector<uint8_t>* want = orow.to_oem ? &d.to_oem : &d.to_ansi;
            const std::vector<uint8_t>* input = orow.to_oem ? &d.text : &d.oem;
            const bool to_oem = orow.to_oem;
            c.check = [&r, f, src, out, n, sys, want, input, to_oem, label = col.fn.label] {
                std::fill(out, out + n, 0);
                const BOOL got = f(src, reinterpret_cast<char*>(out));
                Contender who;
                who.label = label;
                if (!got)
                    fail(where(r, who, 0) + ": returned FALSE");
                compare_output(r, who, out, want->data(), n, sys, [input, to_oem](size_t i) {
                    const uint8_t b = (*input)[i];
                    return to_oem ? shared_character(AnsiToOemByCodecs, AnsiToOemSubstitutes, b)
                                  : shared_character(OemToAnsiByCodecs, OemToAnsiSubstitutes, b);
                });
            };
            return c;
        });
    }

    if (kind == 15) add_row(rows, "CompareStringA equal -1", n, 2 * n, d, cols, [&d](Row& r, Column& col) {
        Contender c;
        auto f = col.fn.compare;
        const char* a = reinterpret_cast<const char*>(d.text_z.data());
        const char* b = reinterpret_cast<const char*>(d.text2_z.data());
        c.batch = [f, a, b](int reps) {
            for (int i = 0; i < reps; ++i)
                g_sink = f(LOCALE_USER_DEFAULT, 0, a, -1, b, -1);
        };
        c.check = [&r, f, a, b, label = col.fn.label] {
            const int got = f(LOCALE_USER_DEFAULT, 0, a, -1, b, -1);
            Contender who;
            who.label = label;
            if (got != CSTR_EQUAL)
                fail(where(r, who, 0) + ": returned " + std::to_string(got));
            if (ref::compare(0, 0, a, -1, b, -1) != CSTR_EQUAL)
                fail(where(r, who, 0) + ": reference model says not equal");
        };
        return c;
    });
}

// --- Sorting -----------------------------------------------------------------

CompareStringAFn g_sort_compare;
long g_comparisons;

int compare_by_export(const void* x, const void* y) {
    ++g_comparisons;
    const char* a = *static_cast<const char* const*>(x);
    const char* b = *static_cast<const char* const*>(y);
    return g_sort_compare(LOCALE_USER_DEFAULT, 0, a, -1, b, -1) - 2;
}

int compare_by_strcmp(const void* x, const void* y) {
    ++g_comparisons;
    return std::strcmp(*static_cast<const char* const*>(x), *static_cast<const char* const*>(y));
}

struct SortData {
    std::vector<char> store;
    std::vector<const char*> words;
    std::vector<std::vector<const char*>> sorted;  // per contender, last run
};

// One qsort of a fresh copy of the words; returns ns per comparison.
double timed_sort(SortData& s, size_t who, CompareStringAFn f) {
    std::vector<const char*>& v = s.sorted[who];
    v = s.words;
    g_sort_compare = f;
    g_comparisons = 0;
    const int64_t t0 = ticks();
    std::qsort(v.data(), v.size(), sizeof v[0], f ? compare_by_export : compare_by_strcmp);
    const int64_t t1 = ticks();
    return static_cast<double>(t1 - t0) * g_ns_per_tick / static_cast<double>(g_comparisons);
}

bool same_words(std::vector<const char*> a, std::vector<const char*> b) {
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    return a == b;
}

// The sorted words are the words, in an order the comparator accepts; a
// DLL's order must also satisfy the reference model and match the first
// DLL's order exactly (the same comparison results give the same qsort).
void check_sort(const Row& r, SortData& s, size_t who, CompareStringAFn f, bool system) {
    const std::vector<const char*>& v = s.sorted[who];
    const Contender& c = r.contenders[who];
    if (!same_words(v, s.words)) {
        fail(where(r, c, 0) + ": not a permutation of the words");
        return;
    }
    for (size_t i = 1; i < v.size(); ++i) {
        const int by_f = f ? f(LOCALE_USER_DEFAULT, 0, v[i - 1], -1, v[i], -1)
                           : (std::strcmp(v[i - 1], v[i]) > 0 ? 3 : 1);
        if (by_f == CSTR_GREATER_THAN) {
            fail(where(r, c, i) + ": out of order by its own comparator");
            return;
        }
        if (f && !system && ref::compare(0, 0, v[i - 1], -1, v[i], -1) == CSTR_GREATER_THAN) {
            fail(where(r, c, i) + ": out of order by the reference model");
            return;
        }
    }
    if (f && !system && who > 1 && v != s.sorted[1])
        fail(where(r, c, 0) + ": order differs from " + r.contenders[1].label);
}

void add_sort_row(std::vector<Row>& rows, SortData& s, std::vector<Column>& cols) {
    Row r;
    r.name = "qsort, CompareStringA";
    r.size = std::to_string(s.words.size()) + " w";
    r.baseline = "strcmp ns/cmp";
    s.sorted.assign(cols.size() + 1, {});
    rows.push_back(r);
    Row& row = rows.back();
    SortData* sp = &s;
    Contender base;
    base.label = "strcmp";
    base.measure = [sp] { return timed_sort(*sp, 0, nullptr); };
    base.check = [&row, sp] { check_sort(row, *sp, 0, nullptr, false); };
    row.contenders.push_back(base);
    for (size_t k = 0; k < cols.size(); ++k) {
        Contender c;
        c.label = cols[k].fn.label;
        CompareStringAFn f = cols[k].fn.compare;
        const bool sys = cols[k].fn.system;
        const size_t who = k + 1;
        c.measure = [sp, who, f] { return timed_sort(*sp, who, f); };
        c.check = [&row, sp, who, f, sys] { check_sort(row, *sp, who, f, sys); };
        row.contenders.push_back(c);
    }
}

// --- Running -----------------------------------------------------------------

double time_batch(Contender& c) {
    if (c.measure)
        return c.measure();
    const int64_t t0 = ticks();
    c.batch(c.reps);
    const int64_t t1 = ticks();
    return static_cast<double>(t1 - t0) * g_ns_per_tick / c.reps;
}

// Doubles the batch until it runs at least the target time.
// A sort runs once as it is: one run is the batch.
void calibrate(Contender& c) {
    if (c.measure) {
        c.measure();
        return;
    }
    c.reps = 1;
    for (;;) {
        const int64_t t0 = ticks();
        c.batch(c.reps);
        const double ns = static_cast<double>(ticks() - t0) * g_ns_per_tick;
        if (ns >= g_settings.batch_ns || c.reps >= (1 << 24))
            return;
        c.reps *= ns * 4 < g_settings.batch_ns ? 4 : 2;
    }
}

void run_pass(Row& r, int pass) {
    const size_t k = r.contenders.size();
    for (size_t j = 0; j < k; ++j) {
        Contender& c = r.contenders[(j + static_cast<size_t>(pass)) % k];
        c.ns.push_back(time_batch(c));
        c.check();  // outside the timing; also resets in-place buffers
    }
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Linear interpolation between the order statistics.
double quantile(std::vector<double> v, double q) {
    std::sort(v.begin(), v.end());
    const double at = q * static_cast<double>(v.size() - 1);
    const size_t i = static_cast<size_t>(at);
    if (i + 1 >= v.size())
        return v.back();
    return v[i] + (v[i + 1] - v[i]) * (at - static_cast<double>(i));
}

void print_table(const std::vector<Row>& rows, const std::vector<Column>& cols) {
    std::printf("\n%-31s %-8s %-16s %9s", "export", "size", "baseline", "base ns");
    for (const Column& c : cols)
        std::printf(" %15s", c.fn.label.c_str());
    std::printf("\n");
    std::printf("%s\n", std::string(31 + 1 + 8 + 1 + 16 + 1 + 9 + 16 * cols.size(), '-').c_str());
    std::string last;
    for (const Row& r : rows) {
        if (!last.empty() && last != r.name)
            std::printf("\n");
        last = r.name;
        std::printf("%-31s %-8s %-16s %9.1f", r.name.c_str(), r.size.c_str(), r.baseline.c_str(),
                    median(r.contenders[0].ns));
        for (size_t k = 1; k < r.contenders.size(); ++k) {
            std::vector<double> ratio;
            const Contender& c = r.contenders[k];
            for (size_t p = 0; p < c.ns.size(); ++p)
                ratio.push_back(c.ns[p] / r.contenders[0].ns[p]);
            const double m = median(ratio);
            const double spread = (quantile(ratio, 0.75) - quantile(ratio, 0.25)) / m * 100;
            char cell[32];
            std::snprintf(cell, sizeof cell, "%.2f (%.0f%%)", m, spread);
            std::printf(" %15s", cell);
        }
        std::printf("\n");
    }
}

}  // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    std::vector<std::pair<std::string, std::string>> dlls;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--smoke") {
            g_settings.smoke = true;
            g_settings.passes = 3;
            g_settings.batch_ns = 2e4;
            g_settings.sort_words = 2000;
            continue;
        }
        const size_t eq = a.find('=');
        if (eq == std::string::npos || eq == 0) {
            std::printf("usage: morvane_wine_bench [--smoke] label=path.dll ...\n");
            return 2;
        }
        dlls.emplace_back(a.substr(0, eq), windows_path(a.substr(eq + 1)));
    }
    if (dlls.empty()) {
        std::printf("usage: morvane_wine_bench [--smoke] label=path.dll ...\n");
        return 2;
    }

    LARGE_INTEGER freq;
    QueryPerformanceFrequency(&freq);
    g_ns_per_tick = 1e9 / static_cast<double>(freq.QuadPart);

    const UINT acp = GetACP();
    const UINT oemcp = GetOEMCP();
    std::printf("morvane.dll bulk exports under Wine%s\n", g_settings.smoke ? " (smoke run)" : "");
    typedef const char*(CDECL * WineVersionFn)(void);
    HMODULE ntdll = GetModuleHandleA("ntdll.dll");
    WineVersionFn wine_version =
        ntdll ? reinterpret_cast<WineVersionFn>(GetProcAddress(ntdll, "wine_get_version")) : nullptr;
    std::printf("system: %s, GetACP() = %u, GetOEMCP() = %u; QueryPerformanceFrequency %lld Hz\n",
                wine_version ? wine_version() : "not Wine", acp, oemcp,
                static_cast<long long>(freq.QuadPart));
    if (acp != 1251 || oemcp != 866) {
        std::printf("the system must run with ANSI 1251 / OEM 866 (see cmake/be-locale.sh)\n");
        return 2;
    }

    std::vector<Column> cols;
    std::vector<HMODULE> loaded;
    for (const auto& [label, path] : dlls) {
        HMODULE m = load_distinct(label, path, loaded);
        loaded.push_back(m);
        char file[MAX_PATH] = {};
        GetModuleFileNameA(m, file, MAX_PATH);
        std::printf("%-8s module %p  %s\n", label.c_str(), static_cast<void*>(m), file);
        Column c;
        c.fn = exports_of(label, m, m, false);
        cols.push_back(std::move(c));
    }
    {
        HMODULE kernel = GetModuleHandleA("kernel32.dll");
        HMODULE user = LoadLibraryA("user32.dll");
        if (kernel == nullptr || user == nullptr) {
            std::printf("kernel32/user32 not found\n");
            return 2;
        }
        Column c;
        c.fn = exports_of("system", kernel, user, true);
        cols.push_back(std::move(c));
    }

    const std::vector<size_t> sizes = {16, 256, 64 * 1024, 1024 * 1024};
    const size_t most = sizes.back();
    for (Column& c : cols) {
        c.wide_out.resize(most + 1);
        c.byte_out.resize(most + 1);
        c.work.resize(most + 1);
    }

    // One data set per size, the reference results computed here from the
    // fixtures, one table lookup per byte.
    std::vector<Data> data(sizes.size());
    size_t counts[3] = {};
    for (size_t s = 0; s < sizes.size(); ++s) {
        Data& d = data[s];
        const size_t n = sizes[s];
        d.text = generate_text(n);
        d.text2 = d.text;
        d.wide.resize(n);
        d.up.resize(n);
        d.low.resize(n);
        d.to_oem.resize(n);
        d.oem.resize(n);
        d.to_ansi.resize(n);
        d.copy_dst.resize(2 * n);
        for (size_t i = 0; i < n; ++i) {
            const uint8_t b = d.text[i];
            if (Cp1251UnitsByCodec[b] < 0 || ref_byte_of_unit(ref_unit(b)) != b) {
                std::printf("the text holds byte %02X without a codec unit\n", b);
                return 2;
            }
            d.wide[i] = ref_unit(b);
            d.up[i] = FixtureUpper[b];
            d.low[i] = FixtureLower[b];
            d.to_oem[i] = ref::AnsiToOem[b];
            d.oem[i] = ref::AnsiToOem[b];
            d.to_ansi[i] = ref::OemToAnsi[d.oem[i]];
            if (s + 1 == sizes.size())
                ++counts[b >= 0xC0 ? 0 : b < 0x80 ? 1 : 2];
        }
        if (std::find(d.text.begin(), d.text.end(), 0) != d.text.end()) {
            std::printf("the text holds a NUL\n");
            return 2;
        }
        d.text_z = d.text;
        d.text_z.push_back(0);
        d.text2_z = d.text_z;
        d.oem_z = d.oem;
        d.oem_z.push_back(0);
        d.wide_z = d.wide;
        d.wide_z.push_back(0);
    }
    std::printf("text: %.1f%% A-ya (0xC0-0xFF), %.1f%% ASCII, %.1f%% 0x80-0xBF (of the 1 MiB text)\n",
                100.0 * counts[0] / most, 100.0 * counts[1] / most, 100.0 * counts[2] / most);

    // Grouped by export, sizes ascending. The checks hold references to
    // their rows, so the vector must not grow past what it reserves.
    std::vector<Row> rows;
    rows.reserve(RowKinds * sizes.size() + 1);
    for (int kind = 0; kind < RowKinds; ++kind)
        for (size_t s = 0; s < sizes.size(); ++s)
            add_rows(rows, data[s], cols, sizes[s], kind);

    SortData sort_data;
    sort_data.words = generate_words(sort_data.store, g_settings.sort_words);
    add_sort_row(rows, sort_data, cols);

    // Before timing: batch sizes found, every result checked once.
    for (Row& r : rows)
        for (Contender& c : r.contenders) {
            calibrate(c);
            c.check();
        }
    if (g_failures != 0) {
        std::printf("%d mismatches before timing\n", g_failures);
        return 1;
    }

    for (int p = 0; p < g_settings.passes; ++p)
        for (Row& r : rows)
            run_pass(r, p);

    std::printf("\nEach cell: the call's time / the baseline's time in the same trial, median of %d "
                "passes (spread: interquartile range / median).\nBaseline: memcpy of the bytes the call reads "
                "(2 bytes a unit for UTF-16 input; both strings for CompareStringA);\nfor qsort, the "
                "same qsort with strcmp, per comparison. base ns: the baseline's median ns per call "
                "(per comparison for qsort).\n",
                g_settings.passes);
    print_table(rows, cols);
    if (g_failures != 0) {
        std::printf("\n%d mismatches\n", g_failures);
        return 1;
    }
    std::printf("\nall results checked: no mismatches\n");
    return 0;
}
