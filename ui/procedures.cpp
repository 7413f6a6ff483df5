// Skeleton: each export passes its call to the system unchanged until its
// conversion lands.
#include "glue.h"
extern "C" {
LRESULT WINAPI ui_DefWindowProcA(HWND a, UINT b, WPARAM c, LPARAM d) { return DefWindowProcA(a, b, c, d); }
LRESULT WINAPI ui_DefDlgProcA(HWND a, UINT b, WPARAM c, LPARAM d) { return DefDlgProcA(a, b, c, d); }
LRESULT WINAPI ui_DefFrameProcA(HWND a, HWND b, UINT c, WPARAM d, LPARAM e) { return DefFrameProcA(a, b, c, d, e); }
LRESULT WINAPI ui_DefMDIChildProcA(HWND a, UINT b, WPARAM c, LPARAM d) { return DefMDIChildProcA(a, b, c, d); }
LRESULT WINAPI ui_CallWindowProcA(WNDPROC a, HWND b, UINT c, WPARAM d, LPARAM e) { return CallWindowProcA(a, b, c, d, e); }
}
