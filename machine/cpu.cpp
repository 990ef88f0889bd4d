#include "machine/cpu.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>

#include "machine/bus.h"

CpuRegs R;

uint32_t cpu_cur_pc = 0;
cpu_lookup_fn cpu_lookup = nullptr;
cpu_lookup_fn cpu_fallback = nullptr;
void (*cpu_fatal_hook)(void) = nullptr;
uint8_t frame_active = 0;
static jmp_buf frame_jmp;

uint64_t g_icount = 0;
uint64_t g_frame = 0;
uint32_t g_frame_insns = 20000;
uint32_t g_frame_len = 20000;
uint64_t g_frame_start = 0;
uint64_t g_next_vblank = 17000;
uint64_t g_next_frame = 20000;
int32_t g_vint_flag = 0;
int32_t g_in_vblank = 0;

cpu_routine cpu_tail_fn = nullptr;
uint32_t cpu_tail_addr = 0;

enum : uint8_t { SYS_SUPER = 0x20, SYS_MASK = 0xA7 };

// Work-RAM opcodes the games place in RAM and jump to.
enum : uint16_t { OP_JMP_ABS_L = 0x4EF9, OP_RTE = 0x4E73, OP_RTS = 0x4E75 };

static void swap_stacks(void) {
    uint32_t t = R.a[7];
    R.a[7] = R.other_sp;
    R.other_sp = t;
}

uint32_t cpu_get_sr(void) {
    return uint32_t(R.sys) << 8 | uint32_t(R.x) << 4 | uint32_t(R.n) << 3 |
           uint32_t(R.z) << 2 | uint32_t(R.v) << 1 | R.c;
}

static void set_flags(uint32_t sr) {
    R.x = (sr >> 4) & 1;
    R.n = (sr >> 3) & 1;
    R.z = (sr >> 2) & 1;
    R.v = (sr >> 1) & 1;
    R.c = sr & 1;
}

void cpu_set_sr(uint32_t sr) {
    if (((sr >> 8) ^ R.sys) & SYS_SUPER) swap_stacks();
    R.sys = (sr >> 8) & SYS_MASK;
    set_flags(sr);
}

// The routine for a code address: translated, else the fallback's for ROM
// code the translation missed, else none.
static cpu_routine find_routine(uint32_t address) {
    cpu_routine f = cpu_lookup ? cpu_lookup(address) : nullptr;
    if (!f && cpu_fallback && address < 0xFF0000) f = cpu_fallback(address);
    return f;
}

// The work-RAM interpreter: at most three opcodes, one step each. Returns a
// real result, or CPU_TAIL when a JMP lands on a translated routine.
static uint64_t ram_code(uint32_t address) {
    for (;;) {
        if (address < 0xFF0000) cpu_fatal("no recompiled code for address", address);
        CPU_STEP(address);
        switch (gen_read16(address)) {
        case OP_JMP_ABS_L: {
            address = gen_read32(address + 2) & 0xFFFFFF;
            cpu_routine f = find_routine(address);
            if (f) return cpu_tail(f, address);
            break;
        }
        case OP_RTE: {
            uint32_t sr = gen_read16(R.a[7]);
            R.a[7] += 2;
            R.pc = gen_read32(R.a[7]);
            R.a[7] += 4;
            if (((sr >> 8) ^ R.sys) & SYS_SUPER) swap_stacks();
            R.sys = (sr >> 8) & SYS_MASK;
            set_flags(sr);
            return R.pc;
        }
        case OP_RTS:
            R.pc = gen_read32(R.a[7]);
            R.a[7] += 4;
            return R.pc;
        default:
            cpu_fatal("unsupported RAM opcode", address);
        }
    }
}

// One dispatch: the routine's own result, which may be a tail request.
static uint64_t dispatch_once(uint32_t address) {
    address &= 0xFFFFFF;
    cpu_routine f = find_routine(address);
    if (f) return f(address);
    return ram_code(address);
}

uint64_t cpu_continue(void) {
    cpu_routine f = cpu_tail_fn;
    if (f) return f(cpu_tail_addr);
    return dispatch_once(cpu_tail_addr);
}

uint64_t cpu_dispatch(uint32_t addr) {
    uint64_t r = dispatch_once(addr);
    while (r == CPU_TAIL) r = cpu_continue();
    return r;
}

uint64_t cpu_irq(uint32_t pc) {
    uint32_t sr = cpu_get_sr();
    if (!(R.sys & SYS_SUPER)) swap_stacks();
    R.sys = 0x26;
    R.a[7] -= 4;
    gen_write32(R.a[7], pc);
    R.a[7] -= 2;
    gen_write16(R.a[7], uint16_t(sr));
    uint64_t r = cpu_dispatch(gen_read32(0x000078) & 0xFFFFFF);
    if (R.pc != pc) cpu_fatal("interrupt returned to unexpected address", R.pc);
    return r;
}

void cpu_reset(void) {
    for (uint32_t& d : R.d) d = 0;
    for (uint32_t& a : R.a) a = 0;
    R.other_sp = 0;
    R.x = R.n = R.z = R.v = R.c = 0;
    R.sys = 0x27;
    R.a[7] = gen_read32(0x000000);
    R.pc = gen_read32(0x000004) & 0xFFFFFF;
}

int cpu_run_frame(void) {
    if (setjmp(frame_jmp)) {
        frame_active = 0;
        return 1;
    }
    frame_active = 1;
    for (;;) cpu_dispatch(R.pc);
}

void cpu_frame_yield(void) {
    if (!frame_active) return;
    R.pc = cpu_cur_pc;
    longjmp(frame_jmp, 1);
}

void cpu_run(void) {
    for (;;) cpu_dispatch(R.pc);
}

void cpu_fatal(const char* msg, uint32_t addr) {
    fprintf(stderr, "FATAL: %s at %06X (frame %llu, icount %llu)\n", msg,
            unsigned(addr), (unsigned long long)g_frame,
            (unsigned long long)g_icount);
    fflush(stderr);
    // The hook may not return (a capture restores its own state from it);
    // a yield after that must not jump back into this frame's dead stack.
    frame_active = 0;
    if (cpu_fatal_hook) cpu_fatal_hook();
    _Exit(2);
}
