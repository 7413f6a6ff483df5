// The stage of ReverseUnicodeTable, for the unit tests: true once a
// WideCharToMultiByte call has built it, false after loading and after
// mv_ReleaseReverseUnicodeTable.
#pragma once

bool mv_reverse_unicode_table_built();
