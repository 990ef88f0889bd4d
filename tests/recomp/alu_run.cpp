// Runs the ALU loop's translation for a number of frames and prints the
// 68000 instruction count: the fixture for measuring host instructions per
// 68000 instruction (valgrind --tool=callgrind). "alu_run N i" runs the
// interpreter instead, for the same count on the other side; a third
// argument sets the frame length in instructions (the per-frame sound and
// video work is the same whatever the length).
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "machine/bus.h"
#include "machine/cpu.h"
#include "platform/m68k/oracle/oracle.h"
#include "rca_recomp.h"

int main(int argc, char** argv) {
    long frames = argc > 1 ? std::atol(argv[1]) : 100;
    std::vector<uint8_t> rom(131072);
    FILE* f = std::fopen(ALU_BIN, "rb");
    if (!f) return 1;
    rom.resize(std::fread(rom.data(), 1, rom.size(), f));
    std::fclose(f);
    if (argc > 3) g_frame_insns = (uint32_t)std::atol(argv[3]);
    gen_set_rom(rom.data(), (uint32_t)rom.size());
    cpu_lookup = (argc > 2 && argv[2][0] == 'i') ? oracle_lookup : rca_recomp_lookup;
    gen_reset();
    cpu_reset();
    gen_frame_cb = cpu_frame_yield;
    for (long i = 0; i < frames; ++i) cpu_run_frame();
    std::printf("%llu 68000 instructions\n", (unsigned long long)g_icount);
    return 0;
}
