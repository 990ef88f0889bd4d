// The stand-ins' sound driver end to end: each translated cartridge hands
// the sound CPU our Z80 driver at start-up, and the machine's output ring
// then carries the driver's PSG tone and FM note at their chip pitches.
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>
#include <gtest/gtest.h>

#include "machine/bus.h"
#include "machine/game.h"
#include "machine/snd.h"
#include "platform/ym2612/ym2612.h"
#include "tests/game/standin.h"
#include "tests/support/testdata.h"
#include "tests/support/tone.h"

namespace {

// What tests/programs/z80/standin_sound.z80 plays.
constexpr int kPsgPeriod = 254;
constexpr int kFmFnum = 1622, kFmBlock = 4;
constexpr uint32_t kDriverTicks = 0x1F00;  // its count of vertical-blank interrupts

constexpr double kRate = 53693175.0 / double(SND_SAMPLE_CLOCKS);
constexpr double kPsgHz = 3579545.0 / (32.0 * kPsgPeriod);
// One FM sample advances the 20-bit phase by fnum << (block - 1).
constexpr double kFmHz = kFmFnum * double(1 << (kFmBlock - 1)) * kRate / 1048576.0;

double power_at(const std::vector<double>& x, double hz) { return tone::power_at(x, hz, kRate); }

// The strongest frequency within 5 % of hz.
double peak_near(const std::vector<double>& x, double hz) { return tone::peak_near(x, hz, kRate, 100); }

void drain(std::vector<int16_t>& out) {
    uint32_t buf[4096];
    int n;
    while ((n = snd_read(buf, 4096)) > 0)
        for (int i = 0; i < n; i++) {
            out.push_back(int16_t(buf[i] & 0xFFFF));
            out.push_back(int16_t(buf[i] >> 16));
        }
}

void put_le(std::FILE* f, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; i++) std::fputc(int((v >> (8 * i)) & 0xFF), f);
}

// 16-bit stereo WAV of the interleaved frames, left beside the build for a
// listen.
void write_wav(const std::string& path, const std::vector<int16_t>& lr) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return;
    const uint32_t data = uint32_t(lr.size() * 2), rate = uint32_t(std::lround(kRate));
    std::fputs("RIFF", f);
    put_le(f, 36 + data, 4);
    std::fputs("WAVEfmt ", f);
    put_le(f, 16, 4);
    put_le(f, 1, 2);  // PCM
    put_le(f, 2, 2);
    put_le(f, rate, 4);
    put_le(f, rate * 4, 4);
    put_le(f, 4, 2);
    put_le(f, 16, 2);
    std::fputs("data", f);
    put_le(f, data, 4);
    for (int16_t s : lr) put_le(f, uint16_t(s), 2);
    std::fclose(f);
}

TEST(StandinSound, DriverPlaysItsPsgToneAndFmNote) {
    constexpr int kFrames = 60;
    for (int i = 0; i < g_game_count; i++) {
        const GameInfo* g = g_games[i];
        SCOPED_TRACE(g->id);
        REQUIRE_STANDIN(g);
        snd_set_levels(100, 100);
        g_psg_mute = 0;
        ymfm_chan_mute = 0;
        ASSERT_TRUE(standin::boot(g));
        std::vector<int16_t> lr;
        drain(lr);
        lr.clear();
        uint64_t level[6];
        for (int c = 0; c < 6; c++) level[c] = ymfm_chan_level[c];
        const uint8_t ticks = g_zram[kDriverTicks];
        for (int f = 0; f < kFrames; f++) {
            standin::frame();
            drain(lr);
        }
        const size_t frames = lr.size() / 2;
        EXPECT_NEAR(double(frames), kFrames * double(SND_FRAME_CLOCKS) / double(SND_SAMPLE_CLOCKS), 2.0);

        // The driver set the PSG up and sleeps between interrupts, one a frame.
        uint8_t vol[4], noise;
        uint16_t period[3];
        snd_psg_regs(vol, period, &noise);
        EXPECT_EQ(period[0], kPsgPeriod);
        EXPECT_EQ(vol[0], 0);
        EXPECT_EQ(vol[1], 15);
        EXPECT_EQ(vol[2], 15);
        EXPECT_EQ(vol[3], 15);
        EXPECT_NEAR(uint8_t(g_zram[kDriverTicks] - ticks), kFrames, 1);

        // Only FM channel 1 sounds, all the time at a steady level.
        const uint64_t ch1 = ymfm_chan_level[0] - level[0];
        EXPECT_GT(ch1, uint64_t(frames) * 100) << "channel 1 silent or faint";
        for (int c = 1; c < 6; c++) EXPECT_EQ(ymfm_chan_level[c], level[c]) << "channel " << c + 1;

        // Both pitches stand out of the mix, each within 0.5 % of what the
        // chips make of the driver's settings.
        std::vector<double> mono(frames);
        for (size_t k = 0; k < frames; k++) mono[k] = 0.5 * (lr[2 * k] + lr[2 * k + 1]);
        double psg = peak_near(mono, kPsgHz), fm = peak_near(mono, kFmHz);
        EXPECT_NEAR(psg, kPsgHz, kPsgHz * 0.005);
        EXPECT_NEAR(fm, kFmHz, kFmHz * 0.005);
        for (double hz : {kPsgHz, kFmHz}) {
            double p = power_at(mono, hz);
            EXPECT_GT(p, 100 * power_at(mono, hz * 0.9)) << hz;
            EXPECT_GT(p, 100 * power_at(mono, hz * 1.1)) << hz;
        }
        // The FM note is heard at a level like the tone's, not as a trace.
        EXPECT_GT(power_at(mono, kFmHz), 0.05 * power_at(mono, kPsgHz));

        if (!vt::binary_dir().empty())
            write_wav(vt::binary_dir() + "/standin_sound_" + g->id + ".wav", lr);
    }
}

}  // namespace
