// The SSSE3 kernel set. Functions that need the instructions carry them
// in their own target attribute, so nothing outside this file is compiled
// for SSSE3; dispatch.cpp hands this set out only on a CPU that has them.
#include "kernels/scalar.h"

const KernelSet Ssse3Kernels = {
    "ssse3",
    scalar_map_bytes,
    scalar_widen,
    scalar_narrow,
    scalar_equal_prefix,
};
