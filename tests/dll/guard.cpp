/*
 * Calls a function on raw 32-bit stack slots and turns a fault inside it into a returned record.
 * guarded_call_slots clears g_frame, then mv_guarded_enter saves its stack position there, pushes
 * the slots and arms the frame. On a fault, guard_handler fills in the same frame and redirects
 * the thread to mv_guarded_recover, which returns through the entry's own stack frame. The block
 * functions supply memory whose end provokes such faults. Since g_frame is shared, guarded calls
 * must not overlap or nest.
 */
#include "guard.h"

#include <cstdio>

namespace {

constexpr size_t PageSize = 4096;

// What the recovery needs, and what the handler found. One call is armed at
// a time, on one thread; faults on other threads are not ours to handle.
struct GuardFrame {
    // The assembly writes this field at offset 0, saved_ebp at 4 and armed at 8, so these three
    // must stay first, in this order and four bytes wide.
    uint32_t saved_esp;  // ESP inside mv_guarded_enter after saving EBX/ESI/EDI
    uint32_t saved_ebp;  // its frame pointer
    volatile uint32_t armed;
    DWORD thread;
    uint32_t code, address, eip;
    bool faulted;
};

GuardFrame g_frame;

}  // namespace

extern "C" {
uint32_t __cdecl mv_guarded_enter(const void* fn, const uint32_t* args, uint32_t nargs,
                                  GuardFrame* frame);
// Entered by setting Eip, not by a call: EBP must already be restored. It clears the direction
// flag, which the interrupted code may have left set, and returns 0.
void mv_guarded_recover();
}

// cdecl frame: [ebp+8] fn, [ebp+12] args, [ebp+16] nargs, [ebp+20] frame.
// The frame's saved ESP/EBP let the recovery stub unwind to here from any
// depth of the faulting call, restoring the callee-saved registers.
asm(R"(
    .text
    .globl _mv_guarded_enter
_mv_guarded_enter:
    pushl %ebp
    movl  %esp, %ebp
    pushl %ebx
    pushl %esi
    pushl %edi
    movl  20(%ebp), %edx
    movl  %esp, 0(%edx)
    movl  %ebp, 4(%edx)
    movl  12(%ebp), %esi
    movl  16(%ebp), %ecx
1:
    testl %ecx, %ecx
    jz    2f
    pushl -4(%esi,%ecx,4)
    decl  %ecx
    jmp   1b
2:
    movl  20(%ebp), %edx
    movl  $1, 8(%edx)
    call  *8(%ebp)
    movl  20(%ebp), %edx
    movl  $0, 8(%edx)
    leal  -12(%ebp), %esp
    popl  %edi
    popl  %esi
    popl  %ebx
    popl  %ebp
    ret

    .globl _mv_guarded_recover
_mv_guarded_recover:
    cld
    leal  -12(%ebp), %esp
    popl  %edi
    popl  %esi
    popl  %ebx
    popl  %ebp
    xorl  %eax, %eax
    ret
)");

namespace {

LONG CALLBACK guard_handler(EXCEPTION_POINTERS* ep) {
    GuardFrame& f = g_frame;
    if (!f.armed || f.thread != GetCurrentThreadId()) return EXCEPTION_CONTINUE_SEARCH;
    const EXCEPTION_RECORD* rec = ep->ExceptionRecord;
    // Informational exceptions (debug output, thread names) are not faults.
    if ((rec->ExceptionCode & 0xC0000000u) != 0xC0000000u) return EXCEPTION_CONTINUE_SEARCH;
    // Disarmed first, so a further fault during recovery goes to the other handlers instead of
    // looping here.
    f.armed = 0;
    f.faulted = true;
    f.code = rec->ExceptionCode;
    // For an access violation, element 0 tells the kind of access and element 1 the data address.
    f.address = rec->NumberParameters >= 2 ? static_cast<uint32_t>(rec->ExceptionInformation[1]) : 0;
    f.eip = ep->ContextRecord->Eip;
    ep->ContextRecord->Esp = f.saved_esp;
    ep->ContextRecord->Ebp = f.saved_ebp;
    ep->ContextRecord->Eip = static_cast<DWORD>(reinterpret_cast<uintptr_t>(&mv_guarded_recover));
    return EXCEPTION_CONTINUE_EXECUTION;
}

void install_handler_once() {
    static PVOID handle = AddVectoredExceptionHandler(1, guard_handler);
    (void)handle;
}

}  // namespace

GuardedBlock guard_alloc(size_t size, uint8_t fill) {
    // The extra page leaves at least one filled byte before the block, even for whole multiples:
    // size 4096 gives 2 pages and data at region + 4096, size 4 gives 1 page and data at region +
    // 4092.
    const size_t pages = size / PageSize + 1;
    auto* region = static_cast<uint8_t*>(
        VirtualAlloc(nullptr, (pages + 1) * PageSize, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
    if (region == nullptr) {
        fprintf(stderr, "VirtualAlloc failed\n");
        abort();
    }
    for (size_t i = 0; i < pages * PageSize; ++i) region[i] = fill;
    DWORD old = 0;
    if (!VirtualProtect(region + pages * PageSize, PageSize, PAGE_NOACCESS, &old)) {
        fprintf(stderr, "VirtualProtect failed\n");
        abort();
    }
    return {region, pages, region + pages * PageSize - size, size};
}

GuardedBlock guard_alloc_copy(const void* src, size_t size, uint8_t fill) {
    GuardedBlock b = guard_alloc(size, fill);
    const auto* s = static_cast<const uint8_t*>(src);
    for (size_t i = 0; i < size; ++i) b.data[i] = s[i];
    return b;
}

void guard_free(GuardedBlock& b) {
    if (b.region != nullptr) VirtualFree(b.region, 0, MEM_RELEASE);
    // Clearing the block makes a second guard_free do nothing.
    b = {};
}

bool guard_untouched_outside(const GuardedBlock& b, size_t from, size_t to, uint8_t fill) {
    const uint8_t* lo = b.data + from;
    const uint8_t* hi = b.data + to;
    for (const uint8_t* p = b.region; p < b.region + b.pages * PageSize; ++p) {
        if ((p < lo || p >= hi) && *p != fill) return false;
    }
    return true;
}

GuardResult guarded_call_slots(const void* fn, const uint32_t* args, uint32_t nargs) {
    install_handler_once();
    g_frame = {};
    g_frame.thread = GetCurrentThreadId();
    const uint32_t value = mv_guarded_enter(fn, args, nargs, &g_frame);
    GuardResult r{};
    r.faulted = g_frame.faulted;
    r.code = g_frame.code;
    r.address = g_frame.address;
    r.eip = g_frame.eip;
    r.value = r.faulted ? 0 : value;
    return r;
}

std::string describe(const GuardResult& r) {
    if (!r.faulted) return "no fault";
    char text[96];
    snprintf(text, sizeof text, "exception 0x%08lX at eip 0x%08lX, address 0x%08lX",
             static_cast<unsigned long>(r.code), static_cast<unsigned long>(r.eip),
             static_cast<unsigned long>(r.address));
    return text;
}
