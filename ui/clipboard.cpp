// Skeleton: each export passes its call to the system unchanged until its
// conversion lands.
#include "glue.h"
#include "state.h"
void ui::release_clipboard_text() {}
extern "C" {
HANDLE WINAPI ui_SetClipboardData(UINT a, HANDLE b) { return SetClipboardData(a, b); }
HANDLE WINAPI ui_GetClipboardData(UINT a) { return GetClipboardData(a); }
}
