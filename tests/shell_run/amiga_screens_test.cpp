// The Amiga screens in the program: the movie list and player opened by
// SA_MOVIES and the title intro (SA_INTRO) on the stand-in cartridge, with
// the standard set of our own disks in the amiga folder; and the disk import
// through a stand-in zenity answering the file dialog.
#include <SDL3/SDL.h>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "amiga/catalogue.h"
#include "shell/screens/amiga_screens.h"
#include "shell/shell.h"
#include "tests/amiga/kit/music_disk.h"
#include "tests/amiga/kit/standard_set.h"
#include "tests/shell_run/standin_fixture.h"
#include "tests/support/tone.h"

namespace {

// "a<n>b" without a literal-plus-temporary string, which GCC 12's -O3
// restrict warning misreads.
std::string numbered(const char* a, int n, const char* b) {
    char buf[96];
    std::snprintf(buf, sizeof buf, "%s%d%s", a, n, b);
    return buf;
}

using standin_run::Standin;
using kit::Bytes;

std::vector<Bytes> disks(uint64_t leave_out = 0) {
    Bytes code;
    EXPECT_TRUE(vt::read_file(std::string(AVM_BIN_DIR) + "/avm_movie.bin", code));
    return kit::standard_set(code, leave_out);
}

void write_disks(const fs::path& dir, const std::vector<Bytes>& set) {
    fs::create_directories(dir);
    for (size_t i = 0; i < set.size(); i++)
        std::ofstream(dir / numbered("disk", i + 1, ".adf"), std::ios::binary)
            .write(reinterpret_cast<const char*>(set[i].data()), (std::streamsize)set[i].size());
}

// A screenshot read back, looked at through the UI's 1280 x 720 canvas.
struct Shot {
    SDL_Surface* s = nullptr;
    float scale = 1, ox = 0, oy = 0;
    explicit Shot(const fs::path& p) {
        s = SDL_LoadBMP(p.string().c_str());
        if (!s) return;
        scale = std::min((float)s->w / 1280.0f, (float)s->h / 720.0f);
        ox = ((float)s->w - 1280 * scale) / 2;
        oy = ((float)s->h - 720 * scale) / 2;
    }
    ~Shot() { SDL_DestroySurface(s); }
    // Any pixel within 10 of (r, g, b) in the canvas rectangle.
    bool has(float x, float y, float w, float h, int r, int g, int b) const {
        for (int py = (int)(oy + y * scale); py < (int)(oy + (y + h) * scale); py++)
            for (int px = (int)(ox + x * scale); px < (int)(ox + (x + w) * scale); px++) {
                Uint8 pr, pg, pb, pa;
                if (!SDL_ReadSurfacePixel(s, px, py, &pr, &pg, &pb, &pa)) continue;
                if (std::abs(pr - r) <= 10 && std::abs(pg - g) <= 10 && std::abs(pb - b) <= 10) return true;
            }
        return false;
    }
    // 's' selected, 'l' lit, 'g' grey, '?' none of them: the title's colour.
    char row(int i) const {
        const float y = 160.0f + 40.0f * (float)i;
        if (has(320, y, 160, 26, 255, 214, 72)) return 's';
        if (has(320, y, 160, 26, 232, 226, 210)) return 'l';
        if (has(320, y, 160, 26, 150, 148, 132)) return 'g';
        return '?';
    }
    // Fraction of the canvas rectangle's pixels brighter than near-black.
    double lit(float x, float y, float w, float h) const {
        long n = 0, on = 0;
        for (int py = (int)(oy + y * scale); py < (int)(oy + (y + h) * scale); py++)
            for (int px = (int)(ox + x * scale); px < (int)(ox + (x + w) * scale); px++) {
                Uint8 pr, pg, pb, pa;
                if (!SDL_ReadSurfacePixel(s, px, py, &pr, &pg, &pb, &pa)) continue;
                n++;
                on += pr + pg + pb > 60;
            }
        return n ? (double)on / (double)n : 0;
    }
    // The list: its gold title, and black right of the rows, where a movie
    // or a title picture would show.
    bool list_title() const { return has(500, 30, 280, 60, 196, 164, 98) && lit(1000, 300, 200, 300) == 0; }
};

struct AmigaScreens : Standin {
    fs::path amiga() const { return root / "data" / "SarnelVantorHD" / "amiga"; }
    fs::path shot(int t) const { return root / "shots" / numbered("s", t, ".bmp"); }
    std::string shot_arg(int t) const { return std::to_string(t) + ":" + shot(t).string(); }
};

TEST_F(AmigaScreens, ListLightsEveryRowAndWrapsBothWays) {
    write_disks(amiga(), disks());
    vt::RunResult r = run({"--frames", "8", "--screen-shot", shot_arg(2), "--key", "3:Up", "--screen-shot", shot_arg(4),
                           "--key", "5:Down", "--screen-shot", shot_arg(6), rom},
                          {"SA_MOVIES=1"});
    ASSERT_EQ(r.status, 0) << r.err;
    const Shot a(shot(2)), b(shot(4)), c(shot(6));
    ASSERT_TRUE(a.s && b.s && c.s);
    EXPECT_TRUE(a.list_title());
    for (int i = 0; i < 12; i++) {
        EXPECT_EQ(a.row(i), i == 0 ? 's' : 'l') << "row " << i;
        EXPECT_EQ(b.row(i), i == 11 ? 's' : 'l') << "row " << i << " after Up";
        EXPECT_EQ(c.row(i), i == 0 ? 's' : 'l') << "row " << i << " after Down";
    }
}

TEST_F(AmigaScreens, RowWithoutItsProgramIsGreyAndSaysSo) {
    write_disks(amiga(), disks(39512));
    vt::RunResult r = run({"--frames", "8", "--screen-shot", shot_arg(2), "--key", "3:Down", "--key", "4:Return",
                           "--screen-shot", shot_arg(6), rom},
                          {"SA_MOVIES=1"});
    ASSERT_EQ(r.status, 0) << r.err;
    const Shot a(shot(2)), b(shot(6));
    ASSERT_TRUE(a.s && b.s);
    EXPECT_EQ(a.row(0), 's');
    EXPECT_EQ(a.row(1), 'g');
    EXPECT_EQ(a.row(2), 'l');
    EXPECT_NE(r.err.find("That movie isn't on these disks"), std::string::npos) << r.err;
    EXPECT_TRUE(b.list_title()) << "a missing movie leaves the list up";
}

TEST_F(AmigaScreens, NoProgramsNoScreen) {
    vt::RunResult r = run({"--frames", "4", "--screen-shot", shot_arg(1), rom}, {"SA_MOVIES=1"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("Add your Amiga disks first (Settings > Audio)"), std::string::npos) << r.err;
    const Shot a(shot(1));
    ASSERT_TRUE(a.s);
    EXPECT_FALSE(a.list_title());
}

// Our movie program runs until stopped, so the screen's frame cap ends it.
TEST_F(AmigaScreens, MoviePlaysUntilItsCapThenTheListReturns) {
    write_disks(amiga(), disks());
    std::vector<std::string> args{"--frames", "1610", "--key", "2:Down", "--key", "3:Down", "--key", "4:Return"};
    for (int t : {3, 10, 150, 290, 1605}) {
        args.push_back("--screen-shot");
        args.push_back(shot_arg(t));
    }
    args.push_back(rom);
    vt::RunResult r = run(args, {"SA_MOVIES=1"});
    ASSERT_EQ(r.status, 0) << r.err;
    const Shot before(shot(3)), end(shot(1605));
    ASSERT_TRUE(before.s && end.s);
    EXPECT_EQ(before.row(2), 's');
    // At most five movie frames count per pass (four to catch up, one for
    // the scripted pass), so the cap of 1500 cannot end it before pass 300.
    for (int t : {10, 150, 290}) {
        const Shot m(shot(t));
        ASSERT_TRUE(m.s);
        EXPECT_FALSE(m.list_title()) << "pass " << t;
        EXPECT_GT(m.lit(200, 100, 880, 500), 0.3) << "pass " << t << ": the movie's picture fills the output";
        // The hint in full light text on a dark band, inside the picture's
        // bottom-right corner (the old faint grey washed out on light art).
        EXPECT_TRUE(m.has(960, 650, 300, 60, 232, 226, 210)) << "pass " << t;
    }
    EXPECT_TRUE(end.list_title());
    EXPECT_EQ(end.row(2), 's') << "the selection stays on the movie's row";
}

// Passes the intro lasts with the standard set's pictures (at most three).
int64_t intro_passes() {
    const std::vector<Bytes> set = disks();
    std::vector<const uint8_t*> p;
    std::vector<uint64_t> n;
    for (const Bytes& d : set) {
        p.push_back(d.data());
        n.push_back(d.size());
    }
    amiga_load_images(p.data(), n.data(), (int)set.size());
    const int pictures = std::min(amiga_picture_count(), 3);
    amiga_catalogue_clear();
    return 420 * pictures + 90;
}

TEST_F(AmigaScreens, IntroRunsItsTimelineThenPlayGoesOn) {
    write_disks(amiga(), disks());
    const int64_t total = intro_passes();
    ASSERT_GT(total, 90);
    std::vector<std::string> args{"--frames", std::to_string(total + 4)};
    for (int64_t t : {int64_t(45), int64_t(300), int64_t(465), total - 1, total + 1}) {
        args.push_back("--screen-shot");
        args.push_back(shot_arg((int)t));
    }
    args.push_back(rom);
    vt::RunResult r = run(args, {"SA_MOVIES=1", "SA_INTRO=1"});
    ASSERT_EQ(r.status, 0) << r.err;
    const Shot mid(shot(300)), last(shot((int)total - 1)), after(shot((int)total + 1));
    ASSERT_TRUE(mid.s && last.s && after.s);
    EXPECT_FALSE(mid.list_title());
    EXPECT_GT(mid.lit(200, 100, 880, 500), 0.3) << "a title picture shows";
    EXPECT_FALSE(last.list_title()) << "the intro still runs on its last pass";
    EXPECT_TRUE(after.list_title()) << "the screen after the intro opened";
}

TEST_F(AmigaScreens, IntroSkipFadesForThirtyPasses) {
    write_disks(amiga(), disks());
    vt::RunResult r = run({"--frames", "140", "--key", "100:A", "--screen-shot", shot_arg(128), "--screen-shot",
                           shot_arg(131), rom},
                          {"SA_MOVIES=1", "SA_INTRO=1"});
    ASSERT_EQ(r.status, 0) << r.err;
    const Shot fading(shot(128)), after(shot(131));
    ASSERT_TRUE(fading.s && after.s);
    EXPECT_FALSE(fading.list_title());
    EXPECT_TRUE(after.list_title());
}

TEST_F(AmigaScreens, IntroWaitsWithoutSaIntroInScriptedRuns) {
    write_disks(amiga(), disks());
    vt::RunResult r = run({"--frames", "4", "--screen-shot", shot_arg(1), rom}, {"SA_MOVIES=1"});
    ASSERT_EQ(r.status, 0) << r.err;
    const Shot a(shot(1));
    ASSERT_TRUE(a.s);
    EXPECT_TRUE(a.list_title()) << "no intro before the movie screen";
}

TEST_F(AmigaScreens, IntroHeldKeyRepeatsDoNotSkip) {
    write_disks(amiga(), disks());
    // A key held from before the intro: only its repeats arrive.
    std::vector<std::string> args{"--frames", "140"};
    for (int t = 100; t <= 110; t++) {
        args.push_back("--key");
        args.push_back(numbered("", t, ":*A"));
    }
    for (int t : {131, 139}) {
        args.push_back("--screen-shot");
        args.push_back(shot_arg(t));
    }
    args.push_back(rom);
    vt::RunResult r = run(args, {"SA_MOVIES=1", "SA_INTRO=1"});
    ASSERT_EQ(r.status, 0) << r.err;
    for (int t : {131, 139}) {
        const Shot a(shot(t));
        ASSERT_TRUE(a.s);
        EXPECT_FALSE(a.list_title()) << "pass " << t << ": the intro goes on";
        EXPECT_GT(a.lit(200, 100, 880, 500), 0.3) << "pass " << t << ": a title picture shows";
    }
}

// Alt+Return in the intro is the program's one fullscreen toggle: exclusive
// fullscreen left for a window in the launcher comes back as exclusive, not
// as the borderless kind a toggle of its own would remember.
TEST_F(AmigaScreens, IntroAltReturnComesBackToTheFullscreenKindLeft) {
    write_disks(amiga(), disks());
    const fs::path folder = root / "data" / "SarnelVantorHD";
    fs::create_directories(folder / "roms");
    fs::copy_file(rom, folder / "roms" / "sarnel.bin");
    { std::ofstream(folder / "settings.ini") << "[settings]\nwindow_mode = 2\n"; }
    const std::vector<std::string> keys = {
        "2:+Left Alt", "3:Return", "4:-Left Alt",     // the launcher: to a window
        "6:Return",                                   // the first card: the intro
        "10:+Left Alt", "12:Return", "14:-Left Alt",  // the intro: back to fullscreen
    };
    std::vector<std::string> args{"--frames", "20"};
    for (const std::string& k : keys) {
        args.push_back("--key");
        args.push_back(k);
    }
    for (int t : {1, 8}) {
        args.push_back("--screen-shot");
        args.push_back(shot_arg(t));
    }
    vt::RunResult r = run(args, {"SA_INTRO=1"});
    ASSERT_EQ(r.status, 0) << r.err;
    // The launcher, then the intro's first black passes.
    const Shot launcher(shot(1)), intro(shot(8));
    ASSERT_TRUE(launcher.s && intro.s);
    EXPECT_GT(launcher.lit(0, 0, 1280, 720), 0.02);
    EXPECT_LT(intro.lit(0, 0, 1280, 720), 0.01) << "the intro did not show";
    // Written whole by the toggles (a window, then fullscreen again): a
    // toggle of the intro's own would have come back borderless (1).
    const std::string settings = standin_run::slurp(folder / "settings.ini");
    EXPECT_NE(settings.find("\nvolume = "), std::string::npos) << settings;
    EXPECT_NE(settings.find("\nwindow_mode = 2\n"), std::string::npos) << settings;
}

// SDL's disk audio driver records what reaches the device: the title
// module's note, fed by the intro while no game sound runs.
TEST_F(AmigaScreens, IntroTitleMusicReachesTheDevice) {
    const kit::MusicDisk disk;
    fs::create_directories(amiga());
    std::ofstream(amiga() / "tones.adf", std::ios::binary)
        .write(reinterpret_cast<const char*>(disk.image.data()), (std::streamsize)disk.image.size());
    const fs::path rec = root / "device.raw";
    std::vector<std::string> argv{exe, "--frames", "400", rom};
    vt::RunResult r = vt::run(argv, {std::string("XDG_DATA_HOME=") + (root / "data").string(), "SA_INTRO=1", "SDL_AUDIO_DRIVER=disk",
                                     std::string("SDL_AUDIO_DISK_OUTPUT_FILE=") + rec.string(), "SDL_AUDIO_FORMAT=S16LE",
                                     "SDL_AUDIO_CHANNELS=2", "SDL_AUDIO_FREQUENCY=53267"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<uint8_t> raw;
    ASSERT_TRUE(vt::read_file(rec.string(), raw));
    std::vector<double> x;
    for (size_t k = 0; k + 3 < raw.size(); k += 4) {
        int16_t lr[2];
        std::memcpy(lr, &raw[k], 4);
        x.push_back(0.5 * (lr[0] + lr[1]));
    }
    ASSERT_GT(x.size(), 8000u) << "a fraction of a second reached the device";
    const double hz = kit::module_hz(kit::tone_modules[0]);
    auto power_at = [&x](double f) { return tone::power_at(x, f, 53267.0); };
    const double p = power_at(hz);
    EXPECT_GT(p, 30 * power_at(hz * 0.97)) << x.size() << " frames recorded";
    EXPECT_GT(p, 30 * power_at(hz * 1.03));
    EXPECT_GT(p, 30 * power_at(kit::module_hz(kit::tone_modules[1]))) << "the title module, no other";
}

}  // namespace
