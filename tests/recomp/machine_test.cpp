// Translated code on the real console runtime and bus: frames with the
// level-6 interrupt taken inside routines and inside a branch to itself,
// frame after frame equal to the interpreter's run of the same cartridge.
#include <csetjmp>
#include <set>
#include <cstring>
#include <string>
#include <vector>

#include "machine/bus.h"
#include "machine/cpu.h"
#include "platform/m68k/oracle/oracle.h"
#include "rcfp0_recomp.h"
#include "rcr_recomp.h"
#include "rcv_recomp.h"
#include "tests/recomp/regs.h"
#include "tests/support/testdata.h"

namespace {

struct Frame {
    CpuRegs r;
    uint64_t icount;
    uint32_t cur_pc;
    std::vector<uint8_t> ram;
};

std::vector<Frame> run_frames(const std::vector<uint8_t>& rom, cpu_lookup_fn lookup, int frames) {
    gen_set_rom(rom.data(), (uint32_t)rom.size());
    cpu_lookup = lookup;
    gen_reset();
    cpu_reset();
    gen_frame_cb = cpu_frame_yield;
    std::vector<Frame> out;
    for (int i = 0; i < frames; ++i) {
        cpu_run_frame();
        out.push_back({R, g_icount, cpu_cur_pc, std::vector<uint8_t>(g_ram, g_ram + sizeof g_ram)});
    }
    gen_frame_cb = nullptr;
    return out;
}

TEST(RecompMachine, InterruptsAndWaitLoopMatchInterpreterEveryFrame) {
    std::vector<uint8_t> rom;
    ASSERT_TRUE(vt::read_file(VINT_BIN, rom));
    std::vector<Frame> a = run_frames(rom, rcv_recomp_lookup, 12);
    std::vector<Frame> b = run_frames(rom, oracle_lookup, 12);
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i) {
        EXPECT_TRUE(rct::same_regs(a[i].r, b[i].r)) << "frame " << i;
        EXPECT_EQ(a[i].icount, b[i].icount) << "frame " << i;
        EXPECT_EQ(a[i].cur_pc, b[i].cur_pc) << "frame " << i;
        EXPECT_TRUE(a[i].ram == b[i].ram) << "frame " << i;
    }
    // The handler ran five times before the loop ended, then kept counting
    // while the start-up code waits in its branch to itself.
    uint32_t irqs = (uint32_t)a.back().ram[0x8004] << 24 | a.back().ram[0x8005] << 16 | a.back().ram[0x8006] << 8 |
                    a.back().ram[0x8007];
    EXPECT_GE(irqs, 10u);
    EXPECT_NE(a.back().ram[0x800B] | a.back().ram[0x800A], 0) << "the main loop ended";
}

uint32_t ram32(const std::vector<uint8_t>& ram, uint32_t off) {
    return (uint32_t)ram[off] << 24 | ram[off + 1] << 16 | ram[off + 2] << 8 | ram[off + 3];
}

// Straight lines that translated code counts at their head, with HV counter
// and pad reads, VDP writes that let a pending interrupt in, and status
// writes among them: for 53 frame lengths in a row (one more than a pass of
// the loop) the vertical blank, the frame start and the interrupt land on
// every place in every line, and every frame (its registers, count, resume
// address and work RAM with the HV counter values read) equals the
// interpreter's.
TEST(RecompMachine, CountedRunsMatchInterpreterWithEventsAtEveryPlace) {
    std::vector<uint8_t> rom;
    ASSERT_TRUE(vt::read_file(RUNS_BIN, rom));
    const uint32_t saved = g_frame_insns;
    std::set<uint32_t> hv_seen, resumed_at;
    uint32_t irqs = 0;
    for (uint32_t len = 1000; len < 1053; ++len) {
        g_frame_insns = len;
        std::vector<Frame> a = run_frames(rom, rcr_recomp_lookup, 12);
        std::vector<Frame> b = run_frames(rom, oracle_lookup, 12);
        ASSERT_EQ(a.size(), b.size());
        for (size_t i = 0; i < a.size(); ++i) {
            ASSERT_TRUE(rct::same_regs(a[i].r, b[i].r)) << "frame length " << len << " frame " << i;
            ASSERT_EQ(a[i].icount, b[i].icount) << "frame length " << len << " frame " << i;
            ASSERT_EQ(a[i].cur_pc, b[i].cur_pc) << "frame length " << len << " frame " << i;
            ASSERT_TRUE(a[i].ram == b[i].ram) << "frame length " << len << " frame " << i;
            resumed_at.insert(a[i].cur_pc);
        }
        for (uint32_t off = 0x9000; off < 0x9800; off += 2) hv_seen.insert(ram32(a.back().ram, off) >> 16);
        irqs += ram32(a.back().ram, 0x8004);
    }
    g_frame_insns = saved;
    EXPECT_GT(irqs, 53u * 5) << "the interrupt came in most frames";
    EXPECT_GT(hv_seen.size(), 500u) << "HV counter values of many different times";
    EXPECT_GT(resumed_at.size(), 30u) << "frames ended all over the loop";
}

int fallback_notes;
void count_note(uint32_t, uint32_t) { ++fallback_notes; }

// Function pointers the translation never saw run on the interpreter
// fallback of the real runtime: frame after frame equal to the
// interpreter's own run, with frames ending and interrupts arriving inside
// the interpreted handlers, and each missed address reported once.
TEST(RecompMachine, FallbackRunsMissedCodeLikeTheInterpreterEveryFrame) {
    std::vector<uint8_t> rom;
    ASSERT_TRUE(vt::read_file(FNPTR_BIN, rom));
    cpu_fallback = oracle_fallback;
    oracle_fallback_note = count_note;
    oracle_fallback_forget();
    fallback_notes = 0;
    std::vector<Frame> a = run_frames(rom, rcfp0_recomp_lookup, 12);
    cpu_fallback = nullptr;
    oracle_fallback_note = nullptr;
    std::vector<Frame> b = run_frames(rom, oracle_lookup, 12);
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i) {
        EXPECT_TRUE(rct::same_regs(a[i].r, b[i].r)) << "frame " << i;
        EXPECT_EQ(a[i].icount, b[i].icount) << "frame " << i;
        EXPECT_EQ(a[i].cur_pc, b[i].cur_pc) << "frame " << i;
        EXPECT_TRUE(a[i].ram == b[i].ram) << "frame " << i;
    }
    EXPECT_EQ(ram32(a.back().ram, 0x8000), 4631u) << "every handler ran";
    EXPECT_EQ(ram32(a.back().ram, 0x8004), 0xCA00u) << "translated code called from interpreted code";
    EXPECT_GE(ram32(a.back().ram, 0x8008), 5u) << "interrupts";
    EXPECT_EQ(fallback_notes, 5) << "four handlers and the jump target, once each";
}

std::jmp_buf fatal_jmp;
[[noreturn]] void fatal_back(void) { std::longjmp(fatal_jmp, 1); }

// True when dispatching addr ends in the fatal stop.
bool dispatch_stops(uint32_t addr) {
    if (setjmp(fatal_jmp)) return true;
    cpu_dispatch(addr);
    return false;
}

// What no 68000 could run still stops with the fatal text, fallback or not.
TEST(RecompMachine, FallbackLeavesTheFatalStopForWhatNoCpuRuns) {
    std::vector<uint8_t> rom;
    ASSERT_TRUE(vt::read_file(FNPTR_BIN, rom));
    ASSERT_EQ(rom.size(), 0x20000u);
    struct Case { uint32_t addr; const char* text; };
    const Case cases[] = {
        {0x000381, "FATAL: no recompiled code for address at 000381"},  // odd, inside fp_h0
        {0x020000, "FATAL: no recompiled code for address at 020000"},  // just past the ROM
        {0x1FFFFE, "FATAL: no recompiled code for address at 1FFFFE"},
        {0xE01000, "FATAL: no recompiled code for address at E01000"},  // work-RAM mirror
        {0x001000, "FATAL: line F instruction at 001000"},              // the 0xFF fill
    };
    gen_set_rom(rom.data(), (uint32_t)rom.size());
    cpu_lookup = rcfp0_recomp_lookup;
    gen_reset();
    cpu_reset();
    cpu_fallback = oracle_fallback;
    cpu_fatal_hook = fatal_back;
    oracle_fallback_forget();
    oracle_fallback_note = count_note;
    fallback_notes = 0;
    for (const Case& c : cases) {
        testing::internal::CaptureStderr();
        EXPECT_TRUE(dispatch_stops(c.addr)) << std::hex << c.addr;
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find(c.text), std::string::npos) << err;
    }
    oracle_fallback_flush();
    EXPECT_EQ(fallback_notes, 0) << "an address that only stopped is not reported as code";
    oracle_fallback_note = nullptr;
    cpu_fatal_hook = nullptr;
    cpu_fallback = nullptr;
}

}  // namespace
