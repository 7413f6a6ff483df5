// Skeleton: each export passes its call to the system unchanged until its
// conversion lands.
#include "glue.h"
extern "C" {
LRESULT WINAPI ui_SendMessageA(HWND a, UINT b, WPARAM c, LPARAM d) { return SendMessageA(a, b, c, d); }
LRESULT WINAPI ui_SendDlgItemMessageA(HWND a, int b, UINT c, WPARAM d, LPARAM e) { return SendDlgItemMessageA(a, b, c, d, e); }
BOOL WINAPI ui_PostMessageA(HWND a, UINT b, WPARAM c, LPARAM d) { return PostMessageA(a, b, c, d); }
}
