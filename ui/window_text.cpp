// Skeleton: each export passes its call to the system unchanged until its
// conversion lands.
#include "glue.h"
extern "C" {
BOOL WINAPI ui_SetWindowTextA(HWND a, LPCSTR b) { return SetWindowTextA(a, b); }
int WINAPI ui_GetWindowTextA(HWND a, LPSTR b, int c) { return GetWindowTextA(a, b, c); }
int WINAPI ui_GetWindowTextLengthA(HWND a) { return GetWindowTextLengthA(a); }
BOOL WINAPI ui_SetDlgItemTextA(HWND a, int b, LPCSTR c) { return SetDlgItemTextA(a, b, c); }
UINT WINAPI ui_GetDlgItemTextA(HWND a, int b, LPSTR c, int d) { return GetDlgItemTextA(a, b, c, d); }
HWND WINAPI ui_CreateWindowExA(DWORD a, LPCSTR b, LPCSTR c, DWORD d, int e, int f, int g, int h, HWND i, HMENU j, HINSTANCE k, LPVOID l) { return CreateWindowExA(a, b, c, d, e, f, g, h, i, j, k, l); }
}
