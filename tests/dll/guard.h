// Buffers that end at an inaccessible page, and calls that survive a fault.
//
// guard_alloc places a block so that its last byte is the last byte before
// a PAGE_NOACCESS page: reading or writing one byte past the block faults at
// once. The rest of the block's pages is filled with a known value, so a
// test can also see a stray write before the block.
//
// guarded_call makes one call through the export's stdcall prototype with
// a vectored exception handler armed. When the call faults, the handler
// records what and where, and resumes the thread in a recovery stub that
// unwinds to guarded_call's own frame; the test then reports the case as a
// failure instead of the runner dying.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>

struct GuardedBlock {
    uint8_t* region;  // start of the reservation (the first accessible page)
    size_t pages;     // accessible pages before the guard
    uint8_t* data;    // the block: data + size is the first inaccessible byte
    size_t size;
};

// size bytes right before a PAGE_NOACCESS page, every byte of the
// accessible pages set to fill. size 0 puts data on the guard page itself.
GuardedBlock guard_alloc(size_t size, uint8_t fill);
// The same, with the block holding a copy of src (size bytes).
GuardedBlock guard_alloc_copy(const void* src, size_t size, uint8_t fill);
void guard_free(GuardedBlock& b);

// True when every accessible byte of the block's pages outside
// [data + from, data + to) still holds fill.
bool guard_untouched_outside(const GuardedBlock& b, size_t from, size_t to, uint8_t fill);

struct GuardResult {
    bool faulted;
    uint32_t code;     // exception code
    uint32_t address;  // data address of an access violation
    uint32_t eip;      // where it happened
    uint32_t value;    // EAX of a call that returned
};

// Calls fn with nargs 32-bit argument slots (args[0] is the first argument).
GuardResult guarded_call_slots(const void* fn, const uint32_t* args, uint32_t nargs);

template <typename T>
uint32_t guard_slot(T v) {
    static_assert(sizeof(T) <= 4, "one 32-bit slot per argument");
    if constexpr (std::is_null_pointer_v<T>) return 0;
    else if constexpr (std::is_pointer_v<T>) return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(v));
    else return static_cast<uint32_t>(v);
}

template <typename Fn, typename... A>
GuardResult guarded_call(Fn fn, A... args) {
    const uint32_t slots[sizeof...(A) + 1] = {guard_slot(args)..., 0};
    return guarded_call_slots(reinterpret_cast<const void*>(fn), slots, sizeof...(A));
}

// "no fault" or a description of the fault, for failure messages.
std::string describe(const GuardResult& r);
