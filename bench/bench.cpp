// Side-by-side speed of the core against simple baselines, in one run.
//
// Each pair runs on the same input, interleaved over several rounds; the
// best round of each is kept and the pair is reported as a ratio, so the
// figures compare within one run and do not depend on the machine's speed.
//
//   cmake --preset bench && cmake --build --preset bench && build/bench/bench/morvane_bench
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "langfunc/langfunc.h"
#include "tables/case_tables.h"
#include "tables/unicode_table.h"

namespace {

volatile uint32_t g_sink;

template <typename F>
double best_ns_per_unit(F&& f, size_t units, int rounds) {
    double best = 1e30;
    for (int r = 0; r < rounds; ++r) {
        auto t0 = std::chrono::steady_clock::now();
        f();
        auto t1 = std::chrono::steady_clock::now();
        double ns = std::chrono::duration<double, std::nano>(t1 - t0).count() / units;
        if (ns < best) best = ns;
    }
    return best;
}

template <typename A, typename B>
void pair(const char* what, const char* a_name, A&& a, const char* b_name, B&& b, size_t units) {
    double ta = 1e30, tb = 1e30;
    for (int i = 0; i < 7; ++i) {  // interleave so both see the same machine state
        double x = best_ns_per_unit(a, units, 3);
        double y = best_ns_per_unit(b, units, 3);
        if (x < ta) ta = x;
        if (y < tb) tb = y;
    }
    std::printf("%-44s %-22s %7.3f ns/unit | %-26s %7.3f ns/unit | ratio %6.2f\n", what, a_name, ta,
                b_name, tb, tb / ta);
}

// The literal form of the reverse lookup: scan the 256 entries for the unit.
int32_t scan_wide_to_ansi(const uint16_t* src, int32_t n, char* dst) {
    for (int32_t i = 0; i < n; ++i) {
        int k = 0;
        while (k < 256 && AnsiToUnicodeTable[k] != src[i]) ++k;
        dst[i] = k < 256 ? static_cast<char>(k) : '?';
    }
    return n;
}

}  // namespace

int main() {
    constexpr int32_t N = 1 << 16;
    std::vector<char> ansi(N), back(N);
    std::vector<uint16_t> wide(N);
    // Mostly Cyrillic text with ASCII spaces and punctuation, as a host sees it.
    uint32_t x = 12345;
    for (int32_t i = 0; i < N; ++i) {
        x = x * 1103515245u + 12345u;
        const uint32_t r = (x >> 16) & 0xFF;
        ansi[i] = static_cast<char>(r < 40 ? 0x20 + (r & 0x1F) : 0xC0 + (r & 0x3F));
    }
    mv_MultiByteToWideChar(0, 0, ansi.data(), N, wide.data(), N);

    std::printf("morvane core benchmark, %d units per call; ratio = baseline time / morvane time\n", N);

    pair("WideCharToMultiByte vs literal 256-entry scan", "morvane (index)",
         [&] { g_sink = mv_WideCharToMultiByte(0, 0, wide.data(), N, back.data(), N, nullptr, nullptr); },
         "scan of 256 entries", [&] { g_sink = scan_wide_to_ansi(wide.data(), N, back.data()); }, N);

    pair("MultiByteToWideChar vs plain table loop", "morvane",
         [&] { g_sink = mv_MultiByteToWideChar(0, 0, ansi.data(), N, wide.data(), N); },
         "dst[i] = table[src[i]]", [&] {
             for (int32_t i = 0; i < N; ++i) wide[i] = AnsiToUnicodeTable[static_cast<uint8_t>(ansi[i])];
             g_sink = wide[N - 1];
         }, N);

    pair("CharUpperBuffA vs plain table loop", "morvane",
         [&] { g_sink = mv_CharUpperBuffA(back.data(), N); },
         "buf[i] = table[buf[i]]", [&] {
             for (int32_t i = 0; i < N; ++i) back[i] = static_cast<char>(UpperTable[static_cast<uint8_t>(back[i])]);
             g_sink = back[N - 1];
         }, N);

    std::vector<char> s1(ansi.begin(), ansi.end()), s2(ansi.begin(), ansi.end());
    for (char& c : s1) if (c == 0) c = 'a';
    s2 = s1;
    s1.push_back(0);
    s2.push_back(0);
    pair("CompareStringA (equal, string sort) vs strcmp", "morvane",
         [&] { g_sink = mv_CompareStringA(0, 0x1000, s1.data(), -1, s2.data(), -1); },
         "strcmp", [&] { g_sink = std::strcmp(s1.data(), s2.data()); }, N);
    pair("CompareStringA (equal, word sort) vs strcmp", "morvane",
         [&] { g_sink = mv_CompareStringA(0, 0, s1.data(), -1, s2.data(), -1); },
         "strcmp", [&] { g_sink = std::strcmp(s1.data(), s2.data()); }, N);
    return 0;
}
