// Z80 instructions per second on a busy loop mixing loads, ALU work,
// indexed accesses, block moves and calls: one step at a time through the
// CPU's callbacks, and in runs over a memory map compiled into the decoder
// (as the sound side runs it).
#include <benchmark/benchmark.h>

#include "platform/z80/z80.h"
#include "platform/z80/z80_exec.h"

namespace {

uint8_t g_mem[0x10000];
uint8_t rd(void*, uint16_t a) { return g_mem[a]; }
void wr(void*, uint16_t a, uint8_t v) { g_mem[a] = v; }
uint8_t in(void*, uint16_t) { return 0; }
void out(void*, uint16_t, uint8_t) {}

struct FlatBus {
    static uint8_t read(Z80Cpu*, uint16_t a) { return g_mem[a]; }
    static void write(Z80Cpu*, uint16_t a, uint8_t v) { g_mem[a] = v; }
    static uint8_t in(Z80Cpu*, uint16_t) { return 0; }
    static void out(Z80Cpu*, uint16_t, uint8_t) {}
    static bool plain(uint16_t) { return true; }
};

// loop: LD HL,1000h; LD DE,1100h; LD BC,4; LDIR; LD IX,1200h; LD A,(IX+3);
// ADD A,B; INC (IX+1); CALL sub; DJNZ-free JP loop. sub: XOR C; RLCA; RET.
void load(Z80Cpu& z) {
    const uint8_t code[] = {0x21, 0x00, 0x10, 0x11, 0x00, 0x11, 0x01, 0x04, 0x00, 0xED, 0xB0,
                            0xDD, 0x21, 0x00, 0x12, 0xDD, 0x7E, 0x03, 0x80, 0xDD, 0x34, 0x01,
                            0xCD, 0x20, 0x00, 0xCB, 0x27, 0xC3, 0x00, 0x00, 0x00, 0x00,
                            0xA9, 0x07, 0xC9};
    for (unsigned i = 0; i < sizeof code; i++) g_mem[i] = code[i];
    z80_init(&z);
    z.read = rd;
    z.write = wr;
    z.in = in;
    z.out = out;
    z.sp = 0xF000;
}

void BM_Z80Instructions(benchmark::State& state) {
    Z80Cpu z;
    load(z);
    int64_t n = 0;
    for (auto _ : state) {
        for (int i = 0; i < 10000; i++) z80_step(&z);
        n += 10000;
    }
    state.SetItemsProcessed(n);
}
BENCHMARK(BM_Z80Instructions);

// The same program's T-states per second, 60000 (about one frame of the
// console's Z80) per run.
void BM_Z80RunCompiledMap(benchmark::State& state) {
    Z80Cpu z;
    load(z);
    int64_t t = 0;
    for (auto _ : state) t += z80_exec::Exec<FlatBus>::run(&z, 60000);
    state.counters["T-states/s"] = benchmark::Counter(double(t), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Z80RunCompiledMap)->Unit(benchmark::kMicrosecond);

}  // namespace
