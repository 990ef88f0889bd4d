// The console bus: memory map, I/O registers, pads, HV counter, frame and
// vertical-blank events, reset, ROM installation and the input script.
#include <gtest/gtest.h>

#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "machine/bus.h"
#include "machine/cpu.h"
#include "machine/vdp.h"

namespace {

struct Bus : ::testing::Test {
    void SetUp() override {
        static const uint8_t rom[5] = {0x01, 0x02, 0x03, 0x04, 0x05};
        ASSERT_EQ(gen_set_rom(rom, sizeof rom), 1);
        gen_load_inputs("/dev/null");  // no script
        g_frame_insns = 20000;
        gen_vblank_cb = nullptr;
        gen_frame_cb = nullptr;
        g_pad_buttons[0] = g_pad_buttons[1] = 0;
        pad_data[0] = pad_data[1] = pad_ctrl[0] = pad_ctrl[1] = 0;
        ctl_pending = 0;
        vaddr = 0;
        vcode = 0;
        dma_fill_pending = 0;
        gen_reset();
    }
};

// Writes a temporary file and removes it when the test ends.
struct TempFile {
    std::string path;
    explicit TempFile(const std::string& text) {
        char tmpl[] = "/tmp/vantor_bus_XXXXXX";
        int fd = mkstemp(tmpl);
        path = tmpl;
        EXPECT_EQ(write(fd, text.data(), text.size()), ssize_t(text.size()));
        close(fd);
    }
    ~TempFile() { unlink(path.c_str()); }
};

// --- reads ----------------------------------------------------------------

struct ReadCase {
    uint32_t addr;
    int size;  // 8 or 16
    uint32_t want;
};

TEST_F(Bus, ReadMap) {
    g_ram[0] = 0x12;
    g_ram[1] = 0x34;
    g_ram[0xFFFF] = 0x99;
    const ReadCase cases[] = {
        {0x000000, 16, 0x0102},   {0x000001, 16, 0x0102},  // odd word aligns down
        {0x000004, 16, 0x05FF},   // last byte of an odd-sized ROM, fill after it
        {0x000004, 8, 0x05},      {0x000005, 8, 0xFF},
        {0x3FFFFE, 16, 0xFFFF},   {0x400000, 8, 0xFF},  {0x400000, 16, 0xFFFF},
        {0xFF0000, 16, 0x1234},   {0xFF0001, 16, 0x1234},
        {0xE00000, 8, 0x12},      {0xFEFFFF, 8, 0x99},     // the mirror
        {0x12FF0001, 8, 0x34},    // bits above 24 are not decoded
        {0xA10001, 8, 0xA0},      {0xA10007, 8, 0xFF},  {0xA1000D, 8, 0x00},
        {0xA10002, 8, 0xFF},      {0xA1000C, 8, 0xFF},  {0xA10000, 16, 0xFFA0},
        {0xA11101, 8, 0x00},      {0xC0000C, 16, 0xFFFF}, {0xC0001F, 8, 0xFF},
        {0xC00020, 8, 0xFF},      {0xB00000, 16, 0xFFFF}, {0xA12000, 8, 0xFF},
    };
    for (const auto& c : cases) {
        uint32_t got = c.size == 8 ? gen_read8(c.addr) : gen_read16(c.addr);
        EXPECT_EQ(got, c.want) << std::hex << "address 0x" << c.addr << " size " << c.size;
    }
    EXPECT_EQ(gen_read32(0x000000), 0x01020304u);
    EXPECT_EQ(gen_read32(0xFF0000), 0x12340000u);
}

TEST_F(Bus, WriteMap) {
    gen_write16(0xFF0000, 0x1234);
    gen_write16(0xFF0003, 0xBEEF);  // aligns down
    gen_write8(0xE00005, 0x56);     // mirror
    gen_write32(0xFFFFFC, 0xAABBCCDD);
    gen_write32(0x01FF0010, 0x11223344);
    EXPECT_EQ(g_ram[0], 0x12);
    EXPECT_EQ(g_ram[1], 0x34);
    EXPECT_EQ(g_ram[2], 0xBE);
    EXPECT_EQ(g_ram[3], 0xEF);
    EXPECT_EQ(g_ram[5], 0x56);
    EXPECT_EQ(g_ram[0xFFFC], 0xAA);
    EXPECT_EQ(g_ram[0xFFFF], 0xDD);
    EXPECT_EQ(gen_read32(0xFF0010), 0x11223344u);
    // ROM and unmapped addresses ignore writes.
    gen_write16(0x000000, 0xFFFF);
    gen_write8(0x000004, 0);
    gen_write16(0x800000, 0x1234);
    EXPECT_EQ(gen_read16(0), 0x0102);
    EXPECT_EQ(gen_read8(4), 0x05);
}

TEST_F(Bus, LongWriteSplitsHighWordFirstIntoVdpControl) {
    // One long write to the control port is a whole two-word command.
    gen_write32(0xC00004, 0x40000000);
    EXPECT_EQ(ctl_pending, 0);
    EXPECT_EQ(vcode, 1);
    gen_write16(0xC00000, 0xCAFE);
    EXPECT_EQ(g_vram[0], 0xCA);
    EXPECT_EQ(g_vram[1], 0xFE);
}

TEST_F(Bus, VdpPortsThroughBus) {
    gen_write16(0xC00006, 0x8F02);  // mirror of the control port
    EXPECT_EQ(g_vreg[15], 2);
    gen_write16(0xC00004, 0x4000);
    gen_write16(0xC00004, 0x0000);
    gen_write8(0xC00001, 0x12);  // a byte to the data port is doubled
    EXPECT_EQ(g_vram[0], 0x12);
    EXPECT_EQ(g_vram[1], 0x12);
    EXPECT_EQ(vaddr, 2u);

    gen_write16(0xC00004, 0x4000);  // first word pending
    g_in_vblank = 1;
    g_vint_flag = 1;
    g_vreg[1] = 0x40;
    g_icount = 4;
    EXPECT_EQ(gen_read8(0xC00005), 0x8C);  // low byte of 0x368C
    EXPECT_EQ(ctl_pending, 0) << "any status access clears the pending word";
    EXPECT_EQ(gen_read16(0xC00006), 0x368C);

    // Writes above the control port and even PSG addresses go nowhere.
    gen_write16(0xC00004, 0x4000);
    gen_write8(0xC00010, 0x55);
    gen_write16(0xC00018, 0x1234);
    gen_write8(0xC00008, 0x9F);
    EXPECT_EQ(ctl_pending, 1);
}

TEST_F(Bus, SoundBusGrantHandshake) {
    // After a console reset the sound CPU is held in reset, bus not requested.
    EXPECT_EQ(gen_read8(0xA11100), 1);
    EXPECT_EQ(gen_read16(0xA11100), 0x0100);
    gen_write16(0xA11100, 0x0100);  // request
    EXPECT_EQ(gen_read16(0xA11100), 0x0100) << "still in reset";
    gen_write16(0xA11200, 0x0100);  // release reset
    EXPECT_EQ(gen_read16(0xA11100), 0x0000);
    EXPECT_EQ(gen_read8(0xA11100), 0);
    gen_write8(0xA11100, 0x00);  // byte write: bit 0 is the level
    EXPECT_EQ(gen_read8(0xA11100), 1);
    gen_write8(0xA11100, 0x01);
    gen_write8(0xA11200, 0x00);  // byte write: bit 0 clear holds reset
    EXPECT_EQ(gen_read8(0xA11100), 1);
}

// --- pads -----------------------------------------------------------------

struct PadCase {
    uint16_t buttons;
    uint8_t data, ctrl;
    uint8_t want;
};

TEST_F(Bus, PadRead) {
    const PadCase cases[] = {
        {PAD_UP | PAD_C, 0x40, 0x00, 0xDE},
        {PAD_START, 0x00, 0x00, 0x93},
        {0, 0x40, 0x00, 0xFF},
        {0, 0x00, 0x00, 0xB3},
        {PAD_A | PAD_B | PAD_LEFT | PAD_RIGHT, 0x00, 0x00, 0xA3},  // L/R hidden, A
        {PAD_A | PAD_B | PAD_LEFT | PAD_RIGHT, 0x40, 0x00, 0xE3},  // A hidden, B L R
        {PAD_UP | PAD_C, 0x40, 0x40, 0xDE},  // TH driven as an output reads back
        {PAD_UP | PAD_C, 0x00, 0x40, 0xB2},  // TH driven low selects A/Start
        {0, 0x05, 0x0F, 0xB5},               // outputs read what was written
    };
    for (const auto& c : cases) {
        g_pad_buttons[0] = c.buttons;
        pad_data[0] = c.data;
        pad_ctrl[0] = c.ctrl;
        EXPECT_EQ(pad_read(0), c.want)
            << std::hex << "buttons " << c.buttons << " data " << int(c.data)
            << " ctrl " << int(c.ctrl);
    }
}

TEST_F(Bus, PadPortsThroughBus) {
    g_pad_buttons[0] = PAD_UP | PAD_C;
    g_pad_buttons[1] = PAD_START;  // pad 2 reads what its word says
    gen_write8(0xA10009, 0x40);
    gen_write8(0xA10003, 0x40);
    gen_write8(0xA1000B, 0x40);
    gen_write8(0xA10005, 0x00);
    EXPECT_EQ(gen_read8(0xA10003), 0xDE);
    EXPECT_EQ(gen_read8(0xA10005), 0x93);
    EXPECT_EQ(gen_read8(0xA10009), 0x40);
    EXPECT_EQ(gen_read8(0xA1000B), 0x40);
    gen_write16(0xA10002, 0x0000);  // word write reaches the odd data byte
    EXPECT_EQ(pad_data[0], 0x00);
    EXPECT_EQ(gen_read16(0xA10002), 0xFFB2);
}

// --- HV counter and events ------------------------------------------------

struct HvCase {
    uint32_t len;
    uint64_t start, icount;
    uint16_t want;
};

TEST_F(Bus, HvCounter) {
    const HvCase cases[] = {
        {20000, 0, 0, 0x0000},
        {20000, 0, 10000, 0x8300},
        {20000, 0, 17000, 0xDE77},
        {20000, 0, 19999, 0x05A8},    // V past 255 keeps its low byte
        {20000, 40000, 50000, 0x8300},  // measured from the frame's start
        {20000, 0, 30000, 0x8300},      // and folded into the frame length
        {8650, 0, 4325, 0x8300},
    };
    for (const auto& c : cases) {
        g_frame_len = c.len;
        g_frame_start = c.start;
        g_icount = c.icount;
        EXPECT_EQ(gen_hv_counter(), c.want) << "icount " << c.icount;
        EXPECT_EQ(gen_read16(0xC00008), c.want);
        EXPECT_EQ(gen_read8(0xC0000B), c.want & 0xFF);
    }
}

int vblank_calls, frame_calls;
int32_t vint_seen_in_cb;
uint16_t pad_seen_in_cb;

TEST_F(Bus, EventsMoveThresholdsAndCallHost) {
    EXPECT_EQ(g_next_vblank, 17000u);
    EXPECT_EQ(g_next_frame, 20000u);
    vblank_calls = frame_calls = 0;
    gen_vblank_cb = [] {
        vblank_calls++;
        vint_seen_in_cb = g_vint_flag;
    };
    gen_frame_cb = [] {
        frame_calls++;
        pad_seen_in_cb = g_pad_buttons[0];
    };
    g_icount = 17000;
    gen_on_vblank_start();
    EXPECT_EQ(vblank_calls, 1);
    EXPECT_EQ(vint_seen_in_cb, 1);
    EXPECT_EQ(g_in_vblank, 1);
    EXPECT_EQ(g_next_vblank, ~uint64_t{0});

    g_frame_insns = 8650;
    g_icount = 20000;
    gen_on_frame_start();
    EXPECT_EQ(frame_calls, 1);
    EXPECT_EQ(g_frame, 1u);
    EXPECT_EQ(g_in_vblank, 0);
    EXPECT_EQ(g_vint_flag, 1) << "a pending interrupt survives the frame start";
    EXPECT_EQ(g_frame_start, 20000u);
    EXPECT_EQ(g_frame_len, 8650u);
    EXPECT_EQ(g_next_vblank, 20000u + 7352u);
    EXPECT_EQ(g_next_frame, 28650u);

    g_frame_insns = 0;  // never a zero-length frame
    gen_on_frame_start();
    EXPECT_EQ(g_frame_len, 1u);
    EXPECT_EQ(g_next_frame, 28651u);
    EXPECT_EQ(gen_hv_counter(), 0);
}

TEST_F(Bus, ResetClearsMemoriesKeepsPadsAndPorts) {
    g_ram[7] = 1;
    g_vram[7] = 1;
    g_cram[7] = 1;
    g_vsram[7] = 1;
    g_vreg[7] = 1;
    g_pad_buttons[0] = 0x41;
    pad_data[0] = 0x40;
    pad_ctrl[1] = 0x40;
    vaddr = 0x1234;
    ctl_pending = 1;
    g_icount = 99;
    g_frame = 9;
    g_frame_start = 90;
    g_vint_flag = 1;
    g_in_vblank = 1;
    gen_reset();
    EXPECT_EQ(g_ram[7] | g_vram[7] | g_cram[7] | g_vsram[7] | g_vreg[7], 0);
    EXPECT_EQ(g_icount + g_frame + g_frame_start, 0u);
    EXPECT_EQ(g_vint_flag + g_in_vblank, 0);
    EXPECT_EQ(g_next_vblank, 17000u);
    EXPECT_EQ(g_next_frame, 20000u);
    EXPECT_EQ(g_pad_buttons[0], 0x41);
    EXPECT_EQ(pad_data[0], 0x40);
    EXPECT_EQ(pad_ctrl[1], 0x40);
    EXPECT_EQ(vaddr, 0x1234u);
    EXPECT_EQ(ctl_pending, 1);
}

// --- ROM ------------------------------------------------------------------

TEST_F(Bus, SetRomRefusesEmptyOrOversized) {
    static std::vector<uint8_t> big(0x400001, 0x11);
    EXPECT_EQ(gen_set_rom(big.data(), 0), 0);
    EXPECT_EQ(gen_set_rom(big.data(), 0x400001), 0);
    EXPECT_EQ(g_rom_size, 5u);
    EXPECT_EQ(gen_set_rom(big.data(), 0x400000), 1);
    EXPECT_EQ(gen_read16(0x3FFFFE), 0x1111);
    const uint8_t small[1] = {0x22};
    EXPECT_EQ(gen_set_rom(small, 1), 1);
    EXPECT_EQ(g_rom[1], 0xFF) << "the rest is filled again";
    EXPECT_EQ(gen_read16(0), 0x22FF);
}

TEST_F(Bus, LoadRomReadsWithoutFill) {
    g_rom[3] = 0x77;
    TempFile f(std::string("\xAA\xBB\xCC", 3));
    EXPECT_NE(gen_load_rom(f.path.c_str()), 0);
    EXPECT_EQ(g_rom_size, 3u);
    EXPECT_EQ(gen_read16(2), 0xCC77) << "the buffer's old byte follows the dump";
    EXPECT_EQ(gen_read8(3), 0xFF);
    EXPECT_EQ(gen_load_rom("/nonexistent/rom.bin"), 0);
    TempFile empty("");
    EXPECT_EQ(gen_load_rom(empty.path.c_str()), 0);
}

// --- the inline path --------------------------------------------------------

// Addresses in every page at its edges and inside, with bits above 24 set
// on some: the inline path must give what the full map gives wherever it
// answers, and answer exactly on work RAM and on ROM pages the dump fills.
std::vector<uint32_t> inline_probe_addresses(void) {
    std::vector<uint32_t> out;
    for (uint32_t page = 0; page < 256; page++)
        for (uint32_t off : {0x0000u, 0x0001u, 0x0002u, 0x7FFFu, 0xFFFBu, 0xFFFCu, 0xFFFDu, 0xFFFEu, 0xFFFFu})
            out.push_back((page << 16 | off) | (page & 1 ? 0x5A000000u : 0u));
    return out;
}

bool inline_reads_page(uint32_t page) {
    return page >= 0xE0 || (page < 0x40 && (page + 1) << 16 <= g_rom_size);
}

struct InlineRom {
    uint32_t size;
    int loader;  // 0 gen_set_rom, 1 gen_load_rom, 2 gen_reset after g_rom_size set directly
};

TEST_F(Bus, InlineReadsEqualTheFullMap) {
    static std::vector<uint8_t> rom(0x400000);
    for (size_t i = 0; i < rom.size(); i++) rom[i] = uint8_t(i * 7 + (i >> 16) * 13 + 1);
    for (size_t i = 0; i < sizeof g_ram; i++) g_ram[i] = uint8_t(i * 11 + 5);
    // Largest first: each smaller dump must drop the pages it no longer
    // fills. Bytes past the dump are poisoned (the loader leaves old bytes
    // there), so a page mapped too far reads differently from the map.
    const InlineRom roms[] = {
        {0x400000, 0}, {0x30000, 1}, {0x20001, 0}, {0x20000, 0}, {0x1FFFF, 0}, {0x10000, 2}, {5, 0},
    };
    TempFile dump(std::string(reinterpret_cast<const char*>(rom.data()), 0x30000));
    for (const InlineRom& r : roms) {
        if (r.loader == 0) { ASSERT_EQ(gen_set_rom(rom.data(), r.size), 1); }
        if (r.loader == 1) { ASSERT_NE(gen_load_rom(dump.path.c_str()), 0); }
        if (r.loader == 2) {
            g_rom_size = r.size;
            gen_reset();
            for (size_t i = 0; i < sizeof g_ram; i++) g_ram[i] = uint8_t(i * 11 + 5);
        }
        ASSERT_EQ(g_rom_size, r.size);
        for (uint32_t a = r.size; a < 0x400000; a += 0x301) g_rom[a] = 0x5A;
        int answered = 0;
        for (uint32_t a : inline_probe_addresses()) {
            uint32_t page = (a >> 16) & 0xFF, off = a & 0xFFFF, v = 0;
            bool want = inline_reads_page(page);
            SCOPED_TRACE(testing::Message() << std::hex << "size 0x" << r.size << " address 0x" << a);
            EXPECT_EQ(bus_try_read8(a, v), want);
            if (want) { EXPECT_EQ(v, gen_read8(a)); }
            EXPECT_EQ(bus_try_read16(a, v), want);
            if (want) { EXPECT_EQ(v, gen_read16(a)); }
            bool want32 = want && off < 0xFFFE;  // a long across pages takes the map
            EXPECT_EQ(bus_try_read32(a, v), want32);
            if (want32) { EXPECT_EQ(v, gen_read32(a)); }
            answered += want;
        }
        EXPECT_GT(answered, 0);
    }
}

TEST_F(Bus, InlineWritesEqualTheFullMap) {
    static std::vector<uint8_t> rom(0x80000, 0x3C);
    ASSERT_EQ(gen_set_rom(rom.data(), uint32_t(rom.size())), 1);
    std::vector<uint8_t> before(sizeof g_ram), inline_ram(sizeof g_ram);
    for (size_t i = 0; i < sizeof g_ram; i++) before[i] = uint8_t(i * 3 + 1);
    for (uint32_t a : inline_probe_addresses()) {
        uint32_t page = (a >> 16) & 0xFF, off = a & 0xFFFF;
        bool want = page >= 0xE0;  // ROM writes are ignored by the map, never inline
        SCOPED_TRACE(testing::Message() << std::hex << "address 0x" << a);
        for (int size : {1, 2, 4}) {
            const uint32_t v = 0xC1A2B3D4u;
            bool want_here = want && !(size == 4 && off >= 0xFFFE);
            std::memcpy(g_ram, before.data(), before.size());
            bool took = size == 1 ? bus_try_write8(a, v) : size == 2 ? bus_try_write16(a, v) : bus_try_write32(a, v);
            EXPECT_EQ(took, want_here) << "size " << size;
            if (!took) continue;
            std::memcpy(inline_ram.data(), g_ram, sizeof g_ram);
            std::memcpy(g_ram, before.data(), before.size());
            if (size == 1) gen_write8(a, uint8_t(v));
            if (size == 2) gen_write16(a, uint16_t(v));
            if (size == 4) gen_write32(a, v);
            EXPECT_TRUE(std::memcmp(inline_ram.data(), g_ram, sizeof g_ram) == 0) << "size " << size;
        }
    }
    EXPECT_EQ(g_rom[0], 0x3C);
}

// --- input script ---------------------------------------------------------

// Steps frame starts up to `frame` and returns pad 1 there.
uint16_t pad_at(uint64_t frame) {
    while (g_frame < frame) gen_on_frame_start();
    return g_pad_buttons[0];
}

TEST_F(Bus, InputScriptParsing) {
    std::string over(300, 'x');
    over.replace(0, 6, "300 B ");
    over.replace(255, 4, "400 ");  // would be an entry if the tail were a line
    TempFile f("# comment 10 UDLR\n"
               "0 R\n"
               "\n"
               "  \n"
               "50\n"
               "junk 60 A\n"
               "100 UA\n"
               "200 uxS\n" +
               over + "S\n" +
               "500 DLRBCAS extra\n");
    g_pad_buttons[0] = 0xFFFF;
    ASSERT_EQ(gen_load_inputs(f.path.c_str()), 1);
    gen_reset();
    EXPECT_EQ(g_pad_buttons[0], PAD_RIGHT) << "frame 0 entries apply at reset";
    EXPECT_EQ(pad_at(49), PAD_RIGHT);
    EXPECT_EQ(pad_at(50), 0);
    EXPECT_EQ(pad_at(99), 0);
    EXPECT_EQ(pad_at(100), 0x41);
    EXPECT_EQ(pad_at(200), PAD_START);
    EXPECT_EQ(pad_at(300), PAD_B);
    EXPECT_EQ(pad_at(400), PAD_B) << "the over-long line's tail is not a line";
    EXPECT_EQ(pad_at(500), 0xFE);
    EXPECT_EQ(gen_seek_inputs(~uint64_t{0}), 6);
    EXPECT_EQ(gen_seek_inputs(100), 3);
    EXPECT_EQ(gen_seek_inputs(0), 1);
}

TEST_F(Bus, InputScriptLimitsAndFailures) {
    std::string text;
    for (int i = 0; i < 8193; i++) text += std::to_string(i) + " A\n";
    TempFile f(text);
    ASSERT_EQ(gen_load_inputs(f.path.c_str()), 1);
    EXPECT_EQ(gen_seek_inputs(~uint64_t{0}), 8192);
    EXPECT_EQ(gen_load_inputs("/nonexistent/script.txt"), 0);
    EXPECT_EQ(gen_seek_inputs(~uint64_t{0}), 8192) << "the old script stays";
    TempFile empty("");
    ASSERT_EQ(gen_load_inputs(empty.path.c_str()), 1);
    EXPECT_EQ(gen_seek_inputs(5), 0);
}

TEST_F(Bus, OutOfOrderEntryAppliesAtNextFrameStart) {
    TempFile f("10 A\n5 B\n20 C\n");
    ASSERT_EQ(gen_load_inputs(f.path.c_str()), 1);
    gen_reset();
    EXPECT_EQ(pad_at(9), 0);
    EXPECT_EQ(pad_at(10), PAD_B) << "both due at frame 10, applied in file order";
    EXPECT_EQ(pad_at(20), PAD_C);
    EXPECT_EQ(gen_seek_inputs(7), 0) << "the first entry above 7 is the first one";
}

// --- checksums ------------------------------------------------------------

TEST_F(Bus, StateCrcs) {
    g_ram[10] = 1;
    g_vram[20] = 2;
    g_cram[3] = 0x0EEE;
    g_vsram[39] = 0x0123;
    g_vreg[31] = 0x44;
    memcpy(g_zram, "123456789", 9);
    uint32_t out[4];
    gen_state_crcs(out);

    std::vector<uint8_t> vdp(128 + 80 + 32);
    memcpy(vdp.data(), g_cram, 128);
    memcpy(vdp.data() + 128, g_vsram, 80);
    memcpy(vdp.data() + 208, g_vreg, 32);
    EXPECT_EQ(out[0], crc32(0, g_ram, sizeof g_ram));
    EXPECT_EQ(out[1], crc32(0, g_vram, sizeof g_vram));
    EXPECT_EQ(out[2], crc32(0, vdp.data(), uInt(vdp.size())));
    EXPECT_EQ(out[3], crc32(0, g_zram, sizeof g_zram));
    // The check value of the CRC in use (zlib's, reflected 0x04C11DB7).
    EXPECT_EQ(crc32(0, reinterpret_cast<const Bytef*>("123456789"), 9), 0xCBF43926u);
    g_ram[10] = 0;
    uint32_t again[4];
    gen_state_crcs(again);
    EXPECT_NE(again[0], out[0]);
    EXPECT_EQ(again[1], out[1]);
}

}  // namespace
