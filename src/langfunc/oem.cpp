// OEM (866) <-> ANSI (1251): one byte out for each byte in. Both forms run
// through the dispatched kernels; the string forms first find the NUL with
// byte_length.
//
// Source and destination may be the same buffer: each byte is read before
// the byte at the same position is written.
#include "langfunc/langfunc.h"
#include "kernels/byte_maps.h"
#include "kernels/kernels.h"
#include "kernels/scalar.h"

namespace {

// The buffers of n bytes at s and d partly overlap: neither the same
// buffer nor two apart.
inline bool partly_overlap(const uint8_t* s, const uint8_t* d, uint32_t n) {
    return d != s && d < s + n && s < d + n;
}

// Translates up to the source's NUL. The NUL itself is not written, so a
// separate destination is left unterminated. The kernels take the same
// buffer or two apart; buffers that partly overlap keep the byte-by-byte
// order, reading each byte just before the byte at its position is
// written, as the loop here always did.
void translate_string(ByteMapId map, const char* src, char* dst) {
    const uint8_t* s = reinterpret_cast<const uint8_t*>(src);
    uint8_t* d = reinterpret_cast<uint8_t*>(dst);
    const KernelSet* k = mv_kernels();
    const uint32_t n = k->byte_length(s, KernelMaxLength);
    if (partly_overlap(s, d, n)) {
        const ByteTable& t = *ByteMapTables[map];
        for (uint32_t i = 0;; ++i) {
            const uint8_t b = s[i];
            if (b == 0)
                return;
            d[i] = t.at[b];
        }
    }
    if (n < KernelMinLength)
        scalar_map_bytes(map, s, d, n);
    else
        k->map_bytes(map, s, d, n);
}

// Translates exactly len bytes, NULs included; a count that is 0 or
// negative as a signed number translates nothing.
void translate_counted(ByteMapId map, const char* src, char* dst, uint32_t len) {
    const int32_t count = static_cast<int32_t>(len);
    if (count <= 0)
        return;
    const uint8_t* s = reinterpret_cast<const uint8_t*>(src);
    uint8_t* d = reinterpret_cast<uint8_t*>(dst);
    const uint32_t n = static_cast<uint32_t>(count);
    // The kernels take the same buffer or two apart; buffers that partly
    // overlap keep the byte-by-byte order of the scalar loop.
    if (n < KernelMinLength || partly_overlap(s, d, n))
        scalar_map_bytes(map, s, d, n);
    else
        mv_kernels()->map_bytes(map, s, d, n);
}

}  // namespace

extern "C" {

int32_t MV_WINAPI mv_CharToOemA(const char* src, char* dst) {
    translate_string(MapAnsiToOem, src, dst);
    return MvTrue;
}

int32_t MV_WINAPI mv_OemToCharA(const char* src, char* dst) {
    translate_string(MapOemToAnsi, src, dst);
    return MvTrue;
}

int32_t MV_WINAPI mv_CharToOemBuffA(const char* src, char* dst, uint32_t len) {
    translate_counted(MapAnsiToOem, src, dst, len);
    return MvTrue;
}

int32_t MV_WINAPI mv_OemToCharBuffA(const char* src, char* dst, uint32_t len) {
    translate_counted(MapOemToAnsi, src, dst, len);
    return MvTrue;
}

}  // extern "C"
