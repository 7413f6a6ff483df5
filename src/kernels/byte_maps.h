// The byte maps the bulk case and OEM exports apply, by ByteMapId.
#pragma once

#include "kernels/kernels.h"
#include "tables/byte_table.h"
#include "tables/case_tables.h"
#include "tables/oem_tables.h"

inline constexpr const ByteTable* ByteMapTables[ByteMapCount] = {
    &UpperTable,
    &LowerTable,
    &AnsiToOemTable,
    &OemToAnsiTable,
};
