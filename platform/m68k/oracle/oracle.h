// The console oracle: our 68000 interpreter running a cartridge in place of
// translated code, with the same semantics: the global register file R, the
// instruction step (events, level-6 interrupt) before every instruction,
// memory only through the console bus, and the translated code's fixed
// choices (no exception processing: instructions that would take one stop
// the machine through cpu_fatal; DIVU/DIVS overflow keeps N and Z; a zero
// divisor is "divide by zero"; privileged instructions run in any mode).
//
// Install oracle_lookup as cpu_lookup and the runtime's dispatcher, frame
// runner, interrupt and yield drive it unchanged. An oracle routine entered
// at a ROM address interprets from there and behaves like a generated
// routine: BSR/JSR push the return address and call the target through
// cpu_dispatch (host stack depth follows 68000 subroutine depth); after the
// callee returns, execution goes on only when R.pc equals the return
// address, otherwise the routine returns at once; RTS/RTE/RTR set R.pc and
// return; a jump that leaves the ROM image (work-RAM slots, bad targets)
// is handed back as a tail request to the dispatcher. Instructions are
// fetched from the ROM image directly (no bus access); R.pc is only written
// by returns and by the frame yield, as in generated code. Cycle timing is
// not used.
#pragma once
#include <cstddef>
#include <cstdint>

#include "machine/cpu.h"

// Optional recording for lockstep comparison and discovery hints. Every
// callback may be null. Only the oracle's own instructions report: the
// runtime's interrupt entry and work-RAM opcodes do not.
struct OracleTrace {
    void* user;
    // Before each ROM instruction, after its step (so an interrupt taken
    // before it has already run): pc is the instruction, R the state before
    // it. g_icount has counted it.
    void (*insn)(void* user, uint32_t pc);
    // Each data access of that instruction, in bus order, after it was made
    // (value read or written). size is 1, 2 or 4; write is 0 or 1. A long
    // access is one call, as it is one gen_read32 / gen_write32.
    void (*bus)(void* user, uint32_t addr, uint32_t value, int size, int write);
    // A JMP or JSR whose target came from a register or an index
    // (An), d16(An), d8(An,Xn), d8(PC,Xn): pc is the jump, target its
    // destination before the 24-bit mask.
    void (*jump)(void* user, uint32_t pc, uint32_t target);
};

// Builds the opcode table (oracle_lookup also does it on first use).
void oracle_init(void);
// cpu_lookup replacement: the oracle routine for any address inside the
// loaded ROM image (below g_rom_size), none elsewhere.
cpu_routine oracle_lookup(uint32_t addr);
// The oracle routine itself (a cpu_routine).
uint64_t oracle_routine(uint32_t addr);

// --- fallback for translated code ---------------------------------------
// Install oracle_fallback as cpu_fallback next to a translated lookup: ROM
// code the translation missed then runs here, with the same step, bus,
// interrupts and frame yields, until control reaches an address the
// translated lookup holds, and continues there. Odd addresses and addresses
// at or past the ROM image's end get no routine, so they keep the fatal
// stop; so do illegal instructions met on the way.
cpu_routine oracle_fallback(uint32_t addr);
// Called once per address (per translated lookup, until forgotten) where
// untranslated code was entered: site is the instruction that sent control
// there (cpu_cur_pc at that moment), target the address. A computed JMP/JSR
// the fallback runs itself reports its untranslated target the same way. A
// frame resuming inside untranslated code, and a ROM RTS/RTE/RTR returning
// into it, are not new entries. Reports are held until the interpreted code
// returns, hands over to translated code, comes back from a call or has run
// 64 instructions; one whose code first ends in a fatal stop is never made.
extern void (*oracle_fallback_note)(uint32_t site, uint32_t target);
// Makes the reports still held (a run that ended on its own, such as a
// test program's exit).
void oracle_fallback_flush(void);
// Clears the record of addresses already reported and the reports held.
void oracle_fallback_forget(void);
// The hints row (translator format, no newline) that makes a translation
// hold target: "jump SITE TARGET" when the ROM instruction at site is a
// computed JMP/JSR, else "code TARGET". Returns snprintf's count.
int oracle_hint_row(uint32_t site, uint32_t target, char* out, size_t n);

// Starts recording into the callbacks (the record is copied); replaces a
// running recording.
void oracle_trace_begin(const OracleTrace* trace);
void oracle_trace_end(void);
