// Every kernel of every level with its buffers ending right before an
// inaccessible page (mmap + PROT_NONE), natively. AddressSanitizer sees
// only instrumented reads; these see any read or write past a page end,
// instrumented or not. A fault is caught (SIGSEGV/SIGBUS and a jump back)
// and reported as the failing case.
//
// equal_prefix is also given n past the strings' NUL, the NUL being the
// last byte before the guard: CompareStringA passes its counts, which may
// run past a NUL, and the strings are readable only up to it.
#include <gtest/gtest.h>

#include <csetjmp>
#include <csignal>
#include <cstring>
#include <string>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

#include "kernel_support.h"
#include "langfunc/langfunc.h"
#include "reference/kernel_ref.h"

namespace {

constexpr uint8_t Fill = 0xA5;

struct PageBlock {
    uint8_t* map;      // start of the mapping
    size_t map_size;   // accessible pages + the guard page
    uint8_t* data;     // data + size is the guard page
    size_t size;
};

PageBlock page_alloc(size_t size) {
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    const size_t pages = size / page + 1;
    PageBlock b{};
    b.map_size = (pages + 1) * page;
    void* p = mmap(nullptr, b.map_size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) abort();
    b.map = static_cast<uint8_t*>(p);
    memset(b.map, Fill, pages * page);
    if (mprotect(b.map + pages * page, page, PROT_NONE) != 0) abort();
    b.data = b.map + pages * page - size;
    b.size = size;
    return b;
}

PageBlock page_copy(const void* src, size_t size) {
    PageBlock b = page_alloc(size);
    if (size != 0) memcpy(b.data, src, size);
    return b;
}

void page_free(PageBlock& b) {
    munmap(b.map, b.map_size);
    b = {};
}

sigjmp_buf fault_jump;
volatile sig_atomic_t fault_armed = 0;

void on_fault(int sig) {
    if (fault_armed) siglongjmp(fault_jump, sig);
    signal(sig, SIG_DFL);
    raise(sig);
}

// Runs fn; false when it touched a guard page.
template <typename F>
bool survives(F fn) {
    struct sigaction sa {}, old_segv{}, old_bus{};
    sa.sa_handler = on_fault;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGSEGV, &sa, &old_segv);
    sigaction(SIGBUS, &sa, &old_bus);
    bool ok = true;
    if (sigsetjmp(fault_jump, 1) == 0) {
        fault_armed = 1;
        fn();
    } else {
        ok = false;
    }
    fault_armed = 0;
    sigaction(SIGSEGV, &old_segv, nullptr);
    sigaction(SIGBUS, &old_bus, nullptr);
    return ok;
}

std::vector<uint32_t> guard_lengths() {
    std::vector<uint32_t> v = short_lengths();
    for (uint32_t n : {255u, 256u, 257u, 4095u, 4096u, 4097u}) v.push_back(n);
    return v;
}

std::vector<uint8_t> random_bytes(Rng& rng, uint32_t n) {
    std::vector<uint8_t> v(n);
    for (uint8_t& b : v) b = static_cast<uint8_t>(rng.next());
    return v;
}

TEST(PageGuard, MapBytesApartAndInPlace) {
    Rng rng{0x70676d62ull};
    for (const LevelSet& l : available_levels())
        for (uint32_t map = 0; map < ByteMapCount; ++map)
            for (uint32_t n : guard_lengths()) {
                const std::vector<uint8_t> text = random_bytes(rng, n);
                std::vector<uint8_t> want(n);
                ref::map_bytes(map, text.data(), want.data(), n);
                PageBlock s = page_copy(text.data(), n);
                PageBlock d = page_alloc(n);
                const ByteMapId id = static_cast<ByteMapId>(map);
                EXPECT_TRUE(survives([&] { l.set->map_bytes(id, s.data, d.data, n); })) << where(l, n, 0) << ", map " << map;
                EXPECT_TRUE(same_bytes(d.data, want.data(), n)) << where(l, n, 0) << ", map " << map;
                EXPECT_TRUE(survives([&] { l.set->map_bytes(id, s.data, s.data, n); }))
                    << where(l, n, 0) << ", map " << map << ", in place";
                EXPECT_TRUE(same_bytes(s.data, want.data(), n)) << where(l, n, 0) << ", map " << map << ", in place";
                page_free(s);
                page_free(d);
            }
}

TEST(PageGuard, WidenAndNarrow) {
    mv_WideCharToMultiByte(0, 0, nullptr, 0, nullptr, 0, nullptr, nullptr);  // builds the reverse table
    Rng rng{0x7067776eull};
    for (const LevelSet& l : available_levels())
        for (uint32_t n : guard_lengths()) {
            const std::vector<uint8_t> text = random_bytes(rng, n);
            std::vector<uint16_t> units(n);
            ref::widen(text.data(), units.data(), n);
            PageBlock s = page_copy(text.data(), n);
            PageBlock d = page_alloc(size_t{n} * 2);
            auto* wide = reinterpret_cast<uint16_t*>(d.data);
            EXPECT_TRUE(survives([&] { l.set->widen(s.data, wide, n); })) << where(l, n, 0) << ", widen";
            EXPECT_TRUE(same_bytes(wide, units.data(), size_t{n} * 2)) << where(l, n, 0) << ", widen";
            // Back again, the last unit replaced by one without a byte.
            if (n != 0) units[n - 1] = 0x2500;
            std::vector<uint8_t> want(n);
            const bool want_used = ref::narrow(units.data(), want.data(), n, "X");
            PageBlock u = page_copy(units.data(), size_t{n} * 2);
            PageBlock o = page_alloc(n);
            PageBlock def = page_copy("X", 1);
            bool used = false;
            EXPECT_TRUE(survives([&] {
                used = l.set->narrow(reinterpret_cast<const uint16_t*>(u.data), o.data, n,
                                     reinterpret_cast<const char*>(def.data));
            })) << where(l, n, 0) << ", narrow";
            EXPECT_EQ(used, want_used) << where(l, n, 0) << ", narrow";
            EXPECT_TRUE(same_bytes(o.data, want.data(), n)) << where(l, n, 0) << ", narrow";
            page_free(s);
            page_free(d);
            page_free(u);
            page_free(o);
            page_free(def);
        }
}

// Equal strings of len bytes, each ending with its NUL as the last byte
// before a guard page, and n from exact (len + 1) to far past the NUL. Also
// one string ending there and the other going on.
TEST(PageGuard, EqualPrefixWithNPastTheNul) {
    Rng rng{0x70676571ull};
    for (const LevelSet& l : available_levels())
        for (uint32_t len : guard_lengths())
            for (uint32_t extra : {0u, 1u, 31u, 32u, 33u, 4096u, 100000u})
                for (bool stop : {false, true}) {
                    std::vector<uint8_t> s(len + 1);
                    for (uint32_t i = 0; i < len; ++i) {
                        uint8_t b = static_cast<uint8_t>(rng.next());
                        s[i] = b == 0 || b == 0x27 || b == 0x2D ? 'x' : b;
                    }
                    s[len] = 0;
                    const uint32_t n = len + 1 + extra;
                    const std::string what = where(l, n, 0) + ", strings of " + std::to_string(len) +
                                             " bytes and a NUL at the guard" + (stop ? ", stop" : "");
                    PageBlock a = page_copy(s.data(), len + 1);
                    PageBlock b = page_copy(s.data(), len + 1);
                    uint32_t got = 0;
                    EXPECT_TRUE(survives([&] { got = l.set->equal_prefix(a.data, b.data, n, stop); })) << what;
                    EXPECT_EQ(got, len) << what;
                    // The second string goes on past the first one's NUL with
                    // the same bytes; it is readable to n.
                    std::vector<uint8_t> longer(n, 'x');
                    memcpy(longer.data(), s.data(), len);
                    longer[len] = 'y';
                    PageBlock c = page_copy(longer.data(), n);
                    EXPECT_TRUE(survives([&] { got = l.set->equal_prefix(a.data, c.data, n, stop); }))
                        << what << ", other string longer";
                    EXPECT_EQ(got, len) << what << ", other string longer";
                    EXPECT_TRUE(survives([&] { got = l.set->equal_prefix(c.data, a.data, n, stop); }))
                        << what << ", other string longer, exchanged";
                    EXPECT_EQ(got, len) << what << ", other string longer, exchanged";
                    page_free(a);
                    page_free(b);
                    page_free(c);
                }
}

}  // namespace

namespace {

// A mapping with an inaccessible page before `size` bytes that start
// `offset` bytes into the first accessible page.
struct FrontGuard {
    uint8_t* map;
    size_t map_size;
    uint8_t* data;
};

FrontGuard front_guard_alloc(size_t offset, size_t size) {
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    const size_t pages = (offset + size) / page + 1;
    FrontGuard g{};
    g.map_size = (pages + 1) * page;
    void* p = mmap(nullptr, g.map_size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) abort();
    g.map = static_cast<uint8_t*>(p);
    if (mprotect(g.map, page, PROT_NONE) != 0) abort();
    memset(g.map + page, Fill, pages * page);
    g.data = g.map + page + offset;
    return g;
}

// Strings whose NUL is the last byte (the last unit) before a guard page,
// every length 0 to 300, so the NUL stands at every offset of the last
// aligned block of every level, with max at, past and well past it. And
// text without a NUL that ends at the guard where max does.
TEST(PageGuard, LengthsWithTheNulLastBeforeTheGuard) {
    std::vector<uint32_t> lens;
    for (uint32_t n = 0; n <= 300; ++n) lens.push_back(n);
    for (uint32_t n : {4094u, 4095u, 4096u, 4097u, 8191u}) lens.push_back(n);
    Rng rng{0x70676c6eull};
    for (const LevelSet& l : available_levels())
        for (uint32_t len : lens) {
            std::vector<uint8_t> s(len + 1);
            for (uint32_t i = 0; i < len; ++i) s[i] = static_cast<uint8_t>(1 + rng.below(255));
            s[len] = 0;
            std::vector<uint16_t> u(len + 1);
            for (uint32_t i = 0; i < len; ++i) u[i] = static_cast<uint16_t>(1 + rng.below(0xFFFF));
            u[len] = 0;
            PageBlock b = page_copy(s.data(), len + 1);
            PageBlock w = page_copy(u.data(), (size_t{len} + 1) * 2);
            const auto* units = reinterpret_cast<const uint16_t*>(w.data);
            for (uint32_t max : {len + 1, len + 2, len + 100, KernelMaxLength}) {
                const std::string what = where(l, len, 0) + ", max " + std::to_string(max);
                uint32_t got = 0;
                EXPECT_TRUE(survives([&] { got = l.set->byte_length(b.data, max); })) << what;
                EXPECT_EQ(got, len) << what;
                EXPECT_TRUE(survives([&] { got = l.set->unit_length(units, max); })) << what << ", units";
                EXPECT_EQ(got, len) << what << ", units";
            }
            page_free(b);
            page_free(w);
            // No NUL: the text is readable exactly to max.
            PageBlock t = page_copy(s.data(), len);
            PageBlock tw = page_copy(u.data(), size_t{len} * 2);
            uint32_t got = 1;
            EXPECT_TRUE(survives([&] { got = l.set->byte_length(t.data, len); })) << where(l, len, 0) << ", no NUL";
            EXPECT_EQ(got, len) << where(l, len, 0) << ", no NUL";
            EXPECT_TRUE(survives([&] { got = l.set->unit_length(reinterpret_cast<const uint16_t*>(tw.data), len); }))
                << where(l, len, 0) << ", units, no NUL";
            EXPECT_EQ(got, len) << where(l, len, 0) << ", units, no NUL";
            page_free(t);
            page_free(tw);
        }
}

// Strings that start just after an inaccessible page, at every offset of
// the first blocks: no read may go before the page the string starts in.
TEST(PageGuard, LengthsStartingRightAfterAGuard) {
    for (const LevelSet& l : available_levels())
        for (size_t offset = 0; offset < 130; offset += 2)
            for (uint32_t len : {0u, 1u, 15u, 16u, 33u, 200u}) {
                FrontGuard g = front_guard_alloc(offset, (size_t{len} + 1) * 2);
                memset(g.data, 'x', len);
                g.data[len] = 0;
                uint32_t got = 0;
                const std::string what = where(l, len, offset) + ", after a guard";
                EXPECT_TRUE(survives([&] { got = l.set->byte_length(g.data, KernelMaxLength); })) << what;
                EXPECT_EQ(got, len) << what;
                auto* units = reinterpret_cast<uint16_t*>(g.data);
                for (uint32_t i = 0; i < len; ++i) units[i] = 0x0401;
                units[len] = 0;
                EXPECT_TRUE(survives([&] { got = l.set->unit_length(units, KernelMaxLength); })) << what << ", units";
                EXPECT_EQ(got, len) << what << ", units";
                munmap(g.map, g.map_size);
            }
}

}  // namespace
