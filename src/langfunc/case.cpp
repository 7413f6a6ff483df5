// Case conversion and letter classification over code page 1251.
// Both forms run through the dispatched kernels: the string forms find
// the NUL with byte_length, then map the bytes before it as the counted
// forms do. Nothing allocates.
#include "langfunc/langfunc.h"
#include "kernels/byte_maps.h"
#include "kernels/kernels.h"
#include "kernels/scalar.h"
#include "tables/case_tables.h"

#include <cstdint>

namespace {

// Argument values below 0x10000 are single characters. Windows never maps
// memory in the first 64 KiB, so such a value cannot be a string address;
// taking it as a character keeps a host that passes one from faulting.
constexpr uintptr_t FirstStringAddress = 0x10000;

// Maps n bytes in place: the scalar loop below KernelMinLength, a kernel
// from there on.
void map_in_place(const KernelSet* k, ByteMapId map, uint8_t* p, uint32_t n) {
    if (n < KernelMinLength)
        scalar_map_bytes(map, p, p, n);
    else
        k->map_bytes(map, p, p, n);
}

// The string form converts in place up to the NUL, which stays.
char* convert_string_or_char(char* arg, ByteMapId map) {
    const uintptr_t value = reinterpret_cast<uintptr_t>(arg);
    if (value < FirstStringAddress) {
        return reinterpret_cast<char*>(static_cast<uintptr_t>((*ByteMapTables[map])[value & 0xFF]));
    }
    uint8_t* p = reinterpret_cast<uint8_t*>(arg);
    const KernelSet* k = mv_kernels();
    map_in_place(k, map, p, k->byte_length(p, KernelMaxLength));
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

char* MV_WINAPI mv_CharUpperA(char* arg) { return convert_string_or_char(arg, MapUpper); }
char* MV_WINAPI mv_CharLowerA(char* arg) { return convert_string_or_char(arg, MapLower); }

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
