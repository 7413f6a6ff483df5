// OEM (866) <-> ANSI (1251): one table lookup per byte, same length out as in.
//
// Source and destination may be the same buffer: each byte is read before
// the byte at the same position is written.
#include "langfunc/langfunc.h"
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
void translate_counted(const ByteTable& t, const char* src, char* dst, uint32_t len) {
    const int32_t n = static_cast<int32_t>(len);
    for (int32_t i = 0; i < n; ++i)
        dst[i] = static_cast<char>(t.at[static_cast<uint8_t>(src[i])]);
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
    translate_counted(AnsiToOemTable, src, dst, len);
    return MvTrue;
}

int32_t MV_WINAPI mv_OemToCharBuffA(const char* src, char* dst, uint32_t len) {
    translate_counted(OemToAnsiTable, src, dst, len);
    return MvTrue;
}

}  // extern "C"
