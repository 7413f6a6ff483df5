// Many threads make the first WideCharToMultiByte call at the same moment,
// round after round, with the table released in between so that every
// round races its one-time build afresh. Each thread converts all 256 units
// of the code page and one without a byte, and checks what it got.
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <thread>
#include <vector>

#include "langfunc/langfunc.h"
#include "state/reverse_unicode.h"
#include "reference/unicode_ref.h"

namespace {

constexpr int Rounds = 100;
constexpr int Threads = 24;

std::atomic<int> waiting{0};
std::atomic<bool> go{false};
std::atomic<int> wrong{0};

void racer() {
    uint16_t src[257];
    for (int b = 0; b < 256; ++b) src[b] = ref::AnsiToUnicode[b];
    src[256] = 0x2500;  // a box-drawing line: no byte
    char dst[257];
    int32_t used = 0x5A5A5A5A;

    waiting.fetch_add(1);
    while (!go.load(std::memory_order_acquire)) std::this_thread::yield();
    const int32_t n = mv_WideCharToMultiByte(1251, 0, src, 257, dst, 257, nullptr, &used);

    int bad = n != 257 || used != -1 || dst[256] != '?';
    for (int b = 0; b < 256; ++b) bad += static_cast<uint8_t>(dst[b]) != b;
    if (bad != 0) wrong.fetch_add(1);
}

}  // namespace

int main() {
    for (int round = 0; round < Rounds; ++round) {
        mv_ReleaseReverseUnicodeTable();
        if (mv_reverse_unicode_table_built()) {
            fprintf(stderr, "round %d: table still built after release\n", round);
            return 1;
        }
        waiting.store(0);
        go.store(false);
        std::vector<std::thread> threads;
        for (int t = 0; t < Threads; ++t) threads.emplace_back(racer);
        while (waiting.load() != Threads) std::this_thread::yield();
        go.store(true, std::memory_order_release);
        for (std::thread& t : threads) t.join();
        if (wrong.load() != 0) {
            fprintf(stderr, "round %d: %d threads converted wrongly\n", round, wrong.load());
            return 1;
        }
    }
    printf("%d rounds of %d threads racing the first call: all conversions right\n", Rounds, Threads);
    return 0;
}
