// Micro-benchmarks of the bulk kernels at every level this machine runs,
// next to the scalar level and memcpy of the same bytes, with Google
// Benchmark.
//
//   build/bench/bench/morvane_kernel_bench [--smoke] [Google Benchmark flags]
//
// Before anything is timed, every level's result on the benchmark text is
// compared with the reference model (fuzz/reference/kernel_ref.h, over the
// project's fixtures) and with the scalar level; a mismatch ends the
// program with status 1. After the runs, a summary prints each kernel's
// time as a ratio to memcpy of the bytes it reads and its speed-up over
// the scalar level. Nothing about the times is asserted.
//
// --smoke runs each benchmark for a minimum time of a millisecond.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "belarusian_text.h"
#include "kernels/kernels.h"
#include "langfunc/langfunc.h"
#include "reference/kernel_ref.h"

namespace {

const uint32_t Sizes[] = {32, 256, 4096, 64 * 1024, 1024 * 1024};
constexpr uint32_t MaxSize = 1024 * 1024;

struct Data {
    std::vector<uint8_t> text;      // ANSI text
    std::vector<uint8_t> text2;     // an equal copy
    std::vector<uint8_t> plain;     // the text without apostrophes and hyphens
    std::vector<uint8_t> plain2;    // an equal copy
    std::vector<uint8_t> oem;       // the text in OEM
    std::vector<uint16_t> wide;     // the text in UTF-16
    std::vector<uint8_t> out;
    std::vector<uint16_t> wide_out;
    // For each of Sizes, the text and its units with a NUL after that many.
    std::vector<std::vector<uint8_t>> strings;
    std::vector<std::vector<uint16_t>> wide_strings;
};

Data& data() {
    static Data d = [] {
        Data x;
        bench_text::Random r;
        x.text = bench_text::generate(MaxSize, r);
        x.text2 = x.text;
        x.plain = x.text;
        for (uint8_t& b : x.plain)
            if (b == 0x27 || b == 0x2D)
                b = 0x20;
        x.plain2 = x.plain;
        x.oem.resize(MaxSize);
        x.wide.resize(MaxSize);
        ref::map_bytes(MapAnsiToOem, x.text.data(), x.oem.data(), MaxSize);
        ref::widen(x.text.data(), x.wide.data(), MaxSize);
        x.out.resize(2 * MaxSize);
        x.wide_out.resize(MaxSize);
        for (uint32_t n : Sizes) {
            x.strings.emplace_back(x.text.begin(), x.text.begin() + n);
            x.strings.back().push_back(0);
            x.wide_strings.emplace_back(x.wide.begin(), x.wide.begin() + n);
            x.wide_strings.back().push_back(0);
        }
        return x;
    }();
    return d;
}

// --- Operations --------------------------------------------------------------

struct Op {
    const char* name;
    uint32_t bytes_per_unit;  // bytes read per unit, for the memcpy baseline
    // One call of the kernel set on n units (k null: memcpy of the bytes read).
    void (*run)(const KernelSet* k, uint32_t n);
};

void copy_bytes(uint32_t bytes) {
    Data& d = data();
    std::memcpy(d.out.data(), d.wide.data(), bytes);
    benchmark::DoNotOptimize(d.out.data());
    benchmark::ClobberMemory();
}

template <ByteMapId Map>
void run_map(const KernelSet* k, uint32_t n) {
    Data& d = data();
    const uint8_t* src = Map == MapOemToAnsi ? d.oem.data() : d.text.data();
    if (k == nullptr)
        return copy_bytes(n);
    k->map_bytes(Map, src, d.out.data(), n);
    benchmark::ClobberMemory();
}

void run_widen(const KernelSet* k, uint32_t n) {
    Data& d = data();
    if (k == nullptr)
        return copy_bytes(n);
    k->widen(d.text.data(), d.wide_out.data(), n);
    benchmark::ClobberMemory();
}

void run_narrow(const KernelSet* k, uint32_t n) {
    Data& d = data();
    if (k == nullptr)
        return copy_bytes(2 * n);
    benchmark::DoNotOptimize(k->narrow(d.wide.data(), d.out.data(), n, nullptr));
    benchmark::ClobberMemory();
}

// Equal strings: the kernel passes all n bytes. Word sort stops at
// apostrophes and hyphens, so it runs on the text without them.
template <bool WordSort>
void run_equal_prefix(const KernelSet* k, uint32_t n) {
    Data& d = data();
    if (k == nullptr)
        return copy_bytes(2 * n);
    const uint8_t* a = WordSort ? d.plain.data() : d.text.data();
    const uint8_t* b = WordSort ? d.plain2.data() : d.text2.data();
    benchmark::DoNotOptimize(k->equal_prefix(a, b, n, WordSort));
}

// The string of n bytes (units) of Sizes, NUL-terminated.
size_t size_index(uint32_t n) {
    size_t i = 0;
    while (Sizes[i] != n)
        ++i;
    return i;
}

void run_byte_length(const KernelSet* k, uint32_t n) {
    Data& d = data();
    if (k == nullptr)
        return copy_bytes(n);
    benchmark::DoNotOptimize(k->byte_length(d.strings[size_index(n)].data(), KernelMaxLength));
}

void run_unit_length(const KernelSet* k, uint32_t n) {
    Data& d = data();
    if (k == nullptr)
        return copy_bytes(2 * n);
    benchmark::DoNotOptimize(k->unit_length(d.wide_strings[size_index(n)].data(), KernelMaxLength));
}

const Op Ops[] = {
    {"map_bytes upper", 1, run_map<MapUpper>},
    {"map_bytes lower", 1, run_map<MapLower>},
    {"map_bytes ansi->oem", 1, run_map<MapAnsiToOem>},
    {"map_bytes oem->ansi", 1, run_map<MapOemToAnsi>},
    {"widen", 1, run_widen},
    {"narrow", 2, run_narrow},
    {"equal_prefix string", 2, run_equal_prefix<false>},
    {"equal_prefix word", 2, run_equal_prefix<true>},
    {"byte_length", 1, run_byte_length},
    {"unit_length", 2, run_unit_length},
};

// --- Checks ------------------------------------------------------------------

int check_level(const KernelSet* k) {
    Data& d = data();
    const KernelSet* scalar = mv_kernels_at(LevelScalar);
    int failures = 0;
    auto report = [&](const char* what, uint32_t n) {
        std::fprintf(stderr, "MISMATCH: %s %s, %u units\n", k->name, what, n);
        ++failures;
    };
    for (uint32_t n : {0u, 1u, 31u, 32u, 33u, 255u, 256u, 4097u, 65536u + 7, MaxSize}) {
        std::vector<uint8_t> want(n), got(n), by_scalar(n);
        for (uint32_t map = 0; map < ByteMapCount; ++map) {
            const uint8_t* src = map == MapOemToAnsi ? d.oem.data() : d.text.data();
            ref::map_bytes(map, src, want.data(), n);
            k->map_bytes(static_cast<ByteMapId>(map), src, got.data(), n);
            scalar->map_bytes(static_cast<ByteMapId>(map), src, by_scalar.data(), n);
            if (got != want || got != by_scalar)
                report(Ops[map].name, n);
        }
        std::vector<uint16_t> wwant(n), wgot(n);
        ref::widen(d.text.data(), wwant.data(), n);
        k->widen(d.text.data(), wgot.data(), n);
        if (wgot != wwant)
            report("widen", n);
        const bool used = k->narrow(d.wide.data(), got.data(), n, nullptr);
        if (used || std::memcmp(got.data(), d.text.data(), n) != 0)
            report("narrow", n);
        for (bool word : {false, true}) {
            const uint8_t* a = word ? d.plain.data() : d.text.data();
            const uint8_t* b = word ? d.plain2.data() : d.text2.data();
            if (k->equal_prefix(a, b, n, word) != ref::equal_prefix(a, b, n, word))
                report(word ? "equal_prefix word" : "equal_prefix string", n);
            // On the text with its punctuation, word sort stops at the first
            // apostrophe or hyphen.
            if (k->equal_prefix(d.text.data(), d.text2.data(), n, word) !=
                ref::equal_prefix(d.text.data(), d.text2.data(), n, word))
                report("equal_prefix on text", n);
        }
    }
    for (size_t i = 0; i < d.strings.size(); ++i) {
        const uint32_t n = Sizes[i];
        for (uint32_t max : {n, n + 1, KernelMaxLength, n / 2}) {
            const uint32_t want = max < n ? max : n;
            if (k->byte_length(d.strings[i].data(), max) != want ||
                ref::length(d.strings[i].data(), max < n + 1 ? max : n + 1) != want)
                report("byte_length", n);
            if (k->unit_length(d.wide_strings[i].data(), max) != want ||
                ref::length(d.wide_strings[i].data(), max < n + 1 ? max : n + 1) != want)
                report("unit_length", n);
        }
    }
    return failures;
}

// --- Summary -----------------------------------------------------------------

struct Key {
    std::string op;
    uint32_t size;
    bool operator<(const Key& o) const { return op != o.op ? op < o.op : size < o.size; }
};

// ns per call of each (operation, size), by level name ("memcpy" for the
// baseline); with repetitions, the fastest of them: other work on the
// machine only ever adds time.
std::map<Key, std::map<std::string, double>> g_times;
std::map<std::string, std::pair<Key, std::string>> g_names;  // benchmark name -> its cell

class SummaryReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) {
            if (r.error_occurred)
                continue;
            const bool best = r.run_type == Run::RT_Aggregate && r.aggregate_name == "min";
            if (r.run_type == Run::RT_Aggregate && !best)
                continue;
            const auto it = g_names.find(r.run_name.function_name);
            if (it == g_names.end())
                continue;
            double& cell = g_times[it->second.first][it->second.second];
            if (best || cell == 0)
                cell = r.GetAdjustedRealTime();
        }
    }
};

void print_summary(const std::vector<const KernelSet*>& levels) {
    std::printf("\nns per call (the fastest repetition), each level's time / memcpy of the bytes "
                "the kernel reads, and its speed-up over scalar\n");
    std::printf("%-22s %8s %10s", "kernel", "units", "memcpy ns");
    for (const KernelSet* k : levels)
        std::printf(" %22s", k->name);
    std::printf("\n");
    for (const Op& op : Ops) {
        for (uint32_t n : Sizes) {
            const auto& cells = g_times[Key{op.name, n}];
            const auto base = cells.find("memcpy");
            const auto scalar = cells.find("scalar");
            if (base == cells.end())
                continue;
            std::printf("%-22s %8u %10.1f", op.name, n, base->second);
            for (const KernelSet* k : levels) {
                const auto c = cells.find(k->name);
                char cell[64] = "-";
                if (c != cells.end()) {
                    const double speedup = scalar != cells.end() ? scalar->second / c->second : 0;
                    std::snprintf(cell, sizeof cell, "%9.1f %5.2f %5.1fx", c->second,
                                  c->second / base->second, speedup);
                }
                std::printf(" %22s", cell);
            }
            std::printf("\n");
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    // --smoke: a short minimum time for every benchmark, given to Google
    // Benchmark as its own flag.
    std::vector<char*> args(argv, argv + argc);
    static char smoke_flag[] = "--benchmark_min_time=0.001";
    for (char*& a : args)
        if (std::strcmp(a, "--smoke") == 0)
            a = smoke_flag;
    int n = static_cast<int>(args.size());
    benchmark::Initialize(&n, args.data());
    if (benchmark::ReportUnrecognizedArguments(n, args.data()))
        return 2;

    // narrow searches ReverseUnicodeTable, which the first accepted
    // WideCharToMultiByte call builds.
    mv_WideCharToMultiByte(0, 0, nullptr, 0, nullptr, 0, nullptr, nullptr);

    std::vector<const KernelSet*> levels;
    for (uint32_t l = 0; l < KernelLevelCount; ++l)
        if (const KernelSet* k = mv_kernels_at(static_cast<KernelLevel>(l)))
            levels.push_back(k);
    std::printf("kernel levels on this machine:");
    for (const KernelSet* k : levels)
        std::printf(" %s", k->name);
    std::printf(" (dispatch picks %s)\n", mv_kernels()->name);

    int failures = 0;
    for (const KernelSet* k : levels)
        failures += check_level(k);
    if (failures != 0) {
        std::fprintf(stderr, "%d mismatches\n", failures);
        return 1;
    }
    std::printf("every level agrees with the reference model and the scalar level\n");

    for (const Op& op : Ops) {
        for (uint32_t size : Sizes) {
            auto add = [&](const char* level, const KernelSet* k) {
                const std::string name =
                    std::string(op.name) + "/" + level + "/" + std::to_string(size);
                g_names[name] = {Key{op.name, size}, level};
                const Op* o = &op;
                benchmark::RegisterBenchmark(name.c_str(), [o, k, size](benchmark::State& st) {
                    for (auto _ : st)
                        o->run(k, size);
                    st.SetBytesProcessed(static_cast<int64_t>(st.iterations()) * size *
                                         o->bytes_per_unit);
                })->ComputeStatistics("min", [](const std::vector<double>& v) {
                    return *std::min_element(v.begin(), v.end());
                });
            };
            add("memcpy", nullptr);
            for (const KernelSet* k : levels)
                add(k->name, k);
        }
    }

    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    print_summary(levels);
    return 0;
}
