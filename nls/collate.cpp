// The profile's comparison and sort keys (collate.h).
#include "collate.h"

namespace nls {

namespace {

constexpr uint8_t kApostrophe = 0x27;
constexpr uint8_t kHyphen = 0x2D;

// Sort key layout: the primary weights, 0x01, in word sort one byte per
// segment for the tie-break, then 0x00. A weight w (1..255) is one byte
// w + 1 for w up to 0xFD and two bytes 0xFF, w - 0xFC above: the codes
// keep the weights' order, none is a prefix of another, and all lie above
// the separator, so a shorter text sorts first.
constexpr uint8_t kSeparator = 0x01;
constexpr int kOneByteWeights = 0xFD;

bool is_symbol(const Collation& c, uint8_t b) { return (c.symbol[b >> 3] >> (b & 7)) & 1; }

uint8_t key_of(const Collation& c, uint32_t flags, uint8_t b) {
    const bool fold = (flags & (kNormIgnoreCase | kLinguisticIgnoreCase)) != 0;
    return c.weight[fold ? c.upper[b] : b];
}

// A text read segment by segment: a segment is a run of passed-over bytes
// (apostrophes and hyphens in word sort; may be empty) and the byte after
// it, or the end.
struct Reader {
    const uint8_t* p;
    const uint8_t* end;  // null: the text ends only at its NUL
    const Collation* c;
    uint32_t flags;
};

struct Segment {
    int run_first;  // the run's first byte, -1 for an empty run
    int element;    // the byte after the run, -1 at the end
};

// The next byte that counts, -1 at the end; symbols dropped under
// NORM_IGNORESYMBOLS.
int peek(Reader& r) {
    for (;;) {
        if (r.end != nullptr && r.p >= r.end) return -1;
        const uint8_t b = *r.p;
        if (b == 0) return -1;
        if ((r.flags & kNormIgnoreSymbols) != 0 && is_symbol(*r.c, b)) {
            ++r.p;
            continue;
        }
        return b;
    }
}

bool passed_over(uint32_t flags, int b) {
    return (flags & kSortStringSort) == 0 && (b == kApostrophe || b == kHyphen);
}

Segment next_segment(Reader& r) {
    Segment s{-1, -1};
    int b = peek(r);
    while (b >= 0 && passed_over(r.flags, b)) {
        if (s.run_first < 0) s.run_first = b;
        ++r.p;
        b = peek(r);
    }
    if (b >= 0) {
        s.element = b;
        ++r.p;
    }
    return s;
}

// The tie-break key of a segment: its run's first byte, else its byte,
// else NUL's (0) at the end.
int tie_key(const Collation& c, uint32_t flags, const Segment& s) {
    if (s.run_first >= 0) return key_of(c, flags, static_cast<uint8_t>(s.run_first));
    if (s.element >= 0) return key_of(c, flags, static_cast<uint8_t>(s.element));
    return 0;
}

// The empty text, for a count of 0 (whose pointer may be null and is
// never read).
constexpr uint8_t kEmpty[1] = {0};

Reader reader(const Collation& c, uint32_t flags, const char* text, int count) {
    const uint8_t* p = reinterpret_cast<const uint8_t*>(text);
    if (count == 0 || p == nullptr) return {kEmpty, nullptr, &c, flags};
    return {p, count < 0 ? nullptr : p + count, &c, flags};
}

// Appends to a key, counting every byte and storing those within capacity;
// a key too long for an int is marked, not counted on.
constexpr int kLongestKey = 0x7FFFFFFF;

struct KeyOut {
    uint8_t* out;
    int capacity;
    int size;
    bool too_long;
    void put(uint8_t b) {
        if (size == kLongestKey) {
            too_long = true;
            return;
        }
        if (out != nullptr && size < capacity) out[size] = b;
        ++size;
    }
};

void put_weight(KeyOut& k, uint8_t w) {
    if (w <= kOneByteWeights) {
        k.put(static_cast<uint8_t>(w + 1));
    } else {
        k.put(0xFF);
        k.put(static_cast<uint8_t>(w - 0xFC));
    }
}

// A segment's tie-break byte, 2 to 4: its rank among the three keys it can
// have when both texts hold the same bytes (the byte's own, or a run
// starting with an apostrophe or a hyphen).
uint8_t tie_byte(const Collation& c, uint32_t flags, const Segment& s) {
    const int own = s.element >= 0 ? key_of(c, flags, static_cast<uint8_t>(s.element)) : 0;
    const int candidates[3] = {own, key_of(c, flags, kApostrophe), key_of(c, flags, kHyphen)};
    const int mine = tie_key(c, flags, s);
    uint8_t rank = 2;
    for (int k : candidates)
        if (k < mine) ++rank;
    return rank;
}

}  // namespace

bool collation_valid(const Collation& c) {
    bool seen[256] = {};
    for (int b = 0; b < 256; ++b) {
        if (seen[c.weight[b]]) return false;
        seen[c.weight[b]] = true;
        const uint8_t u = c.upper[b];
        if ((u == 0) != (b == 0)) return false;
        if ((b == kApostrophe || b == kHyphen) != (u == kApostrophe || u == kHyphen)) return false;
        if ((b == kApostrophe || b == kHyphen) && u != b) return false;
    }
    return c.weight[0] == 0;
}

bool rank_bytes(ByteLess less, void* context, uint8_t weight[256]) {
    // Bottom-up merge sort of the 256 byte values.
    uint8_t a[256], b[256];
    for (int i = 0; i < 256; ++i) a[i] = static_cast<uint8_t>(i);
    uint8_t* from = a;
    uint8_t* to = b;
    for (int width = 1; width < 256; width *= 2) {
        for (int lo = 0; lo < 256; lo += 2 * width) {
            const int mid = lo + width, hi = lo + 2 * width;
            int i = lo, j = mid, o = lo;
            while (i < mid && j < hi) to[o++] = less(from[j], from[i], context) ? from[j++] : from[i++];
            while (i < mid) to[o++] = from[i++];
            while (j < hi) to[o++] = from[j++];
        }
        uint8_t* t = from;
        from = to;
        to = t;
    }
    // A strict total order: each byte strictly before the next.
    for (int i = 0; i + 1 < 256; ++i)
        if (!less(from[i], from[i + 1], context) || less(from[i + 1], from[i], context)) return false;
    for (int i = 0; i < 256; ++i) weight[from[i]] = static_cast<uint8_t>(i);
    return true;
}

int collate(const Collation& c, uint32_t flags, const char* a, int count_a, const char* b, int count_b) {
    Reader ra = reader(c, flags, a, count_a);
    Reader rb = reader(c, flags, b, count_b);
    int tie = 0;
    for (;;) {
        const Segment sa = next_segment(ra);
        const Segment sb = next_segment(rb);
        if (tie == 0) tie = tie_key(c, flags, sa) - tie_key(c, flags, sb);
        if (sa.element < 0 || sb.element < 0) {
            if (sa.element >= 0) return 1;   // b ended first
            if (sb.element >= 0) return -1;  // a ended first
            return tie < 0 ? -1 : tie > 0 ? 1 : 0;
        }
        const int d = key_of(c, flags, static_cast<uint8_t>(sa.element)) -
                      key_of(c, flags, static_cast<uint8_t>(sb.element));
        if (d != 0) return d < 0 ? -1 : 1;
    }
}

int sort_key(const Collation& c, uint32_t flags, const char* text, int count, uint8_t* out, int capacity) {
    KeyOut k{out, capacity, 0, false};
    Reader r = reader(c, flags, text, count);
    for (Segment s = next_segment(r); s.element >= 0; s = next_segment(r))
        put_weight(k, key_of(c, flags, static_cast<uint8_t>(s.element)));
    k.put(kSeparator);
    if ((flags & kSortStringSort) == 0) {
        r = reader(c, flags, text, count);
        for (;;) {
            const Segment s = next_segment(r);
            k.put(tie_byte(c, flags, s));
            if (s.element < 0) break;
        }
    }
    k.put(0x00);
    return k.too_long ? -1 : k.size;
}

}  // namespace nls
