// The translator's modules on small hand-made images: decoding and refusal,
// discovery (jump tables, hints, data ranges, overlaps), the partition's
// promises, deterministic output, the data-file formats and the digest.
#include <algorithm>

#include "tests/support/testdata.h"
#include "tools/recomp/datafile.h"
#include "tools/recomp/decode.h"
#include "tools/recomp/discover.h"
#include "tools/recomp/emit.h"
#include "tools/recomp/partition.h"
#include "tools/recomp/sha1.h"

using namespace recomp;

namespace {

// A cartridge image: vectors (reset at 0x200) and words placed from 0x200.
struct Cart {
    std::vector<uint8_t> b = std::vector<uint8_t>(0x1000, 0xFF);
    uint32_t pc = 0x200;
    Cart() { put32(0, 0x00FFFE00); put32(4, 0x200); put32(0x78, 0x200); }
    void put32(uint32_t a, uint32_t v) { for (int i = 0; i < 4; ++i) b[a + (uint32_t)i] = (uint8_t)(v >> (24 - 8 * i)); }
    Cart& w(std::initializer_list<uint16_t> ws) {
        for (uint16_t x : ws) { b[pc] = (uint8_t)(x >> 8); b[pc + 1] = (uint8_t)x; pc += 2; }
        return *this;
    }
    Program program() const {
        Program p;
        p.img.data = b.data();
        p.img.size = (uint32_t)b.size();
        return p;
    }
};

bool has(const std::vector<std::string>& v, const std::string& part) {
    return std::any_of(v.begin(), v.end(), [&](const std::string& s) { return s.find(part) != std::string::npos; });
}

Insn dec(std::initializer_list<uint16_t> ws) {
    static std::vector<uint8_t> buf;
    buf.assign(64, 0);
    size_t i = 0;
    for (uint16_t x : ws) { buf[i++] = (uint8_t)(x >> 8); buf[i++] = (uint8_t)x; }
    return decode(Image{buf.data(), (uint32_t)buf.size()}, 0);
}

TEST(RecompDecode, RefusesExceptionInstructionsAndLaterProcessors) {
    struct Case { std::initializer_list<uint16_t> w; Op op; bool refused; const char* error; };
    const Case cases[] = {
        {{0x4E72, 0x2700}, Op::Stop, true, ""},
        {{0x4E4F}, Op::Trap, true, ""},
        {{0x4E76}, Op::Trapv, true, ""},
        {{0x4180}, Op::Chk, true, ""},
        {{0x4E70}, Op::Reset, true, ""},
        {{0x4AFC}, Op::Illegal, true, ""},
        {{0xA123}, Op::LineA, true, ""},
        {{0xF123}, Op::LineF, true, ""},
        {{0x4E74, 0x0004}, Op::Invalid, false, "68010+ instruction"},     // RTD
        {{0x4E7A, 0x0801}, Op::Invalid, false, "68010+ instruction"},     // MOVEC
        {{0x42C0}, Op::Invalid, false, "68010+ instruction"},             // MOVE from CCR
        {{0x49C0}, Op::Invalid, false, "68010+ instruction"},             // EXTB.L
        {{0x4C00, 0x1000}, Op::Invalid, false, "68010+ instruction"},     // MULU.L
        {{0x61FF, 0, 0x10}, Op::Invalid, false, "68010+ instruction"},    // BSR.L
        {{0x3030, 0x0200}, Op::Invalid, false, "not a 68000 instruction"},// scaled index
        {{0x4A48}, Op::Invalid, false, "not a 68000 instruction"},        // TST.W An (68020)
    };
    for (const Case& c : cases) {
        Insn in = dec(c.w);
        EXPECT_EQ(in.op, c.op) << std::hex << *c.w.begin();
        EXPECT_EQ(in.flow == Flow::Refused, c.refused) << std::hex << *c.w.begin();
        EXPECT_EQ(in.error, c.error) << std::hex << *c.w.begin();
    }
}

TEST(RecompDecode, LengthsOperandsAndFlow) {
    struct Case { std::initializer_list<uint16_t> w; Op op; int len; int sz; Flow flow; };
    const Case cases[] = {
        {{0x23FC, 0x1234, 0x5678, 0x00FF, 0x1098}, Op::Move, 10, 4, Flow::Next},  // MOVE.L #,abs.l
        {{0x4CDF, 0x001C}, Op::Movem, 4, 4, Flow::Next},                          // MOVEM.L (SP)+
        {{0x303B, 0x0806}, Op::Move, 4, 2, Flow::Next},                           // MOVE.W d8(PC,D0.L)
        {{0x4EFB, 0x0002}, Op::Jmp, 4, 0, Flow::Jump},                            // JMP d8(PC,D0.W)
        {{0x4EB9, 0x0000, 0x1000}, Op::Jsr, 6, 0, Flow::Call},
        {{0x4E90}, Op::Jsr, 2, 0, Flow::CallComputed},
        {{0x51C8, 0xFFFE}, Op::Dbcc, 4, 2, Flow::CondBranch},
        {{0x6000, 0x0010}, Op::Bra, 4, 0, Flow::Branch},
        {{0x6704}, Op::Bcc, 2, 0, Flow::CondBranch},
        {{0x4E73}, Op::Rte, 2, 0, Flow::Return},
        {{0xC188}, Op::Exg, 2, 4, Flow::Next},                                    // EXG D0,A0
        {{0x0108, 0x0001}, Op::Movep, 4, 2, Flow::Next},
        {{0xE3A8}, Op::Lsl, 2, 4, Flow::Next},                                    // LSL.L D1,D0
        {{0x81FC, 0xFFFF}, Op::Divs, 4, 2, Flow::Next},
    };
    for (const Case& c : cases) {
        Insn in = dec(c.w);
        EXPECT_EQ(in.op, c.op) << std::hex << *c.w.begin() << " " << in.error;
        EXPECT_EQ(in.len, c.len) << std::hex << *c.w.begin();
        EXPECT_EQ(in.sz, c.sz) << std::hex << *c.w.begin();
        EXPECT_EQ(in.flow, c.flow) << std::hex << *c.w.begin();
    }
    EXPECT_EQ(dec({0x6000, 0x0010}).target, 0x12u);
    EXPECT_EQ(dec({0x41FA, 0x8000}).src.addr, 0xFFFF8002u) << "PC-relative LEA keeps 32 bits";
}

TEST(RecompDiscover, RefusedInstructionReachedIsNamed) {
    Cart c;
    c.w({0x7001, 0x6702, 0x4E75, 0x4E41});  // MOVEQ; BEQ +2 -> TRAP #1 at 0x206
    Program p = c.program();
    EXPECT_FALSE(discover(p, Hints{}, Patches{}));
    EXPECT_TRUE(has(p.errors, "TRAP at 000206")) << (p.errors.empty() ? "" : p.errors[0]);
}

TEST(RecompDiscover, WordJumpTableLikeGcc) {
    Cart c;
    // moveq #2,d1; cmp.l d0,d1; bcs out; add.l d0,d0; move.w tbl(pc,d0.l),d0; jmp tbl(pc,d0.w)
    c.w({0x7202, 0xB280, 0x6500 | 0x14, 0xD080, 0x303B, 0x0806, 0x4EFB, 0x0002});
    // table at 0x210: offsets to 0x216, 0x218, 0x21A
    c.w({0x0006, 0x0008, 0x000A});
    c.w({0x4E71, 0x4E71, 0x4E75, 0x4E75});  // 0x216 nop, 0x218 nop, 0x21A rts, 0x21C rts (bcs target)
    Program p = c.program();
    ASSERT_TRUE(discover(p, Hints{}, Patches{})) << p.errors[0];
    std::vector<uint32_t> want = {0x216, 0x218, 0x21A};
    EXPECT_EQ(p.computed[0x20C], want);
    EXPECT_FALSE(p.insns.count(0x210)) << "the table is not decoded as code";
    // A table bound from the config wins over the scan.
    Hints h;
    std::string err;
    ASSERT_TRUE(parse_hints("table 0x20C 2\n", "t", h, err));
    Program q = c.program();
    ASSERT_TRUE(discover(q, h, Patches{}));
    EXPECT_EQ(q.computed[0x20C], (std::vector<uint32_t>{0x216, 0x218}));
}

TEST(RecompDiscover, HintsDataRangesAndOverlaps) {
    Cart c;
    // lea $300,a0; jmp (a0) -> constant target; 0x206: bra to 0x20B? (odd) no: bra into middle
    c.w({0x41F8, 0x0300, 0x4ED0});
    Cart d = c;
    // With a constant register the target is found without hints.
    d.pc = 0x300;
    d.w({0x4E75});
    Program p = d.program();
    ASSERT_TRUE(discover(p, Hints{}, Patches{}));
    EXPECT_TRUE(p.insns.count(0x300));
    // JMP (A0) with A0 from memory: only the hints know.
    Cart e;
    e.w({0x2068, 0x0004, 0x4ED0});  // movea.l 4(a0),a0; jmp (a0)
    e.pc = 0x400;
    e.w({0x4E75});
    Hints h;
    std::string err;
    ASSERT_TRUE(parse_hints("jump 0x204 $400  # traced\n", "t", h, err)) << err;
    Program q = e.program();
    ASSERT_TRUE(discover(q, h, Patches{}));
    EXPECT_TRUE(q.insns.count(0x400));
    Program r = e.program();
    ASSERT_TRUE(discover(r, Hints{}, Patches{}));
    EXPECT_TRUE(has(r.notes, "computed JMP at 000204 not resolved"));
    // A data range stops discovery at its bytes.
    Cart f;
    f.w({0x6100, 0x0006, 0x4E75, 0x0000, 0x4E75});  // bsr 0x208 ; rts ; data ; 0x208: rts
    Hints dh;
    ASSERT_TRUE(parse_hints("data 0x208 0x209\n", "t", dh, err));
    Program s = f.program();
    ASSERT_TRUE(discover(s, dh, Patches{}));
    EXPECT_FALSE(s.insns.count(0x208));
    EXPECT_TRUE(has(s.notes, "target 000208 from 000200 is not code"));
    // An instruction inside another one is reported.
    Cart g;
    g.w({0x6702, 0x303C, 0x4E75, 0x4E75});  // beq 0x204 ; move.w #$4E75,d0 (0x202-0x205) ; ...
    Program t = g.program();
    ASSERT_TRUE(discover(t, Hints{}, Patches{}));
    EXPECT_TRUE(has(t.notes, "overlap: instruction at 000204 lies inside the instruction at 000202"));
}

namespace {

// Every instruction in exactly one routine, each routine ascending and
// owning its entry, and every flow between routines landing on an entry.
void expect_partition_promises(const Program& p, const Partition& part) {
    size_t total = 0;
    for (const Routine& r : part.routines) {
        total += r.insns.size();
        EXPECT_TRUE(std::is_sorted(r.insns.begin(), r.insns.end()));
        EXPECT_EQ(part.owner.at(r.entry), r.entry);
    }
    EXPECT_EQ(total, p.insns.size());
    EXPECT_EQ(part.owner.size(), p.insns.size());
    for (auto& [from, tos] : p.local) {
        for (uint32_t t : tos) {
            if (part.owner.count(t) && part.owner.at(t) != part.owner.at(from)) {
                EXPECT_TRUE(p.entries.count(t)) << std::hex << from << " -> " << t;
            }
        }
    }
    for (auto& [a, in] : p.insns) {
        if (in.flow == Flow::Call && part.owner.count(in.target)) {
            EXPECT_TRUE(p.entries.count(in.target));
        }
    }
}

}  // namespace

TEST(RecompPartition, EveryInstructionOnceAndJumpsBetweenRoutinesLandOnEntries) {
    std::vector<uint8_t> rom;
    ASSERT_TRUE(vt::read_file(CWORK_BIN, rom));
    Program p;
    p.img.data = rom.data();
    p.img.size = (uint32_t)rom.size();
    ASSERT_TRUE(discover(p, Hints{}, Patches{}));
    Partition part = partition(p);
    expect_partition_promises(p, part);
}

// A long straight loop (as our random-instruction programs are), with short
// branches that skip one instruction, so that flow crosses the cuts both at
// and just past them.
TEST(RecompPartition, LongRoutinesAreCutIntoPiecesOfAtMostTheLimit) {
    struct Case { int nops; size_t limit; size_t routines; };
    const Case cases[] = {
        {30, 32, 1},   // with TST and BRA exactly the limit: one routine
        {31, 32, 2},   // one over
        {300, 32, 0},  // many pieces
        {300, 0, 1},   // no limit
        {1200, k_routine_max, 3},
    };
    for (const Case& c : cases) {
        Cart cart;
        for (int i = 0; i < c.nops; ++i) cart.w({(i % 7 == 3) ? uint16_t{0x6702} : uint16_t{0x4E71}});  // BEQ.S +2 / NOP
        cart.w({0x4A40, 0x6000, (uint16_t)(0x200 - (cart.pc + 4))});  // TST.W D0 ; BRA.W start
        Program p = cart.program();
        ASSERT_TRUE(discover(p, Hints{}, Patches{}));
        size_t n = p.insns.size();
        Partition part = partition(p, c.limit);
        SCOPED_TRACE(testing::Message() << c.nops << " instructions before the loop's end, limit " << c.limit);
        expect_partition_promises(p, part);
        if (c.routines) EXPECT_EQ(part.routines.size(), c.routines);
        else EXPECT_GE(part.routines.size(), n / c.limit);
        for (const Routine& r : part.routines) {
            if (c.limit) {
                EXPECT_LE(r.insns.size(), c.limit) << std::hex << r.entry;
            }
        }
    }
}

TEST(RecompEmit, OutputIsDeterministicAndSplit) {
    std::vector<uint8_t> rom;
    ASSERT_TRUE(vt::read_file(CWORK_BIN, rom));
    auto run = [&](int files) {
        Program p;
        p.img.data = rom.data();
        p.img.size = (uint32_t)rom.size();
        EXPECT_TRUE(discover(p, Hints{}, Patches{}));
        Partition part = partition(p);
        EmitOptions o;
        o.prefix = "tt";
        o.files = files;
        o.sha1 = sha1_hex(rom.data(), rom.size());
        std::vector<OutFile> out;
        std::string err;
        EXPECT_TRUE(emit(p, part, Patches{}, o, out, err)) << err;
        return out;
    };
    std::vector<OutFile> a = run(4), b = run(4);
    ASSERT_EQ(a.size(), 6u);  // header, 4 parts, lookup
    for (size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i].name, b[i].name);
        EXPECT_TRUE(a[i].text == b[i].text) << a[i].name << " differs between runs";
    }
    for (size_t i = 1; i < 5; ++i) EXPECT_NE(a[i].text.find("uint64_t tt_f_"), std::string::npos) << a[i].name;
    EXPECT_EQ(a[5].name, "tt_lookup.cpp");
    EXPECT_NE(a[5].text.find(sha1_hex(rom.data(), rom.size())), std::string::npos);
}

TEST(RecompDataFiles, RowsAndErrors) {
    Hints h;
    std::string err;
    EXPECT_TRUE(parse_hints("entry $1000 0x2000\ncode 512\ntable 0x300 12\n\n# c\n", "g.cfg", h, err)) << err;
    EXPECT_EQ(h.entries, (std::set<uint32_t>{0x1000, 0x2000}));
    EXPECT_EQ(h.code, (std::set<uint32_t>{512}));
    EXPECT_EQ(h.table_counts.at(0x300), 12u);
    EXPECT_FALSE(parse_hints("entry 0x10\nbogus 1\n", "g.cfg", h, err));
    EXPECT_EQ(err, "g.cfg:2: unknown row 'bogus 1'");
    EXPECT_FALSE(parse_hints("entry 0xZZ\n", "g.cfg", h, err));
    EXPECT_EQ(err, "g.cfg:1: bad number '0xZZ'");

    Patches pt;
    EXPECT_TRUE(parse_patches("decl extern int32_t g_x;\n0x2EC2 operand g_x\n$890E after if (r == 1) {goto 0x89A4}\n"
                              "0x5E36 before g_ctx = 1;\n", "p", pt, err)) << err;
    EXPECT_EQ(pt.decls.size(), 1u);
    EXPECT_EQ(pt.rows.at(0x2EC2).operand, "g_x");
    EXPECT_EQ(pt.rows.at(0x890E).gotos, (std::set<uint32_t>{0x89A4}));
    EXPECT_EQ(pt.rows.at(0x5E36).before.size(), 1u);
    EXPECT_FALSE(parse_patches("0x10 sideways x\n", "p", pt, err));
    EXPECT_EQ(err, "p:1: unknown kind 'sideways'");
    EXPECT_FALSE(parse_patches("0x2EC2 operand g_y\n", "p", pt, err)) << "second operand row for one address";
}

TEST(RecompEmit, OperandPatchNeedsAnImmediate) {
    Cart c;
    c.w({0x2001, 0x4E75});  // move.l d1,d0 ; rts
    Program p = c.program();
    ASSERT_TRUE(discover(p, Hints{}, Patches{}));
    Partition part = partition(p);
    Patches pt;
    std::string err;
    ASSERT_TRUE(parse_patches("0x200 operand g_x\n", "p", pt, err));
    std::vector<OutFile> out;
    EmitOptions o;
    EXPECT_FALSE(emit(p, part, pt, o, out, err));
    EXPECT_EQ(err, "operand patch at 000200: the instruction has no immediate");
}

TEST(RecompSha1, KnownDigests) {
    struct Case { std::string data; const char* hex; };
    std::string big;
    for (int i = 0; i < 1000; ++i) for (int b = 0; b < 256; ++b) big.push_back((char)b);
    const Case cases[] = {
        {"", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
        {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {std::string(55, 'a'), "c1c8bbdc22796e28c0e15163d20899b65621d65a"},
        {std::string(56, 'a'), "c2db330f6083854c99d4b5bfb6e8f29f201be699"},
        {big, "4db96121b29822369e89d5e17ff2582fc47e10a2"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(sha1_hex((const uint8_t*)c.data.data(), c.data.size()), c.hex) << c.data.size();
}

}  // namespace

namespace {

// Runs of code pointers at an address the code takes, each case one image:
// only clean, referenced runs of two or more become routine entries.
TEST(RecompDiscover, ReferencedPointerRunsOnlyWhenUnambiguous) {
    struct Case {
        const char* what;
        std::initializer_list<uint16_t> code;  // at 0x200
        std::initializer_list<uint32_t> table;  // at 0x300
        uint32_t tables, targets;
        std::initializer_list<uint32_t> entries, absent;
    };
    const uint16_t lea = 0x41F8, move_w = 0x3038;
    const Case cases[] = {
        {"LEA of three handlers", {lea, 0x0300, 0x4E75}, {0x400, 0x410, 0x420}, 1, 3, {0x400, 0x410, 0x420}, {0x300}},
        {"MOVEA.L # of the table", {0x207C, 0x0000, 0x0300, 0x4E75}, {0x400, 0x410}, 1, 2, {0x400, 0x410}, {}},
        {"never referenced", {0x4E75}, {0x400, 0x410, 0x420}, 0, 0, {}, {0x400, 0x410}},
        {"read as a word table", {move_w, 0x0300, 0x4E75}, {0x400, 0x410}, 0, 0, {}, {0x400}},
        {"pointers to zero padding", {lea, 0x0300, 0x4E75}, {0x500, 0x510}, 0, 0, {}, {0x500}},
        {"odd second pointer", {lea, 0x0300, 0x4E75}, {0x400, 0x411}, 0, 0, {}, {0x400}},
        {"second pointer inside an instruction", {lea, 0x0300, 0x4E75}, {0x400, 0x202}, 0, 0, {}, {0x400}},
        {"a handler branching to ILLEGAL", {lea, 0x0300, 0x4E75}, {0x400, 0x430}, 0, 0, {}, {0x400, 0x430}},
        {"a run ended by a doubtful pointer", {lea, 0x0300, 0x4E75}, {0x400, 0x410, 0x0FFFFF00}, 1, 2,
         {0x400, 0x410}, {}},
    };
    for (const Case& c : cases) {
        Cart k;
        k.w(c.code);
        uint32_t at = 0x300;
        for (uint32_t v : c.table) { k.put32(at, v); at += 4; }
        for (uint32_t h : {0x400u, 0x410u, 0x420u}) {
            k.pc = h;
            k.w({(uint16_t)(0x7000 | (h >> 4 & 0xFF)), 0x4E75});  // moveq #n,d0 ; rts
        }
        for (uint32_t z = 0x500; z < 0x520; ++z) k.b[z] = 0;
        k.pc = 0x430;
        k.w({0x6702, 0x4E75, 0x4AFC});  // beq to ILLEGAL ; rts
        Program p = k.program();
        ASSERT_TRUE(discover(p, Hints{}, Patches{})) << c.what << ": " << p.errors[0];
        EXPECT_EQ(p.referenced_runs.tables, c.tables) << c.what;
        EXPECT_EQ(p.referenced_runs.targets, c.targets) << c.what;
        for (uint32_t e : c.entries) EXPECT_TRUE(p.entries.count(e)) << c.what << std::hex << " " << e;
        for (uint32_t a : c.absent) EXPECT_FALSE(p.insns.count(a)) << c.what << std::hex << " " << a;
    }
}

// The report counts each idiom's tables and targets.
TEST(RecompDiscover, TableCountsInTheReport) {
    Cart c;
    // The gcc word table of WordJumpTableLikeGcc, then a LEA'd pointer run.
    c.w({0x7202, 0xB280, 0x6500 | 0x14, 0xD080, 0x303B, 0x0806, 0x4EFB, 0x0002});
    c.w({0x0006, 0x0008, 0x000A});
    c.w({0x4E71, 0x4E71, 0x41F8, 0x0300, 0x4E75});  // nop ; nop ; 0x21A: lea $300.w,a0 ; rts
    c.put32(0x300, 0x400);
    c.put32(0x304, 0x410);
    c.pc = 0x400;
    c.w({0x4E75});
    c.pc = 0x410;
    c.w({0x4E75});
    Program p = c.program();
    ASSERT_TRUE(discover(p, Hints{}, Patches{}));
    EXPECT_EQ(table_report(p),
              "code-pointer tables: 1 word-offset (3 targets), 0 branch rows (0 targets), "
              "0 long loaded and indexed (0 targets), 1 long by reference (2 targets)\n");
}

}  // namespace
