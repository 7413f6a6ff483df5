// The Windows side of the profile's collation and of the companion's own
// module: the collation read from morvane.dll at load (collate.h), the
// sort keys LCMapStringA hands out for the profile's locale, and this
// DLL's module handle (GetProcAddress hands out its exports).
#pragma once

#include <windows.h>

#include "collate.h"

namespace nls {

// Filled by the entry point before any export can run; constant after.
extern Collation g_collation;
extern HMODULE g_module;

// Reads the order, the upper case and the symbols from morvane.dll (and
// the system's character types); false when they do not form a valid
// collation.
bool read_collation(Collation* c);

// LCMapStringA with LCMAP_SORTKEY in `flags`: the profile's keys for the
// profile's locale, the system's for another language's, with Win32's
// checks of arguments and flags.
int sort_key_a(LCID lcid, DWORD flags, LPCSTR text, int count, LPSTR buffer, int capacity);

}  // namespace nls
