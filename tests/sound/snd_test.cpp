// What the sound side promises the 68000 program and the host: the memory
// map and bank window, the PSG registers, master-clock timing of the output,
// the bus-request and interrupt lines, and the ring.
#include <cmath>
#include <random>

#include "machine/psg.h"
#include "machine/ym.h"
#include "tests/sound/snd_fixture.h"

namespace {

using namespace sndtest;

TEST(SoundBank, NineWritesShiftInAFullBankLowestBitFirst) {
    struct Case { const char* side; uint8_t bits[9]; uint32_t bank; };
    const Case cases[] = {
        {"68000", {1, 0, 1, 0, 0, 0, 0, 0, 0}, 0x005},
        {"68000", {0, 1, 1, 1, 1, 1, 1, 1, 1}, 0x1FE},
        {"z80", {1, 0, 1, 0, 0, 0, 0, 0, 0}, 0x005},
        {"z80", {1, 1, 1, 1, 1, 1, 1, 1, 1}, 0x1FF},
    };
    for (const Case& c : cases) {
        boot();
        for (uint8_t b : c.bits) {
            uint8_t v = uint8_t(b | 0xFE * (b ^ 1));  // only bit 0 may count
            if (c.side[0] == '6')
                gen_write8(0xA06000 + 0x55, v);
            else
                S.z80.write(S.z80.user, 0x60FF, v);
        }
        EXPECT_EQ(S.bank, c.bank) << c.side;
    }
}

TEST(SoundBank, WindowReadsThe68000BusButWritesOnlyWorkRam) {
    boot();
    g_ram[0x8123] = 0x5A;
    g_rom[0x123] = 0x77;
    struct Case { uint32_t bank; uint16_t z80_addr; int reads; uint32_t write_target; bool lands; };
    const Case cases[] = {
        {0x1FF, 0x8123, 0x5A, 0xFF8123, true},   // work RAM both ways
        {0x000, 0x8123, 0x77, 0x000123, false},  // ROM: readable, writes dropped
        {0x140, 0x8000, 0xFF, 0xA00000, false},  // the Z80's own area: 0xFF
        {0x141, 0x8000, 0xFF, 0xA08000, false},
        {0x1C0, 0x9000, -1, 0xE01000, true},     // work RAM mirror
    };
    for (const Case& c : cases) {
        S.bank = c.bank;
        if (c.reads >= 0) {
            EXPECT_EQ(S.z80.read(nullptr, c.z80_addr), c.reads) << std::hex << c.bank;
        }
        uint8_t before_zram = g_zram[0];
        uint8_t rom_before = g_rom[c.write_target & 0x3FFFFF];
        S.z80.write(nullptr, c.z80_addr, 0xC3);
        if (c.lands) {
            EXPECT_EQ(g_ram[c.write_target & 0xFFFF], 0xC3) << std::hex << c.bank;
        } else if (c.write_target < 0x400000) {
            EXPECT_EQ(g_rom[c.write_target], rom_before);
        }
        EXPECT_EQ(g_zram[0], before_zram);
    }
}

TEST(SoundMap, The68000SeesZ80RamFmStatusAndThePsg) {
    boot();
    gen_write8(0xA02005, 0x42);  // 8 KiB mirrored through 0x3FFF
    EXPECT_EQ(g_zram[5], 0x42);
    EXPECT_EQ(gen_read8(0xA00005), 0x42);
    EXPECT_EQ(gen_read8(0xA04000), ym_status());
    EXPECT_EQ(gen_read8(0xA05FFF), ym_status());
    EXPECT_EQ(gen_read8(0xA06000), 0xFF);
    EXPECT_EQ(gen_read8(0xA08000), 0xFF);
    gen_write8(0xA07F10, 0x9A);  // even: ignored
    EXPECT_EQ(S.psg_volume[0], 15);
    gen_write8(0xA07F17, 0x9A);
    EXPECT_EQ(S.psg_volume[0], 10);
    gen_write8(0xC00011, 0xBC);  // the VDP-side PSG port
    EXPECT_EQ(S.psg_volume[1], 12);
}

TEST(SoundPsg, LatchAndDataBytesReachTheirRegisters) {
    struct Case { std::vector<uint8_t> bytes; int channel; uint16_t period; uint8_t volume; int noise; };
    const Case cases[] = {
        {{0x8A, 0x3F}, 0, 0x3FA, 15, -1},        // tone 0: low nibble then high six bits
        {{0xA5, 0x01, 0x0C}, 1, 0x0C5, 15, -1},  // a second data byte replaces the high bits
        {{0xCF, 0x40}, 2, 0x00F, 15, -1},        // data keeps only six bits
        {{0x9C}, 0, 0, 12, -1},                  // volume latch
        {{0xB0, 0x07}, 1, 0, 7, -1},             // data byte to a latched volume
        {{0xE4, 0x05}, 3, 0, 15, 5},             // noise latch, then noise data
        {{0xF3}, 3, 0, 3, -1},
    };
    for (const Case& c : cases) {
        boot();
        S.psg_lfsr = 0x1234;
        for (uint8_t b : c.bytes) gen_write8(0xC00011, b);
        if (c.channel < 3) {
            EXPECT_EQ(S.psg_period[c.channel], c.period) << int(c.bytes[0]);
        }
        EXPECT_EQ(S.psg_volume[c.channel], c.volume) << int(c.bytes[0]);
        if (c.noise >= 0) {
            EXPECT_EQ(S.psg_noise, c.noise);
            EXPECT_EQ(S.psg_lfsr, 0x8000) << "a noise write restarts the shift register";
        }
    }
}

TEST(SoundPsg, AWriteThatChangesNothingAudibleIsRecognised) {
    // Every byte after every latched register, from states where the byte
    // repeats what is there and from random ones: "changes nothing" must
    // mean every field the generator reads is left alone, and a repeat of a
    // period or volume must be recognised as one.
    std::mt19937 rng(77);
    int unchanged = 0;
    for (int trial = 0; trial < 400; trial++) {
        SoundState s{};
        psg_reset(s);
        for (int c = 0; c < 3; c++) s.psg_period[c] = uint16_t(rng() % 0x400);
        for (int c = 0; c < 4; c++) s.psg_volume[c] = uint8_t(rng() % 16);
        s.psg_noise = uint8_t(rng() % 8);
        s.psg_lfsr = uint16_t(rng());
        for (int latch = 0; latch < 8; latch++)
            for (int v = 0; v < 256; v++) {
                s.psg_latch = uint8_t(latch);
                SoundState t = s;
                psg_write(t, uint8_t(v));
                bool same = std::memcmp(s.psg_period, t.psg_period, sizeof s.psg_period) == 0 &&
                            std::memcmp(s.psg_volume, t.psg_volume, sizeof s.psg_volume) == 0 &&
                            s.psg_noise == t.psg_noise && s.psg_lfsr == t.psg_lfsr;
                bool noise = (v & 0x80) ? ((v >> 4) & 7) == 6 : latch == 6;
                bool says = psg_write_changes_sound(s, uint8_t(v));
                if (!says) unchanged++;
                ASSERT_TRUE(says || same) << "latch " << latch << " byte " << v;
                ASSERT_TRUE(!says || !same || noise) << "latch " << latch << " byte " << v << ": a repeat missed";
            }
    }
    EXPECT_GT(unchanged, 400 * 8 * 10);
}

TEST(SoundPsg, NoiseShiftsOnEverySecondExpiry) {
    // From a fresh shift register (0x8000) the first expiry comes on the
    // first step and shifts; later shifts follow every 2 x reload steps.
    // Bit 3 reaches bit 0 after 12 shifts; white noise then feeds back 1.
    struct Case { const char* name; uint8_t noise; uint16_t tone2; uint32_t steps; uint16_t lfsr; };
    const Case cases[] = {
        {"periodic, 12 shifts", 0xE0, 0, 1 + 11 * 32, 0x0008},
        {"periodic, 13 shifts", 0xE0, 0, 1 + 12 * 32, 0x0004},
        {"white, 13 shifts", 0xE4, 0, 1 + 12 * 32, 0x8004},
        {"periodic, 16 shifts rotate", 0xE0, 0, 1 + 15 * 32, 0x8000},
        {"rate 1 (32)", 0xE1, 0, 1 + 2 * 64, 0x1000},
        {"rate 2 (64)", 0xE2, 0, 1 + 2 * 128, 0x1000},
        {"rate 3 follows tone 2", 0xE3, 100, 1 + 2 * 200, 0x1000},
    };
    for (const Case& c : cases) {
        SoundState st{};
        psg_reset(st);
        st.psg_period[2] = c.tone2;
        psg_write(st, c.noise);
        ASSERT_EQ(st.psg_lfsr, 0x8000) << c.name;
        psg_run(st, c.steps * SND_PSG_CLOCKS, 0);
        EXPECT_EQ(st.psg_lfsr, c.lfsr) << c.name;
        EXPECT_EQ(st.psg_rem, 0u) << c.name;
    }
}

TEST(SoundPsg, PeriodZeroOrOneHoldsALevelTheHighPassDecays) {
    for (uint8_t low : {0x80, 0x81}) {
        boot();
        gen_write8(0xC00011, low);
        gen_write8(0xC00011, 0x00);
        gen_write8(0xC00011, 0x90);
        std::vector<int16_t> out;
        for (int f = 0; f < 3; f++) run_frame();
        drain(out);
        ASSERT_GT(out.size(), 200u);
        EXPECT_GT(out[2], 2000) << "a positive step";
        EXPECT_EQ(out[2], out[3]) << "mono";
        EXPECT_LT(std::abs(out[out.size() - 2]), 4) << "decayed toward 0";
    }
}

TEST(SoundTiming, SixtyFramesGiveTheOutputRate) {
    boot();
    start_z80(blob(BUSY_BIN));
    std::vector<int16_t> out;
    for (int f = 0; f < 60; f++) {
        advance(5000);  // a 68000 access mid-frame changes nothing in the count
        run_frame();
        drain(out);
    }
    size_t frames = out.size() / 2;
    EXPECT_GE(frames, 53335u);
    EXPECT_LE(frames, 53336u);
}

TEST(SoundRing, OverflowDropsTheOldestFrames) {
    // The same run twice: read every frame, then never read.
    std::vector<int16_t> all, kept;
    for (int pass = 0; pass < 2; pass++) {
        boot();
        std::vector<uint8_t> code = blob(PSG_TONE_BIN);
        code[2] = 37;  // a short period: every frame differs
        start_z80(code);
        for (int f = 0; f < 24; f++) {
            run_frame();
            EXPECT_LE(snd_available(), uint32_t(SND_RING_FRAMES));
            if (pass == 0) drain(all);
        }
        if (pass == 1) {
            EXPECT_EQ(snd_available(), uint32_t(SND_RING_FRAMES));
            drain(kept);
        }
    }
    ASSERT_EQ(kept.size(), 2u * SND_RING_FRAMES);
    ASSERT_GT(all.size(), kept.size());
    EXPECT_TRUE(std::equal(kept.begin(), kept.end(), all.end() - ptrdiff_t(kept.size())));
    uint32_t one;
    EXPECT_EQ(snd_read(&one, 0), 0);
    EXPECT_EQ(snd_read(&one, 1), 0);
}

TEST(SoundBus, RequestHeldForAFrameFreezesTheZ80WhileAudioFlows) {
    boot();
    start_z80(blob(BUSY_BIN));
    run_frame();
    run_frame();
    std::vector<int16_t> out;
    drain(out);
    out.clear();
    gen_write8(0xA11100, 1);
    EXPECT_EQ(gen_read16(0xA11100) & 0x0100, 0) << "granted";
    Z80Cpu before = S.z80;
    uint8_t zram_before[0x2000];
    std::memcpy(zram_before, g_zram, sizeof zram_before);
    run_frame();
    EXPECT_EQ(std::memcmp(&before, &S.z80, sizeof before), 0);
    EXPECT_EQ(std::memcmp(zram_before, g_zram, sizeof zram_before), 0) << "no interrupt, no work";
    drain(out);
    EXPECT_GE(out.size() / 2, 888u);
    EXPECT_LE(out.size() / 2, 889u);
    gen_write8(0xA11100, 0);
    run_frame();
    EXPECT_NE(g_zram[0x1203], zram_before[0x1203]) << "runs again once released";
    EXPECT_NE(g_zram[0x1000], zram_before[0x1000]) << "and takes the next interrupt";
}

TEST(SoundInterrupt, HeldOneLineThenLostUnlessAccepted) {
    // "EI; HALT" takes it; "DI; JR $" never does, and the request is
    // withdrawn 3420 master clocks after vertical blank.
    struct Case { const char* name; std::vector<uint8_t> code; bool taken; };
    const Case cases[] = {
        {"enabled", {0x31, 0x00, 0x20, 0xED, 0x56, 0xFB, 0x76, 0x18, 0xFE}, true},
        {"disabled", {0x31, 0x00, 0x20, 0xED, 0x56, 0xF3, 0x18, 0xFE}, false},
    };
    for (const Case& c : cases) {
        boot();
        std::vector<uint8_t> code(0x40, 0);
        std::copy(c.code.begin(), c.code.end(), code.begin());
        code[0x38] = 0x3E; code[0x39] = 0x99; code[0x3A] = 0x32; code[0x3B] = 0x00; code[0x3C] = 0x10;  // LD (1000h),99h
        code[0x3D] = 0x18; code[0x3E] = 0xFE;
        start_z80(code);
        advance(100);
        g_icount = g_next_vblank;
        gen_on_vblank_start();
        EXPECT_EQ(S.z80.int_pending != 0, !c.taken || S.z80.pc != 0x38) << c.name;
        // 3420 master clocks after vertical blank is about 76 instructions at a 20000 budget.
        advance(40);
        if (!c.taken) {
            EXPECT_TRUE(S.z80.int_pending) << c.name << ": still held";
        }
        advance(60);
        EXPECT_FALSE(S.z80.int_pending) << c.name;
        run_frame();
        EXPECT_EQ(g_zram[0x1000] == 0x99, c.taken) << c.name;
    }
}

// Whether a request is still there when the Z80 enables interrupts, with
// the request raised one 68000 instruction later each time: the switch from
// lost to taken falls exactly where the withdrawal one line after the
// request meets the instruction after EI, never at a sample boundary.
TEST(SoundInterrupt, WithdrawalMeetsEiAtTheExactInstruction) {
    // DI; LD SP,2000h; IM 1; LD B,40; DJNZ $; EI; JR $ - and at 38h a handler
    // that marks 1000h.
    std::vector<uint8_t> code(0x40, 0);
    const uint8_t main[] = {0xF3, 0x31, 0x00, 0x20, 0xED, 0x56, 0x06, 0x28, 0x10, 0xFE, 0xFB, 0x18, 0xFE};
    const uint8_t handler[] = {0x3E, 0x99, 0x32, 0x00, 0x10, 0x18, 0xFE};
    std::copy(std::begin(main), std::end(main), code.begin());
    std::copy(std::begin(handler), std::end(handler), code.begin() + 0x38);
    std::string taken;
    for (int d = 0; d < 128; d++) {
        boot();
        start_z80(code);
        advance(uint64_t(64 + d));
        snd_vblank();
        advance(400);
        taken += g_zram[0x1000] == 0x99 ? '1' : '0';
    }
    // The switch point the one-instruction-at-a-time catch-up gave.
    EXPECT_EQ(taken, std::string(46, '0') + std::string(82, '1'));
}

TEST(SoundInterrupt, NotRaisedInResetOrOffTheBus) {
    for (int held : {0, 1}) {
        boot();
        start_z80({0xFB, 0x18, 0xFE});  // EI; JR $
        if (held == 0) gen_write8(0xA11200, 0);  // back into reset
        else gen_write8(0xA11100, 1);
        advance(100);
        g_icount = g_next_vblank;
        gen_on_vblank_start();
        EXPECT_FALSE(S.z80.int_pending) << held;
    }
}

TEST(SoundReset, RisingEdgeRestartsTheZ80ButKeepsPsgAndBank) {
    boot();
    start_z80(blob(BUSY_BIN));
    run_frame();
    ASSERT_EQ(S.bank, 0x1FEu);
    gen_write8(0xC00011, 0x9B);
    gen_write8(0xA11200, 0);  // assert reset
    EXPECT_EQ(S.z80.pc, 0);
    ASSERT_NE(S.z80.read, nullptr);
    EXPECT_EQ(S.bank, 0x1FEu);
    EXPECT_EQ(S.psg_volume[0], 11);
    run_frame();
    EXPECT_EQ(S.z80.pc, 0) << "held";
}

TEST(SoundDriver, PsgToneFromOurZ80DriverHasTheChipFrequency) {
    const double kMaster = 53693175.0, kRate = kMaster / double(SND_SAMPLE_CLOCKS);
    for (uint16_t n : {254, 100, 1000}) {
        boot();
        std::vector<uint8_t> code = blob(PSG_TONE_BIN);
        code[2] = uint8_t(n);
        code[3] = uint8_t(n >> 8);
        start_z80(code);
        std::vector<int16_t> out;
        for (int f = 0; f < 40; f++) {
            run_frame();
            drain(out);
        }
        EXPECT_EQ(S.psg_period[0], n);
        // Rising zero crossings of the left channel after the first frames,
        // placed between samples by linear interpolation.
        double first = -1, last = -1;
        int count = 0;
        for (size_t i = 2 * 5000; i + 2 < out.size(); i += 2) {
            int a = out[i], b = out[i + 2];
            if (a < 0 && b >= 0) {
                double t = double(i / 2) + double(-a) / double(b - a);
                if (first < 0) first = t;
                last = t;
                count++;
            }
        }
        ASSERT_GT(count, 10) << n;
        double measured = (count - 1) / (last - first) * kRate;
        double expected = 3579545.0 / (32.0 * n);
        EXPECT_NEAR(measured, expected, expected * 0.005) << "period " << n;
    }
}

TEST(SoundLevels, GainsScaleThePsgAndMuteSilencesIt) {
    // Peak-to-peak of the settled tone on the left side.
    auto swing = [](int psg_percent, uint32_t mute) {
        boot();
        snd_set_levels(100, psg_percent);
        g_psg_mute = mute;
        start_z80(blob(PSG_TONE_BIN));
        std::vector<int16_t> out;
        for (int f = 0; f < 4; f++) run_frame();
        drain(out);
        out.clear();
        run_frame();
        drain(out);
        int lo = 0, hi = 0;
        for (size_t i = 0; i < out.size(); i += 2) {
            lo = std::min(lo, int(out[i]));
            hi = std::max(hi, int(out[i]));
        }
        g_psg_mute = 0;
        return hi - lo;
    };
    int full = swing(100, 0);
    EXPECT_GT(full, 2 * 2400 * 9 / 10);
    EXPECT_NEAR(swing(50, 0), full / 2, full / 100);
    EXPECT_LE(swing(100, 1), 2) << "tone 0 muted";
    EXPECT_NEAR(swing(100, 2), full, 2) << "muting another channel changes nothing";
}

}  // namespace

namespace {

// A busy tune: our Z80 driver keying FM channels and playing PSG tone 0,
// while the 68000 sets six LFO-modulated voices, runs both FM timers, turns
// the DAC on and off, and plays PSG tones and noise, all at changing points
// within the frames. Returns an FNV-1a digest of every output frame and of
// the sound part after each frame.
uint64_t busy_tune_digest(int frames, int fm_percent = 100, int psg_percent = 100) {
    boot();
    snd_set_levels(fm_percent, psg_percent);
    const auto fm = fm_write;
    static const uint32_t off[4] = {0, 8, 4, 12};
    const uint32_t fnum[6] = {617, 692, 777, 823, 924, 1037};
    fm(0x22, 0x0B);
    for (int ch = 0; ch < 6; ch++) {
        uint32_t base = (ch >= 3 ? 0x100u : 0u) + uint32_t(ch % 3);
        fm(base + 0xB0, uint8_t((ch & 7) << 3 | (ch + 2) % 8));
        fm(base + 0xB4, uint8_t(0xC0 | (ch & 3) << 4 | (7 - ch)));
        for (int op = 0; op < 4; op++) {
            uint32_t r = base + off[op];
            fm(r + 0x30, uint8_t(0x10 * (op & 1) + op + 1));
            fm(r + 0x40, uint8_t(op == 3 ? 6 : 0x18 + 4 * op));
            fm(r + 0x50, uint8_t(0x40 | (0x1A + op)));
            fm(r + 0x60, uint8_t(0x80 | (3 + ch)));
            fm(r + 0x70, 0x02);
            fm(r + 0x80, uint8_t(0x27 + 0x10 * op));
            fm(r + 0x90, op == 2 && ch == 4 ? 0x0A : 0x00);
        }
        fm(base + 0xA4, uint8_t(4 << 3 | fnum[ch] >> 8));
        fm(base + 0xA0, uint8_t(fnum[ch]));
    }
    fm(0x24, 0xF0);
    fm(0x25, 0x01);
    fm(0x26, 0xC8);
    fm(0x27, 0x3F);
    g_zram[0x1100] = 0x9C;
    start_z80(blob(BUSY_BIN));
    uint64_t h = 1469598103934665603ull;
    for (int f = 0; f < frames; f++) {
        advance(1000 + uint64_t(f * 397 % 9000));
        if (f % 5 == 0) fm(0x28, uint8_t(0xF0 | (f / 5 % 3)));
        if (f % 7 == 3) fm(0x28, uint8_t(f / 7 % 3));
        if (f % 40 == 10) fm(0x2B, 0x80);
        if (f % 40 == 30) fm(0x2B, 0x00);
        fm(0x2A, uint8_t(f * 37));
        advance(2500);
        g_zram[0x1100] = uint8_t(0x30 + f * 13);
        gen_write8(0xC00011, uint8_t(0xA0 | (f & 15)));          // tone 1 period, low bits
        gen_write8(0xC00011, uint8_t(f % 9 == 0 ? 0 : 0x12));    // its high bits (0 now and then)
        gen_write8(0xC00011, uint8_t(0xB0 | (f % 3 ? 3 : 15)));  // tone 1 volume
        if (f % 11 == 0) gen_write8(0xC00011, uint8_t(0xE0 | (f / 11 % 8)));  // noise control
        gen_write8(0xC00011, uint8_t(0xF0 | (f % 4 == 1 ? 15 : 5)));          // noise volume
        if (f % 17 == 8) gen_write8(0xC00011, 0xC1);                          // tone 2 period 1
        gen_write8(0xC00011, uint8_t(0xD0 | (f % 6)));                        // tone 2 volume
        if (f % 23 == 12) gen_write16(0xA11100, 0x0100);  // bus held for a while
        if (f % 23 == 14) gen_write16(0xA11100, 0x0000);
        run_frame();
        digest_frame(h);
    }
    return h;
}

// The output and the sound side's state of a busy tune, frame after frame,
// are exactly those of the sample-at-a-time generator this build replaced.
TEST(SoundBlocks, BusyTuneMatchesTheSampleAtATimeOutput) {
    EXPECT_EQ(busy_tune_digest(150), 0x7d11a56dc7db22f0ull);
}

// The mix takes its levels in 32 bits up to four times full and in 64 bits
// beyond: both sides of that limit, silence and far past it, each as the
// frame-by-frame 64-bit mix gave it.
TEST(SoundBlocks, BusyTuneAtLevelsOnBothSidesOfTheNarrowMix) {
    const struct {
        int fm, psg;
        uint64_t digest;
    } cases[] = {
        {0, 0, 0x0e865738177dde25ull},
        {400, 400, 0xb8277781db3eaa71ull},
        {401, 100, 0x16ca96afcf7cf5edull},
        {100, 401, 0x23cb1998f2b9733dull},
        {37, 250, 0x28dd375febcffe15ull},
        {3000, 2000, 0x507f5006bd8891b5ull},
        {-50, 100, 0x56e32f2bb90491adull},
    };
    for (const auto& c : cases)
        EXPECT_EQ(busy_tune_digest(40, c.fm, c.psg), c.digest) << c.fm << "% FM, " << c.psg << "% PSG";
}

// The stand-in cartridges' driver: it sets up its voices waiting on the FM
// busy flag, then sleeps in HALT between vertical-blank interrupts, while
// the 68000 writes the PSG at changing points and now and then holds the
// bus across a vertical blank. Digest of every output frame and of the sound
// part after each frame, as for the busy tune.
uint64_t idle_driver_digest(int frames, const std::vector<uint8_t>& driver) {
    boot();
    start_z80(driver);
    uint64_t h = 1469598103934665603ull;
    for (int f = 0; f < frames; f++) {
        advance(300 + uint64_t(f * 733 % 15000));
        gen_write8(0xC00011, uint8_t(0xA0 | (f & 15)));
        gen_write8(0xC00011, uint8_t(f % 5 == 0 ? 0 : 0x09));
        gen_write8(0xC00011, uint8_t(0xB0 | (f % 4 ? 4 : 15)));
        if (f % 9 == 4) gen_write8(0xC00011, uint8_t(0xE0 | (f / 9 % 8)));
        gen_write8(0xC00011, uint8_t(0xF0 | (f % 3 ? 6 : 15)));
        if (f % 13 == 6) gen_write16(0xA11100, 0x0100);  // held over this vertical blank
        if (f % 13 == 7) gen_write16(0xA11100, 0x0000);
        run_frame();
        digest_frame(h);
    }
    return h;
}

// The same for a driver that idles in HALT: exactly the output and state of
// stepping the Z80 one idle cycle at a time.
TEST(SoundBlocks, IdleDriverMatchesStepByStepOutput) {
    EXPECT_EQ(idle_driver_digest(120, blob(STANDIN_BIN)), 0x57a11bd57bf1ca4bull);
}

// A driver that waits by polling a flag its interrupt handler sets, then
// steps a PSG period: the same, through its polling loop.
TEST(SoundBlocks, PollingDriverMatchesStepByStepOutput) {
    std::vector<uint8_t> code(0x48, 0);
    // DI; LD SP,2000h; IM 1; EI; JP 48h
    const uint8_t start[] = {0xF3, 0x31, 0x00, 0x20, 0xED, 0x56, 0xFB, 0xC3, 0x48, 0x00};
    // 38h: PUSH AF; LD A,1; LD (1000h),A; POP AF; EI; RETI
    const uint8_t handler[] = {0xF5, 0x3E, 0x01, 0x32, 0x00, 0x10, 0xF1, 0xFB, 0xED, 0x4D};
    // 48h: LD A,(1000h); OR A; JR Z,48h; XOR A; LD (1000h),A; LD A,(1001h);
    // ADD A,7; LD (1001h),A; AND 0Fh; OR 80h; LD (7F11h),A; JR 48h
    const uint8_t main[] = {0x3A, 0x00, 0x10, 0xB7, 0x28, 0xFA, 0xAF, 0x32, 0x00, 0x10, 0x3A, 0x01, 0x10,
                            0xC6, 0x07, 0x32, 0x01, 0x10, 0xE6, 0x0F, 0xF6, 0x80, 0x32, 0x11, 0x7F, 0x18, 0xE5};
    std::copy(std::begin(start), std::end(start), code.begin());
    std::copy(std::begin(handler), std::end(handler), code.begin() + 0x38);
    code.resize(0x48);
    code.insert(code.end(), std::begin(main), std::end(main));
    EXPECT_EQ(idle_driver_digest(120, code), 0x338b7e2543602cd5ull);
}

// The PSG made a block at a time, channel by channel, against psg_run frame
// by frame: random register states, counters at the edges of their range
// (0, 1, the sign boundary, all ones), held periods 0 and 1, every noise
// mode, every mute mask, frame lengths under, at and over one counter step,
// blocks of no frames and blocks longer than the generator's own block.
TEST(SoundPsg, BlockRunMatchesFrameByFrameRuns) {
    std::mt19937 rng(4242);
    const uint16_t edge_counts[] = {0, 1, 2, 0x7FFF, 0x8000, 0x8001, 0xFFFF};
    const uint32_t lengths[] = {SND_SAMPLE_CLOCKS, 1, 239, 240, 241, 4800, 100000};
    std::vector<int32_t> want, got;
    int cases = 0, mismatches = 0;
    for (int trial = 0; trial < 3000 && mismatches < 5; trial++) {
        SoundState a{};
        psg_reset(a);
        for (int c = 0; c < 3; c++) {
            unsigned pick = rng() % 4;
            a.psg_period[c] = uint16_t(pick < 2 ? pick : rng() % 0x400);
            a.psg_polarity[c] = uint8_t(rng() & 1);
        }
        for (int c = 0; c < 4; c++) {
            a.psg_count[c] = rng() % 2 ? edge_counts[rng() % 7] : uint16_t(rng() % 0x400);
            a.psg_volume[c] = uint8_t(rng() % 3 == 0 ? 15 : rng() % 16);
        }
        a.psg_noise = uint8_t(rng() % 8);
        a.psg_noise_phase = uint8_t(rng() & 1);
        a.psg_lfsr = uint16_t(rng());
        a.psg_rem = rng() % SND_PSG_CLOCKS;
        uint32_t mute = rng() % 16;
        uint32_t clocks = rng() % 2 ? SND_SAMPLE_CLOCKS : lengths[rng() % 7];
        uint32_t n = rng() % 8 == 0 ? 1000 + rng() % 1200 : rng() % 40;  // none now and then
        SoundState b = a;
        want.resize(n);
        got.assign(n, 12345);
        for (uint32_t i = 0; i < n; i++) want[i] = psg_run(a, clocks, mute);
        psg_run_block(b, clocks, mute, got.data(), n);
        cases++;
        bool same = want == got && a.psg_rem == b.psg_rem && a.psg_lfsr == b.psg_lfsr &&
                    a.psg_noise_phase == b.psg_noise_phase &&
                    std::memcmp(a.psg_count, b.psg_count, sizeof a.psg_count) == 0 &&
                    std::memcmp(a.psg_polarity, b.psg_polarity, sizeof a.psg_polarity) == 0;
        if (!same) {
            ADD_FAILURE() << "trial " << trial << ": " << n << " frames of " << clocks << " clocks, mute " << mute;
            mismatches++;
        }
    }
    EXPECT_EQ(cases, 3000);
}

}  // namespace
