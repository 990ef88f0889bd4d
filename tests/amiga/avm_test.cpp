// The movie machine on our own 68000 programs: how a program starts and
// ends, interrupts from vertical blank and the copper, the hunk loader with
// its relocations, patches and refusals, the custom register map, the
// blitter against a model written here, and the display.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "amiga/avm.h"
#include "platform/m68k/m68k.h"
#include "tests/amiga/kit/assets.h"
#include "tests/amiga/kit/hunk_write.h"
#include "tests/support/testdata.h"

namespace {

using kit::Bytes;

Bytes program(const std::string& name) {
    Bytes b;
    EXPECT_TRUE(vt::read_file(std::string(AVM_BIN_DIR) + "/avm_" + name + ".bin", b)) << name;
    return b;
}

// A code hunk with its two pointer slots relocated (data hunk at +4, itself
// at +8) and a data hunk of `data` then a picture.
Bytes exe(const Bytes& code, const Bytes& data = Bytes(16, 0)) {
    kit::HunkExe x;
    Bytes d = data;
    while (d.size() & 3) d.push_back(0);
    kit::append(d, kit::picture(32, 8, 1, 1));
    x.hunks.push_back(kit::Hunk{0x3E9, code, 0, {8}});
    x.hunks.push_back(kit::Hunk{0x3EA, d, 0, {}});
    return kit::hunk_exe(x, {{0, 1, {4}}});
}

uint32_t hunk_after(uint32_t start, size_t bytes) { return uint32_t((start + 4 * ((bytes + 3) / 4) + 12) & ~15u); }

uint32_t chip32(uint32_t a) {
    const uint8_t* c = avm_chip();
    return uint32_t(c[a]) << 24 | uint32_t(c[a + 1]) << 16 | uint32_t(c[a + 2]) << 8 | c[a + 3];
}
uint16_t chip16(uint32_t a) { return uint16_t(avm_chip()[a] << 8 | avm_chip()[a + 1]); }
void put16(uint32_t a, uint16_t v) {
    avm_chip()[a] = uint8_t(v >> 8);
    avm_chip()[a + 1] = uint8_t(v);
}
void put32(uint32_t a, uint32_t v) {
    put16(a, uint16_t(v >> 16));
    put16(a + 2, uint16_t(v));
}
void cw(uint32_t reg, uint16_t v) { m68k_write_memory_16(0xDFF000 + reg, v); }
void cw32(uint32_t reg, uint32_t v) { m68k_write_memory_32(0xDFF000 + reg, v); }

TEST(MovieMachine, InstantReturnEndsInFrameOne) {
    Bytes e = exe(program("ret"));
    ASSERT_EQ(avm_start(e.data(), e.size()), 1);
    EXPECT_EQ(avm_running(), 1);
    EXPECT_EQ(avm_finished(), 0);
    avm_frame();
    EXPECT_EQ(avm_running(), 0);
    EXPECT_EQ(avm_finished(), 1);
    uint32_t pc = avm_debug_pc();
    EXPECT_GE(pc, 0x600u);
    EXPECT_LE(pc, 0x604u);
    avm_stop();
    EXPECT_EQ(avm_finished(), 1);
}

TEST(MovieMachine, StartStateAndRelocations) {
    Bytes code = program("regs");
    Bytes data = {0xCA, 0xFE, 0xF0, 0x0D};
    Bytes e = exe(code, data);
    const uint32_t args[8] = {1, 2, 3, 0x80000000u, 0xFFFFFFFFu, 6, 7, 8};
    avm_set_args(args);
    ASSERT_EQ(avm_start(e.data(), e.size()), 1);
    // Low memory before the first instruction runs.
    for (uint32_t v = 0x008; v < 0x100; v += 4) ASSERT_EQ(chip32(v), 0x700u) << v;
    EXPECT_EQ(chip16(0x700), 0x4E73);
    EXPECT_EQ(chip32(0x600), 0x4E722700u);
    EXPECT_EQ(chip32(0x1FFEFC), 0x600u);
    EXPECT_EQ(chip32(0), 0u);
    EXPECT_EQ(chip32(4), 0u);
    avm_frame();
    EXPECT_EQ(avm_finished(), 1);
    for (int i = 0; i < 8; i++) EXPECT_EQ(chip32(0x1000 + 4 * uint32_t(i)), args[i]) << i;
    EXPECT_EQ(chip32(0x1020), 0x500u);
    EXPECT_EQ(chip32(0x1024), 0x504u);
    EXPECT_EQ(chip32(0x1028), 0x508u);
    EXPECT_EQ(chip32(0x1040), 0x1FFEFCu);
    EXPECT_EQ(chip16(0x1044), 0x2700);
    EXPECT_EQ(chip32(0x1048), 0x600u);
    EXPECT_EQ(chip32(0x104C), 0x700u);
    const uint32_t data_at = hunk_after(0x10000, code.size());
    EXPECT_EQ(chip32(0x1060), data_at);
    EXPECT_EQ(chip32(0x1064), 0x10000u);
    EXPECT_EQ(chip32(0x1068), 0xCAFEF00Du);
    // The start registers were used up.
    ASSERT_EQ(avm_start(e.data(), e.size()), 1);
    avm_frame();
    for (int i = 0; i < 8; i++) EXPECT_EQ(chip32(0x1000 + 4 * uint32_t(i)), 0u) << i;
}

TEST(MovieMachine, VerticalBlankInterrupts) {
    Bytes e = exe(program("vbl"));
    ASSERT_EQ(avm_start(e.data(), e.size()), 1);
    for (int i = 0; i < 10; i++) avm_frame();
    EXPECT_EQ(chip16(0x1100), 10);
    EXPECT_EQ(avm_running(), 1);
    // Without the master enable (bit 14) nothing reaches the CPU.
    cw(0x09A, 0x4000);
    for (int i = 0; i < 5; i++) avm_frame();
    EXPECT_EQ(chip16(0x1100), 10);
    EXPECT_EQ(m68k_read_memory_16(0xDFF01C) & 0x4000, 0u);
    cw(0x09A, 0xC000);
    avm_frame();
    EXPECT_EQ(chip16(0x1100), 11);
}

TEST(MovieMachine, CopperInterruptSeesItsLine) {
    Bytes e = exe(program("copper"));
    ASSERT_EQ(avm_start(e.data(), e.size()), 1);
    avm_frame();   // the program writes its list during this frame
    avm_frame();
    avm_frame();
    EXPECT_EQ(chip16(0x1202), 2);
    int line = chip16(0x1200) >> 8;
    EXPECT_GE(line, 100);
    EXPECT_LE(line, 102);
    EXPECT_EQ(chip16(0x1200) & 0xFF, 0x40);
}

// A header with `sizes` as the hunk table, then the given longs.
Bytes raw_exe(uint32_t table, uint32_t first, uint32_t last, const std::vector<uint32_t>& sizes,
              const std::vector<uint32_t>& rest) {
    Bytes b;
    kit::put_be32(b, 0x3F3);
    kit::put_be32(b, 0);
    kit::put_be32(b, table);
    kit::put_be32(b, first);
    kit::put_be32(b, last);
    for (uint32_t s : sizes) kit::put_be32(b, s);
    for (uint32_t v : rest) kit::put_be32(b, v);
    return b;
}

TEST(MovieMachine, LoaderRefusals) {
    const uint32_t rts = 0x4E754E75;
    struct Case {
        const char* what;
        Bytes bytes;
        int ok;
    } cases[] = {
        {"a plain code hunk", raw_exe(1, 0, 0, {1}, {0x3E9, 1, rts, 0x3F2}), 1},
        {"memory bits on the hunk type are ignored", raw_exe(1, 0, 0, {1}, {0x400003E9, 1, rts, 0x3F2}), 1},
        {"shorter than 24 bytes", Bytes{0, 0, 3, 0xF3, 0, 0, 0, 0}, 0},
        {"not a hunk header", raw_exe(1, 0, 0, {1}, {0x3E9, 1, rts}), 1},
        {"table size 33", raw_exe(33, 0, 0, {1}, {0x3E9, 1, rts}), 0},
        {"last before first", raw_exe(1, 1, 0, {1}, {0x3E9, 1, rts}), 0},
        {"33 hunks", raw_exe(1, 0, 32, std::vector<uint32_t>(33, 1), {0x3E9, 1, rts}), 0},
        {"32 hunks", raw_exe(1, 0, 31, std::vector<uint32_t>(32, 1), {0x3E9, 1, rts}), 1},
        {"a size with memory bits", raw_exe(1, 0, 0, {0x40000001}, {0x3E9, 1, rts}), 0},
        {"a hunk reaching past chip RAM", raw_exe(1, 0, 0, {0x7C000}, {0x3E9, 1, rts}), 0},
        {"code past the file", raw_exe(1, 0, 0, {4}, {0x3E9, 4, rts}), 0},
        {"code past chip RAM", raw_exe(1, 0, 0, {1}, {0x3E9, 0x3FFFFFFF, rts}), 0},
        {"more blocks than hunks", raw_exe(1, 0, 0, {1}, {0x3E9, 1, rts, 0x3EA, 1, rts}), 0},
        {"no hunk loaded", raw_exe(1, 0, 0, {1}, {0x3F2}), 0},
        {"an unknown block ends the reading", raw_exe(1, 0, 0, {1}, {0x3E9, 1, rts, 0x3F7, 5}), 1},
        {"symbols are stepped over", raw_exe(1, 0, 0, {1}, {0x3E9, 1, rts, 0x3F0, 1, 0x41424344, 7, 0, 0x3F2}), 1},
        {"symbols past the file", raw_exe(1, 0, 0, {1}, {0x3E9, 1, rts, 0x3F0, 9, 1}), 0},
        {"relocations past the file", raw_exe(1, 0, 0, {1}, {0x3E9, 1, rts, 0x3EC, 3, 0, 0}), 0},
    };
    Bytes& bad = cases[3].bytes;
    bad[3] = 0xF4;
    cases[3].ok = 0;
    for (const Case& c : cases) {
        EXPECT_EQ(avm_start(c.bytes.data(), c.bytes.size()), c.ok) << c.what;
        EXPECT_EQ(avm_running(), c.ok) << c.what;
    }
    EXPECT_EQ(avm_start(nullptr, 0), 0);
}

TEST(MovieMachine, RelocationsOnlyInsideChipRam) {
    // Two hunks; hunk 0 relocates its long at 0 against hunk 1, one at an
    // offset whose long would end past chip RAM, and one against a hunk that
    // does not exist.
    std::vector<uint32_t> rest = {0x3E9, 2, 0x00000010, 0x4E754E75, 0x3EC, 1, 1, 0, 1, 1, 0x1EFFFE, 1, 5, 4, 0,
                                  0x3F2, 0x3EA, 1, 0x11223344, 0x3F2};
    Bytes b = raw_exe(2, 0, 1, {2, 1}, rest);
    ASSERT_EQ(avm_start(b.data(), b.size()), 1);
    const uint32_t h1 = hunk_after(0x10000, 8);
    EXPECT_EQ(chip32(0x10000), h1 + 0x10);
    EXPECT_EQ(chip32(0x10004), 0x4E754E75u);
    EXPECT_EQ(chip32(h1), 0x11223344u);
    EXPECT_EQ(avm_chip()[0x1FFFFE], 0);
    EXPECT_EQ(avm_chip()[0x1FFFFF], 0);
}

TEST(MovieMachine, CodePatches) {
    Bytes code = {0x4E, 0x75, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};   // RTS, the two pointer slots
    const Bytes p1 = {0x33, 0xFC, 0x00, 0x01, 9, 9, 9, 9, 0x33, 0xFC, 0x00, 0x00, 9, 9, 9, 9, 0x08, 0x00, 0x00, 0x0F};
    const Bytes p2 = {0x23, 0xC8, 9, 9, 9, 9, 0x23, 0xCA, 9, 9, 9, 9, 0x23, 0xCB, 9, 9, 9, 9, 0x48, 0xE7, 0xFF, 0xFE};
    Bytes near = p1;
    near[19] = 0x0E;   // one byte off: left alone
    kit::append(code, p1);
    kit::append(code, p2);
    kit::append(code, near);
    Bytes e = exe(code);
    ASSERT_EQ(avm_start(e.data(), e.size()), 1);
    const uint8_t* c = avm_chip() + 0x1000C;
    EXPECT_EQ(Bytes(c, c + 4), (Bytes{0x70, 0x00, 0x4E, 0x75}));
    EXPECT_EQ(Bytes(c + 4, c + 20), Bytes(p1.begin() + 4, p1.end()));
    EXPECT_EQ(Bytes(c + 20, c + 22), (Bytes{0x4E, 0x75}));
    EXPECT_EQ(Bytes(c + 22, c + 42), Bytes(p2.begin() + 2, p2.end()));
    EXPECT_EQ(Bytes(c + 42, c + 62), near);
}

TEST(MovieMachine, RegisterMap) {
    Bytes e = exe(program("vbl"));
    ASSERT_EQ(avm_start(e.data(), e.size()), 1);
    // Writes take the offset within the 256 registers, like reads.
    m68k_write_memory_16(0xDFF580, 0x0ABC);
    EXPECT_EQ(avm_custom(0x180), 0x0ABC);
    m68k_write_memory_16(0xDFF400, 0x1234);
    EXPECT_EQ(avm_custom(0x000), 0x1234);
    m68k_write_memory_16(0xDFF496, 0x8123);   // DMACON through the mirror
    EXPECT_EQ(m68k_read_memory_16(0xDFF002), 0x123u);
    m68k_write_memory_8(0xDFF181, 0x12);
    EXPECT_EQ(avm_custom(0x180), 0x1212);
    // A byte read gives the high byte at an even address.
    cw(0x09A, 0xC020);
    EXPECT_EQ(m68k_read_memory_8(0xDFF01C), 0x40u);
    EXPECT_EQ(m68k_read_memory_8(0xDFF01D), 0x20u);
    cw(0x09E, 0x1357);
    EXPECT_EQ(m68k_read_memory_16(0xDFF010), 0x1357u);
    EXPECT_EQ(m68k_read_memory_16(0xDFF016), 0xFF00u);
    EXPECT_EQ(m68k_read_memory_16(0xDFF006), 0x0040u);   // outside a frame: line 0
    EXPECT_EQ(m68k_read_memory_16(0xDFF180), 0u);         // write-only registers read 0
    EXPECT_EQ(m68k_read_memory_32(0xDFF01C), 0x40200000u);   // INTENAR, then INTREQR
    struct Case {
        uint32_t addr, want;
    } reads[] = {{0xBFE001, 0xFF}, {0xBFDE00, 0}, {0xBFDF00, 0}, {0xBFEE01, 0}, {0xBFEF01, 0}, {0xBFEE00, 0xFF},
                 {0xE00000, 0}, {0x200000, 0}, {0xFFFFFF, 0}};
    for (const Case& c : reads) EXPECT_EQ(m68k_read_memory_8(c.addr), c.want) << std::hex << c.addr;
    EXPECT_EQ(m68k_read_memory_16(0xBFE000), 0xFFFFu);
    // The CPU sees nothing past chip RAM (only the chips' own pointers wrap).
    put16(0x1FFFFE, 0xABCD);
    put16(0, 0x1234);
    EXPECT_EQ(m68k_read_memory_32(0x1FFFFE), 0xABCD0000u);
    m68k_write_memory_32(0x1000, 0x01020304);
    EXPECT_EQ(chip32(0x1000), 0x01020304u);
    m68k_write_memory_8(0xE00000, 1);   // dropped
    m68k_write_memory_8(0xBFE001, 1);
}

// ---- Blitter, against a model written bit by bit ----

struct Blit {
    uint16_t con0, con1, fwm = 0xFFFF, lwm = 0xFFFF;
    uint32_t apt = 0x20000, bpt = 0x24000, cpt = 0x28000, dpt = 0x2C000;
    int16_t amod = 0, bmod = 0, cmod = 0, dmod = 0;
    int width = 1, height = 1;   // 1-64, 1-1024
};

uint16_t rd(const Bytes& m, uint32_t a) { return uint16_t(m[a & 0x1FFFFF] << 8 | m[(a + 1) & 0x1FFFFF]); }

// The model: pointers and shifts as a bit stream, the minterm bit by bit.
void model(Bytes& m, const Blit& b) {
    bool ua = b.con0 & 0x800, ub = b.con0 & 0x400, uc = b.con0 & 0x200, ud = b.con0 & 0x100;
    int as = b.con0 >> 12, bs = b.con1 >> 12, dir = (b.con1 & 2) ? -1 : 1;
    uint32_t p[4] = {b.apt, b.bpt, b.cpt, b.dpt};
    int16_t mods[4] = {b.amod, b.bmod, b.cmod, b.dmod};
    uint16_t ad = 0, bd = 0, cd = 0, pa = 0, pb = 0;
    for (int y = 0; y < b.height; y++) {
        int carry = (b.con1 >> 2) & 1;
        for (int x = 0; x < b.width; x++) {
            if (ua) ad = rd(m, p[0]);
            if (ub) bd = rd(m, p[1]);
            if (uc) cd = rd(m, p[2]);
            uint16_t a = ad;
            if (x == 0) a &= b.fwm;
            if (x == b.width - 1) a &= b.lwm;
            auto shift = [&](uint16_t cur, uint16_t prev, int s) -> uint16_t {
                if (s == 0) return cur;
                if (dir > 0) return uint16_t(prev << (16 - s) | cur >> s);
                return uint16_t(cur << s | prev >> (16 - s));
            };
            uint16_t sa = shift(a, pa, as), sb = shift(bd, pb, bs);
            pa = a;
            pb = bd;
            uint16_t d = 0;
            for (int i = 0; i < 16; i++) {
                int idx = (sa >> i & 1) << 2 | (sb >> i & 1) << 1 | (cd >> i & 1);
                int bit = (b.con0 >> idx) & 1;
                if (b.con1 & 0x10) {
                    bit ^= carry;
                    carry = bit;
                } else if (b.con1 & 8) {
                    int o = bit | carry;
                    carry ^= bit;
                    bit = o;
                }
                d = uint16_t(d | bit << i);
            }
            if (ud) {
                m[p[3] & 0x1FFFFF] = uint8_t(d >> 8);
                m[(p[3] + 1) & 0x1FFFFF] = uint8_t(d);
            }
            for (int c = 0; c < 4; c++) p[c] += uint32_t(2 * dir);
        }
        for (int c = 0; c < 4; c++) p[c] += uint32_t(dir * (mods[c] & ~1));
    }
}

void run_blit(const Blit& b) {
    cw(0x040, b.con0);
    cw(0x042, b.con1);
    cw(0x044, b.fwm);
    cw(0x046, b.lwm);
    cw32(0x050, b.apt);
    cw32(0x04C, b.bpt);
    cw32(0x048, b.cpt);
    cw32(0x054, b.dpt);
    cw(0x064, uint16_t(b.amod));
    cw(0x062, uint16_t(b.bmod));
    cw(0x060, uint16_t(b.cmod));
    cw(0x066, uint16_t(b.dmod));
    cw(0x058, uint16_t((b.height & 1023) << 6 | (b.width & 63)));
}

class Blitter : public testing::Test {
protected:
    void SetUp() override {
        Bytes e = exe(program("ret"));
        ASSERT_EQ(avm_start(e.data(), e.size()), 1);
        std::mt19937 rng(3);
        for (uint32_t a = 0x20000; a < 0x40000; a++) avm_chip()[a] = uint8_t(rng());
    }
    void check(const Blit& b, const char* what) {
        Bytes want(avm_chip(), avm_chip() + AVM_CHIP_BYTES);
        model(want, b);
        run_blit(b);
        ASSERT_EQ(0, std::memcmp(want.data() + 0x10000, avm_chip() + 0x10000, 0x40000)) << what;
    }
};

TEST_F(Blitter, EveryMinterm) {
    for (int mt = 0; mt < 256; mt++) {
        Blit b{uint16_t(0xF00 | mt), 0};
        b.width = 3;
        b.height = 2;
        b.dpt = 0x2C000 + 16 * uint32_t(mt);
        check(b, ("minterm " + std::to_string(mt)).c_str());
    }
}

TEST_F(Blitter, ShiftsMasksFillsAndModulos) {
    struct Case {
        const char* what;
        Blit b;
    } cases[] = {
        {"A shift 1 ascending", {0x1DF0, 0, 0xFFFF, 0xFFFF, 0x20000, 0, 0, 0x2C000, 0, 0, 0, 0, 5, 4}},
        {"A shift 15 ascending", {0xFDF0, 0, 0xFFFF, 0xFFFF, 0x20000, 0, 0, 0x2C000, 0, 0, 0, 0, 5, 4}},
        {"B shift 1 and 15 ascending", {0x0DCC, 0xF000, 0xFFFF, 0xFFFF, 0, 0x24000, 0, 0x2C000, 0, 0, 0, 0, 5, 4}},
        {"A shift 1 descending", {0x1DF0, 2, 0xFFFF, 0xFFFF, 0x20400, 0, 0, 0x2C400, 0, 0, 0, 0, 5, 4}},
        {"A shift 15 descending", {0xFDF0, 2, 0xFFFF, 0xFFFF, 0x20400, 0, 0, 0x2C400, 0, 0, 0, 0, 5, 4}},
        {"B shift 15 descending", {0x0DCC, 0xF002, 0xFFFF, 0xFFFF, 0, 0x24400, 0, 0x2C400, 0, 0, 0, 0, 5, 4}},
        {"first and last word masks", {0x09F0, 0, 0x0FF0, 0xF00F, 0x20000, 0, 0, 0x2C000, 0, 0, 0, 0, 4, 3}},
        {"width 1 takes both masks", {0x09F0, 0, 0x0FF0, 0xF00F, 0x20000, 0, 0, 0x2C000, 0, 0, 0, 0, 1, 3}},
        {"inclusive fill", {0x09F0, 0x0008, 0xFFFF, 0xFFFF, 0x20000, 0, 0, 0x2C000, 0, 0, 0, 0, 3, 5}},
        {"exclusive fill", {0x09F0, 0x0010, 0xFFFF, 0xFFFF, 0x20000, 0, 0, 0x2C000, 0, 0, 0, 0, 3, 5}},
        {"inclusive fill with carry-in", {0x09F0, 0x000C, 0xFFFF, 0xFFFF, 0x20000, 0, 0, 0x2C000, 0, 0, 0, 0, 3, 5}},
        {"exclusive fill with carry-in", {0x09F0, 0x0014, 0xFFFF, 0xFFFF, 0x20000, 0, 0, 0x2C000, 0, 0, 0, 0, 3, 5}},
        {"negative modulos", {0x0FCA, 0, 0xFFFF, 0xFFFF, 0x21000, 0x25000, 0x29000, 0x2D000, -12, -8, -4, -6, 3, 6}},
        {"odd modulos lose bit 0", {0x0FCA, 0, 0xFFFF, 0xFFFF, 0x21000, 0x25000, 0x29000, 0x2D000, 5, 7, -3, 9, 3, 6}},
        {"descending with modulos", {0x0FCA, 0x2, 0xFFFF, 0xFFFF, 0x21000, 0x25000, 0x29000, 0x2D000, 4, 2, -2, 6, 3, 6}},
        {"D alone", {0x01FF, 0, 0xFFFF, 0xFFFF, 0, 0, 0, 0x2C000, 0, 0, 0, 0, 7, 2}},
        {"no D writes nothing", {0x0EFF, 0, 0xFFFF, 0xFFFF, 0x20000, 0x24000, 0x28000, 0x2C000, 0, 0, 0, 0, 7, 2}},
        {"width 64 (0)", {0x09F0, 0, 0xFFFF, 0xFFFF, 0x20000, 0, 0, 0x2C000, 0, 0, 0, 0, 64, 2}},
        {"height 1024 (0)", {0x09F0, 0, 0xFFFF, 0xFFFF, 0x20000, 0, 0, 0x2C000, 0, 0, 0, 0, 2, 1024}},
    };
    for (const Case& c : cases) check(c.b, c.what);
}

TEST_F(Blitter, PointersWrittenBackAndUnusedChannelsKeepTheirData) {
    Blit b{0x09F0, 0};
    b.width = 4;
    b.height = 3;
    b.amod = 8;
    b.dmod = -4;
    run_blit(b);
    EXPECT_EQ(avm_custom(0x050) << 16 | avm_custom(0x052), 0x20000u + 3 * (8 + 8));
    EXPECT_EQ(avm_custom(0x054) << 16 | avm_custom(0x056), 0x2C000u + 3 * (8 - 4));
    EXPECT_EQ(avm_custom(0x04C) << 16 | avm_custom(0x04E), 0x24000u);   // B unused: unmoved
    // C unused: the data register written by the CPU takes part.
    cw(0x070, 0x0F0F);
    Blit c{0x01AA, 0};   // D only, minterm 0xAA: D = C
    c.width = 2;
    c.height = 1;
    c.dpt = 0x30000;
    run_blit(c);
    EXPECT_EQ(chip16(0x30000), 0x0F0F);
    EXPECT_EQ(chip16(0x30002), 0x0F0F);
}

TEST_F(Blitter, LineModeAndBudget) {
    Bytes before(avm_chip() + 0x2C000, avm_chip() + 0x30000);
    Blit l{0x0BCA, 0x0001};
    l.width = 2;
    l.height = 20;
    run_blit(l);
    EXPECT_EQ(Bytes(avm_chip() + 0x2C000, avm_chip() + 0x30000), before);
    // Two blits of 64 x 1024 words fill a frame's budget; a third is dropped
    // whole, and the next frame has the budget again.
    Blit big{0x01FF, 0};
    big.width = 64;
    big.height = 1024;
    big.dpt = 0x40000;
    run_blit(big);
    run_blit(big);
    EXPECT_EQ(avm_blit_words(), AVM_BLIT_WORDS_PER_FRAME);
    Blit small{0x01FF, 0};
    small.width = 1;
    small.height = 1;
    small.dpt = 0x100;
    run_blit(small);
    EXPECT_EQ(chip16(0x100), 0);
}

// ---- Display ----

// Starts the looping program and sets display registers by hand.
void display_setup() {
    Bytes e = exe(program("vbl"));
    ASSERT_EQ(avm_start(e.data(), e.size()), 1);
    put32(0x3000, 0xFFFFFFFE);
    cw32(0x080, 0x3000);
}

TEST(MovieDisplay, WindowFetchAndCopperLines) {
    struct Case {
        const char* what;
        uint16_t diwstrt, diwstop, ddfstrt, ddfstop;
        int w, h;
    } cases[] = {
        {"standard PAL window", 0x2C81, 0x2CC1, 0x38, 0xD0, 320, 256},
        {"window registers 0", 0, 0, 0x38, 0xD0, 320, 256},
        {"stop before start: 256 lines on, cut at the frame", 0xF081, 0xC0C1, 0x38, 0xD0, 320, 73},
        {"short window", 0x8081, 0x90C1, 0x38, 0xD0, 320, 16},
        {"a stop byte below 0x80 lies past line 255", 0x5081, 0x60C1, 0x38, 0xD0, 320, 233},
        {"a wider fetch is cut at 24 words", 0x2C81, 0x2CC1, 0x18, 0xF0, 384, 256},
        {"fetch start after stop: 20 words", 0x2C81, 0x2CC1, 0xD0, 0x38, 320, 256},
        {"tall window: 290 rows at most", 0x0081, 0x2CC1, 0x38, 0xD0, 320, 290},
    };
    for (const Case& c : cases) {
        display_setup();
        cw(0x08E, c.diwstrt);
        cw(0x090, c.diwstop);
        cw(0x092, c.ddfstrt);
        cw(0x094, c.ddfstop);
        avm_frame();
        int w = 0, h = 0;
        avm_screen(&w, &h);
        EXPECT_EQ(w, c.w) << c.what;
        EXPECT_EQ(h, c.h) << c.what;
    }
    // Copper lines: a wait for 0x2C after one for 0xFFDF is line 300.
    display_setup();
    const uint32_t list[] = {0x01800111, 0x3201FFFE, 0x01800222, 0xFFDFFFFE, 0x2C01FFFE,
                             0x01800333, 0x2001FFFE, 0x01800444, 0xFFFFFFFE};
    for (size_t i = 0; i < std::size(list); i++) put32(0x3000 + 4 * uint32_t(i), list[i]);
    avm_frame();
    const AvmCopperMove* mv = nullptr;
    ASSERT_EQ(avm_copper_moves(&mv), 4);
    const int lines[] = {0, 50, 300, 300};
    for (int i = 0; i < 4; i++) EXPECT_EQ(mv[i].line, lines[i]) << i;
    // A list that ends at once: the registers the CPU wrote are shown.
    display_setup();
    cw(0x180, 0x0F00);
    avm_frame();
    ASSERT_EQ(avm_copper_moves(&mv), 0);
    int w, h;
    const uint32_t* px = avm_screen(&w, &h);
    EXPECT_EQ(px[0], 0xFFFF0000u);
    EXPECT_EQ(px[AVM_SCREEN_W - 1], 0xFF000000u);   // past the row's width
}

// Planes of random bytes at 0x40000, one row of 40 bytes per line.
void random_planes(int planes, uint32_t seed) {
    std::mt19937 rng(seed);
    for (int p = 0; p < planes; p++) {
        for (uint32_t i = 0; i < 40 * 300; i++) avm_chip()[0x40000 + uint32_t(p) * 0x4000 + i] = uint8_t(rng());
        cw32(0x0E0 + 4 * uint32_t(p), 0x40000 + uint32_t(p) * 0x4000);
    }
    for (int i = 0; i < 32; i++) cw(0x180 + 2 * uint32_t(i), uint16_t((i * 0x135 + seed) & 0xFFF));
}

uint32_t colour(uint16_t c, bool half) {
    uint32_t r = (c >> 8 & 15) * 17, g = (c >> 4 & 15) * 17, b = (c & 15) * 17;
    if (half) r >>= 1, g >>= 1, b >>= 1;
    return 0xFF000000u | r << 16 | g << 8 | b;
}

// The picture the test expects from the planes, window 44-299, 20 words,
// `mod` added to every plane after each row; `limit` the highest index.
uint32_t expect_px(int planes, int x, int row, int16_t mod, bool ehb) {
    uint32_t idx = 0;
    for (int p = 0; p < planes; p++) {
        uint32_t a = 0x40000 + uint32_t(p) * 0x4000 + uint32_t(row * (40 + mod)) + uint32_t(x >> 3);
        idx |= uint32_t(avm_chip()[a] >> (7 - (x & 7)) & 1) << p;
    }
    if (!ehb) idx &= 31;
    return colour(avm_custom(0x180 + 2 * (idx & 31)), idx >= 32);
}

TEST(MovieDisplay, PlanesPaletteHalfBriteAndModulos) {
    struct Case {
        const char* what;
        uint16_t con0;
        int planes;
        int16_t mod;
        bool ehb;
    } cases[] = {
        {"1 plane", 0x1200, 1, 0, false},         {"5 planes", 0x5200, 5, 0, false},
        {"6 planes: extra half-brite", 0x6200, 6, 0, true},
        {"6 planes with the HAM bit: 32 colours", 0x6A00, 6, 0, false},
        {"plane count 7 reads as 6", 0x7200, 6, 0, true},
        {"negative modulo repeats a row", 0x3200, 3, -40, false},
        {"positive modulo skips", 0x2200, 2, 40, false},
        {"no planes: colour 0", 0x0200, 0, 0, false},
    };
    for (const Case& c : cases) {
        display_setup();
        random_planes(6, 9);
        cw(0x08E, 0x2C81);
        cw(0x090, 0x2CC1);
        cw(0x092, 0x38);
        cw(0x094, 0xD0);
        cw(0x100, c.con0);
        cw(0x108, uint16_t(c.mod));
        cw(0x10A, uint16_t(c.mod));
        avm_frame();
        int w, h;
        const uint32_t* px = avm_screen(&w, &h);
        ASSERT_EQ(h, 256) << c.what;
        int bad = 0;
        for (int y = 0; y < 256; y += 17)
            for (int x = 0; x < 320; x++) bad += px[y * AVM_SCREEN_W + x] != expect_px(c.planes, x, y, c.mod, c.ehb);
        EXPECT_EQ(bad, 0) << c.what;
    }
}

TEST(MovieDisplay, MidScreenPlanePointer) {
    display_setup();
    random_planes(1, 4);
    cw(0x100, 0x1200);
    // At line 144 (row 100) plane 1 starts over at 0x40000.
    const uint32_t list[] = {0x9001FFFE, 0x00E00004, 0x00E20000, 0xFFFFFFFE};
    for (size_t i = 0; i < std::size(list); i++) put32(0x3000 + 4 * uint32_t(i), list[i]);
    avm_frame();
    int w, h;
    const uint32_t* px = avm_screen(&w, &h);
    for (int x = 0; x < 320; x++) {
        ASSERT_EQ(px[100 * AVM_SCREEN_W + x], px[x]) << x;
        ASSERT_EQ(px[101 * AVM_SCREEN_W + x], px[AVM_SCREEN_W + x]) << x;
    }
}

TEST(MovieDisplay, OurMovieFrameByFrame) {
    // The movie program: its picture is copied by the blitter and shown
    // through its copper list; the screen equals one computed here.
    Bytes planes(2 * 2560);
    std::mt19937 rng(11);
    for (auto& v : planes) v = uint8_t(rng());
    Bytes data;
    const uint16_t pal[4] = {0x000, 0xF00, 0x0F0, 0x00F};
    for (uint16_t c : pal) kit::put_be16(data, c);
    data.resize(16, 0);
    kit::append(data, planes);
    Bytes e = exe(program("movie"), data);
    const uint32_t args[8] = {0, 0, 0, 0, 30, 0, 0, 0};
    avm_set_args(args);
    ASSERT_EQ(avm_start(e.data(), e.size()), 1);
    Bytes p = planes;
    for (int f = 1; f <= 30; f++) {
        avm_frame();
        // The bar drawn this frame: row f & 63 of plane 0, bytes 16-23.
        for (int i = 16; i < 24; i++) p[size_t((f & 63) * 40 + i)] = 0xFF;
        if (f != 2 && f != 12 && f != 30) continue;   // frame 1 runs before the copper list exists
        int w, h;
        const uint32_t* px = avm_screen(&w, &h);
        ASSERT_EQ(w, 320);
        ASSERT_EQ(h, 256);
        int bad = 0;
        // The picture's 64 rows; below them plane 1's bytes show as plane 0.
        for (int y = 0; y < 64; y++)
            for (int x = 0; x < 320; x++) {
                int idx = (p[size_t(y * 40 + x / 8)] >> (7 - x % 8) & 1) |
                          (p[size_t(2560 + y * 40 + x / 8)] >> (7 - x % 8) & 1) << 1;
                bad += px[y * AVM_SCREEN_W + x] != colour(pal[idx], false);
            }
        // The copper's colour 0 turns white at line 108, row 64.
        for (int x = 0; x < 320; x++)
            if (!(p[size_t(2560 + x / 8)] >> (7 - x % 8) & 1)) bad += px[64 * AVM_SCREEN_W + x] != 0xFFFFFFFFu;
        EXPECT_EQ(bad, 0) << "frame " << f;
    }
    EXPECT_EQ(avm_finished(), 1);
}

}  // namespace
