#include "stack_probe.h"

// cdecl frame: [ebp+8] fn, [ebp+12] args, [ebp+16] nargs, [ebp+20] out.
// EBX holds ESP from before the pushes; it is callee-saved, so a correct
// callee hands it back unchanged.
asm(R"(
    .text
    .globl _mv_stack_probe
_mv_stack_probe:
    pushl %ebp
    movl  %esp, %ebp
    pushl %ebx
    pushl %esi
    pushl %edi
    movl  12(%ebp), %esi
    movl  16(%ebp), %ecx
    movl  %esp, %ebx
1:
    testl %ecx, %ecx
    jz    2f
    pushl -4(%esi,%ecx,4)
    decl  %ecx
    jmp   1b
2:
    call  *8(%ebp)
    movl  %ebx, %ecx
    subl  %esp, %ecx
    movl  20(%ebp), %edx
    movl  %ecx, (%edx)
    leal  -12(%ebp), %esp
    popl  %edi
    popl  %esi
    popl  %ebx
    popl  %ebp
    ret
)");
