// Amiga music, Amiga samples and custom music in the program's mix: the
// stand-in cartridge asks for a song and an effect through its mailbox
// (--poke), our tone disk is in the amiga folder, and SA_AUDIO_DUMP keeps
// what the pump made; each sound must come out at its own pitch.
#include <SDL3/SDL.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "amiga/catalogue.h"
#include "amiga/mod_player.h"
#include "tests/amiga/kit/music_disk.h"
#include "tests/amiga/musicpack_fixture.h"
#include "tests/shell_run/standin_fixture.h"

namespace {

using standin_run::Standin;
using standin_run::slurp;

constexpr double kRate = 53267.0;
constexpr double kPerFrame = 896040.0 / 1008.0;

double power_at(const std::vector<double>& x, double hz) {
    const double c = 2.0 * std::cos(2.0 * M_PI * hz / kRate);
    double s1 = 0, s2 = 0;
    for (double v : x) {
        const double s0 = v + c * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    return s1 * s1 + s2 * s2 - c * s1 * s2;
}

// The strongest frequency within 3 % of hz, in steps of 0.05 %.
double peak_near(const std::vector<double>& x, double hz) {
    double best = hz, best_power = -1;
    for (int k = -60; k <= 60; k++) {
        const double f = hz * (1.0 + k * 0.0005);
        const double p = power_at(x, f);
        if (p > best_power) best_power = p, best = f;
    }
    return best;
}

// Mono samples of the dump between two emulated frames.
std::vector<double> window(const std::string& raw, double from_frame, double to_frame) {
    std::vector<int16_t> lr(raw.size() / 2);
    std::memcpy(lr.data(), raw.data(), lr.size() * 2);
    std::vector<double> x;
    const size_t a = (size_t)(from_frame * kPerFrame), b = std::min(lr.size() / 2, (size_t)(to_frame * kPerFrame));
    for (size_t k = a; k < b; k++) x.push_back(0.5 * (lr[2 * k] + lr[2 * k + 1]));
    return x;
}

// The tone stands out: at its pitch within 0.5 % and well above its
// neighbours.
void expect_tone(const std::vector<double>& x, double hz, const char* what) {
    SCOPED_TRACE(what);
    ASSERT_GT(x.size(), 8000u);
    EXPECT_NEAR(peak_near(x, hz), hz, hz * 0.005);
    const double p = power_at(x, hz);
    EXPECT_GT(p, 30 * power_at(x, hz * 0.97));
    EXPECT_GT(p, 30 * power_at(x, hz * 1.03));
}

std::vector<std::string> poke_call(int tick, uint32_t site, int d0) {
    char b[5][48];
    std::snprintf(b[0], sizeof b[0], "%d:FF0408:%X", tick, (unsigned)(d0 >> 16) & 0xFFFF);
    std::snprintf(b[1], sizeof b[1], "%d:FF040A:%X", tick, (unsigned)d0 & 0xFFFF);
    std::snprintf(b[2], sizeof b[2], "%d:FF0444:2000", tick);
    std::snprintf(b[3], sizeof b[3], "%d:FF0400:%X", tick, (unsigned)(site >> 16));
    std::snprintf(b[4], sizeof b[4], "%d:FF0402:%X", tick, (unsigned)site & 0xFFFF);
    std::vector<std::string> v;
    for (auto& s : b) {
        v.push_back("--poke");
        v.push_back(s);
    }
    return v;
}

constexpr uint32_t SITE_SFX = 0x88F8, SITE_MUSIC = 0x890E;
constexpr int FX_RATE = 6000;

struct MusicRun : Standin {
    kit::MusicDisk disk;
    fs::path pref() const { return root / "data" / "SarnelVantorHD"; }
    void SetUp() override {
        Standin::SetUp();
        if (IsSkipped()) return;
        fs::create_directories(pref() / "amiga");
        mpfix::write_bytes((pref() / "amiga" / "tones.adf").string(), disk.image);
        vt::spit((pref() / "amiga_sfx.ini").string(), "sarnel 5 " + disk.fx_name + " " + std::to_string(FX_RATE) + "\n");
    }
    // Song 3 at frame 20, effect 5 at frame 200; the dump of 260 frames.
    std::string run_song_and_effect(vt::RunResult* out) {
        const fs::path dump = root / "mix.raw";
        std::vector<std::string> args{"--frames", "260"};
        for (const std::string& s : poke_call(20, SITE_MUSIC, 3)) args.push_back(s);
        for (const std::string& s : poke_call(200, SITE_SFX, 5)) args.push_back(s);
        args.push_back(rom);
        *out = run(args, {"SA_AUDIO_DUMP=" + dump.string()});
        return slurp(dump);
    }
};

TEST(MusicDisk, CatalogueHoldsTheTones) {
    kit::MusicDisk d;
    const uint8_t* img = d.image.data();
    const uint64_t size = d.image.size();
    ASSERT_GT(amiga_load_images(&img, &size, 1), 0);
    EXPECT_EQ(amiga_module_count(), 3);
    EXPECT_EQ(amiga_picture_count(), 1);
    EXPECT_GE(amiga_sample_find(d.fx_name.c_str()), 0);
    for (const kit::ToneModule& t : kit::tone_modules) {
        const AmigaModule* m = amiga_module_at(amiga_module_find(t.name));
        ASSERT_NE(m, nullptr) << t.name;
        EXPECT_EQ(m->complete, 1) << t.name;
        ASSERT_EQ(mod_start(m->data, m->size, 53267, 1), 1);
        std::vector<int16_t> b(2 * 40000, 0);
        mod_mix(b.data(), 40000);
        std::vector<double> x;
        for (size_t k = 4000; k < 40000; k++) x.push_back(0.5 * (b[2 * k] + b[2 * k + 1]));
        expect_tone(x, kit::module_hz(t), t.name);
    }
    mod_stop();
    amiga_catalogue_clear();
}

TEST_F(MusicRun, ModuleAndMappedSampleSoundAtTheirPitch) {
    vt::RunResult r;
    const std::string raw = run_song_and_effect(&r);
    ASSERT_EQ(r.status, 0) << r.err;
    expect_tone(window(raw, 40, 195), kit::module_hz(kit::tone_modules[1]), "song 3: the module main");
    const std::vector<double> before = window(raw, 5, 19);
    EXPECT_LT(power_at(before, kit::module_hz(kit::tone_modules[1])),
              power_at(window(raw, 40, 54), kit::module_hz(kit::tone_modules[1])) / 100)
        << "no module before the request";
    const double fx_hz = (double)FX_RATE / kit::FX_WAVE;
    expect_tone(window(raw, 202, 228), fx_hz, "effect 5: the mapped sample");
    EXPECT_LT(power_at(window(raw, 246, 259), fx_hz), power_at(window(raw, 202, 226), fx_hz) / 100)
        << "the sample's 0.67 s are over";
}

TEST_F(MusicRun, CustomFileReplacesTheSong) {
    fs::create_directories(pref() / "music" / "sarnel");
    ASSERT_TRUE(mpfix::sox({"-n", "-r", "44100", "-c", "2", (pref() / "music" / "sarnel" / "3.ogg").string(), "synth",
                            "5", "sine", "300", "vol", "0.6"}));
    vt::RunResult r;
    const std::string raw = run_song_and_effect(&r);
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<double> x = window(raw, 40, 195);
    expect_tone(x, 300.0, "the custom file");
    EXPECT_LT(power_at(x, kit::module_hz(kit::tone_modules[1])), power_at(x, 300.0) / 100) << "no module";
}

TEST_F(MusicRun, BrokenCustomFileFallsBackToTheModuleAndSaysSo) {
    fs::create_directories(pref() / "music" / "sarnel");
    vt::spit((pref() / "music" / "sarnel" / "3.ogg").string(), "not an ogg file\n");
    vt::RunResult r;
    const std::string raw = run_song_and_effect(&r);
    ASSERT_EQ(r.status, 0) << r.err;
    expect_tone(window(raw, 40, 195), kit::module_hz(kit::tone_modules[1]), "the module in its place");
    EXPECT_NE(r.err.find("custom music: "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("3.ogg: not an Ogg Vorbis file"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("Could not play 3.ogg"), std::string::npos) << r.err;
}

}  // namespace
