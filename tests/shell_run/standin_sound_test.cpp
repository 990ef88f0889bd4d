// The stand-in's sound through the whole program: a `--frames` run with
// SA_AUDIO_DUMP leaves the mix the audio pump made, one block of 888.93
// stereo frames (53267 a second) per emulated frame, carrying the stand-in
// driver's PSG tone and FM note at their chip pitches.
#include <cmath>
#include <cstring>
#include <vector>

#include "standin_fixture.h"
#include "tests/support/tone.h"

using standin_run::Standin;
using standin_run::slurp;

namespace {

// What tests/programs/z80/standin_sound.z80 plays, as the chips make it.
constexpr double kRate = 53693175.0 / 1008.0;
constexpr double kFramePerVideoFrame = 896040.0 / 1008.0;
constexpr double kPsgHz = 3579545.0 / (32.0 * 254);
constexpr double kFmHz = 1622 * 8.0 * kRate / 1048576.0;

double power_at(const std::vector<double>& x, double hz) { return tone::power_at(x, hz, kRate); }

// The strongest frequency within 5 % of hz.
double peak_near(const std::vector<double>& x, double hz) { return tone::peak_near(x, hz, kRate, 100); }

// The dump as interleaved left/right samples.
std::vector<int16_t> read_dump(const fs::path& p) {
    const std::string raw = slurp(p);
    std::vector<int16_t> lr(raw.size() / 2);
    std::memcpy(lr.data(), raw.data(), lr.size() * 2);
    return lr;
}

}  // namespace

TEST_F(Standin, DumpHoldsOneBlockPerFrame) {
    for (int frames : {1, 61}) {
        SCOPED_TRACE(frames);
        const fs::path dump = root / ("mix_" + std::to_string(frames) + ".raw");
        vt::RunResult r = run({"--frames", std::to_string(frames), rom}, {"SA_AUDIO_DUMP=" + dump.string()});
        ASSERT_EQ(r.status, 0) << r.err;
        const std::string raw = slurp(dump);
        EXPECT_EQ(raw.size() % 4, 0u);
        EXPECT_NEAR((double)raw.size() / 4, frames * kFramePerVideoFrame, 1.0);
    }
}

TEST_F(Standin, ToneAndNoteComeOutAtTheirPitch) {
    constexpr int kFrames = 240;
    const fs::path dump = root / "mix.raw";
    vt::RunResult r = run({"--frames", std::to_string(kFrames), rom}, {"SA_AUDIO_DUMP=" + dump.string()});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<int16_t> lr = read_dump(dump);
    const size_t frames = lr.size() / 2;
    EXPECT_NEAR((double)frames, kFrames * kFramePerVideoFrame, 1.0);
    // The first half second is left out while the driver starts up.
    const size_t from = (size_t)kRate / 2;
    ASSERT_GT(frames, from + (size_t)kRate);
    std::vector<double> mono, left, right;
    for (size_t k = from; k < frames; k++) {
        left.push_back(lr[2 * k]);
        right.push_back(lr[2 * k + 1]);
        mono.push_back(0.5 * (lr[2 * k] + lr[2 * k + 1]));
    }

    // Both pitches stand out of the mix within 0.5 %, well above their
    // neighbours, and both speakers carry them.
    const double psg = peak_near(mono, kPsgHz), fm = peak_near(mono, kFmHz);
    EXPECT_NEAR(psg, kPsgHz, kPsgHz * 0.005);
    EXPECT_NEAR(fm, kFmHz, kFmHz * 0.005);
    for (double hz : {kPsgHz, kFmHz}) {
        SCOPED_TRACE(hz);
        const double p = power_at(mono, hz);
        EXPECT_GT(p, 100 * power_at(mono, hz * 0.98));
        EXPECT_GT(p, 100 * power_at(mono, hz * 1.02));
        const double l = power_at(left, hz), rt = power_at(right, hz);
        EXPECT_GT(l, 0.25 * rt);
        EXPECT_GT(rt, 0.25 * l);
    }
    std::printf("tone %.2f Hz, note %.2f Hz over %zu frames\n", psg, fm, frames);
}
