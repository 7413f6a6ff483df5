// Reference model of morvane-nls.dll's ANSI buffer rules (nls/a_buffer.h),
// written from the system's documented behaviour of an ANSI function that
// answers through its UTF-16 form: a size query returns the size, a buffer
// that holds the answer gets all of it, a smaller one gets its capacity's
// worth and the call fails with ERROR_INSUFFICIENT_BUFFER, a negative size
// or a missing buffer fails with ERROR_INVALID_PARAMETER.
#pragma once

#include <cstdint>

struct NlsBufferRef {
    int result;
    int written;
    uint32_t error;
};

inline NlsBufferRef nls_buffer_ref(int need, int capacity, bool have_buffer) {
    if (capacity < 0) return {0, 0, 87};
    if (capacity == 0) return {need, 0, 0};
    if (!have_buffer) return {0, 0, 87};
    if (need <= capacity) return {need, need, 0};
    return {0, capacity, 122};
}

// The units a counted or NUL-terminated input covers, -1 when invalid.
inline int nls_input_units_ref(const char* text, int count) {
    if (count == -1) {
        int n = 0;
        while (text[n]) ++n;
        return n + 1;
    }
    return count >= 1 ? count : -1;
}
