// Prints the name of the kernel set the dispatcher picks. Built without
// sanitizers so that it runs under qemu-user, where a CPU model without
// AVX-512 (Haswell) must get the AVX2 set.
#include <cstdio>

#include "kernels/kernels.h"

int main() {
    std::printf("dispatch picks %s\n", mv_kernels()->name);
    return 0;
}
