// Lockstep: translated routines against our 68000 interpreter (the console
// oracle) on the same stand-in console. Both run from reset through the
// same harness; after every instruction (or every chunk of instructions)
// the registers, the resume address, the instruction count and the bus
// access log (hashed, with its length) must be equal.
#include <algorithm>
#include <cstdio>
#include <set>
#include <string>

#include "platform/m68k/oracle/oracle.h"
#include "rcc_recomp.h"
#include "rcd_recomp.h"
#include "rce_recomp.h"
#include "rcf_recomp.h"
#include "rcfp0_recomp.h"
#include "rcfp2_recomp.h"
#include "rcj0_recomp.h"
#include "rcj1_recomp.h"
#include "rcj2_recomp.h"
#include "rct_recomp.h"
#include "rcw_recomp.h"
#include "rr1_recomp.h"
#include "rr2_recomp.h"
#include "rr3_recomp.h"
#include "rr4_recomp.h"
#include "rr5_recomp.h"
#include "rr6_recomp.h"
#include "tests/recomp/regs.h"
#include "tests/recomp/test_machine.h"
#include "tests/support/testdata.h"
#include "tools/recomp/datafile.h"

namespace {

struct Snap {
    uint32_t pc;
    CpuRegs r;
    uint64_t icount, bus_hash, bus_count;
};

struct Trace {
    std::vector<Snap> snaps;
    rct::RunEnd end;
};

Trace run_traced(const std::vector<uint8_t>& rom, cpu_lookup_fn lookup, uint64_t chunk, uint64_t max_insns) {
    Trace t;
    rct::reset(rom);
    for (;;) {
        t.end = rct::run(lookup, chunk);
        R.pc = cpu_cur_pc;  // what the frame yield leaves; the same on both sides
        t.snaps.push_back({cpu_cur_pc, R, g_icount, rct::bus_hash, rct::bus_count});
        if (t.end.kind != rct::RunEnd::Budget || g_icount >= max_insns) break;
    }
    return t;
}

std::string regs(const CpuRegs& r) {
    char b[400];
    std::snprintf(b, sizeof b,
                  "D %08X %08X %08X %08X %08X %08X %08X %08X A %08X %08X %08X %08X %08X %08X %08X %08X "
                  "osp %08X xnzvc %d%d%d%d%d sys %02X",
                  r.d[0], r.d[1], r.d[2], r.d[3], r.d[4], r.d[5], r.d[6], r.d[7], r.a[0], r.a[1], r.a[2],
                  r.a[3], r.a[4], r.a[5], r.a[6], r.a[7], r.other_sp, r.x, r.n, r.z, r.v, r.c, r.sys);
    return b;
}

// Runs both and reports the first difference; returns instructions compared.
uint64_t lockstep(const char* rom_path, cpu_lookup_fn translated, uint64_t chunk, uint64_t max_insns) {
    std::vector<uint8_t> rom;
    EXPECT_TRUE(vt::read_file(rom_path, rom)) << rom_path;
    Trace a = run_traced(rom, translated, chunk, max_insns);
    std::vector<uint8_t> ram_a(rct::mem + 0xFF0000, rct::mem + 0x1000000);
    Trace b = run_traced(rom, oracle_lookup, chunk, max_insns);
    std::vector<uint8_t> ram_b(rct::mem + 0xFF0000, rct::mem + 0x1000000);
    size_t n = std::min(a.snaps.size(), b.snaps.size());
    for (size_t i = 0; i < n; ++i) {
        const Snap& x = a.snaps[i];
        const Snap& y = b.snaps[i];
        bool same = x.pc == y.pc && rct::same_regs(x.r, y.r) && x.icount == y.icount &&
                    x.bus_hash == y.bus_hash && x.bus_count == y.bus_count;
        if (!same) {
            ADD_FAILURE() << rom_path << ": first difference after " << x.icount << " instructions, at "
                          << std::hex << x.pc << " / " << y.pc << "\n translated " << regs(x.r) << " bus "
                          << std::dec << x.bus_count << "\n oracle     " << regs(y.r) << " bus " << y.bus_count
                          << "\n before: pc " << std::hex << (i ? a.snaps[i - 1].pc : 0);
            // Narrow a chunked difference down to its instruction.
            if (chunk > 1) lockstep(rom_path, translated, 1, x.icount);
            return 0;
        }
    }
    EXPECT_EQ(a.snaps.size(), b.snaps.size()) << rom_path;
    EXPECT_EQ(a.end.kind, b.end.kind) << rom_path;
    EXPECT_STREQ(a.end.message, b.end.message) << rom_path;
    EXPECT_TRUE(ram_a == ram_b) << rom_path << ": work RAM differs at the end";
    return a.snaps.empty() ? 0 : a.snaps.back().icount;
}

TEST(RecompLockstep, CoverageProgramEveryInstruction) {
    EXPECT_GT(lockstep(COVER_BIN, rcc_recomp_lookup, 1, 1'000'000), 5000u);
}

TEST(RecompLockstep, EdgeProgramEveryInstruction) {
    EXPECT_GT(lockstep(EDGES_BIN, rce_recomp_lookup, 1, 100'000), 30u);
}

TEST(RecompLockstep, CProgramEveryInstruction) {
    EXPECT_GT(lockstep(CWORK_BIN, rcw_recomp_lookup, 1, 5'000'000), 10000u);
}

TEST(RecompLockstep, RunTimeJumpsWithHintsEveryInstruction) {
    EXPECT_GT(lockstep(RTJUMP_BIN, rcj1_recomp_lookup, 1, 100'000), 20u);
}

// Conditions read straight after the operation that set them, compared in
// chunks: inside a chunk the translation tests them from the operands it
// kept aside; chunk ends of 1 and of an odd length land on every kind of
// pending operation, where the flags must already be exact.
TEST(RecompLockstep, ConditionsAfterEveryDeferredOperation) {
    EXPECT_GT(lockstep(CONDS_BIN, rcd_recomp_lookup, 37, 5'000'000), 500'000u);
    EXPECT_GT(lockstep(CONDS_BIN, rcd_recomp_lookup, 1, 60'000), 50'000u);
}

// Straight runs are counted at their head when no frame end falls inside
// them: chunks of every length from 2 to 17 end inside runs at every place
// (the head then steps one by one) and between them (counted whole), and
// every access off the inline path must see the count and the resume
// address of single steps (the bus hash holds both).
TEST(RecompLockstep, RunsCountedAtTheirHeadWithChunkEndsAtEveryPlace) {
    for (uint64_t chunk = 2; chunk <= 17; ++chunk) {
        EXPECT_GT(lockstep(COVER_BIN, rcc_recomp_lookup, chunk, 200'000), 5000u) << chunk;
        EXPECT_GT(lockstep(CWORK_BIN, rcw_recomp_lookup, chunk, 200'000), 10000u) << chunk;
    }
}

TEST(RecompLockstep, CrossRoutineFlowInChunks) {
    EXPECT_GT(lockstep(FLOW_BIN, rcf_recomp_lookup, 997, 10'000'000), 3'000'000u);
}

TEST(RecompLockstep, SeededRandomProgramsInChunks) {
    const cpu_lookup_fn fns[] = {rr1_recomp_lookup, rr2_recomp_lookup, rr3_recomp_lookup,
                                 rr4_recomp_lookup, rr5_recomp_lookup, rr6_recomp_lookup};
    uint64_t total = 0;
    rct::exit_port = 0x810000;  // away from where random stores land
    for (int i = 0; i < 6; ++i) {
        std::string path = std::string(RAND_DIR) + "/recomp_rand" + std::to_string(i + 1) + ".bin";
        // Random stores can hit the exit port too: only the program's own
        // closing MOVE.W #1,$810000 (the last one in the image) ends it.
        std::vector<uint8_t> rom;
        ASSERT_TRUE(vt::read_file(path, rom));
        const uint8_t close[] = {0x33, 0xFC, 0x00, 0x01, 0x00, 0x81, 0x00, 0x00};
        auto it = std::find_end(rom.begin(), rom.end(), std::begin(close), std::end(close));
        ASSERT_NE(it, rom.end());
        rct::exit_pc = (uint32_t)(it - rom.begin());
        total += lockstep(path.c_str(), fns[i], 4099, 20'000'000);
    }
    rct::exit_port = rct::EXIT_PORT;
    rct::exit_pc = 0;
    EXPECT_GE(total, 10'000'000u);
}

// --- jumps the translation missed ------------------------------------------

std::set<std::string> fallback_rows;

void collect_row(uint32_t site, uint32_t target) {
    char b[64];
    oracle_hint_row(site, target, b, sizeof b);
    fallback_rows.insert(b);
}

// The interpreter fallback under the translated side (the oracle side holds
// every ROM address itself, so it never asks).
struct FallbackOn {
    FallbackOn() {
        cpu_fallback = oracle_fallback;
        oracle_fallback_note = collect_row;
        oracle_fallback_forget();
        fallback_rows.clear();
    }
    ~FallbackOn() {
        cpu_fallback = nullptr;
        oracle_fallback_note = nullptr;
    }
};

// Makes the reports the translated side still holds: its run ended with the
// program's exit, and the oracle's run came after it.
void flush_reports(cpu_lookup_fn translated) {
    cpu_lookup = translated;
    oracle_fallback_flush();
}

recomp::Hints hints_file(const std::string& path) {
    recomp::Hints h;
    std::string err;
    EXPECT_TRUE(recomp::load_hints(path, h, err)) << err;
    return h;
}

recomp::Hints hints_text(const std::set<std::string>& rows) {
    std::string text;
    for (const std::string& r : rows) text += r + "\n";
    recomp::Hints h;
    std::string err;
    EXPECT_TRUE(recomp::parse_hints(text, "rows", h, err)) << err;
    return h;
}

struct Missed {
    const char* name;
    const char* bin;
    cpu_lookup_fn bare;      // translated without hints
    cpu_lookup_fn recorded;  // translated with what the fallback recorded
    const char* recorded_file;
    const char* every_jump;  // the program's computed jumps, from its symbols
    uint32_t result;         // the word at 0xFF8000 at the end
};

const Missed kMissed[] = {
    {"rtjump", RTJUMP_BIN, rcj0_recomp_lookup, rcj2_recomp_lookup, RTJ_RECORDED, RTJ_HINTS, 7},
    {"fnptr", FNPTR_BIN, rcfp0_recomp_lookup, rcfp2_recomp_lookup, FNP_RECORDED, FNP_HINTS, 4631},
};

// Without hints, every computed jump's target is missing from the
// translation; through the fallback the run equals the oracle's instruction
// by instruction (frames ending inside the interpreted code too), and the
// fallback reports each jump once, as the rows a trace would write.
TEST(RecompFallback, MissedJumpsRunLikeTheOracleEveryInstruction) {
    for (const Missed& m : kMissed) {
        FallbackOn on;
        EXPECT_GT(lockstep(m.bin, m.bare, 1, 5'000'000), 20u) << m.name;
        flush_reports(m.bare);
        recomp::Hints got = hints_text(fallback_rows);
        EXPECT_TRUE(got.code.empty()) << m.name;
        EXPECT_EQ(got.jumps, hints_file(m.every_jump).jumps) << m.name;
        EXPECT_EQ(rct::rd32(0xFF8000), m.result) << m.name;
    }
}

// The rows recorded at build time by such a run, fed to a second
// translation, leave nothing for the fallback.
TEST(RecompFallback, RecordedRowsLeaveNothingToTheFallback) {
    for (const Missed& m : kMissed) {
        EXPECT_EQ(hints_file(m.recorded_file).jumps, hints_file(m.every_jump).jumps) << m.name;
        FallbackOn on;
        EXPECT_GT(lockstep(m.bin, m.recorded, 1, 5'000'000), 20u) << m.name;
        flush_reports(m.recorded);
        EXPECT_TRUE(fallback_rows.empty()) << m.name << ": " << *fallback_rows.begin();
        const recomp::Hints all = hints_file(m.every_jump);
        for (const auto& [site, targets] : all.jumps)
            for (uint32_t a : targets) EXPECT_NE(m.recorded(a), nullptr) << m.name << std::hex << " " << a;
    }
}

// The three table idioms of tables.S are resolved statically: nothing is
// left to the fallback, and the translator's report counts each.
TEST(RecompFallback, StaticTablesNeedNoFallback) {
    FallbackOn on;
    EXPECT_GT(lockstep(TABLES_BIN, rct_recomp_lookup, 1, 100'000), 40u);
    flush_reports(rct_recomp_lookup);
    EXPECT_TRUE(fallback_rows.empty()) << *fallback_rows.begin();
    EXPECT_EQ(rct::rd32(0xFF8000), 0x377u);
    std::string report = vt::slurp(TABLES_REPORT);
    EXPECT_NE(report.find("code-pointer tables: 1 word-offset (3 targets), 0 branch rows (0 targets), "
                          "1 long loaded and indexed (2 targets), 1 long by reference (3 targets)"),
              std::string::npos)
        << report;
}

}  // namespace
