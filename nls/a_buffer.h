// The buffer rules of an ANSI function answered through its UTF-16 form:
// how long the caller's input is, and what the caller's output buffer gets.
// morvane.dll converts one byte to one UTF-16 unit and back, so the ANSI
// answer has exactly as many bytes as the UTF-16 answer has units (its NUL
// included); these rules only need that size and the caller's capacity.
// Portable: the DLL, the unit tests and the fuzzer share them.
#pragma once

#include <cstdint>

namespace nls {

inline constexpr uint32_t kErrorInvalidParameter = 87;
inline constexpr uint32_t kErrorInsufficientBuffer = 122;

// What an ANSI function returns and writes for an answer of `need` bytes
// (NUL included, need >= 1) and a caller's buffer of `capacity` bytes at
// `buffer`:
// - capacity < 0, or capacity > 0 with no buffer: 0, ERROR_INVALID_PARAMETER,
//   nothing written;
// - capacity 0: a size query, the result is need, nothing written;
// - capacity >= need: need bytes written, the result is need;
// - 0 < capacity < need: the first capacity bytes are written (the system's
//   conversion fills the buffer before it gives up), the result is 0 and
//   the error ERROR_INSUFFICIENT_BUFFER.
struct OutputPlan {
    int result;
    int write;       // bytes of the answer to copy into the buffer
    uint32_t error;  // last-error to set, 0 for none
};
OutputPlan plan_output(int need, int capacity, bool have_buffer);

// Copies the answer into the buffer by the plan; returns the plan's result
// and stores its error (0 for none). `answer` holds need bytes.
int write_output(const char* answer, int need, char* buffer, int capacity, uint32_t* error);

// The units an input string of `count` bytes covers: count itself when it
// is positive, the length up to and including the NUL when it is -1. 0 and
// other negative counts give -1 (ERROR_INVALID_PARAMETER, as the system's
// conversions answer them).
int input_units(const char* text, int count);

}  // namespace nls
