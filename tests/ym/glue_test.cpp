// The machine's FM glue: timer counting in chip clocks, the meters and mute
// mask of the generator, the snapshot part, and whole tunes checked by ear's
// stand-in (sox statistics of a WAV written into the build folder).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "machine/ym.h"
#include "tests/support/testdata.h"
#include "tests/ym/wav_sox.h"

namespace {

using namespace ymwav;

// Registers from 0x100 up go through ports 2 and 3, the lower ones through 0 and 1. The address
// byte must go first, since the data write lands on the register last selected; the cast drops the
// 0x100, so yw(0x1B4, v) selects 0xB4 on port 2.
void yw(uint32_t reg, uint8_t v) {
    uint32_t port = reg >= 0x100 ? 2 : 0;
    ym_write(port, uint8_t(reg));
    ym_write(port + 1, v);
}

// Channels 3-5 repeat the layout of 0-2 in the second bank: channel 4 with base 0xB0 gives 0x1B1.
uint32_t chreg(int ch, uint32_t base) { return (ch >= 3 ? 0x100u : 0u) + base + uint32_t(ch % 3); }

// A two-operator-pair voice (algorithm 4) on channel ch with a sustained
// envelope; 'tl' is the carriers' level.
void busy_voice(int ch, uint32_t block, uint32_t fnum, uint8_t tl = 8, uint8_t extra_b4 = 0) {
    // The chip's register slots run operator 1, 3, 2, 4, so operator 2 sits at +8 and operator 3
    // at +4.
    static const uint32_t off[4] = {0, 8, 4, 12};
    yw(chreg(ch, 0xB0), uint8_t(5 << 3 | 4));
    yw(chreg(ch, 0xB4), uint8_t(0xC0 | extra_b4));
    for (int op = 0; op < 4; op++) {
        uint32_t r = chreg(ch, 0) + off[op];
        // Algorithm 4 has two modulator-carrier pairs; operators 2 and 4 (op 1 and 3) are the ones
        // heard, so 'tl' applies to them.
        bool carrier = op == 1 || op == 3;
        // Gives 0x01, 0x12, 0x03, 0x14: multiples 1 to 4, with detune 1 on the carriers.
        yw(r + 0x30, uint8_t(0x10 * (op & 1) + op + 1));
        yw(r + 0x40, carrier ? tl : 0x20);
        yw(r + 0x50, 0x5C);
        // The top bit lets the LFO's tremolo act on the operator; its depth still comes from the
        // AMS bits in extra_b4.
        yw(r + 0x60, 0x85);
        yw(r + 0x70, 0x03);
        yw(r + 0x80, 0x2A);
        yw(r + 0x90, op == 2 ? 0x0A : 0x00);
    }
    // Block and high fnum bits go first: the chip latches them and takes up the new pitch at the
    // low-byte write.
    yw(chreg(ch, 0xA4), uint8_t(block << 3 | fnum >> 8));
    yw(chreg(ch, 0xA0), uint8_t(fnum));
    // Register 0x28 numbers the channels 0-2 and 4-6, hence the +1 from channel 3 on; 0xF0 keys on
    // the four operators.
    yw(0x28, uint8_t(0xF0 | (ch >= 3 ? ch + 1 : ch)));
}

void six_busy_channels() {
    yw(0x22, 0x0B); // LFO on
    const uint32_t fn[6] = {617, 692, 777, 823, 924, 1037};
    // The shift binds before the mask, so channels 0 to 5 get 0, 0, 0x10, 0x10, 0x20, 0x20:
    // tremolo depth 0, 1 or 2 by pairs, and no vibrato.
    for (int ch = 0; ch < 6; ch++) busy_voice(ch, uint32_t(3 + ch % 2), fn[ch], 8, uint8_t(ch << 3 & 0x37));
}

// Reads the counter out of a saved state, which begins with the two timers' 32-bit clock counts, A
// then B. A change to that layout breaks this helper and the setter below.
int32_t timer_counter(int t) {
    uint8_t buf[YM_STATE_MAX];
    EXPECT_GT(ym_state_save(buf), 8u);
    int32_t v;
    std::memcpy(&v, buf + 4 * t, 4);
    return v;
}

// Patches the count inside a full snapshot and loads it back, leaving the rest of the chip as it
// was. A failed ASSERT here leaves just this helper; the calling test runs on.
void set_timer_counter(int t, int32_t v) {
    uint8_t buf[YM_STATE_MAX];
    uint32_t n = ym_state_save(buf);
    std::memcpy(buf + 4 * t, &v, 4);
    ASSERT_EQ(ym_state_load(buf, n), 1);
}

struct Glue : ::testing::Test {
    void SetUp() override {
        ym_init();
        // The mute mask is a global outside the fixture, so it is cleared before and after a test
        // to keep one test's mask out of the next.
        ymfm_chan_mute = 0;
    }
    void TearDown() override { ymfm_chan_mute = 0; }
    int32_t out[2];
    void run(int n) {
        for (int i = 0; i < n; i++) ym_sample(out);
    }
};

TEST_F(Glue, TimerOf145ClocksExpiresOnTheSecondSampleAndCarriesTheOvershoot) {
    yw(0x24, 0xFA); // TA = 1000: 24 samples, 3456 clocks
    yw(0x25, 0x00);
    yw(0x27, 0x05); // load and enable A
    set_timer_counter(0, 145);
    ym_sample(out);
    EXPECT_EQ(ym_status() & 1, 0);
    EXPECT_EQ(timer_counter(0), 1);
    ym_sample(out);
    EXPECT_EQ(ym_status() & 1, 1);
    // A sample takes 144 clocks: 145 falls to 1, then to -143, and the 3456-clock period is added
    // to that remainder, giving 3313.
    EXPECT_EQ(timer_counter(0), 3456 + 1 - 144);
    // The next expiry lands where 145 + 3456 clocks end: sample 26.
    yw(0x27, 0x15);
    // Two samples have already run. The write above clears flag A but keeps the timer loaded, so
    // it counts on from 3313, which takes 24 more samples.
    int s = 2;
    while (!(ym_status() & 1)) {
        ym_sample(out);
        s++;
    }
    // Adding 143 rounds the division up to a whole sample: 3744 / 144 = 26.
    EXPECT_EQ(s, (145 + 3456 + 143) / 144);
}

TEST_F(Glue, RearmedTimersKeepExactSpacingOver1000Periods) {
    yw(0x24, 0xFA); // A: 24 samples
    yw(0x26, 0xFA); // B: 16 x 6 = 96 samples
    yw(0x27, 0x0F);
    // Neither start value is a multiple of 144, so expiries fall inside a sample and a lost
    // overshoot would show up as drift.
    set_timer_counter(0, 145);
    set_timer_counter(1, 1000);
    std::vector<long> a, b;
    for (long s = 1; s <= 96 * 1000 + 8; s++) {
        ym_sample(out);
        uint8_t st = ym_status();
        if (st & 1) a.push_back(s);
        if (st & 2) b.push_back(s);
        // Moves the flags just seen into the reset bits 4 and 5 while 0x0F keeps both timers
        // loaded and enabled. Uncleared, a flag would be counted again on the next sample.
        if (st & 3) yw(0x27, uint8_t(0x0F | (st & 1) << 4 | (st & 2) << 4));
    }
    ASSERT_GE(a.size(), 4000u);
    ASSERT_GE(b.size(), 1000u);
    for (size_t i = 0; i < 4000; i++) EXPECT_EQ(a[i], (145 + 3456L * long(i) + 143) / 144) << i;
    for (size_t i = 0; i < 1000; i++) EXPECT_EQ(b[i], (1000 + 13824L * long(i) + 143) / 144) << i;
}

TEST_F(Glue, TimerPeriodsFollowTheirRegisters) {
    struct Case {
        int t;
        uint32_t value;
        long samples;
    } cases[] = {{0, 0, 1024}, {0, 500, 524}, {0, 1023, 1}, {1, 0, 4096}, {1, 200, 896}, {1, 255, 16}};
    for (const Case& k : cases) {
        ym_reset();
        yw(0x24, uint8_t(k.value >> 2));
        yw(0x25, uint8_t(k.value & 3));
        yw(0x26, uint8_t(k.value));
        yw(0x27, uint8_t(k.t ? 0x0A : 0x05));
        long first = 0, second = 0;
        // The limit of three periods ends the loop even if no flag comes; first or second then
        // stays 0 and the checks below fail.
        for (long s = 1; s <= 3 * k.samples && !second; s++) {
            ym_sample(out);
            if (ym_status() & (1 << k.t)) {
                (first ? second : first) = s;
                yw(0x27, uint8_t(k.t ? 0x2A : 0x15));
            }
        }
        EXPECT_EQ(first, k.samples) << "timer " << k.t << " value " << k.value;
        EXPECT_EQ(second - first, k.samples) << "timer " << k.t << " value " << k.value;
    }
    // Unloading stops a timer: no flag ever comes.
    ym_reset();
    yw(0x27, 0x05);
    // Drops the load bit but leaves the flag enabled, so a timer still running would show. The
    // 2000 samples exceed timer A's longest period, 1024.
    yw(0x27, 0x04);
    run(2000);
    EXPECT_EQ(ym_status() & 3, 0);
}

// 504 is the output at rest: six channels contribute 4 apiece, and 24 * 8192 / 390 is 504 in
// integers.
TEST_F(Glue, EveryChannelMutedGives504PerSide) {
    six_busy_channels();
    ymfm_chan_mute = 0x7F;
    for (int i = 0; i < 2000; i++) {
        ym_sample(out);
        ASSERT_EQ(out[0], 504);
        ASSERT_EQ(out[1], 504);
    }
    // The DAC is switched on with a byte far from the centre 0x80, so the mask has to silence it
    // too.
    yw(0x2B, 0x80);
    yw(0x2A, 0xE7);
    for (int i = 0; i < 200; i++) {
        ym_sample(out);
        ASSERT_EQ(out[0], 504);
        ASSERT_EQ(out[1], 504);
    }
}

TEST_F(Glue, MutingChannel5KeepsItsMeterGrowing) {
    busy_voice(4, 4, 700);
    run(100);
    uint8_t snap[YM_STATE_MAX];
    uint32_t n = ym_state_save(snap);
    uint64_t before = ymfm_chan_level[4];
    run(1000);
    uint64_t loud = ymfm_chan_level[4] - before;
    // Going back to the snapshot makes the muted run play the same 1000 samples, so the meter must
    // grow by exactly the same amount. The meters accumulate, hence the fresh 'before' reading.
    ASSERT_EQ(ym_state_load(snap, n), 1);
    ymfm_chan_mute = 1u << 4;
    before = ymfm_chan_level[4];
    uint64_t others = ymfm_chan_level[0] + ymfm_chan_level[3] + ymfm_chan_level[5];
    for (int i = 0; i < 1000; i++) {
        ym_sample(out);
        ASSERT_EQ(out[0], 504);
    }
    // Requires an average above 50 per sample, so the equality below cannot pass on two silent
    // runs.
    EXPECT_GT(loud, 1000u * 50);
    EXPECT_EQ(ymfm_chan_level[4] - before, loud);
    EXPECT_EQ(ymfm_chan_level[0] + ymfm_chan_level[3] + ymfm_chan_level[5], others);
}

// The DAC meter reads the centred value: nothing for a silent DAC.
TEST_F(Glue, DacMeterReadsTheCentredMagnitude) {
    yw(0x2B, 0x80);
    yw(0x2A, 0x80);
    uint64_t before = ymfm_chan_level[6];
    run(100);
    EXPECT_EQ(ymfm_chan_level[6], before);
    yw(0x2A, 0xC0);
    run(100);
    // The centred value is (0xC0 - 0x80) x 2 = 128 per sample; 0x40 gives -128, which the meter
    // adds as 128 as well.
    EXPECT_EQ(ymfm_chan_level[6] - before, 100u * 128);
    yw(0x2A, 0x40);
    run(10);
    EXPECT_EQ(ymfm_chan_level[6] - before, 110u * 128);
}

TEST_F(Glue, StateThatDoesNotFitOrIsTooShortIsRefused) {
    uint8_t buf[YM_STATE_MAX];
    std::memset(buf, 0xAA, sizeof buf);
    uint32_t need = ym_state_save(buf);
    EXPECT_GT(need, 8u);
    EXPECT_LE(need, uint32_t(YM_STATE_MAX));
    // The 16 spare bytes and the fill pattern reveal a write by the refused save, even one past
    // the needed size.
    std::vector<uint8_t> small(need + 16, 0x5C);
    EXPECT_EQ(ym_state_save_into(small.data(), need - 1), 0u);
    for (uint8_t b : small) ASSERT_EQ(b, 0x5C) << "nothing is written";
    EXPECT_EQ(ym_state_save_into(small.data(), need), need);

    // A part shorter than 8 bytes leaves the chip as it was.
    busy_voice(0, 4, 800);
    run(50);
    uint32_t n = ym_state_save(buf);
    std::vector<int32_t> ref;
    for (int i = 0; i < 500; i++) {
        ym_sample(out);
        ref.push_back(out[0]);
    }
    // Rewinds to the save point first; the refused 7-byte load must then leave that state intact
    // for the 500 samples to repeat.
    ASSERT_EQ(ym_state_load(buf, n), 1);
    EXPECT_EQ(ym_state_load(buf, 7), 0);
    for (int i = 0; i < 500; i++) {
        ym_sample(out);
        ASSERT_EQ(out[0], ref[size_t(i)]) << i;
    }
}

TEST_F(Glue, SaveRestoreReplays10000IdenticalSamples) {
    six_busy_channels();
    yw(0x24, 0xF0);
    yw(0x26, 0xF8);
    yw(0x27, 0x4F); // both timers and channel 3 special mode
    yw(0xA9, 0x33);
    run(3000);
    uint8_t snap[YM_STATE_MAX];
    uint32_t n = ym_state_save(snap);
    std::vector<int32_t> a, b;
    for (int i = 0; i < 10000; i++) {
        ym_sample(out);
        a.insert(a.end(), {out[0], out[1], ym_status()});
        // Clears both flags now and then so that they can rise again. The replay must make the
        // same writes at the same indices.
        if (i % 97 == 0) yw(0x27, 0x7F);
    }
    ym_reset();
    // Puts the chip in a different state before the load, so anything the snapshot fails to
    // restore can show up as a difference.
    busy_voice(2, 1, 300);
    run(77);
    ASSERT_EQ(ym_state_load(snap, n), 1);
    for (int i = 0; i < 10000; i++) {
        ym_sample(out);
        b.insert(b.end(), {out[0], out[1], ym_status()});
        if (i % 97 == 0) yw(0x27, 0x7F);
    }
    ASSERT_EQ(a.size(), b.size());
    // Three values are stored per sample, left, right and status, so i / 3 is the sample number.
    for (size_t i = 0; i < a.size(); i++) ASSERT_EQ(a[i], b[i]) << "sample " << i / 3;
}

// Blocks of samples give what as many single samples give, with timers
// expiring inside and at the edges of blocks and keying channel 3 (CSM):
// outputs, status and the whole chip state after each block.
TEST_F(Glue, BlocksMatchSingleSamplesAcrossTimerExpiries) {
    // Timer A runs 63 samples here (1024 - 961) and B 32, so blocks of 62, 63 and 64 fall just
    // under, on and over A's period. The largest size must fit the 1024-entry output array below.
    const uint32_t sizes[] = {1, 2, 62, 63, 64, 7, 500, 144, 1, 889, 3, 1024};
    auto setup = [] {
        ym_init();
        six_busy_channels();
        yw(0x24, 0xF0);
        yw(0x25, 0x01);
        yw(0x26, 0xFE);
        yw(0x27, 0x8F);  // both timers, CSM keying channel 3 at timer A
    };
    std::vector<int32_t> single, blocks;
    std::vector<std::vector<uint8_t>> states[2];
    uint8_t snap[YM_STATE_MAX];
    setup();
    for (uint32_t n : sizes) {
        for (uint32_t i = 0; i < n; i++) {
            ym_sample(out);
            single.insert(single.end(), {out[0], out[1]});
        }
        single.push_back(ym_status());
        // The save fills snap while the arguments are evaluated, before the vector copies the
        // bytes, so one call both takes and stores the state.
        states[0].emplace_back(snap, snap + ym_state_save(snap));
    }
    setup();
    ymfm::ym2612::output_data o[1024];
    for (uint32_t n : sizes) {
        ym_generate(o, n);
        for (uint32_t i = 0; i < n; i++) blocks.insert(blocks.end(), {o[i].data[0], o[i].data[1]});
        blocks.push_back(ym_status());
        states[1].emplace_back(snap, snap + ym_state_save(snap));
    }
    EXPECT_TRUE(single == blocks);
    EXPECT_TRUE(states[0] == states[1]);
    // This test leaves the flags uncleared, so one expiry anywhere is still visible at the end.
    EXPECT_NE(single.back() & 3, 0) << "the timers ran out along the way";
}

// ---------------------------------------------------------------------------
// Test tunes written as WAV files and measured by sox.

std::vector<int16_t> record(int samples) {
    std::vector<int16_t> lr;
    int32_t o[2];
    for (int i = 0; i < samples; i++) {
        ym_sample(o);
        // Clamps before narrowing, as a bare cast would wrap a loud peak to the opposite sign.
        // Samples are interleaved left, right.
        for (int32_t v : o) lr.push_back(int16_t(v > 32767 ? 32767 : v < -32768 ? -32768 : v));
    }
    return lr;
}

TEST_F(Glue, TestTunesMeasureAsExpectedWithSox) {
    if (vt::binary_dir().empty()) GTEST_SKIP() << "no build folder";
    if (!have_sox()) GTEST_SKIP() << "sox is not installed";
    struct Tune {
        const char* name;
        double freq;      // expected fundamental, 0 when not checked
        double rms_lo, rms_hi; // expected RMS level of the left side, dB
    } tunes[] = {{"ym_sine_a4", 440.0, -19.2, -18.2}, {"ym_fm_bell", 0, -25, -19}, {"ym_six_voices", 0, -20, -15}};
    for (const Tune& t : tunes) {
        ym_reset();
        std::string name = t.name;
        if (name == "ym_sine_a4") {
            // Operator 4 alone at full level: 440 Hz is block 4, fnum 1083.
            yw(0xB0, 7);
            // These are operators 1, 3 and 2 in slot order, silenced; 0x4C is operator 4.
            for (uint32_t r : {0x40u, 0x44u, 0x48u}) yw(r, 127);
            yw(0x4C, 0);
            for (uint32_t r : {0x30u, 0x34u, 0x38u, 0x3Cu}) yw(r, 1);
            for (uint32_t r : {0x50u, 0x54u, 0x58u, 0x5Cu}) yw(r, 0x1F);
            for (uint32_t r : {0x80u, 0x84u, 0x88u, 0x8Cu}) yw(r, 0x0F);
            // 1083 is 0x43B, so the high byte is 0x24 and the low 0x3B. The pitch is 1083 x 8 x
            // 53267 / 2^20, about 440.1 Hz.
            yw(0xA4, 4 << 3 | 1083 >> 8);
            yw(0xA0, 1083 & 0xFF);
            yw(0x28, 0xF0);
        } else if (name == "ym_fm_bell") {
            busy_voice(0, 5, 900, 4);
        } else {
            six_busy_channels();
        }
        std::vector<int16_t> lr = record(2 * 53267);
        std::string wav = vt::binary_dir() + "/" + name + ".wav";
        write_wav(wav, lr);
        std::string stats = sox_report(wav, "stats");
        std::string stat = sox_report(wav, "stat");
        double pk = sox_figure(stats, "Pk lev dB"), rms = sox_figure(stats, "RMS lev dB");
        double maxamp = sox_figure(stat, "Maximum amplitude:"), minamp = sox_figure(stat, "Minimum amplitude:");
        // A sample clamped in record() would put the peak at about 0 dB.
        EXPECT_LT(pk, -0.05) << name << ": clipped";
        EXPECT_LT(maxamp, 0.999) << name;
        EXPECT_GT(minamp, -0.999) << name;
        EXPECT_GE(rms, t.rms_lo) << name;
        EXPECT_LE(rms, t.rms_hi) << name;
        if (t.freq > 0) {
            EXPECT_NEAR(sox_figure(stat, "Rough   frequency:"), t.freq, t.freq * 0.01) << name;
        }
    }
}

} // namespace
