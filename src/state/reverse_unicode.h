// ReverseUnicodeTable: the library's one piece of state, below both the
// exports (langfunc/) and the kernels (kernels/), which search it.
//
// The table is built from the constant AnsiToUnicodeTable by the first
// accepted WideCharToMultiByte call, once however many threads make it, and
// forgotten by the unload step so that a later load starts from "not built".
// All storage is reserved in the library: building cannot fail and needs no
// allocator.
#pragma once

#include <cstdint>

extern "C" {

// Builds the table unless it is built; returns once it is.
void mv_ensure_reverse_table();

// The byte k with AnsiToUnicodeTable[k] == unit, or -1. Needs the table
// built.
int mv_reverse_lookup(uint16_t unit);

// The unload step: forgets the table. Called by the entry point at
// DLL_PROCESS_DETACH.
void mv_ReleaseReverseUnicodeTable();

}  // extern "C"

// For the unit tests: true once the table is built, false after loading
// and after mv_ReleaseReverseUnicodeTable.
bool mv_reverse_unicode_table_built();
