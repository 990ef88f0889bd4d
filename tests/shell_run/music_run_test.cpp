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
#include "tests/support/tone.h"

namespace {

using standin_run::Standin;
using standin_run::slurp;

constexpr double kRate = 53267.0;
constexpr double kPerFrame = 896040.0 / 1008.0;

double power_at(const std::vector<double>& x, double hz) { return tone::power_at(x, hz, kRate); }

// The strongest frequency within 3 % of hz.
double peak_near(const std::vector<double>& x, double hz) { return tone::peak_near(x, hz, kRate, 60); }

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

// A call of a stand-in site through the mailbox with D0 = d0 (a site below
// 0x10000). Work RAM starts zeroed, so the high words stay 0 and only the
// first call sets the status word: the program takes 16 pokes at most.
std::vector<std::string> poke_call(int tick, uint32_t site, int d0, bool first = true) {
    std::vector<std::string> v;
    auto poke = [&](const char* addr, unsigned value) {
        char b[48];
        std::snprintf(b, sizeof b, "%d:%s:%X", tick, addr, value);
        v.push_back("--poke");
        v.push_back(b);
    };
    poke("FF040A", (unsigned)d0 & 0xFFFF);
    if (first) poke("FF0444", 0x2000);
    poke("FF0402", site & 0xFFFF);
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
        vt::spit((pref() / "amiga_sfx.ini").string(), std::string("sarnel 5 ") + disk.fx_name + " " + std::to_string(FX_RATE) + "\n");
    }
    // Song 3 at frame 20, effect 5 at frame 200; the dump of 260 frames.
    std::string run_song_and_effect(vt::RunResult* out) {
        const fs::path dump = root / "mix.raw";
        std::vector<std::string> args{"--frames", "260"};
        for (const std::string& s : poke_call(20, SITE_MUSIC, 3)) args.push_back(s);
        for (const std::string& s : poke_call(200, SITE_SFX, 5, false)) args.push_back(s);
        args.push_back(rom);
        *out = run(args, {std::string("SA_AUDIO_DUMP=") + dump.string()});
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

// Any pixel within 12 of (r, g, b) in a rectangle of the 1280 x 720 canvas.
bool shot_has(const fs::path& p, float x, float y, float w, float h, int r, int g, int b) {
    SDL_Surface* s = SDL_LoadBMP(p.string().c_str());
    if (!s) return false;
    const float k = std::min((float)s->w / 1280.0f, (float)s->h / 720.0f);
    const float ox = ((float)s->w - 1280 * k) / 2, oy = ((float)s->h - 720 * k) / 2;
    bool found = false;
    for (int py = (int)(oy + y * k); py < (int)(oy + (y + h) * k) && !found; py++)
        for (int px = (int)(ox + x * k); px < (int)(ox + (x + w) * k) && !found; px++) {
            Uint8 pr, pg, pb, pa;
            if (SDL_ReadSurfacePixel(s, px, py, &pr, &pg, &pb, &pa))
                found = std::abs(pr - r) <= 12 && std::abs(pg - g) <= 12 && std::abs(pb - b) <= 12;
        }
    SDL_DestroySurface(s);
    return found;
}

// The panel over the stand-in: before any sound, then six effects (built-in
// rows with our default samples, the user's rows, effects without a row)
// and an Amiga song, the newest line lit by a replay key. At two window
// sizes; VANTOR_KEEP_SHOTS keeps the pictures for a look.
TEST_F(MusicRun, SoundLabPanelScreenshots) {
    const kit::MusicDisk full(true);
    mpfix::write_bytes((pref() / "amiga" / "tones.adf").string(), full.image);
    vt::spit((pref() / "amiga_sfx.ini").string(),
             std::string("sarnel 5 ") + full.fx_name + " 6000\nsarnel 7 genesis 11025\n");
    for (const auto& [w, h] : {std::pair<int, int>{1280, 720}, std::pair<int, int>{1920, 1080}}) {
        SCOPED_TRACE(w);
        vt::spit((pref() / "settings.ini").string(),
                 std::string("[settings]\nwindow_w = ") + std::to_string(w) + "\nwindow_h = " + std::to_string(h) + "\n");
        const fs::path before = root / "shots" / (std::string("lab_before_") + std::to_string(w) + ".bmp");
        const fs::path after = root / "shots" / (std::string("lab_after_") + std::to_string(w) + ".bmp");
        std::vector<std::string> args{"--frames", "130", "--sound-lab", "--screen-shot", "20:" + before.string(),
                                      "--screen-shot", "125:" + after.string(), "--key", "115:\\"};
        int t = 30;
        for (int e : {40, 7, 0, 5, 17, 12}) {
            for (const std::string& a : poke_call(t, SITE_SFX, e, t == 30)) args.push_back(a);
            t += 10;
        }
        for (const std::string& a : poke_call(100, SITE_MUSIC, 3, false)) args.push_back(a);
        args.push_back(rom);
        vt::RunResult r = run(args);
        ASSERT_EQ(r.status, 0) << r.err;
        ASSERT_TRUE(fs::exists(before) && fs::exists(after));
        EXPECT_TRUE(shot_has(before, 800, 26, 200, 20, 196, 164, 98)) << "the panel's gold title";
        EXPECT_FALSE(shot_has(before, 800, 100, 450, 20, 255, 214, 72)) << "nothing lit before a sound";
        EXPECT_TRUE(shot_has(after, 800, 26, 200, 20, 196, 164, 98));
        EXPECT_TRUE(shot_has(after, 800, 95, 460, 24, 255, 214, 72)) << "the newest effect lit";
        EXPECT_TRUE(shot_has(after, 800, 120, 460, 130, 170, 166, 150)) << "older effects";
        if (const char* keep = std::getenv("VANTOR_KEEP_SHOTS")) {
            fs::copy_file(before, fs::path(keep) / before.filename(), fs::copy_options::overwrite_existing);
            fs::copy_file(after, fs::path(keep) / after.filename(), fs::copy_options::overwrite_existing);
        }
    }
}

// Without disks the lab's keys only say so; the D-pad still flies.
TEST_F(MusicRun, SoundLabWithoutDisksLeavesTheDpadToTheGame) {
    fs::remove_all(pref() / "amiga");
    std::vector<std::string> base{"--frames", "120", "--sound-lab", "--key", "40:0", "--key", "41:]"};
    for (const std::string& a : poke_call(20, SITE_SFX, 9)) base.push_back(a);
    auto frame_at = [&](bool right) {
        std::vector<std::string> args = base;
        const fs::path shots = root / (right ? "right" : "still");
        fs::create_directories(shots);
        args.insert(args.end(), {"--shot-every", "110", shots.string()});
        if (right) args.insert(args.end(), {"--key", "50:+Right", "--key", "100:-Right"});
        args.push_back(rom);
        vt::RunResult r = run(args);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.err.find("Add your Amiga disks first (Settings > Audio)"), std::string::npos) << r.err;
        return slurp(shots / "frame_000110.bmp");
    };
    const std::string still = frame_at(false), moved = frame_at(true);
    ASSERT_FALSE(still.empty());
    EXPECT_NE(still, moved) << "Right moved the stand-in's sprite";
}

}  // namespace
