// Skeleton: each export passes its call to the system unchanged until its
// conversion lands.
#include "glue.h"
extern "C" {
int WINAPI ui_MessageBoxA(HWND a, LPCSTR b, LPCSTR c, UINT d) { return MessageBoxA(a, b, c, d); }
int WINAPI ui_MessageBoxExA(HWND a, LPCSTR b, LPCSTR c, UINT d, WORD e) { return MessageBoxExA(a, b, c, d, e); }
int WINAPI ui_MessageBoxIndirectA(const MSGBOXPARAMSA* a) { return MessageBoxIndirectA(a); }
BOOL WINAPI ui_AppendMenuA(HMENU a, UINT b, UINT_PTR c, LPCSTR d) { return AppendMenuA(a, b, c, d); }
BOOL WINAPI ui_InsertMenuA(HMENU a, UINT b, UINT c, UINT_PTR d, LPCSTR e) { return InsertMenuA(a, b, c, d, e); }
BOOL WINAPI ui_ModifyMenuA(HMENU a, UINT b, UINT c, UINT_PTR d, LPCSTR e) { return ModifyMenuA(a, b, c, d, e); }
BOOL WINAPI ui_InsertMenuItemA(HMENU a, UINT b, BOOL c, LPCMENUITEMINFOA d) { return InsertMenuItemA(a, b, c, d); }
BOOL WINAPI ui_SetMenuItemInfoA(HMENU a, UINT b, BOOL c, LPCMENUITEMINFOA d) { return SetMenuItemInfoA(a, b, c, d); }
BOOL WINAPI ui_GetMenuItemInfoA(HMENU a, UINT b, BOOL c, LPMENUITEMINFOA d) { return GetMenuItemInfoA(a, b, c, d); }
int WINAPI ui_GetMenuStringA(HMENU a, UINT b, LPSTR c, int d, UINT e) { return GetMenuStringA(a, b, c, d, e); }
int WINAPI ui_LoadStringA(HINSTANCE a, UINT b, LPSTR c, int d) { return LoadStringA(a, b, c, d); }
}
