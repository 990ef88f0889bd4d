// The audio pump with the Amiga mixers and custom music wired in: the
// console ducked under the objective jingle and back, the module player,
// custom music and sample mixer added in that order with saturation, and the
// Amiga music setting stopping the module player and setting its volume.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "amiga/mod_player.h"
#include "amiga/musicpack.h"
#include "amiga/sfx_mixer.h"
#include "shell/audio.h"
#include "shell/hooks.h"
#include "shell/machine_api.h"
#include "shell/settings.h"
#include "shell/shell.h"
#include "shell/startup.h"
#include "tests/amiga/kit/mod_write.h"
#include "tests/amiga/musicpack_fixture.h"
#include "tests/support/testdata.h"

namespace {

int16_t console_level = 10000;
int ring_left;
int fake_ring(uint32_t* out, int max) {
    const int n = ring_left < max ? ring_left : max;
    const uint32_t v = (uint16_t)console_level;
    for (int i = 0; i < n; i++) out[i] = v | v << 16;
    ring_left -= n;
    return n;
}

// A module of one looping square-wave instrument; period 0 plays no note.
kit::Bytes tone_module(int period) {
    kit::ModSong s;
    s.name = "tone";
    kit::ModSample smp;
    for (int i = 0; i < 64; i++) smp.data.push_back(i % 32 < 16 ? 64 : -64);
    smp.loop_len = 64;
    s.samples.push_back(smp);
    kit::ModPattern p{};
    if (period) p[0] = kit::cell(1, period);
    s.patterns.push_back(p);
    return kit::mod_write(s);
}

struct Dump {
    std::string path;
    size_t read = 0;
    // The frames dumped since the last call.
    std::vector<int16_t> next() {
        std::vector<uint8_t> all;
        EXPECT_TRUE(vt::read_file(path, all));
        std::vector<int16_t> lr((all.size() - read) / 2);
        std::memcpy(lr.data(), all.data() + read, lr.size() * 2);
        read = all.size();
        return lr;
    }
};

class MusicPump : public ::testing::Test {
protected:
    static vt::TempDir* dir;
    static Dump dump;
    static void SetUpTestSuite() {
        dir = new vt::TempDir;
        dump.path = *dir / "mix.raw";
        setenv("SA_AUDIO_DUMP", dump.path.c_str(), 1);   // read by the first pump of the run
        api_set_sound_ring(fake_ring);
    }
    static void TearDownTestSuite() {
        api_set_sound_ring(nullptr);
        unsetenv("SA_AUDIO_DUMP");
        delete dir;
    }
    void SetUp() override {
        settings_defaults(&g_set);
        sfx_mix_init(53267);
        mod_stop();
        musicpack_stop();
        mus_playing[0] = 0;
        console_level = 10000;
    }
    void TearDown() override {
        mod_stop();
        musicpack_stop();
        sfx_stop_all();
        mus_playing[0] = 0;
        // Back to full gain for the next test.
        ring_left = 60000;
        pump_audio(0);
        dump.next();
    }
    std::vector<int16_t> pump(int frames) {
        ring_left = frames;
        pump_audio(0);
        return dump.next();
    }
};
vt::TempDir* MusicPump::dir;
Dump MusicPump::dump;

TEST_F(MusicPump, JingleDucksTheConsoleAndLetsGo) {
    const kit::Bytes silent = tone_module(0);
    ASSERT_EQ(mod_start(silent.data(), (int)silent.size(), 53267, 1), 1);
    std::snprintf(mus_playing, sizeof mus_playing, "obj");
    std::vector<int16_t> d = pump(2500);
    ASSERT_EQ(d.size(), 5000u);
    EXPECT_NEAR(d[2 * 2499], 6520, 40) << "about 0.65 after 2500 frames";
    d = pump(30000);
    EXPECT_NEAR(d[d.size() - 2], 4500, 2) << "settles at 0.45";
    EXPECT_EQ(d[d.size() - 2], d[d.size() - 1]);

    // Another module is not the jingle: the console comes back at the same rate.
    std::snprintf(mus_playing, sizeof mus_playing, "main");
    d = pump(2500);
    EXPECT_NEAR(d[2 * 2499], 10000 - 5500 * 0.368, 40);
    std::snprintf(mus_playing, sizeof mus_playing, "obj");
    pump(30000);
    mod_stop();   // the jingle over: its name alone ducks nothing
    d = pump(30000);
    EXPECT_NEAR(d[d.size() - 2], 10000, 2);
}

TEST_F(MusicPump, MixersAddInOrderAndSaturate) {
    const int16_t console = pump(100)[100];   // the console at the gain it has now
    ASSERT_NEAR(console, 10000, 1);
    const std::string wav = *dir / "c.wav";
    mpfix::write_wav16(wav, 53267, 2, std::vector<int16_t>(2 * 1000, 0), [](size_t i) { return i % 2 ? -1000 : 1000; });
    musicpack_set_volume(1.0f);
    ASSERT_EQ(musicpack_start(wav.c_str(), 53267, 1), 1);
    static int8_t fx[4000];
    std::memset(fx, 20, sizeof fx);
    sfx_play(3, fx, (int)sizeof fx, 53267, 1.0f);   // 20 x 256 = 5120 on both sides
    std::vector<int16_t> d = pump(100);
    EXPECT_EQ(d[100], console + 1000 + 5120);
    EXPECT_EQ(d[101], console - 1000 + 5120);
    console_level = 30000;
    d = pump(100);
    EXPECT_EQ(d[100], 32767) << "saturated";
    EXPECT_EQ(d[101], 32767) << "saturated";
    sfx_stop_all();
    console_level = -32000;
    d = pump(100);
    EXPECT_NEAR(d[100], -32000 + 1000, 4);
    EXPECT_EQ(d[101], -32768) << "saturated below";
}

TEST_F(MusicPump, AmigaMusicSettingStopsTheModuleAndSetsItsVolume) {
    startup_bind_hooks();
    const kit::Bytes tone = tone_module(428);
    auto peak_at = [&](int vol) {
        g_set.amiga_music_vol = vol;
        apply_settings();
        mod_start(tone.data(), (int)tone.size(), 53267, 1);
        std::vector<int16_t> b(2 * 4000, 0);
        mod_mix(b.data(), 4000);
        int p = 0;
        for (int16_t s : b) p = std::max(p, std::abs((int)s));
        return p;
    };
    const int full = peak_at(100), half = peak_at(50), loud = peak_at(150);
    ASSERT_GT(full, 1000);
    EXPECT_NEAR(half, full / 2, full / 50 + 2);
    EXPECT_NEAR(loud, full * 3 / 2, full / 50 + 2);

    g_set.amiga_music = 1;
    apply_settings();
    std::snprintf(mus_playing, sizeof mus_playing, "main");
    ASSERT_TRUE(mod_playing());
    g_set.amiga_music = 0;
    apply_settings();
    EXPECT_FALSE(mod_playing()) << "Amiga music off stops the module";
    EXPECT_STREQ(mus_playing, "");

    // A custom song keeps playing when Amiga music is turned off.
    const std::string wav = *dir / "k.wav";
    mpfix::write_wav16(wav, 53267, 2, std::vector<int16_t>(2 * 100, 7), nullptr);
    g_set.amiga_music = 1;
    apply_settings();
    ASSERT_EQ(musicpack_start(wav.c_str(), 53267, 1), 1);
    std::snprintf(mus_playing, sizeof mus_playing, "custom");
    g_set.amiga_music = 0;
    apply_settings();
    EXPECT_TRUE(musicpack_playing());
    EXPECT_STREQ(mus_playing, "custom");
}

}  // namespace
