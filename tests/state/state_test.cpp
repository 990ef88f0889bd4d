// The machine snapshot as a file format and as a way back in time.
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "tests/state/state_game.h"
#include "machine/vdp.h"

namespace {

using namespace stategame;

constexpr uint32_t SND = 139656;  // the sound part

TEST(StateLayout, SizesAreFixed) {
    EXPECT_EQ(cpu_state_size(), 148020u);
    EXPECT_EQ(gen_state_size(), 139572u + 8364u);
    EXPECT_EQ(snd_state_size(), 8364u);
}

TEST(StateLayout, EveryFieldSitsAtItsOffsetLittleEndian) {
    boot();
    run(3);
    R.d[0] = 0x11223344; R.d[7] = 0x55667788; R.a[0] = 0x99AABBCC; R.a[7] = 0x00FFFE00;
    R.other_sp = 0x00FF1234; R.x = 1; R.n = 0; R.z = 1; R.v = 0; R.c = 1; R.sys = 0x27;
    cpu_cur_pc = 0x000214;
    g_ram[0] = 0xA1; g_ram[0xFFFF] = 0xA2; g_zram[0x1FFF] = 0xA3; g_vram[0x8000] = 0xA4;
    g_cram[63] = 0x0ECA; g_vsram[39] = 0x03FF; g_vreg[31] = 0xA5;
    g_pad_buttons[0] = 0x00C1; g_pad_buttons[1] = 0x0012;
    ctl_pending = 1; vaddr = 0xBEEF; vcode = 0x21; dma_fill_pending = 1;
    pad_ctrl[0] = 0x40; pad_ctrl[1] = 0x41; pad_data[0] = 0x42; pad_data[1] = 0x43;
    S.bank = 0x1A5; S.psg_lfsr = 0x4321; S.dc_y[1] = -5;
    std::vector<uint8_t> b = save();
    auto le = [&](uint32_t off, int size) {
        uint64_t v = 0;
        for (int i = size - 1; i >= 0; i--) v = v << 8 | b[off + uint32_t(i)];
        return v;
    };
    struct Field { const char* name; uint32_t offset; int size; uint64_t value; };
    const Field fields[] = {
        {"D0", 0, 4, 0x11223344}, {"D7", 28, 4, 0x55667788}, {"A0", 32, 4, 0x99AABBCC},
        {"A7", 60, 4, 0x00FFFE00}, {"other_sp", 64, 4, 0x00FF1234}, {"PC", 68, 4, 0x214},
        {"x", 72, 1, 1}, {"n", 73, 1, 0}, {"z", 74, 1, 1}, {"v", 75, 1, 0}, {"c", 76, 1, 1},
        {"sys", 77, 1, 0x27}, {"reserved", 78, 2, 0}, {"cpu_cur_pc", 80, 4, 0x214},
        {"version", 84, 4, 2}, {"ram[0]", 88, 1, 0xA1}, {"ram[FFFF]", 88 + 0xFFFF, 1, 0xA2},
        {"zram[1FFF]", 65624 + 0x1FFF, 1, 0xA3}, {"vram[8000]", 73816 + 0x8000, 1, 0xA4},
        {"cram[63]", 139352 + 126, 2, 0x0ECA}, {"vsram[39]", 139480 + 78, 2, 0x03FF},
        {"vreg[31]", 139560 + 31, 1, 0xA5}, {"pad 1", 139592, 2, 0x00C1}, {"pad 2", 139594, 2, 0x0012},
        {"g_icount", 139596, 8, g_icount}, {"g_frame", 139604, 8, g_frame},
        {"g_next_vblank", 139612, 8, g_next_vblank}, {"g_next_frame", 139620, 8, g_next_frame},
        {"g_in_vblank", 139628, 4, uint32_t(g_in_vblank)}, {"g_vint_flag", 139632, 4, uint32_t(g_vint_flag)},
        {"ctl_pending", 139636, 4, 1}, {"vaddr", 139640, 4, 0xBEEF}, {"vcode", 139644, 4, 0x21},
        {"dma_fill_pending", 139648, 4, 1}, {"pad_ctrl", 139652, 2, 0x4140}, {"pad_data", 139654, 2, 0x4342},
        {"z80 callbacks and user", SND + 0, 8, 0}, {"z80 user", SND + 32, 8, 0},
        {"z80 pc", SND + 56, 2, S.z80.pc}, {"z80 sp", SND + 54, 2, S.z80.sp},
        {"clock", SND + 80, 8, S.clock}, {"next_sample", SND + 88, 8, S.next_sample},
        {"int_end", SND + 96, 8, S.int_end}, {"busreq", SND + 104, 4, uint32_t(S.busreq)},
        {"reset", SND + 108, 4, 0}, {"bank", SND + 112, 4, 0x1A5},
        {"psg_period[0]", SND + 116, 2, S.psg_period[0]}, {"psg_volume[3]", SND + 125, 1, S.psg_volume[3]},
        {"psg_lfsr", SND + 140, 2, 0x4321}, {"padding", SND + 142, 2, 0},
        {"dc_y[1]", SND + 160, 4, 0xFFFFFFFB}, {"padding", SND + 164, 4, 0},
    };
    for (const Field& f : fields) EXPECT_EQ(le(f.offset, f.size), f.value) << f.name;
    for (uint32_t i = 0; i < 40; i++) EXPECT_EQ(b[SND + i], 0) << "no host pointers, byte " << i;
    uint32_t fm_len = uint32_t(le(SND + 168, 4));
    EXPECT_GE(fm_len, 8u);
    EXPECT_LE(fm_len, 8192u);
    for (uint32_t i = SND + 172 + fm_len; i < b.size(); i++) ASSERT_EQ(b[i], 0) << "unused FM byte " << i;
}

TEST(StateRoundTrip, SaveRunLoadRunRepeatsExactly) {
    boot();
    run(30);
    std::vector<uint8_t> start = save();
    std::vector<int16_t> sound1, sound2;
    run(100, &sound1);
    std::vector<uint8_t> end1 = save();
    uint32_t crc1[4];
    gen_state_crcs(crc1);

    ASSERT_EQ(cpu_state_load(start.data()), 1);
    gen_seek_inputs(g_frame);
    EXPECT_EQ(save(), start) << "a load restores the block it came from";
    EXPECT_EQ(snd_available(), 0u) << "the ring is emptied";
    run(100, &sound2);
    std::vector<uint8_t> end2 = save();
    uint32_t crc2[4];
    gen_state_crcs(crc2);

    EXPECT_EQ(end1, end2) << "memories, registers, counters and the sound side";
    EXPECT_EQ(std::memcmp(crc1, crc2, sizeof crc1), 0);
    ASSERT_EQ(sound1.size(), sound2.size());
    EXPECT_TRUE(sound1 == sound2) << "ring output";
    EXPECT_GT(sound1.size(), 2u * 88000);
    EXPECT_NE(end1, start) << "the run did something";
    EXPECT_NE(g_zram[0x1000], 0) << "the Z80 took interrupts";
    EXPECT_EQ(g_ram[0x7F00], g_zram[0x1000]) << "and wrote work RAM through the window";
}

// Refusals: the running machine (everything a snapshot holds, plus the ring)
// must be untouched.
void expect_refused(std::vector<uint8_t> block, const char* what) {
    std::vector<uint8_t> before = save();
    uint32_t avail = snd_available();
    EXPECT_EQ(cpu_state_load(block.data()), 0) << what;
    EXPECT_EQ(save(), before) << what;
    EXPECT_EQ(snd_available(), avail) << what;
}

TEST(StateRefusal, OtherVersionsChangeNothing) {
    boot();
    run(10);
    std::vector<uint8_t> old = save();
    run(5);
    for (uint32_t version : {1u, 3u, 0u, 0x02000000u}) {
        std::vector<uint8_t> b = old;
        le_put32(b.data() + 84, version);
        expect_refused(b, ("version " + std::to_string(version)).c_str());
    }
}

TEST(StateRefusal, CorruptedFmLengthChangesNothing) {
    boot();
    run(10);
    std::vector<uint8_t> old = save();
    run(5);
    uint32_t good = le_get32(old.data() + SND + 168);
    for (uint32_t len : {0u, 7u, good - 1, good + 1, 8193u, 0xFFFFFFFFu}) {
        std::vector<uint8_t> b = old;
        le_put32(b.data() + SND + 168, len);
        expect_refused(b, ("FM length " + std::to_string(len)).c_str());
    }
    EXPECT_EQ(cpu_state_load(old.data()), 1) << "the untouched block still loads";
}

// A damaged block's counters and event times: each timing field with a
// half of it overwritten is either refused (nothing changed) or runs a
// normal next frame. The alarm turns a catch-up that never ends into a
// failure instead of a hung suite.
TEST(StateRefusal, DamagedTimingIsRefusedOrRunsANormalFrame) {
    struct Field { const char* name; uint32_t offset; int size; };
    const Field fields[] = {
        {"g_icount", 139596, 8}, {"g_frame", 139604, 8}, {"g_next_vblank", 139612, 8},
        {"g_next_frame", 139620, 8}, {"clock", SND + 80, 8}, {"next_sample", SND + 88, 8},
        {"int_end", SND + 96, 8}, {"FM timer A", SND + 172, 4}, {"FM timer B", SND + 176, 4},
    };
    const uint32_t values[] = {0, 1, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF};
    boot();
    run(10);
    std::vector<uint8_t> good = save();
    alarm(240);
    int refused = 0, loaded = 0;
    for (const Field& f : fields)
        for (int half = 0; half < f.size / 4; half++)
            for (uint32_t v : values) {
                std::string what = std::string(f.name) + (half ? " high " : " low ") + std::to_string(v);
                ASSERT_EQ(cpu_state_load(good.data()), 1);
                run(2);
                std::vector<uint8_t> b = good;
                le_put32(b.data() + f.offset + 4 * uint32_t(half), v);
                std::vector<uint8_t> before = save();
                if (!cpu_state_load(b.data())) {
                    EXPECT_EQ(save(), before) << what;
                    refused++;
                    continue;
                }
                loaded++;
                uint64_t frame = g_frame;
                std::vector<int16_t> sound;
                run(1, &sound);
                EXPECT_EQ(g_frame, frame + 1) << what;
                EXPECT_LE(sound.size(), 2u * 3 * 889) << what << ": at most a few frames of catch-up";
            }
    alarm(0);
    EXPECT_GT(refused, 0);
    EXPECT_GT(loaded, 0) << "values a running machine can have still load";

    // One flipped high bit of a counter, as found in the field, is refused.
    for (uint32_t offset : {139596u + 7, 139604u + 7, 139612u + 7, 139620u + 7, SND + 80 + 7}) {
        std::vector<uint8_t> b = good;
        b[offset] ^= 0x80;
        expect_refused(b, ("bit 63 at " + std::to_string(offset)).c_str());
    }
}

TEST(StateTiming, LoadUnderAnotherBudgetKeepsTheFrameEnd) {
    boot(20000);
    run(7);
    std::vector<uint8_t> b = save();
    uint64_t next_frame = g_next_frame, frame = g_frame;
    g_frame_insns = 8650;
    ASSERT_EQ(cpu_state_load(b.data()), 1);
    EXPECT_EQ(g_next_frame, next_frame);
    EXPECT_LE(g_frame_start, g_icount);
    EXPECT_EQ(g_frame_start, std::min<uint64_t>(next_frame - 8650, g_icount));
    EXPECT_EQ(g_frame_len, std::max<uint64_t>(8650, g_next_frame - g_frame_start));
    uint64_t clock = S.clock;
    run(1);
    EXPECT_EQ(g_frame, frame + 1);
    EXPECT_EQ(g_frame_start, next_frame) << "the interrupted frame ended where it would have";
    EXPECT_EQ(g_frame_len, 8650u);
    EXPECT_GE(S.clock, (frame + 1) * uint64_t(SND_FRAME_CLOCKS));
    EXPECT_LT(S.clock - clock, 2u * SND_FRAME_CLOCKS) << "the sound time base continued";
}

// Run by the test below in a child process: writes the snapshot of a fixed
// run to the file named by VANTOR_STATE_OUT.
TEST(StateProcess, ChildWritesItsSnapshot) {
    const char* out = std::getenv("VANTOR_STATE_OUT");
    if (!out) GTEST_SKIP() << "only as a child of TwoProcessesAgree";
    boot();
    run(60);
    std::vector<uint8_t> b = save();
    std::ofstream(out, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}

TEST(StateProcess, TwoProcessesAgreeByteForByte) {
    if (std::getenv("VANTOR_STATE_OUT")) GTEST_SKIP();
    std::vector<uint8_t> files[2];
    for (int i = 0; i < 2; i++) {
        std::string path = "/tmp/vantor_state_" + std::to_string(getpid()) + "_" + std::to_string(i);
        vt::RunResult r = vt::run({"/proc/self/exe", "--gtest_filter=StateProcess.ChildWritesItsSnapshot"},
                                  {"VANTOR_STATE_OUT=" + path});
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        ASSERT_TRUE(vt::read_file(path, files[i]));
        std::remove(path.c_str());
    }
    ASSERT_EQ(files[0].size(), 148020u);
    EXPECT_TRUE(files[0] == files[1]);
}

}  // namespace
