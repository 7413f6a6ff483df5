// The scalar kernel set: the reference loops of scalar.h, for any i686.
#include "kernels/scalar.h"

const KernelSet ScalarKernels = {
    "scalar",
    scalar_map_bytes,
    scalar_widen,
    scalar_narrow,
    scalar_equal_prefix,
    scalar_byte_length,
    scalar_unit_length,
};
