// The compiled-in decoder and z80_run against the straightforward decoder
// they replaced: random memory run as code from random register states, with
// interrupts raised at random points, must give the same registers, memory
// writes, port traffic and T-states step after step.
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/z80/z80.h"
#include "platform/z80/z80_exec.h"
#include "tests/z80/z80_reference.h"

namespace {

struct Side {
    uint8_t mem[0x10000];
    std::vector<uint32_t> traffic;  // writes and port accesses, in order
};

uint8_t port_value(uint16_t port) { return uint8_t((port * 0x9E37u) >> 7); }

uint8_t s_read(void* u, uint16_t a) { return static_cast<Side*>(u)->mem[a]; }
void s_write(void* u, uint16_t a, uint8_t v) {
    Side* s = static_cast<Side*>(u);
    s->mem[a] = v;
    s->traffic.push_back(uint32_t(a) << 8 | v);
}
uint8_t s_in(void* u, uint16_t port) {
    static_cast<Side*>(u)->traffic.push_back(0x2000000u | port);
    return port_value(port);
}
void s_out(void* u, uint16_t port, uint8_t v) { static_cast<Side*>(u)->traffic.push_back(0x1000000u | port << 8 | v); }

void attach(Z80Cpu& z, Side& side) {
    z.read = s_read;
    z.write = s_write;
    z.in = s_in;
    z.out = s_out;
    z.user = &side;
}

// Every field but the callbacks and the user pointer, by name.
std::string differences(const Z80Cpu& a, const Z80Cpu& b) {
    struct F { const char* name; unsigned x, y; };
    const F fields[] = {
        {"cycles", a.cycles, b.cycles}, {"BC", a.bc, b.bc}, {"DE", a.de, b.de}, {"HL", a.hl, b.hl},
        {"IX", a.ix, b.ix}, {"IY", a.iy, b.iy}, {"SP", a.sp, b.sp}, {"PC", a.pc, b.pc}, {"WZ", a.wz, b.wz},
        {"AF'", a.af2, b.af2}, {"BC'", a.bc2, b.bc2}, {"DE'", a.de2, b.de2}, {"HL'", a.hl2, b.hl2},
        {"A", a.a, b.a}, {"F", a.f, b.f}, {"I", a.i, b.i}, {"R", a.r, b.r}, {"IM", a.im, b.im},
        {"IFF1", a.iff1, b.iff1}, {"IFF2", a.iff2, b.iff2}, {"halted", a.halted, b.halted},
        {"ei_delay", a.ei_delay, b.ei_delay}, {"Q", a.q, b.q}, {"int_pending", a.int_pending, b.int_pending},
        {"int_data", a.int_data, b.int_data},
    };
    std::string d;
    char buf[64];
    for (const F& f : fields)
        if (f.x != f.y) {
            std::snprintf(buf, sizeof buf, " %s %X/%X", f.name, f.x, f.y);
            d += buf;
        }
    return d;
}

// Random register state, with a random memory image. `halts` sprinkles HALT
// opcodes so idle stretches come up often; `no_di` turns DI into EI so many
// interrupts are taken.
void random_machine(std::mt19937& rng, Side& side, Z80Cpu& z, int halts, bool no_di) {
    for (auto& b : side.mem) b = uint8_t(rng());
    for (int i = 0; i < halts; i++) side.mem[rng() & 0xFFFF] = 0x76;
    if (no_di)
        for (auto& b : side.mem)
            if (b == 0xF3) b = 0xFB;
    z80_init(&z);
    z.a = uint8_t(rng()); z.f = uint8_t(rng());
    z.bc = uint16_t(rng()); z.de = uint16_t(rng()); z.hl = uint16_t(rng());
    z.ix = uint16_t(rng()); z.iy = uint16_t(rng()); z.sp = uint16_t(rng()); z.pc = uint16_t(rng());
    z.wz = uint16_t(rng());
    z.af2 = uint16_t(rng()); z.bc2 = uint16_t(rng()); z.de2 = uint16_t(rng()); z.hl2 = uint16_t(rng());
    z.i = uint8_t(rng()); z.r = uint8_t(rng()); z.q = uint8_t(rng());
    z.im = uint8_t(rng() % 3);
    z.iff1 = z.iff2 = uint8_t(rng() & 1);
}

// Raises or withdraws the interrupt line on both sides alike.
void poke_interrupt(std::mt19937& rng, Z80Cpu& a, Z80Cpu& b) {
    unsigned roll = rng() % 64;
    if (roll == 0) {
        uint8_t data = uint8_t(rng());
        z80_gen_int(&a, data);
        z80_gen_int(&b, data);
    } else if (roll == 1) {
        a.int_pending = b.int_pending = 0;
    }
}

struct Pair {
    Side ref, fast;
    Z80Cpu zr, zf;
    // The fast side starts as a copy of the reference side, each wired to
    // its own memory.
    void mirror() {
        std::memcpy(fast.mem, ref.mem, sizeof ref.mem);
        zf = zr;
        attach(zr, ref);
        attach(zf, fast);
    }
};

TEST(Z80Reference, StepMatchesTheReferenceDecoderOnRandomPrograms) {
    std::mt19937 rng(7031);
    static Pair p;
    size_t steps = 0, failures = 0;
    for (int program = 0; program < 400 && failures < 5; program++) {
        random_machine(rng, p.ref, p.zr, program % 4 == 0 ? 64 : 0, program & 1);
        p.mirror();
        for (int step = 0; step < 2500; step++) {
            p.ref.traffic.clear();
            p.fast.traffic.clear();
            poke_interrupt(rng, p.zr, p.zf);
            uint8_t op[3] = {p.ref.mem[p.zr.pc], p.ref.mem[uint16_t(p.zr.pc + 1)], p.ref.mem[uint16_t(p.zr.pc + 2)]};
            uint32_t tr = z80_reference_step(&p.zr);
            uint32_t tf = z80_step(&p.zf);
            steps++;
            std::string d = differences(p.zr, p.zf);
            if (!d.empty() || tr != tf || p.ref.traffic != p.fast.traffic) {
                ADD_FAILURE() << "program " << program << " step " << step << " op " << std::hex << int(op[0]) << " "
                              << int(op[1]) << " " << int(op[2]) << std::dec << ": T " << tr << "/" << tf
                              << (p.ref.traffic != p.fast.traffic ? " traffic differs" : "") << d;
                failures++;
                break;
            }
        }
    }
    EXPECT_GT(steps, 500000u);
}

// z80_run with budgets from 0 to a few hundred T-states ends exactly where
// stepping the reference until the budget is used ends, including runs that
// start, end or wait in HALT, with and without an interrupt it could take.
TEST(Z80Reference, RunEndsWhereSteppingEnds) {
    std::mt19937 rng(9917);
    static Pair p;
    size_t runs = 0, idle_runs = 0, failures = 0;
    for (int program = 0; program < 300 && failures < 5; program++) {
        random_machine(rng, p.ref, p.zr, program % 3 == 0 ? 0 : 2048, program & 1);
        p.mirror();
        for (int run = 0; run < 200; run++) {
            p.ref.traffic.clear();
            p.fast.traffic.clear();
            poke_interrupt(rng, p.zr, p.zf);
            // Mostly short budgets, now and then a long idle stretch.
            uint32_t budget = rng() % 8 == 0 ? rng() % 5000 : rng() % 80;
            if (p.zr.halted) idle_runs++;
            uint32_t start = p.zr.cycles;
            do z80_reference_step(&p.zr);
            while (p.zr.cycles - start < budget);
            uint32_t used = z80_run(&p.zf, budget);
            runs++;
            std::string d = differences(p.zr, p.zf);
            if (!d.empty() || used != p.zr.cycles - start || p.ref.traffic != p.fast.traffic) {
                ADD_FAILURE() << "program " << program << " run " << run << " budget " << budget << ": used "
                              << p.zr.cycles - start << "/" << used
                              << (p.ref.traffic != p.fast.traffic ? " traffic differs" : "") << d;
                failures++;
                break;
            }
        }
    }
    EXPECT_GT(idle_runs, 2000u) << "the idle fast path must be exercised";
    EXPECT_GT(runs, 50000u);
}

TEST(Z80Reference, IdleRunAcrossAWholeFrameCountsRefreshAndClearsQ) {
    // HALT, then a frame's worth of idling in one call; an interrupt that
    // cannot be taken (IFF1 clear) changes nothing, an enabled one ends the
    // idle at once. The refresh count wraps in its low seven bits only.
    struct Case { const char* name; uint8_t iff; bool pending; uint8_t ei_delay; };
    const Case cases[] = {
        {"no request", 1, false, 0},
        {"request but disabled", 0, true, 0},
        {"request right after EI", 1, true, 1},
        {"request taken", 1, true, 0},
    };
    for (const Case& c : cases) {
        static Pair p;
        std::memset(p.ref.mem, 0, sizeof p.ref.mem);
        p.ref.mem[0x100] = 0x76;
        z80_init(&p.zr);
        p.zr.pc = 0x100;
        p.zr.sp = 0x8000;
        p.zr.im = 1;
        p.zr.r = 0xF0;
        attach(p.zr, p.ref);
        z80_reference_step(&p.zr);
        ASSERT_TRUE(p.zr.halted);
        p.zr.q = 0x55;
        p.zr.iff1 = p.zr.iff2 = c.iff;
        p.zr.ei_delay = c.ei_delay;
        if (c.pending) z80_gen_int(&p.zr, 0xFF);
        std::memcpy(p.fast.mem, p.ref.mem, sizeof p.ref.mem);
        p.zf = p.zr;
        attach(p.zf, p.fast);
        for (uint32_t budget : {59736u, 1u, 3u, 4u, 5u, 0u}) {
            uint32_t start = p.zr.cycles;
            do z80_reference_step(&p.zr);
            while (p.zr.cycles - start < budget);
            z80_run(&p.zf, budget);
            EXPECT_EQ(differences(p.zr, p.zf), "") << c.name << " budget " << budget;
        }
        EXPECT_EQ(p.zf.sp, c.pending && c.iff ? 0x7FFE : 0x8000) << c.name << ": taken once, else never";
    }
}

// The decoder over a bus whose memory may be read ahead (the sound side's
// own RAM is one): repeating block moves then go round in place.
Side* g_flat = nullptr;
struct FlatBus {
    static uint8_t read(Z80Cpu*, uint16_t a) { return g_flat->mem[a]; }
    static void write(Z80Cpu*, uint16_t a, uint8_t v) { s_write(g_flat, a, v); }
    static uint8_t in(Z80Cpu*, uint16_t port) { return s_in(g_flat, port); }
    static void out(Z80Cpu*, uint16_t port, uint8_t v) { s_out(g_flat, port, v); }
    static bool plain(uint16_t) { return true; }
};
using FlatCore = z80_exec::Exec<FlatBus>;

// Runs `budget` T-states both ways and reports any difference.
std::string run_both(Pair& p, uint32_t budget) {
    p.ref.traffic.clear();
    p.fast.traffic.clear();
    uint32_t start = p.zr.cycles;
    do z80_reference_step(&p.zr);
    while (p.zr.cycles - start < budget);
    g_flat = &p.fast;
    uint32_t used = FlatCore::run(&p.zf, budget);
    std::string d = differences(p.zr, p.zf);
    if (used != p.zr.cycles - start) d += " used " + std::to_string(used);
    if (p.ref.traffic != p.fast.traffic) d += " traffic differs";
    if (std::memcmp(p.ref.mem, p.fast.mem, sizeof p.ref.mem) != 0) d += " memory differs";
    return d;
}

TEST(Z80Reference, BlockMovesGoingRoundInPlaceMatchStepping) {
    // Random programs thick with LDIR and LDDR (and the other repeating
    // forms beside them), run in random budgets that end mid-repeat, with
    // interrupts coming and going.
    std::mt19937 rng(5150);
    static Pair p;
    const uint8_t blocks[] = {0xB0, 0xB8, 0xB0, 0xB8, 0xB1, 0xB3, 0xA0};
    size_t runs = 0, failures = 0;
    for (int program = 0; program < 200 && failures < 5; program++) {
        random_machine(rng, p.ref, p.zr, 0, program & 1);
        for (int i = 0; i < 3000; i++) {
            uint16_t at = uint16_t(rng());
            p.ref.mem[at] = 0xED;
            p.ref.mem[uint16_t(at + 1)] = blocks[rng() % sizeof blocks];
        }
        p.zr.bc = uint16_t(rng() % 4 ? rng() % 64 : rng());
        p.mirror();
        for (int run = 0; run < 300; run++) {
            poke_interrupt(rng, p.zr, p.zf);
            uint32_t budget = rng() % 4 == 0 ? rng() % 3000 : rng() % 100;
            std::string d = run_both(p, budget);
            runs++;
            if (!d.empty()) {
                ADD_FAILURE() << "program " << program << " run " << run << " budget " << budget << ":" << d;
                failures++;
                break;
            }
        }
    }
    EXPECT_EQ(runs, 60000u);
}

TEST(Z80Reference, BlockMoveOverwritingItselfStopsGoingRound) {
    // LDIR at 100h copies zeros over itself from 0F8h on (LDDR from 108h
    // down): once its own opcode bytes are gone the next fetch finds NOPs,
    // at whatever point of the run that happens.
    struct Case { const char* name; uint8_t op; uint16_t hl, de, bc; };
    const Case cases[] = {
        {"LDIR upwards", 0xB0, 0x2000, 0x00F8, 0x40},
        {"LDDR downwards", 0xB8, 0x2040, 0x0108, 0x40},
        {"LDIR onto its second byte only", 0xB0, 0x2000, 0x0101, 0x10},
    };
    for (const Case& c : cases)
        for (uint32_t budget : {10u, 21u, 100u, 2000u}) {
            static Pair p;
            std::memset(p.ref.mem, 0, sizeof p.ref.mem);
            p.ref.mem[0x100] = 0xED;
            p.ref.mem[0x101] = c.op;
            z80_init(&p.zr);
            p.zr.pc = 0x100;
            p.zr.hl = c.hl;
            p.zr.de = c.de;
            p.zr.bc = c.bc;
            p.zr.sp = 0x8000;
            p.mirror();
            for (int i = 0; i < 20; i++) EXPECT_EQ(run_both(p, budget), "") << c.name << " budget " << budget;
            EXPECT_NE(p.fast.mem[0x100] | p.fast.mem[0x101] << 8, c.op << 8 | 0xED) << c.name << ": overwritten";
        }
}

TEST(Z80Reference, InterruptAfterEiEndsABlockMoveAfterOneRound) {
    // EI; LDIR with a request pending: the EI delay lets one round of the
    // move run, then the interrupt is taken before the next; a move started
    // with interrupts disabled goes all the way round.
    for (uint8_t ei : {0xFB, 0xF3}) {
        static Pair p;
        std::memset(p.ref.mem, 0, sizeof p.ref.mem);
        const uint8_t code[] = {ei, 0xED, 0xB0};
        std::memcpy(p.ref.mem + 0x100, code, sizeof code);
        z80_init(&p.zr);
        p.zr.pc = 0x100;
        p.zr.im = 1;
        p.zr.sp = 0x8000;
        p.zr.hl = 0x2000;
        p.zr.de = 0x3000;
        p.zr.bc = 0x20;
        z80_gen_int(&p.zr, 0xFF);
        p.mirror();
        EXPECT_EQ(run_both(p, 200), "") << int(ei);
        EXPECT_EQ(p.zf.bc, ei == 0xFB ? 0x1F : 0x20 - (200 - 4 + 20) / 21) << int(ei);
    }
}

// Short loops built from instructions that mostly leave memory and the
// registers alone, closed by a jump back: many become idle loops the run
// passes in whole passes, the rest (a write, a port, a register that moves
// on, a pass that alternates, LD R,A, an interrupt taken inside) must not.
TEST(Z80Reference, IdleLoopsArePassedExactlyAsSteppingWould) {
    const std::vector<std::vector<uint8_t>> parts = {
        {0x00},                    // NOP
        {0x3A, 0x00, 0x10},        // LD A,(1000h)
        {0xE6, 0x80},              // AND 80h
        {0xB7},                    // OR A
        {0xAF},                    // XOR A
        {0xFE, 0x03},              // CP 3
        {0x47},                    // LD B,A
        {0x3C},                    // INC A
        {0xED, 0x5F},              // LD A,R
        {0xED, 0x4F},              // LD R,A
        {0xFB},                    // EI
        {0xF3},                    // DI
        {0x37},                    // SCF
        {0x3F},                    // CCF
        {0x08},                    // EX AF,AF'
        {0xCB, 0x7E},              // BIT 7,(HL)
        {0x32, 0x00, 0x11},        // LD (1100h),A
        {0xDB, 0x10},              // IN A,(10h)
        {0x7E},                    // LD A,(HL)
        {0xDD, 0x7E, 0x05},        // LD A,(IX+5)
        {0x21, 0x00, 0x10},        // LD HL,1000h
        {0xD9},                    // EXX
    };
    std::mt19937 rng(2718);
    static Pair p;
    size_t runs = 0, failures = 0;
    const uint64_t passes_before = FlatCore::idle_passes;
    for (int program = 0; program < 1500 && failures < 5; program++) {
        random_machine(rng, p.ref, p.zr, 0, false);
        // A loop of one to five parts at 200h; the jump back is JR, JR NZ
        // or JP.
        uint16_t at = 0x200;
        int n = 1 + int(rng() % 5);
        for (int i = 0; i < n; i++)
            for (uint8_t b : parts[rng() % parts.size()]) p.ref.mem[at++] = b;
        switch (rng() % 3) {
        case 0: p.ref.mem[at] = 0x18; p.ref.mem[at + 1] = uint8_t(0x200 - (at + 2)); break;
        case 1: p.ref.mem[at] = 0x20; p.ref.mem[at + 1] = uint8_t(0x200 - (at + 2)); break;
        default: p.ref.mem[at] = 0xC3; p.ref.mem[at + 1] = 0x00; p.ref.mem[at + 2] = 0x02; break;
        }
        p.zr.pc = 0x200;
        p.zr.halted = 0;
        p.zr.ei_delay = 0;
        p.mirror();
        for (int run = 0; run < 12; run++) {
            if (rng() % 6 == 0) {
                uint8_t data = uint8_t(rng());
                z80_gen_int(&p.zr, data);
                z80_gen_int(&p.zf, data);
            }
            const uint32_t budgets[] = {1, 7, 50, 333, 1000, 60000};
            uint32_t budget = budgets[rng() % 6];
            std::string d = run_both(p, budget);
            runs++;
            if (!d.empty()) {
                ADD_FAILURE() << "program " << program << " run " << run << " budget " << budget << ":" << d;
                failures++;
                break;
            }
        }
    }
    EXPECT_EQ(runs, 1500u * 12);
    EXPECT_GT(FlatCore::idle_passes - passes_before, 1000000u) << "idle loops must be passed in one go";
}

TEST(Z80Reference, PollingLoopIsPassedInOneGoAndLeftWhenItCannotBe) {
    // LD A,(1000h); AND 80h; JR Z,loop spins while bit 7 is clear: a
    // frame's budget ends in the same place as stepping, in a handful of
    // watched passes; with an interrupt it can take, the handler runs.
    for (int enabled : {0, 1}) {
        static Pair p;
        std::memset(p.ref.mem, 0, sizeof p.ref.mem);
        const uint8_t code[] = {0x3A, 0x00, 0x10, 0xE6, 0x80, 0x28, 0xF9};
        std::memcpy(p.ref.mem + 0x200, code, sizeof code);
        p.ref.mem[0x38] = 0x3E;  // LD A,80h; LD (1000h),A; RETI
        p.ref.mem[0x39] = 0x80;
        p.ref.mem[0x3A] = 0x32;
        p.ref.mem[0x3B] = 0x00;
        p.ref.mem[0x3C] = 0x10;
        p.ref.mem[0x3D] = 0xED;
        p.ref.mem[0x3E] = 0x4D;
        z80_init(&p.zr);
        p.zr.pc = 0x200;
        p.zr.sp = 0x8000;
        p.zr.im = 1;
        p.zr.iff1 = p.zr.iff2 = uint8_t(enabled);
        p.mirror();
        const uint64_t passes_before = FlatCore::idle_passes;
        EXPECT_EQ(run_both(p, 59736), "") << enabled;
        EXPECT_EQ(p.zf.pc, 0x200) << enabled;
        EXPECT_GT(FlatCore::idle_passes - passes_before, 1800u) << enabled;
        z80_gen_int(&p.zr, 0xFF);
        z80_gen_int(&p.zf, 0xFF);
        EXPECT_EQ(run_both(p, 59736), "") << enabled;
        EXPECT_EQ(p.fast.mem[0x1000], enabled ? 0x80 : 0x00) << enabled;
    }
}

}  // namespace
