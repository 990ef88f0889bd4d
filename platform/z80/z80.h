// A Zilog Z80 interpreter: every documented and undocumented opcode with the
// undocumented flag bits 3 and 5, the internal MEMPTR register, IM 0/1/2,
// HALT, the EI delay and the refresh register, counted in T-states.
//
// It models instruction results and per-instruction timing only: no bus
// contention, no wait states, no NMI. In IM 0 only an RST data byte (what
// the console's bus presents) is executed; any other byte acts as RST 38h.
#pragma once
#include <cstdint>

typedef uint8_t (*z80_read_fn)(void* user, uint16_t addr);
typedef void (*z80_write_fn)(void* user, uint16_t addr, uint8_t value);
typedef uint8_t (*z80_in_fn)(void* user, uint16_t port);
typedef void (*z80_out_fn)(void* user, uint16_t port, uint8_t value);

// The whole CPU: callbacks, the cycle counter, registers and interrupt state.
// Plain data of exactly 80 bytes so that a machine snapshot can hold it.
struct Z80Cpu {
    z80_read_fn read;
    z80_write_fn write;
    z80_in_fn in;
    z80_out_fn out;
    void* user;
    uint32_t cycles;        // T-states run, wrapping; callers take differences
    uint16_t bc, de, hl, ix, iy, sp, pc;
    uint16_t wz;            // MEMPTR: leaks into flags 3/5 of BIT n,(HL)
    uint16_t af2, bc2, de2, hl2;
    uint8_t a, f;
    uint8_t i, r;           // r bit 7 is kept; bits 0-6 count opcode fetches
    uint8_t im, iff1, iff2;
    uint8_t halted;         // 1 after HALT until an interrupt is accepted
    uint8_t ei_delay;       // 1 right after EI: no interrupt before the next instruction
    uint8_t q;              // flags written by the last instruction, else 0 (SCF/CCF read it)
    uint8_t int_pending;    // maskable interrupt line asserted
    uint8_t int_data;       // byte the bus presents when the interrupt is acknowledged
};
static_assert(sizeof(Z80Cpu) == 80, "the machine snapshot reserves 80 bytes for the Z80");

// Power-on state: everything zero (callbacks and user pointer too), then
// AF = SP = 0xFFFF and interrupts disabled in IM 0. The caller sets the
// callbacks afterwards.
void z80_init(Z80Cpu* z);
// Runs one instruction, or accepts a pending interrupt, or idles one HALT
// cycle. Always advances `cycles` by at least 4; returns the T-states used.
uint32_t z80_step(Z80Cpu* z);
// Steps until at least `budget` T-states have passed, and at least once:
// the same end state, memory and port traffic as calling z80_step until
// then, only cheaper (an idle HALT is passed in one go). Returns the
// T-states used.
uint32_t z80_run(Z80Cpu* z, uint32_t budget);
// Asserts the maskable interrupt line with the byte the bus will present.
// The line stays asserted until accepted or until the caller clears
// `int_pending`.
void z80_gen_int(Z80Cpu* z, uint8_t data);
