// Calls a function with arguments pushed as 32-bit slots and measures how
// many bytes it removed from the stack. Written in assembly so that no frame
// pointer restore can hide a callee that pops the wrong amount.
#pragma once

#include <cstdint>

extern "C" {
// Pushes args[nargs-1] .. args[0], calls fn, stores (ESP before the pushes)
// minus (ESP after the call) in *left_on_stack, restores ESP and returns EAX.
// A __stdcall callee that removes exactly its arguments leaves 0.
uint32_t __cdecl mv_stack_probe(const void* fn, const uint32_t* args, uint32_t nargs,
                                int32_t* left_on_stack);
}
