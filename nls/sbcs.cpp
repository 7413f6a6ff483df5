// Single-byte conversions by the Win32 rules (see sbcs.h).
#include "sbcs.h"

#include "sbcs_tables.h"

namespace nls {

namespace {

template <typename T, unsigned N, typename Less>
constexpr bool ascending(const T (&a)[N], Less less) {
    for (unsigned i = 1; i < N; ++i)
        if (!less(a[i - 1], a[i])) return false;
    return true;
}

static_assert(ascending(BestFit1251, [](BestFitEntry a, BestFitEntry b) { return a.unit < b.unit; }),
              "best-fit entries are looked up by unit");
static_assert(ascending(Compose1251,
                        [](ComposeEntry a, ComposeEntry b) {
                            return a.base < b.base || (a.base == b.base && a.mark < b.mark);
                        }),
              "compositions are looked up by base and mark");
static_assert(ascending(NonspacingRanges, [](UnitRange a, UnitRange b) { return a.last < b.first; }),
              "nonspacing ranges ascend without overlap");
static_assert(ascending(Decompose1251, [](DecomposeEntry a, DecomposeEntry b) { return a.byte < b.byte; }),
              "decompositions are looked up by byte");
static_assert(NonspacingRanges[0].first >= 0x0300, "no nonspacing mark below U+0300");

constexpr uint32_t kMbValid = kMbPrecomposed | kMbComposite | kMbUseGlyphChars | kMbErrInvalidChars;
constexpr uint32_t kWcValid = kWcCompositeCheck | kWcDefaultChar | kWcDiscardNs | kWcSepChars | kWcNoBestFitChars;

}  // namespace

bool mb_flags_valid(uint32_t flags) {
    if ((flags & ~kMbValid) != 0) return false;
    return (flags & (kMbPrecomposed | kMbComposite)) != (kMbPrecomposed | kMbComposite);
}

bool wc_flags_valid(uint32_t flags) { return (flags & ~kWcValid) == 0; }

void sbcs_build(SbcsTable* t, bool cp1251) {
    for (uint16_t& e : t->byte) e = 0;
    for (int b = 255; b >= 0; --b) t->byte[t->unit[b]] = static_cast<uint16_t>(kSbcsExact | b);
    if (!cp1251) return;
    for (const BestFitEntry& e : BestFit1251)
        if (t->byte[e.unit] == 0) t->byte[e.unit] = static_cast<uint16_t>(kSbcsBestFit | e.byte);
}

int sbcs_byte(const SbcsTable& t, uint16_t unit, bool best_fit) {
    const uint16_t e = t.byte[unit];
    if ((e & kSbcsExact) != 0 || (best_fit && (e & kSbcsBestFit) != 0)) return e & 0xFF;
    return -1;
}

bool is_nonspacing(uint16_t unit) {
    if (unit < NonspacingRanges[0].first) return false;
    unsigned lo = 0, hi = sizeof NonspacingRanges / sizeof NonspacingRanges[0];
    while (lo < hi) {
        const unsigned mid = (lo + hi) / 2;
        if (unit < NonspacingRanges[mid].first) hi = mid;
        else if (unit > NonspacingRanges[mid].last) lo = mid + 1;
        else return true;
    }
    return false;
}

uint16_t compose_pair(uint16_t base, uint16_t mark) {
    unsigned lo = 0, hi = sizeof Compose1251 / sizeof Compose1251[0];
    const uint32_t key = static_cast<uint32_t>(base) << 16 | mark;
    while (lo < hi) {
        const unsigned mid = (lo + hi) / 2;
        const uint32_t k = static_cast<uint32_t>(Compose1251[mid].base) << 16 | Compose1251[mid].mark;
        if (key < k) hi = mid;
        else if (key > k) lo = mid + 1;
        else return Compose1251[mid].composed;
    }
    return 0;
}

namespace {

// Appends one byte or unit; false when the buffer is full.
template <typename T>
bool put(T* dst, int cap, int* out, T value) {
    if (dst != nullptr) {
        if (*out == cap) return false;
        dst[*out] = value;
    }
    ++*out;
    return true;
}

}  // namespace

int sbcs_from_wide(const SbcsTable& t, uint32_t flags, const uint16_t* src, int n, char* dst, int cap,
                   char def, bool* used) {
    const bool best_fit = (flags & kWcNoBestFitChars) == 0;
    const bool composite = (flags & kWcCompositeCheck) != 0;
    bool defaulted = false;
    int out = 0;
    for (int i = 0; i < n; ++i) {
        const uint16_t u = src[i];
        int b = -1;
        bool pair = false;
        bool to_default = false;
        if (composite && i + 1 < n && is_nonspacing(src[i + 1]) && !is_nonspacing(u)) {
            // A base and a nonspacing mark: their precomposed character
            // when the code page holds it; otherwise what the flags say
            // (Windows' documentation: WC_DEFAULTCHAR gives the default
            // for the pair, WC_DISCARDNS drops the mark, WC_SEPCHARS, the
            // default, converts both on their own). Wine applies the
            // flags only where Unicode has a precomposed character at
            // all; the documentation speaks of every base + nonspacing pair.
            const uint16_t composed = compose_pair(u, src[i + 1]);
            b = composed != 0 ? sbcs_byte(t, composed, best_fit) : -1;
            if (b >= 0) {
                pair = true;
            } else if ((flags & kWcDefaultChar) != 0) {
                pair = true;
                to_default = true;
                b = static_cast<unsigned char>(def);
            } else if ((flags & kWcDiscardNs) != 0) {
                pair = true;
            }
        }
        if (b < 0) b = sbcs_byte(t, u, best_fit);
        if (b < 0) {
            to_default = true;
            b = static_cast<unsigned char>(def);
        }
        // The flag tells of the bytes written: a unit the buffer has no
        // room for does not set it.
        if (!put(dst, cap, &out, static_cast<char>(b))) {
            *used = defaulted;
            return -1;
        }
        defaulted = defaulted || to_default;
        if (pair) ++i;
    }
    *used = defaulted;
    return out;
}

int sbcs_to_wide_composite(const SbcsTable& t, const char* src, int n, uint16_t* dst, int cap) {
    int out = 0;
    for (int i = 0; i < n; ++i) {
        const unsigned char b = static_cast<unsigned char>(src[i]);
        const DecomposeEntry* d = nullptr;
        for (const DecomposeEntry& e : Decompose1251)
            if (e.byte == b) d = &e;
        if (d != nullptr) {
            if (!put(dst, cap, &out, d->base) || !put(dst, cap, &out, d->mark)) return -1;
        } else if (!put(dst, cap, &out, t.unit[b])) {
            return -1;
        }
    }
    return out;
}

int wide_input_units(const uint16_t* text, int count) {
    if (count > 0) return count;
    if (count == 0) return -1;
    int n = 0;
    while (text[n] != 0) {
        if (n == 0x7FFFFFFE) return -1;
        ++n;
    }
    return n + 1;
}

int byte_input_units(const char* text, int count) {
    if (count > 0) return count;
    if (count == 0) return -1;
    int n = 0;
    while (text[n] != 0) {
        if (n == 0x7FFFFFFE) return -1;
        ++n;
    }
    return n + 1;
}

}  // namespace nls
