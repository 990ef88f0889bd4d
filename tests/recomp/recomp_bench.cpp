// Speed of translated code against the interpreter (console oracle) on the
// real console runtime and bus: an ALU-heavy endless loop, run in frames.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

#include "machine/bus.h"
#include "machine/cpu.h"
#include "platform/m68k/oracle/oracle.h"
#include "rca_recomp.h"

namespace {

void boot(cpu_lookup_fn lookup) {
    static std::vector<uint8_t> rom;
    if (rom.empty()) {
        FILE* f = std::fopen(ALU_BIN, "rb");
        if (!f) return;
        rom.resize(131072);
        rom.resize(std::fread(rom.data(), 1, rom.size(), f));
        std::fclose(f);
    }
    gen_set_rom(rom.data(), (uint32_t)rom.size());
    cpu_lookup = lookup;
    gen_reset();
    cpu_reset();
    gen_frame_cb = cpu_frame_yield;
}

void run(benchmark::State& state, cpu_lookup_fn lookup) {
    boot(lookup);
    uint64_t start = g_icount;
    for (auto _ : state) cpu_run_frame();
    state.counters["insns/s"] = benchmark::Counter((double)(g_icount - start), benchmark::Counter::kIsRate);
}

// The same loop in frames 50 times longer: the per-frame work both sides
// share (sound catch-up, vertical blank, frame start) shrinks to almost
// nothing, so the ratio is the 68000 code's alone.
void run_long(benchmark::State& state, cpu_lookup_fn lookup) {
    uint32_t saved = g_frame_insns;
    g_frame_insns = 1000000;
    boot(lookup);
    uint64_t start = g_icount;
    for (auto _ : state) cpu_run_frame();
    state.counters["insns/s"] = benchmark::Counter((double)(g_icount - start), benchmark::Counter::kIsRate);
    g_frame_insns = saved;
}

void BM_TranslatedAluLoop(benchmark::State& state) { run(state, rca_recomp_lookup); }
void BM_InterpretedAluLoop(benchmark::State& state) { run(state, oracle_lookup); }
void BM_TranslatedAluLoopLongFrames(benchmark::State& state) { run_long(state, rca_recomp_lookup); }
void BM_InterpretedAluLoopLongFrames(benchmark::State& state) { run_long(state, oracle_lookup); }
BENCHMARK(BM_TranslatedAluLoop);
BENCHMARK(BM_InterpretedAluLoop);
BENCHMARK(BM_TranslatedAluLoopLongFrames);
BENCHMARK(BM_InterpretedAluLoopLongFrames);

}  // namespace
