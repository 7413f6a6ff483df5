// OEM (866) <-> ANSI (1251): one byte out for each byte in. The string forms
// look up one byte at a time up to the NUL; the counted forms run through
// the dispatched kernels.
//
// Source and destination may be the same buffer: each byte is read before
// the byte at the same position is written.
#include "langfunc/langfunc.h"
#include "kernels/kernels.h"
#include "kernels/scalar.h"
#include "tables/oem_tables.h"

namespace {

// Translates up to the source's NUL. The NUL itself is not written, so a
// separate destination is left unterminated.
void translate_string(const ByteTable& t, const char* src, char* dst) {
    for (int32_t i = 0;; ++i) {
        const uint8_t b = static_cast<uint8_t>(src[i]);
        if (b == 0)
            return;
        dst[i] = static_cast<char>(t.at[b]);
    }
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
    const bool overlap = d != s && d < s + n && s < d + n;
    if (n < KernelMinLength || overlap)
        scalar_map_bytes(map, s, d, n);
    else
        mv_kernels()->map_bytes(map, s, d, n);
}

}  // namespace

extern "C" {

int32_t MV_WINAPI mv_CharToOemA(const char* src, char* dst) {
    translate_string(AnsiToOemTable, src, dst);
    return MvTrue;
}

int32_t MV_WINAPI mv_OemToCharA(const char* src, char* dst) {
    translate_string(OemToAnsiTable, src, dst);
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
