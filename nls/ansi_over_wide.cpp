// ANSI text in and out of the system's UTF-16 functions, through
// morvane.dll's conversions (one byte per unit, code page 1251).
#include "glue.h"

namespace nls {

bool wide_reserve(WideBuffer* b, int units) {
    b->units = units;
    if (units <= static_cast<int>(sizeof b->local / sizeof b->local[0])) {
        b->data = b->local;
        return true;
    }
    b->data = static_cast<WCHAR*>(HeapAlloc(GetProcessHeap(), 0, static_cast<SIZE_T>(units) * sizeof(WCHAR)));
    if (b->data == nullptr) {
        b->units = 0;
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return false;
    }
    return true;
}

void wide_release(WideBuffer* b) {
    if (b->data != nullptr && b->data != b->local) HeapFree(GetProcessHeap(), 0, b->data);
    b->data = nullptr;
    b->units = 0;
}

bool ansi_in(LPCSTR text, WideBuffer* out) {
    const int units = input_units(text, -1);
    if (units < 0 || !wide_reserve(out, units)) return false;
    mvimp_MultiByteToWideChar(kCpAcp, 0, text, units, out->data, units);
    return true;
}

int ansi_out(const WCHAR* answer, int units, LPSTR buffer, int capacity) {
    const OutputPlan plan = plan_output(units, capacity, buffer != nullptr);
    if (plan.write > 0) mvimp_WideCharToMultiByte(kCpAcp, 0, answer, plan.write, buffer, plan.write, nullptr, nullptr);
    if (plan.error != 0) SetLastError(plan.error);
    return plan.result;
}

int bytes_out(const void* answer, int bytes, LPSTR buffer, int capacity) {
    uint32_t error = 0;
    const int result = write_output(static_cast<const char*>(answer), bytes, buffer, capacity, &error);
    if (error != 0) SetLastError(error);
    return result;
}

bool record_wide(LCTYPE item, WideBuffer* out) {
    char text[128];
    const int size = mvimp_GetLocaleInfoA(g_profile.lcid, item, nullptr, 0);
    if (size <= 0 || size > static_cast<int>(sizeof text)) return false;
    mvimp_GetLocaleInfoA(g_profile.lcid, item, text, size);
    if (!wide_reserve(out, size)) return false;
    mvimp_MultiByteToWideChar(kCpAcp, 0, text, size, out->data, size);
    return true;
}

}  // namespace nls
