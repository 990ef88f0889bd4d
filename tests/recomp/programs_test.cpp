// Our own 68000 programs translated at build time and run on the stand-in
// console: results equal the same C work done by the host, frames may end
// after any instruction and resume mid-routine, and every routine can be
// entered at every instruction it holds.
#include <cstring>

#include "rcw_recomp.h"
#include "tests/recomp/regs.h"
#include "tests/recomp/test_machine.h"
#include "tests/support/testdata.h"
#include "tools/recomp/decode.h"
#include "work.h"

namespace {

std::vector<uint8_t> load_rom(const char* path) {
    std::vector<uint8_t> rom;
    EXPECT_TRUE(vt::read_file(path, rom)) << path;
    return rom;
}

std::vector<uint32_t> host_results() {
    uint32_t seed = 0x9E3779B9u;
    volatile uint32_t out[WORK_RESULTS] = {};
    work_run(out, seed);
    return std::vector<uint32_t>(out, out + WORK_RESULTS);
}

std::vector<uint32_t> emu_results() {
    std::vector<uint32_t> v;
    for (int i = 0; i < WORK_RESULTS; ++i) v.push_back(rct::rd32(0xFF8000 + 4 * (uint32_t)i));
    return v;
}

TEST(RecompPrograms, CWorkMatchesHostCompiler) {
    rct::reset(load_rom(CWORK_BIN));
    rct::RunEnd e = rct::run(rcw_recomp_lookup, 50'000'000);
    ASSERT_EQ(e.kind, rct::RunEnd::Exit) << e.message << " at " << std::hex << e.addr;
    EXPECT_EQ(emu_results(), host_results());
    EXPECT_EQ(std::strlen(rcw_recomp_sha1), 40u);
}

// A frame can end before any instruction; the next frame dispatches the
// interrupted address and the routine holding it resumes there.
TEST(RecompPrograms, ResumingAfterEveryFewInstructionsChangesNothing) {
    std::vector<uint8_t> rom = load_rom(CWORK_BIN);
    rct::reset(rom);
    ASSERT_EQ(rct::run(rcw_recomp_lookup, 50'000'000).kind, rct::RunEnd::Exit);
    CpuRegs straight = R;
    uint64_t count = g_icount;
    for (uint64_t chunk : {1u, 3u, 17u}) {
        rct::reset(rom);
        rct::RunEnd e;
        int frames = 0;
        do {
            e = rct::run(rcw_recomp_lookup, chunk);
            if (e.kind == rct::RunEnd::Budget) R.pc = cpu_cur_pc;  // what the frame yield does
            ++frames;
        } while (e.kind == rct::RunEnd::Budget && frames < 5'000'000);
        ASSERT_EQ(e.kind, rct::RunEnd::Exit) << "chunk " << chunk << ": " << e.message;
        EXPECT_EQ(emu_results(), host_results()) << "chunk " << chunk;
        R.pc = straight.pc;  // the resumed run's pc is the last resume address
        EXPECT_TRUE(rct::same_regs(R, straight)) << "chunk " << chunk;
        EXPECT_EQ(g_icount, count) << "chunk " << chunk;
    }
}

// Each lookup row's routine, entered there, runs exactly that instruction
// first: one instruction later the step is at its successor.
TEST(RecompPrograms, EveryRoutineEntersAtEveryInstruction) {
    std::vector<uint8_t> rom = load_rom(CWORK_BIN);
    recomp::Image img{rom.data(), (uint32_t)rom.size()};
    unsigned rows = 0;
    for (uint32_t a = 0; a < rom.size(); a += 2) {
        cpu_routine fn = rcw_recomp_lookup(a);
        if (!fn) continue;
        ++rows;
        recomp::Insn in = recomp::decode(img, a);
        ASSERT_NE(in.op, recomp::Op::Invalid) << std::hex << a;
        if (in.op == recomp::Op::Divu || in.op == recomp::Op::Divs) continue;
        bool flows = in.flow == recomp::Flow::Next || in.flow == recomp::Flow::Branch ||
                     in.flow == recomp::Flow::CondBranch || in.flow == recomp::Flow::Call;
        if (!flows) continue;
        rct::reset(rom);
        for (int i = 0; i < 8; ++i) R.d[i] = 0x10 + (uint32_t)i;
        for (int i = 0; i < 7; ++i) R.a[i] = 0xFF1000 + 0x100 * (uint32_t)i;
        R.a[7] = 0xFFF000;
        cpu_lookup = rcw_recomp_lookup;
        g_next_frame = g_icount + 1;
        uint64_t r;
        rct::RunEnd e;
        bool returned = rct::call_caught(fn, a, r, e);
        g_next_frame = ~0ull;
        if (e.kind == rct::RunEnd::Exit) continue;  // the exit port write itself
        // A jump into another routine comes back as a tail request instead.
        uint32_t went = cpu_cur_pc;
        if (returned) {
            ASSERT_EQ(r, CPU_TAIL) << std::hex << a;
            went = cpu_tail_addr;
        } else {
            ASSERT_EQ(e.kind, rct::RunEnd::Budget) << std::hex << a << " " << e.message;
        }
        uint32_t next = a + in.len;
        bool ok = went == next || ((in.flow != recomp::Flow::Next) && went == in.target);
        EXPECT_TRUE(ok) << std::hex << a << " went to " << went;
        EXPECT_EQ(g_icount, 1u) << std::hex << a;
    }
    EXPECT_EQ(rows, rcw_recomp_rows);
}

}  // namespace
