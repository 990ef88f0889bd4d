// A stand-in console for the translator's tests: the runtime the generated
// routines call (step events, dispatcher, tail continuation, status word,
// fatal stop) over a flat 16 MiB memory with a bus log. The fatal stop
// returns to the test instead of ending the process.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "machine/cpu.h"

namespace rct {

extern uint8_t mem[0x1000000];

struct BusEvent {
    char kind;      // 'r' or 'w'
    uint8_t size;   // 1, 2, 4
    uint32_t addr;
    uint32_t data;
    bool operator==(const BusEvent&) const = default;
};
extern std::vector<BusEvent>* bus_log;  // when set, every access is appended
// Every access also folds into this hash, with the resume address and the
// instruction count at that moment, and into the count (lockstep comparison).
extern uint64_t bus_hash;
extern uint64_t bus_count;

// A word written here ends the run (the test programs' exit call).
constexpr uint32_t EXIT_PORT = 0xEF0000;
extern uint32_t exit_port;  // EXIT_PORT unless a test moves it
extern uint32_t exit_pc;    // when not 0, only the instruction there exits

// Clears memory, registers and counters; copies the image to address 0
// and into the console's ROM image (g_rom, read by the interpreter).
void reset(const std::vector<uint8_t>& image);

// How a run ended.
struct RunEnd {
    enum Kind { Exit, Fatal, Budget } kind = Budget;
    const char* message = "";
    uint32_t addr = 0;    // fatal address
    uint32_t code = 0;    // exit value
};

// Runs the code from R.pc with the given lookup until the exit port is
// written, a fatal stop or max_insns instructions.
RunEnd run(cpu_lookup_fn lookup, uint64_t max_insns);

// Calls one routine directly with fatal stops caught: true when it returned.
bool call_caught(cpu_routine fn, uint32_t addr, uint64_t& result, RunEnd& end);

// Sets the status word without the stack exchange (test set-up).
void set_sr_raw(uint32_t sr);

// A run's view of the dispatcher: in "record" mode cpu_dispatch stores the
// address in R.pc and returns instead of running it (one-instruction tests).
extern bool dispatch_records;

uint32_t rd32(uint32_t a);
uint16_t rd16(uint32_t a);
void wr32(uint32_t a, uint32_t v);
void wr16(uint32_t a, uint16_t v);

}  // namespace rct
