// The translated-code runtime: the 68000 register file, the instruction
// counters that stand in for time, the per-instruction step, the dispatcher,
// the level-6 interrupt, the frame runner and the fatal stop.
//
// Time is counted in instructions, not cycles. There is no exception
// processing: traps, address errors and privilege violations never happen
// in translated code; only the vertical interrupt exists.
//
// Cross-routine jumps must not grow the host stack, and C++ guarantees no
// tail calls, so routines hand such jumps back as a "tail" request
// (CPU_TAIL) that the nearest caller running cpu_call() continues. Host stack
// depth therefore follows only 68000 subroutine calls and interrupts.
//
// The frame yield jumps (longjmp) over every host frame between the frame
// runner and the frame-start event: nothing on that path (generated routines,
// cpu_call, cpu_dispatch, cpu_irq, the bus events and the host callbacks
// they reach) may own a C++ object with a destructor.
#pragma once
#include <cstdint>

#include "machine/vdp.h"

struct CpuRegs {
    uint32_t d[8];
    uint32_t a[8];        // a[7] is always the active stack pointer
    uint32_t other_sp;    // the inactive stack pointer
    uint32_t pc;
    uint8_t x, n, z, v, c;
    uint8_t sys;          // status register upper byte, masked with 0xA7
};

extern CpuRegs R;

// A generated routine: entered at any of its instruction addresses.
typedef uint64_t (*cpu_routine)(uint32_t addr);
typedef cpu_routine (*cpu_lookup_fn)(uint32_t addr);

extern uint32_t cpu_cur_pc;
extern cpu_lookup_fn cpu_lookup;
// Code the translation missed: asked when cpu_lookup has no routine for an
// address below work RAM. It may give a routine that runs the code there
// another way (the console oracle) until control reaches translated code;
// none, or no fallback set, leaves the fatal stop.
extern cpu_lookup_fn cpu_fallback;
extern void (*cpu_fatal_hook)(void);
extern uint8_t frame_active;

extern uint64_t g_icount;
extern uint64_t g_frame;
extern uint32_t g_frame_insns;
extern uint32_t g_frame_len;     // never 0: the events keep it at least 1
extern uint64_t g_frame_start;
extern uint64_t g_next_vblank;
extern uint64_t g_next_frame;
extern int32_t g_vint_flag;
extern int32_t g_in_vblank;


// Bus events (console bus module); reached only from the step.
void gen_on_vblank_start(void);
void gen_on_frame_start(void);

// --- tail-jump protocol -------------------------------------------------
// A routine result of CPU_TAIL means "continue with cpu_tail_fn at
// cpu_tail_addr" (or, when cpu_tail_fn is null, "dispatch cpu_tail_addr").
// Real results are RTS/RTE values and never reach this value.
constexpr uint64_t CPU_TAIL = ~uint64_t{0};
extern cpu_routine cpu_tail_fn;
extern uint32_t cpu_tail_addr;

// Continues one pending tail request; returns that routine's result.
uint64_t cpu_continue(void);

// Leave the current routine and continue in fn at addr (tail call).
static inline uint64_t cpu_tail(cpu_routine fn, uint32_t addr) {
    cpu_tail_fn = fn;
    cpu_tail_addr = addr;
    return CPU_TAIL;
}
// Leave the current routine and continue at a computed address (tail call
// of cpu_dispatch).
static inline uint64_t cpu_tail_dispatch(uint32_t addr) {
    cpu_tail_fn = nullptr;
    cpu_tail_addr = addr;
    return CPU_TAIL;
}
// Call a routine and run its tail requests until a real return.
static inline uint64_t cpu_call(cpu_routine fn, uint32_t addr) {
    uint64_t r = fn(addr);
    while (r == CPU_TAIL) r = cpu_continue();
    return r;
}

// --- runtime entry points -----------------------------------------------
uint64_t cpu_dispatch(uint32_t addr);   // runs to a real return (never CPU_TAIL)
uint64_t cpu_irq(uint32_t pc);
void cpu_reset(void);
int cpu_run_frame(void);
void cpu_frame_yield(void);
[[noreturn]] void cpu_run(void);
[[noreturn]] void cpu_fatal(const char* msg, uint32_t addr);
uint32_t cpu_get_sr(void);
void cpu_set_sr(uint32_t sr);

// --- the instruction step -----------------------------------------------
// Inline before every instruction, with the instruction's own address. The
// common path: one store, one load of sys, two compares, one increment and
// one test of the pending interrupt.
#define CPU_STEP(P) CPU_STEP_SYNC(P, (void)0)

// The same step with SYNC run before each event and before the interrupt:
// translated code that keeps its condition codes in locals writes them back
// to R there, the only places inside a step where the runtime can look.
#define CPU_STEP_SYNC(P, SYNC)                                             \
    do {                                                                   \
        for (;;) {                                                         \
            cpu_cur_pc = (P);                                              \
            uint8_t step_s_ = R.sys;                                       \
            uint64_t step_i_ = g_icount;                                   \
            if (__builtin_expect(step_i_ >= g_next_vblank, 0)) {           \
                SYNC;                                                      \
                gen_on_vblank_start();                                     \
                step_i_ = g_icount;                                        \
            }                                                              \
            if (__builtin_expect(step_i_ < g_next_frame, 1))               \
                g_icount = step_i_ + 1;                                    \
            else {                                                         \
                SYNC;                                                      \
                gen_on_frame_start();                                      \
                g_icount = g_icount + 1;                                   \
            }                                                              \
            if (__builtin_expect(g_vint_flag == 0, 1) ||                   \
                !(g_vreg[1] & 0x20) || (step_s_ & 6) == 6)                 \
                break;                                                     \
            SYNC;                                                          \
            g_vint_flag = 0;                                               \
            cpu_irq(P);                                                    \
        }                                                                  \
    } while (0)

// --- runs of steps -------------------------------------------------------
// A straight run of K instructions that cannot change what the step looks
// at (no status-register write, no call or jump before its last
// instruction) takes one check at its head instead of K steps: when no
// event falls inside it and no interrupt would be taken, every step would
// only count and set cpu_cur_pc, so the head counts all K at once and sets
// cpu_cur_pc to the last instruction (FLAG = 1). Otherwise FLAG = 0 and the
// run's instructions step one by one (CPU_RUN_STEP). Anything inside the
// run that lets the runtime look (a bus access off the inline path, a fatal
// stop) first calls CPU_RUN_LEAVE with its own address and the instructions
// after it, which makes the count and cpu_cur_pc exact there and steps the
// rest one by one.
static inline bool cpu_irq_would_wait(void) {
    return g_vint_flag == 0 || !(g_vreg[1] & 0x20) || (R.sys & 6) == 6;
}

#define CPU_RUN(K, LAST, P, SYNC, FLAG)                                    \
    do {                                                                   \
        uint64_t run_e_ = g_icount + (K);                                  \
        if (__builtin_expect(run_e_ <= g_next_vblank &&                    \
                             run_e_ <= g_next_frame &&                     \
                             cpu_irq_would_wait(), 1)) {                   \
            g_icount = run_e_;                                             \
            cpu_cur_pc = (LAST);                                           \
            FLAG = 1;                                                      \
        } else {                                                           \
            FLAG = 0;                                                      \
            CPU_STEP_SYNC(P, SYNC);                                        \
        }                                                                  \
    } while (0)

// The empty asm hides FLAG's value from the optimiser: knowing it, GCC
// copies whole runs once per value, which made the longest test routine
// (1500 instructions) compile in 220 s instead of 90 s, for a third fewer
// host instructions.
#define CPU_RUN_STEP(P, SYNC, FLAG)                                        \
    do {                                                                   \
        __asm__("" : "+r"(FLAG));                                          \
        if (!(FLAG)) CPU_STEP_SYNC(P, SYNC);                               \
    } while (0)

#define CPU_RUN_LEAVE(P, AFTER, FLAG)                                      \
    do {                                                                   \
        if (FLAG) {                                                        \
            FLAG = 0;                                                      \
            g_icount -= (AFTER);                                           \
            cpu_cur_pc = (P);                                              \
        }                                                                  \
    } while (0)
