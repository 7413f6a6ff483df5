// Case conversion and letter classification over code page 1251.
// The string forms take one table lookup per byte up to the NUL; the
// counted forms run through the dispatched kernels. Nothing allocates,
// nothing is measured first.
#include "langfunc/langfunc.h"
#include "kernels/kernels.h"
#include "kernels/scalar.h"
#include "tables/case_tables.h"

#include <cstdint>

namespace {

// Argument values below 0x10000 are single characters. Windows never maps
// memory in the first 64 KiB, so such a value cannot be a string address;
// taking it as a character keeps a host that passes one from faulting.
constexpr uintptr_t FirstStringAddress = 0x10000;

char* convert_string_or_char(char* arg, const ByteTable& table) {
    const uintptr_t value = reinterpret_cast<uintptr_t>(arg);
    if (value < FirstStringAddress) {
        return reinterpret_cast<char*>(static_cast<uintptr_t>(table[value & 0xFF]));
    }
    for (char* p = arg; *p != 0; ++p) {
        *p = static_cast<char>(table[static_cast<uint8_t>(*p)]);
    }
    return arg;
}

// The count is read as signed: 0 or negative converts nothing.
uint32_t convert_buffer(char* buf, uint32_t len, ByteMapId map) {
    const int32_t count = static_cast<int32_t>(len);
    if (count <= 0)
        return len;
    uint8_t* p = reinterpret_cast<uint8_t*>(buf);
    const uint32_t n = static_cast<uint32_t>(count);
    if (n < KernelMinLength)
        scalar_map_bytes(map, p, p, n);
    else
        mv_kernels()->map_bytes(map, p, p, n);
    return len;
}

}  // namespace

extern "C" {

char* MV_WINAPI mv_CharUpperA(char* arg) { return convert_string_or_char(arg, UpperTable); }
char* MV_WINAPI mv_CharLowerA(char* arg) { return convert_string_or_char(arg, LowerTable); }

uint32_t MV_WINAPI mv_CharUpperBuffA(char* buf, uint32_t len) {
    return convert_buffer(buf, len, MapUpper);
}
uint32_t MV_WINAPI mv_CharLowerBuffA(char* buf, uint32_t len) {
    return convert_buffer(buf, len, MapLower);
}

int32_t MV_WINAPI mv_IsCharAlphaA(uint32_t ch) { return LetterSet[ch & 0xFF] ? MvTrue : 0; }

int32_t MV_WINAPI mv_IsCharUpperA(uint32_t ch) {
    const uint8_t c = ch & 0xFF;
    return UpperTable[c] == c ? mv_IsCharAlphaA(ch) : 0;
}

int32_t MV_WINAPI mv_IsCharLowerA(uint32_t ch) {
    const uint8_t c = ch & 0xFF;
    return LowerTable[c] == c ? mv_IsCharAlphaA(ch) : 0;
}

}  // extern "C"
