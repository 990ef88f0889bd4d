// Hot paths of the machine: the bus's ROM and work-RAM reads (the full map
// and the inline path), the per-instruction step's common path and a run
// counted at its head (run `valgrind --tool=callgrind
// --toggle-collect=run_steps_20000` or `run_runs_20000` on the step
// benchmarks for instructions per step).
#include <benchmark/benchmark.h>

#include <cstring>

#include "machine/bus.h"
#include "machine/cpu.h"

namespace {

void setup_machine(void) {
    static uint8_t rom[0x10000];
    for (size_t i = 0; i < sizeof rom; i++) rom[i] = uint8_t(i);
    gen_set_rom(rom, sizeof rom);
    g_frame_insns = 20000;
    gen_vblank_cb = nullptr;
    gen_frame_cb = nullptr;
    gen_reset();
    R.sys = 0x27;
}

void BM_read16_rom(benchmark::State& state) {
    setup_machine();
    uint32_t a = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(gen_read16(a));
        a = (a + 2) & 0xFFFE;
    }
}
BENCHMARK(BM_read16_rom);

void BM_read16_ram(benchmark::State& state) {
    setup_machine();
    uint32_t a = 0xFF0000;
    for (auto _ : state) {
        benchmark::DoNotOptimize(gen_read16(a));
        a = 0xFF0000 | ((a + 2) & 0xFFFE);
    }
}
BENCHMARK(BM_read16_ram);

// The inline path translated code takes, with the full map behind it.
void BM_inline_read32_ram(benchmark::State& state) {
    setup_machine();
    uint32_t a = 0xFF0000;
    for (auto _ : state) {
        uint32_t v;
        if (!bus_try_read32(a, v)) v = gen_read32(a);
        benchmark::DoNotOptimize(v);
        a = 0xFF0000 | ((a + 4) & 0xFFFC);
    }
}
BENCHMARK(BM_inline_read32_ram);

void BM_read32_ram(benchmark::State& state) {
    setup_machine();
    uint32_t a = 0xFF0000;
    for (auto _ : state) {
        benchmark::DoNotOptimize(gen_read32(a));
        a = 0xFF0000 | ((a + 4) & 0xFFFC);
    }
}
BENCHMARK(BM_read32_ram);

}  // namespace

// Ten steps per pass with constant addresses, as generated code has them.
#define STEP10(B)                                                          \
    CPU_STEP(B + 0); CPU_STEP(B + 2); CPU_STEP(B + 4); CPU_STEP(B + 6);    \
    CPU_STEP(B + 8); CPU_STEP(B + 10); CPU_STEP(B + 12); CPU_STEP(B + 14); \
    CPU_STEP(B + 16); CPU_STEP(B + 18)

extern "C" __attribute__((noinline)) void run_steps_20000(void) {
    for (int i = 0; i < 2000; i++) {
        STEP10(0x200);
        benchmark::ClobberMemory();
    }
}

namespace {

void BM_step_frame(benchmark::State& state) {
    setup_machine();
    for (auto _ : state) run_steps_20000();
    state.SetItemsProcessed(int64_t(state.iterations()) * 20000);
}
BENCHMARK(BM_step_frame);

}  // namespace

// The same ten instructions as one run counted at its head, as generated
// code has a straight line (callgrind --toggle-collect=run_runs_20000).
#define RUN10(B, F)                                                        \
    CPU_RUN(10, B + 18, B + 0, (void)0, F);                                \
    CPU_RUN_STEP(B + 2, (void)0, F); CPU_RUN_STEP(B + 4, (void)0, F);      \
    CPU_RUN_STEP(B + 6, (void)0, F); CPU_RUN_STEP(B + 8, (void)0, F);      \
    CPU_RUN_STEP(B + 10, (void)0, F); CPU_RUN_STEP(B + 12, (void)0, F);    \
    CPU_RUN_STEP(B + 14, (void)0, F); CPU_RUN_STEP(B + 16, (void)0, F);    \
    CPU_RUN_STEP(B + 18, (void)0, F)

extern "C" __attribute__((noinline)) void run_runs_20000(void) {
    int blk = 0;
    for (int i = 0; i < 2000; i++) {
        RUN10(0x200, blk);
        benchmark::ClobberMemory();
    }
}

namespace {

void BM_run_frame(benchmark::State& state) {
    setup_machine();
    for (auto _ : state) run_runs_20000();
    state.SetItemsProcessed(int64_t(state.iterations()) * 20000);
}
BENCHMARK(BM_run_frame);

}  // namespace
