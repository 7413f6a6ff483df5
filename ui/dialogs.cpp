// Skeleton: each export passes its call to the system unchanged until its
// conversion lands.
#include "glue.h"
#include "state.h"
DWORD ui::g_dialog_slot;
extern "C" {
INT_PTR WINAPI ui_DialogBoxParamA(HINSTANCE a, LPCSTR b, HWND c, DLGPROC d, LPARAM e) { return DialogBoxParamA(a, b, c, d, e); }
HWND WINAPI ui_CreateDialogParamA(HINSTANCE a, LPCSTR b, HWND c, DLGPROC d, LPARAM e) { return CreateDialogParamA(a, b, c, d, e); }
INT_PTR WINAPI ui_DialogBoxIndirectParamA(HINSTANCE a, LPCDLGTEMPLATEA b, HWND c, DLGPROC d, LPARAM e) { return DialogBoxIndirectParamA(a, b, c, d, e); }
HWND WINAPI ui_CreateDialogIndirectParamA(HINSTANCE a, LPCDLGTEMPLATEA b, HWND c, DLGPROC d, LPARAM e) { return CreateDialogIndirectParamA(a, b, c, d, e); }
}
