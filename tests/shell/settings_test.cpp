// settings.ini: the default file, round trips, clamping and the lines the
// reader must skip.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "tests/support/testdata.h"
#include "shell/settings.h"

namespace {

std::string temp_path(const char* name) {
    static vt::TempDir dir;
    return dir / name;
}

using vt::slurp;
using vt::spit;

bool same(const Settings& a, const Settings& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

const char default_file[] =
    "# Sarnel Vantor HD settings. Change these from the pause menu (Esc / Back).\n"
    "[settings]\n"
    "window_mode = 0\nfullscreen_mode = -1\nwindow_w = 896\nwindow_h = 672\nvsync = 1\n"
    "show_fps = 0\nrenderer = 0\naspect = 0\nscaling = 0\nscanlines = 0\nsprite_flicker = 1\n"
    "widescreen = 0\nvolume = 80\nfm_level = 100\npsg_level = 100\nmute_unfocused = 0\n"
    "ff_speed = 4\npause_unfocused = 0\nhd_graphics = 1\nhd_dump = 0\nauthentic_speed = 0\n"
    "status_hud = 1\nlauncher_intros = 1\ncontinue_prompt = 1\ndifficulty = 1\ncrt = 0\n"
    "crt_curved = 0\nstrafe_speed = 0\nrstick_strafe = 1\nminimap_pos = 1\nhud_pos = 0\n"
    "hud_scale = 100\nminimap_threats = 0\nthreat_markers = 1\narmor_warning = 1\nminimap = 1\n"
    "minimap_size = 24\nhd_style = 1\nrewind = 1\nautosave = 1\nrumble = 70\nedition = 2\n"
    "amiga_sfx = 1\namiga_vol = 100\namiga_music = 1\namiga_music_vol = 100\ncustom_music = 1\n"
    "custom_music_vol = 100\namiga_intro = 1\namiga_extras = 1\namiga_cutscenes = 1\n";

}  // namespace

TEST(Settings, StartupWithoutFileWritesTheDefaultFile) {
    std::string p = temp_path("fresh.ini");
    std::remove(p.c_str());
    g_set.volume = 3;
    EXPECT_EQ(settings_startup(p.c_str()), 0);
    std::string got = slurp(p);
    EXPECT_EQ(got, default_file);
    // The 87-byte header, then one line per key.
    EXPECT_EQ(got.find("[settings]\n") + 11, 87u);
    EXPECT_EQ(std::count(got.begin(), got.end(), '\n'), 2 + SETTINGS_KEYS);
    Settings d;
    settings_defaults(&d);
    EXPECT_TRUE(same(g_set, d));
    EXPECT_EQ(g_difficulty, 1);
    EXPECT_EQ(difficulty_set, 1);
}

TEST(Settings, SaveThenLoadKeepsEveryField) {
    // Every field moved off its default, and kept inside its range.
    Settings x;
    settings_defaults(&x);
    for (int i = 0; i < SETTINGS_KEYS; i++) {
        int32_t* f = settings_field(&x, i);
        *f = *f == settings_key_max(i) ? settings_key_min(i) : settings_key_max(i);
    }
    Settings d;
    settings_defaults(&d);
    for (int i = 0; i < SETTINGS_KEYS; i++) ASSERT_NE(*settings_field(&x, i), *settings_field(&d, i)) << i;
    std::string p = temp_path("roundtrip.ini");
    g_set = x;
    ASSERT_EQ(settings_save(p.c_str()), 1);
    settings_defaults(&g_set);
    ASSERT_EQ(settings_load(p.c_str()), 1);
    EXPECT_TRUE(same(g_set, x));
}

TEST(Settings, EachKeyMovesOnlyItsOwnField) {
    std::string p = temp_path("one_key.ini");
    Settings d;
    settings_defaults(&d);
    for (int i = 0; i < SETTINGS_KEYS; i++) {
        int32_t want = *settings_field(&d, i) == settings_key_min(i) ? settings_key_max(i) : settings_key_min(i);
        spit(p, std::string(settings_key_name(i)) + " = " + std::to_string(want) + "\n");
        ASSERT_EQ(settings_load(p.c_str()), 1);
        for (int j = 0; j < SETTINGS_KEYS; j++)
            EXPECT_EQ(*settings_field(&g_set, j), j == i ? want : *settings_field(&d, j))
                << settings_key_name(i) << " moved " << settings_key_name(j);
    }
}

TEST(Settings, MalformedAndOutOfRangeLines) {
    std::string p = temp_path("cases.ini");
    std::string overlong = "volume = 7" + std::string(300, ' ') + "\n";
    struct Case {
        const char* what;
        std::string text;
        int32_t Settings::*field;
        int32_t want;
    } cases[] = {
        {"no blanks", "volume=50\n", &Settings::volume, 50},
        {"upper case key", "Volume = 50\n", &Settings::volume, 80},
        {"digit in key", "volume2 = 50\n", &Settings::volume, 80},
        {"missing equals", "volume 50\n", &Settings::volume, 80},
        {"no number", "volume = loud\n", &Settings::volume, 80},
        {"unknown key", "loudness = 50\n", &Settings::volume, 80},
        {"comment", "#volume = 50\n", &Settings::volume, 80},
        {"section line", "[volume = 50]\n", &Settings::volume, 80},
        {"binary garbage", std::string("\x01\xff\x80=\x00volume = 9\n", 16), &Settings::volume, 80},
        {"leading blanks and sign", "  \tvolume =  +42\r\n", &Settings::volume, 42},
        {"ff_speed low", "ff_speed = 1\n", &Settings::ff_speed, 2},
        {"ff_speed high", "ff_speed = 12\n", &Settings::ff_speed, 8},
        {"switch high", "vsync = 7\n", &Settings::vsync, 1},
        {"switch negative", "vsync = -3\n", &Settings::vsync, 0},
        {"fullscreen_mode low", "fullscreen_mode = -9\n", &Settings::fullscreen_mode, -1},
        {"window_w low", "window_w = 100\n", &Settings::window_w, 320},
        {"hud_scale low", "hud_scale = 10\n", &Settings::hud_scale, 50},
        {"minimap_size high", "minimap_size = 75\n", &Settings::minimap_size, 60},
        {"huge positive", "window_w = 99999999999999999999999999\n", &Settings::window_w, 16384},
        {"huge negative", "window_w = -99999999999999999999999999\n", &Settings::window_w, 320},
        {"int overflow", "volume = 4294967346\n", &Settings::volume, 100},
        {"last one wins", "rumble = 90\nrumble = 20\n", &Settings::rumble, 20},
        {"key over 63 chars", std::string(64, 'a') + " = 1\nvolume = 1\n", &Settings::volume, 1},
        {"overlong line dropped whole", overlong + "rumble = 5\n", &Settings::volume, 80},
        {"line after overlong read", overlong + "rumble = 5\n", &Settings::rumble, 5},
        {"line of exactly 255 characters", "volume = 9" + std::string(245, ' ') + "\nrumble = 5\n", &Settings::volume, 9},
        {"line of 256 characters", "volume = 9" + std::string(246, ' ') + "\nrumble = 5\n", &Settings::volume, 80},
        {"overlong tail not a line", "# " + std::string(260, 'x') + "volume = 3\n", &Settings::volume, 80},
    };
    for (const Case& c : cases) {
        spit(p, c.text);
        ASSERT_EQ(settings_load(p.c_str()), 1) << c.what;
        EXPECT_EQ(g_set.*c.field, c.want) << c.what;
    }
    EXPECT_EQ(settings_load(temp_path("missing.ini").c_str()), 0);
}

TEST(Settings, StartupFixUps) {
    std::string p = temp_path("fixups.ini");
    struct Case {
        const char* text;
        int32_t minimap_size, difficulty;
    } cases[] = {
        {"minimap_size = 0\ndifficulty = 2\n", 24, 2},
        {"minimap_size = 1\n", 32, 1},
        {"minimap_size = 2\ndifficulty = 0\n", 42, 0},
        {"minimap_size = 5\n", 5, 1},
        {"minimap_size = 75\n", 60, 1},
    };
    for (const Case& c : cases) {
        spit(p, c.text);
        EXPECT_EQ(settings_startup(p.c_str()), 1);
        EXPECT_EQ(g_set.minimap_size, c.minimap_size) << c.text;
        EXPECT_EQ(g_difficulty, c.difficulty);
        EXPECT_EQ(difficulty_set, c.difficulty);
    }
}

TEST(Settings, ApplyEditionAndDifficulty) {
    // Process-wide state: the first apply only remembers what was read.
    std::string p = temp_path("apply.ini");
    spit(p, "edition = 0\namiga_sfx = 1\n");
    settings_startup(p.c_str());
    settings_set_path(p.c_str());
    ASSERT_EQ(apply_settings(), 1);
    EXPECT_EQ(g_set.edition, 0);
    EXPECT_EQ(g_set.amiga_sfx, 1);
    g_set.edition = 1;  // "Amiga" chosen
    g_set.amiga_intro = 0;
    apply_settings();
    EXPECT_EQ(g_set.amiga_sfx + g_set.amiga_music + g_set.amiga_intro + g_set.amiga_extras + g_set.amiga_cutscenes, 5);
    g_set.edition = 0;  // "Genesis" chosen
    apply_settings();
    EXPECT_EQ(g_set.amiga_sfx + g_set.amiga_music + g_set.amiga_intro + g_set.amiga_extras + g_set.amiga_cutscenes, 0);
    g_set.amiga_extras = 1;  // one switch back on makes it custom
    apply_settings();
    EXPECT_EQ(g_set.edition, 3);
    EXPECT_EQ(g_set.amiga_extras, 1);
    g_set.edition = 3;  // choosing Custom changes no switch
    apply_settings();
    EXPECT_EQ(g_set.amiga_extras, 1);
    EXPECT_EQ(g_set.amiga_sfx, 0);

    // Switches turned back to a preset's values show that edition again:
    // all off is Genesis; all on is the all-on edition last chosen.
    struct Step {
        int32_t Settings::*field;
        int32_t value;  // -1: choose the edition below instead
        int32_t choose, edition;
    } steps[] = {
        {&Settings::amiga_extras, 0, 0, 0},
        {nullptr, -1, 1, 1},                      // Amiga: all five on
        {&Settings::amiga_intro, 0, 0, 3},
        {&Settings::amiga_intro, 1, 0, 1},        // back to Amiga, not Remaster
        {nullptr, -1, 2, 2},                      // Remaster
        {&Settings::amiga_music, 0, 0, 3},
        {&Settings::amiga_music, 1, 0, 2},
        {&Settings::amiga_cutscenes, 0, 0, 3},
        {&Settings::amiga_sfx, 0, 0, 3},
    };
    for (size_t i = 0; i < sizeof steps / sizeof steps[0]; i++) {
        const Step& st = steps[i];
        if (st.field) g_set.*st.field = st.value;
        else g_set.edition = st.choose;
        apply_settings();
        EXPECT_EQ(g_set.edition, st.edition) << "step " << i;
    }
    // Two switches in one change, landing on all on: the match again.
    g_set.amiga_cutscenes = g_set.amiga_sfx = 1;
    apply_settings();
    EXPECT_EQ(g_set.edition, 2);
    g_set.edition = 3;  // back to where the rest of this test expects it
    g_set.amiga_sfx = 0;
    apply_settings();

    g_difficulty = 7;  // the menu changed the running game's difficulty
    ASSERT_EQ(apply_settings(), 1);
    EXPECT_EQ(g_difficulty, 2);
    EXPECT_EQ(difficulty_set, 2);
    EXPECT_NE(slurp(p).find("\ndifficulty = 2\n"), std::string::npos);
    EXPECT_NE(slurp(p).find("\nedition = 3\n"), std::string::npos);

    settings_set_path(temp_path("no/such/dir/x.ini").c_str());
    EXPECT_EQ(apply_settings(), 0);
}

TEST(Settings, WidescreenExtension) {
    struct Case {
        int w, h, tv, square;
    } match[] = {
        {1920, 1080, 56, 40}, {2560, 1080, 128, 104}, {3840, 1080, 264, 240},
        {1280, 800, 32, 16},  {1024, 768, 0, 0},
    };
    for (const Case& c : match) {
        EXPECT_EQ(settings_ws_ext(5, 0, c.w, c.h), c.tv) << c.w << "x" << c.h;
        EXPECT_EQ(settings_ws_ext(5, 1, c.w, c.h), c.square) << c.w << "x" << c.h;
        EXPECT_EQ(settings_ws_ext(5, 2, c.w, c.h), 0);
    }
    EXPECT_EQ(settings_ws_ext(5, 0, 1920, 0), 0);
    const int fixed[5] = {0, 32, 56, 120, 272};
    for (int i = 0; i < 5; i++) EXPECT_EQ(settings_ws_ext(i, 0, 0, 0), fixed[i]);
    EXPECT_EQ(settings_limit_ext(56, 0, 1, 400), 0);      // 16:9 without a game
    EXPECT_EQ(settings_limit_ext(120, 1, 0, 400), 56);    // 21:9, no world builder
    EXPECT_EQ(settings_limit_ext(272, 1, 1, 200), 200);   // the game's own limit
}
