// Speed of morvane-nls.dll's conversions next to morvane.dll's, under Wine.
//
//   morvane_nls_bench [--smoke] path/morvane.dll path/morvane-nls.dll
//
// The companion answers MultiByteToWideChar and WideCharToMultiByte of the
// profile's code page by the Win32 contract over morvane.dll's conversion;
// this measures what the contract costs. Each row is one form at one size,
// timed in alternating batches of the two DLLs (QueryPerformanceCounter);
// a cell is the median over the passes of companion time / morvane.dll
// time in the same pass, with the interquartile range of those ratios
// over the median in brackets. Before and after the timing both DLLs'
// results are checked against each other and against the text itself; a
// mismatch makes the program exit with status 1. Nothing about the times
// is asserted.
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "belarusian_text.h"

namespace {

int g_passes = 21;
double g_batch_ns = 2e6;
double g_ns_per_tick;
int g_failures = 0;
volatile int g_sink;

using MbFn = decltype(&::MultiByteToWideChar);
using WcFn = decltype(&::WideCharToMultiByte);

struct Dll {
    MbFn mb;
    WcFn wc;
};

std::string windows_path(const std::string& path) {
    if (path.empty() || path[0] != '/') return path;
    std::string w = "Z:" + path;
    std::replace(w.begin(), w.end(), '/', '\\');
    return w;
}

Dll load(const std::string& path) {
    HMODULE m = LoadLibraryA(windows_path(path).c_str());
    if (m == nullptr) {
        std::printf("LoadLibraryA(%s) failed, error %lu\n", path.c_str(), GetLastError());
        std::exit(2);
    }
    Dll d{reinterpret_cast<MbFn>(reinterpret_cast<void*>(GetProcAddress(m, "MultiByteToWideChar"))),
          reinterpret_cast<WcFn>(reinterpret_cast<void*>(GetProcAddress(m, "WideCharToMultiByte")))};
    if (d.mb == nullptr || d.wc == nullptr) {
        std::printf("%s: the conversions do not resolve\n", path.c_str());
        std::exit(2);
    }
    return d;
}

double seconds_of(const std::function<void(int)>& batch, int reps) {
    LARGE_INTEGER t0, t1;
    QueryPerformanceCounter(&t0);
    batch(reps);
    QueryPerformanceCounter(&t1);
    return static_cast<double>(t1.QuadPart - t0.QuadPart) * g_ns_per_tick / reps;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

double quantile(std::vector<double> v, double q) {
    std::sort(v.begin(), v.end());
    const double at = q * static_cast<double>(v.size() - 1);
    const size_t i = static_cast<size_t>(at);
    if (i + 1 >= v.size()) return v.back();
    return v[i] + (v[i + 1] - v[i]) * (at - static_cast<double>(i));
}

struct Form {
    const char* name;
    // Runs `reps` calls of the form with the DLL's functions.
    std::function<void(const Dll&, int)> run;
    // Checks one call's answer; returns a description of a mismatch.
    std::function<std::string(const Dll&)> check;
};

}  // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    std::vector<std::string> paths;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--smoke") == 0) {
            g_passes = 3;
            g_batch_ns = 2e4;
        } else {
            paths.push_back(argv[i]);
        }
    }
    if (paths.size() != 2) {
        std::printf("usage: morvane_nls_bench [--smoke] morvane.dll morvane-nls.dll\n");
        return 2;
    }
    LARGE_INTEGER freq;
    QueryPerformanceFrequency(&freq);
    g_ns_per_tick = 1e9 / static_cast<double>(freq.QuadPart);
    const Dll base = load(paths[0]);
    const Dll nls = load(paths[1]);
    std::printf("morvane-nls.dll's conversions / morvane.dll's, code page 0, under Wine%s\n",
                g_passes == 3 ? " (smoke run)" : "");

    bench_text::Random random;
    std::printf("\n%-34s %-8s %12s %16s\n", "form", "size", "morvane ns", "companion ratio");
    for (size_t n : {static_cast<size_t>(16), static_cast<size_t>(256), static_cast<size_t>(64 * 1024)}) {
        const std::vector<uint8_t> text = bench_text::generate(n, random);
        std::vector<char> text_z(text.begin(), text.end());
        text_z.push_back(0);
        std::vector<WCHAR> wide(n + 1);
        if (MultiByteToWideChar(1251, 0, text_z.data(), -1, wide.data(), static_cast<int>(n + 1)) != static_cast<int>(n + 1)) {
            std::printf("the system does not convert the text\n");
            return 2;
        }
        std::vector<WCHAR> wide_out(n + 1);
        std::vector<char> byte_out(n + 1);
        const int len = static_cast<int>(n);
        static BOOL used_sink;
        const Form forms[] = {
            {"MultiByteToWideChar",
             [&](const Dll& d, int reps) {
                 for (int i = 0; i < reps; ++i) g_sink = d.mb(CP_ACP, 0, text_z.data(), len, wide_out.data(), len);
             },
             [&](const Dll& d) {
                 std::fill(wide_out.begin(), wide_out.end(), 0);
                 const int r = d.mb(CP_ACP, 0, text_z.data(), len, wide_out.data(), len);
                 return r == len && std::equal(wide.begin(), wide.begin() + len, wide_out.begin()) ? "" : "wrong units";
             }},
            {"MultiByteToWideChar -1",
             [&](const Dll& d, int reps) {
                 for (int i = 0; i < reps; ++i) g_sink = d.mb(CP_ACP, 0, text_z.data(), -1, wide_out.data(), len + 1);
             },
             [&](const Dll& d) {
                 std::fill(wide_out.begin(), wide_out.end(), 1);
                 const int r = d.mb(CP_ACP, 0, text_z.data(), -1, wide_out.data(), len + 1);
                 return r == len + 1 && std::equal(wide.begin(), wide.end(), wide_out.begin()) ? "" : "wrong units";
             }},
            {"MultiByteToWideChar size query",
             [&](const Dll& d, int reps) {
                 for (int i = 0; i < reps; ++i) g_sink = d.mb(CP_ACP, 0, text_z.data(), len, nullptr, 0);
             },
             [&](const Dll& d) { return d.mb(CP_ACP, 0, text_z.data(), len, nullptr, 0) == len ? "" : "wrong size"; }},
            {"WideCharToMultiByte",
             [&](const Dll& d, int reps) {
                 for (int i = 0; i < reps; ++i)
                     g_sink = d.wc(CP_ACP, 0, wide.data(), len, byte_out.data(), len, nullptr, nullptr);
             },
             [&](const Dll& d) {
                 std::fill(byte_out.begin(), byte_out.end(), 0);
                 const int r = d.wc(CP_ACP, 0, wide.data(), len, byte_out.data(), len, nullptr, nullptr);
                 return r == len && std::memcmp(byte_out.data(), text_z.data(), n) == 0 ? "" : "wrong bytes";
             }},
            {"WideCharToMultiByte +used",
             [&](const Dll& d, int reps) {
                 for (int i = 0; i < reps; ++i)
                     g_sink = d.wc(CP_ACP, 0, wide.data(), len, byte_out.data(), len, nullptr, &used_sink);
             },
             [&](const Dll& d) {
                 std::fill(byte_out.begin(), byte_out.end(), 0);
                 BOOL used = 7;
                 const int r = d.wc(CP_ACP, 0, wide.data(), len, byte_out.data(), len, nullptr, &used);
                 return r == len && used == FALSE && std::memcmp(byte_out.data(), text_z.data(), n) == 0 ? ""
                                                                                                         : "wrong bytes or flag";
             }},
            {"WideCharToMultiByte -1",
             [&](const Dll& d, int reps) {
                 for (int i = 0; i < reps; ++i)
                     g_sink = d.wc(CP_ACP, 0, wide.data(), -1, byte_out.data(), len + 1, nullptr, nullptr);
             },
             [&](const Dll& d) {
                 std::fill(byte_out.begin(), byte_out.end(), 1);
                 const int r = d.wc(CP_ACP, 0, wide.data(), -1, byte_out.data(), len + 1, nullptr, nullptr);
                 return r == len + 1 && std::memcmp(byte_out.data(), text_z.data(), n + 1) == 0 ? "" : "wrong bytes";
             }},
        };
        for (const Form& f : forms) {
            for (const Dll* d : {&base, &nls}) {
                const std::string m = f.check(*d);
                if (!m.empty()) {
                    std::printf("MISMATCH: %s %zu bytes, %s: %s\n", f.name, n, d == &base ? "morvane.dll" : "companion", m.c_str());
                    ++g_failures;
                }
            }
            // One batch size for both, long enough for the slower.
            int reps = 1;
            while (reps < (1 << 24) && seconds_of([&](int k) { f.run(base, k); }, reps) * reps < g_batch_ns) reps *= 2;
            std::vector<double> ratios, base_ns;
            for (int p = 0; p < g_passes; ++p) {
                // The order alternates, so neither DLL always runs first.
                double a, b;
                if (p % 2 == 0) {
                    a = seconds_of([&](int k) { f.run(base, k); }, reps);
                    b = seconds_of([&](int k) { f.run(nls, k); }, reps);
                } else {
                    b = seconds_of([&](int k) { f.run(nls, k); }, reps);
                    a = seconds_of([&](int k) { f.run(base, k); }, reps);
                }
                ratios.push_back(b / a);
                base_ns.push_back(a);
            }
            const double m = median(ratios);
            char cell[32];
            std::snprintf(cell, sizeof cell, "%.2f (%.0f%%)", m, (quantile(ratios, 0.75) - quantile(ratios, 0.25)) / m * 100);
            std::printf("%-34s %-8zu %12.1f %16s\n", f.name, n, median(base_ns), cell);
            for (const Dll* d : {&base, &nls})
                if (!f.check(*d).empty()) ++g_failures;
        }
    }
    if (g_failures != 0) {
        std::printf("\n%d mismatches\n", g_failures);
        return 1;
    }
    std::printf("\nall results checked: no mismatches\n");
    return 0;
}
