// Buffer rules of the ANSI-over-UTF-16 functions (see a_buffer.h).
#include "a_buffer.h"

namespace nls {

OutputPlan plan_output(int need, int capacity, bool have_buffer) {
    if (capacity < 0 || (capacity > 0 && !have_buffer)) return {0, 0, kErrorInvalidParameter};
    if (capacity == 0) return {need, 0, 0};
    if (capacity >= need) return {need, need, 0};
    return {0, capacity, kErrorInsufficientBuffer};
}

int write_output(const char* answer, int need, char* buffer, int capacity, uint32_t* error) {
    const OutputPlan plan = plan_output(need, capacity, buffer != nullptr);
    for (int i = 0; i < plan.write; ++i) buffer[i] = answer[i];
    *error = plan.error;
    return plan.result;
}

int input_units(const char* text, int count) {
    if (count > 0) return count;
    if (count != -1) return -1;
    int n = 0;
    while (text[n] != 0) {
        if (n == 0x7FFFFFFE) return -1;  // no int holds the length with its NUL
        ++n;
    }
    return n + 1;
}

}  // namespace nls
