// The host hooks: difficulty-scaled damage and its window, effect and music
// routing through the real catalogue, mixer and module player, weapon pitch,
// rumble on a virtual gamepad, and the sound map files.
#include <gtest/gtest.h>

#include <SDL3/SDL.h>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "amiga/catalogue.h"
#include "amiga/mod_player.h"
#include "amiga/sfx_mixer.h"
#include "games/records.h"
#include "machine/cpu.h"
#include "machine/game.h"
#include "machine/hostvars.h"
#include "shell/callbacks.h"
#include "shell/hooks.h"
#include "shell/input.h"
#include "shell/settings.h"
#include "shell/shell.h"
#include "shell/sound_maps.h"
#include "tests/support/testdata.h"
#include "tests/support/virtual_pad.h"

namespace {

// A game whose adapters the test steers: the class of every hit, the
// armour maximum the HUD reports, the weapon class of every shot.
int fake_class = 1, fake_hud_ok = 1, fake_armor_max = 100, fake_weapon = 0;
int fake_hit_class(uint32_t, uint32_t) { return fake_class; }
int fake_hud(HudStatus* out) {
    *out = HudStatus{};
    out->armor = out->armor_max = fake_armor_max;
    return fake_hud_ok;
}
int fake_weapon_index(uint32_t, uint32_t) { return fake_weapon; }

GameInfo make_game(const char* id) {
    GameInfo g{};
    g.id = id;
    g.hit_class = fake_hit_class;
    g.hud = fake_hud;
    g.weapon_index = fake_weapon_index;
    return g;
}
GameInfo sarnel_fake = make_game("sarnel");
GameInfo morvai_fake = make_game("morvai");

constexpr uint32_t WEAPONS = 0x95F86;

class Hooks : public ::testing::Test {
protected:
    void SetUp() override {
        settings_defaults(&g_set);
        game = &sarnel_fake;
        att_on = sandbox = extracting = 0;
        g_difficulty = 1;
        g_frame = 1000;
        fake_class = 1;
        fake_hud_ok = 1;
        fake_armor_max = 100;
        clear_damage_window();
        hooks_reset_music();
        amiga_catalogue_clear();
        sfx_mix_init(53267);
        sfx_stop_all();
        R = CpuRegs{};
        sfx_map_read("/nonexistent/amiga_sfx.ini");
        nmusmap = 0;
        g_sound_lab = 1;
        g_music_ctx = 0;
    }
    void TearDown() override {
        game = nullptr;
        hooks_set_random(nullptr);
        stop_music_players();
        amiga_catalogue_clear();
    }
};

TEST_F(Hooks, DamageIsScaledAndCappedPerSecond) {
    g_difficulty = 1;   // Remastered: missile x0.8, cap 25 of 100
    const int want[5] = {8, 8, 8, 1, 0};
    for (int i = 0; i < 5; i++) {
        g_frame = 1000 + (uint64_t)i;
        EXPECT_EQ(host_damage_hook(1, 2, 10), want[i]) << "hit " << i;
    }
    EXPECT_EQ(dmg_win.count, 4);   // the fifth, 0, is not recorded
    g_frame = 1059;                // the first hit still counts
    EXPECT_EQ(host_damage_hook(1, 2, 10), 0);
    g_frame = 1060;                // the first hit's 8 has expired
    EXPECT_EQ(host_damage_hook(1, 2, 10), 8);

    clear_damage_window();
    g_difficulty = 0;   // Recruit: a bullet of 1 still does 1
    fake_class = 0;
    EXPECT_EQ(host_damage_hook(1, 2, 1), 1);
    EXPECT_EQ(host_damage_hook(1, 2, 10), 4);   // 3.5 rounds up
    EXPECT_EQ(host_damage_hook(1, 2, 99), 10);  // cap 15, 5 taken
    clear_damage_window();
    EXPECT_EQ(host_damage_hook(1, 2, 100), 100);   // at the armour maximum
    EXPECT_EQ(host_damage_hook(1, 2, 250), 250);
    EXPECT_EQ(dmg_win.count, 0);
}

TEST_F(Hooks, DamageGatesLeaveItUnchanged) {
    struct Case {
        const char* what;
        void (*set)();
    };
    const Case cases[] = {
        {"Original", [] { g_difficulty = 2; }},
        {"no game", [] { game = nullptr; }},
        {"preview", [] { att_on = 1; }},
        {"minimap capture", [] { sandbox = 1; }},
        {"extraction", [] { extracting = 1; }},
        {"not the player", [] { fake_class = -1; }},
        {"no HUD", [] { fake_hud_ok = 0; }},
    };
    for (const Case& c : cases) {
        SetUp();
        c.set();
        EXPECT_EQ(host_damage_hook(1, 2, 10), 10) << c.what;
        EXPECT_EQ(host_damage_hook(1, 2, -3), -3) << c.what;
        EXPECT_EQ(dmg_win.count, 0) << c.what;
    }
    GameInfo bare{};
    bare.id = "sarnel";
    game = &bare;
    EXPECT_EQ(host_damage_hook(1, 2, 10), 10);
}

TEST_F(Hooks, DamageWindowWrapsAtSixtyFour) {
    fake_armor_max = 30000;   // cap 7500: never reached by hits of 1
    fake_class = 0;
    for (int i = 0; i < 70; i++) ASSERT_EQ(host_damage_hook(1, 2, 1), 1);
    EXPECT_EQ(dmg_win.count, 64);
    EXPECT_EQ(dmg_win.next, 6);
}

// Adds a sample of its own bytes (the content names it) to the catalogue.
const AmigaSample* sample(const char* desc, int pa, int pb, uint8_t fill) {
    std::vector<uint8_t> b(64, fill);
    AmigaSample* s = add_sample(b.data(), (int32_t)b.size(), desc, 8000);
    if (s) {
        s->period_a = pa;
        s->period_b = pb;
    }
    return s;
}

void map_row(const char* g, int effect, const char* name, int rate, int builtin) {
    SfxMapEntry e{};
    std::snprintf(e.game, sizeof e.game, "%s", g);
    std::snprintf(e.sample, sizeof e.sample, "%s", name);
    e.effect = effect;
    e.rate = rate;
    e.builtin = builtin;
    sfxmap[nsfxmap++] = e;
}

const SfxVoice* voice_of(int id) {
    for (int i = 0; i < SFX_VOICES; i++) {
        const SfxVoice* v = sfx_voice(i);
        if (v->data && v->id == id) return v;
    }
    return nullptr;
}

// The step the mixer gives a sample played at this rate.
uint32_t step_at(int rate) {
    static int8_t probe[8];
    sfx_play(9999, probe, 8, rate, 1.0f);
    uint32_t s = voice_of(9999)->step;
    sfx_stop(9999);
    return s;
}

std::vector<std::pair<int, int>> picks;
int pick_low(int lo, int hi) {
    picks.push_back({lo, hi});
    return lo;
}

TEST_F(Hooks, WeaponPitchFollowsTheRecord) {
    const AmigaSample* fx4 = sample("fx 4", 400, 500, 1);
    const AmigaSample* fx1 = sample("fx 1", 400, 500, 2);
    const AmigaSample* mapped = sample("other", 0, 0, 3);
    ASSERT_TRUE(fx4 && fx1 && mapped);
    nsfxmap = 0;
    map_row("sarnel", 2, mapped->name, 5000, 1);
    map_row("sarnel", 0, mapped->name, 5000, 1);
    hooks_set_random(pick_low);
    struct Case {
        int effect, record;
        const int8_t* data;
        int rate;
    };
    const Case cases[] = {
        {2, 1, fx4->data, 7093},    // mode 1: the second period
        {2, 2, fx4->data, 8867},    // mode 0: the first period
        {0, 0, fx1->data, 8867},    // random: the seeded source's low end
        {2, 3, mapped->data, 5000}, // "fx 19" missing: the mapped sample at its rate
    };
    for (const Case& c : cases) {
        sfx_stop_all();
        R.a[4] = WEAPONS + 30u * (uint32_t)c.record;
        EXPECT_EQ(host_sfx_hook(c.effect), 1);
        const SfxVoice* v = voice_of(c.effect);
        ASSERT_NE(v, nullptr) << c.record;
        EXPECT_EQ(v->data, c.data) << c.record;
        EXPECT_EQ(v->step, step_at(c.rate)) << c.record;
    }
    ASSERT_EQ(picks.size(), 1u);
    EXPECT_EQ(picks[0], std::make_pair(400, 500));
    picks.clear();

    // A user row for effect 0 plays its own sample at its own rate.
    nsfxmap = 0;
    map_row("sarnel", 0, mapped->name, 6000, 0);
    sfx_stop_all();
    R.a[4] = WEAPONS;
    EXPECT_EQ(host_sfx_hook(0), 1);
    EXPECT_EQ(voice_of(0)->data, mapped->data);
    EXPECT_EQ(voice_of(0)->step, step_at(6000));
    EXPECT_TRUE(picks.empty());
}

TEST_F(Hooks, EffectsKeepTheConsoleWhenNothingPlays) {
    const AmigaSample* s = sample("x", 0, 0, 5);
    nsfxmap = 0;
    map_row("sarnel", 7, "genesis", 8000, 0);
    map_row("sarnel", 8, s->name, 8000, 0);
    map_row("morvai", 9, s->name, 8000, 0);
    EXPECT_EQ(host_sfx_hook(7), 0);    // "genesis": not a sample
    EXPECT_EQ(host_sfx_hook(9), 0);    // another game's row
    EXPECT_EQ(host_sfx_hook(10), 0);   // no row
    EXPECT_EQ(host_sfx_hook(8), 1);
    g_set.amiga_sfx = 0;
    EXPECT_EQ(host_sfx_hook(8), 0);
    g_set.amiga_sfx = 1;
    att_on = 1;
    sfx_stop_all();
    EXPECT_EQ(host_sfx_hook(8), 0);
    EXPECT_EQ(voice_of(8), nullptr);
    att_on = 0;
    // The Sound Lab's history: newest first, repeats folded, six at most.
    lab_nhist = 0;
    for (int e : {1, 2, 2, 3, 4, 5, 6, 7}) host_sfx_hook(e);
    EXPECT_EQ(lab_last, 7);
    EXPECT_EQ(lab_nhist, 6);
    EXPECT_EQ(lab_hist[0], 7);
    EXPECT_EQ(lab_hist[5], 2);
}

TEST_F(Hooks, MusicRequestsOfTheFirstGame) {
    g_set.custom_music = 0;
    g_set.amiga_music = 1;   // but no module in the catalogue
    EXPECT_EQ(host_music_hook(105), 0);
    EXPECT_EQ(genesis_on, 1);
    EXPECT_EQ(host_music_hook(0), 0);
    EXPECT_EQ(genesis_on, 0);
    EXPECT_EQ(host_music_hook(7280), 0);
    EXPECT_EQ(genesis_on, 0);   // the life-lost jingle is not a song to silence
    EXPECT_EQ(host_music_hook(3), 0);
    EXPECT_EQ(lab_mus, 300003);
    EXPECT_STREQ(music_module(300003), "death");
    EXPECT_EQ(host_music_hook(3), 0);
    EXPECT_EQ(lab_mus, 3);
    g_music_ctx = 1;
    host_music_hook(117);
    EXPECT_EQ(lab_mus, 100117);
    EXPECT_STREQ(music_module(100117), "briefing");

    // The user's map comes first; "genesis" keeps the console song.
    nmusmap = 0;
    musmap[nmusmap++] = MusicMapEntry{"sarnel", 105, "genesis"};
    musmap[nmusmap++] = MusicMapEntry{"sarnel", 9, "news"};
    musmap[nmusmap++] = MusicMapEntry{"morvai", 117, "news"};
    EXPECT_EQ(music_module(105), nullptr);
    EXPECT_STREQ(music_module(9), "news");
    EXPECT_STREQ(music_module(117), "datitle");
    EXPECT_EQ(music_module(12345), nullptr);
    game = &morvai_fake;
    EXPECT_STREQ(music_module(117), "news");
    EXPECT_EQ(music_module(105), nullptr);   // the defaults are the first game's
    // Second game: out-of-range songs are left alone; others mark the
    // console song as playing.
    genesis_on = 0;
    EXPECT_EQ(host_music_hook(48), 0);
    EXPECT_EQ(host_music_hook(-1), 0);
    EXPECT_EQ(genesis_on, 0);
    EXPECT_EQ(host_music_hook(20), 0);
    EXPECT_EQ(genesis_on, 1);
    att_on = 1;
    EXPECT_EQ(host_music_hook(0), 0);
    EXPECT_EQ(genesis_on, 1);
}

// Rumble reaches a virtual gamepad with the class's strengths.
struct RumbleSeen {
    int calls = 0;
    Uint16 low = 0, high = 0;
};
bool SDLCALL on_rumble(void* user, Uint16 low, Uint16 high) {
    auto* r = static_cast<RumbleSeen*>(user);
    r->calls++;
    r->low = low;
    r->high = high;
    return true;
}

TEST_F(Hooks, ShotsRumbleByWeaponClass) {
    SDL_SetHint(SDL_HINT_JOYSTICK_HIDAPI, "0");
    ASSERT_TRUE(SDL_Init(SDL_INIT_GAMEPAD)) << SDL_GetError();
    input_defaults(&g_bind);
    input_init();
    RumbleSeen seen;
    SDL_JoystickID id = virtual_pad_attach(0, 0, &seen, on_rumble);
    ASSERT_NE(id, 0u);
    SDL_UpdateJoysticks();
    SDL_Event e;
    while (SDL_PollEvent(&e)) input_event(&e);

    g_set.rumble = 70;
    const int want[3][2] = {{10257, 25126}, {25126, 34021}, {36985, 43520}};
    for (int k = 0; k < 3; k++) {
        seen = RumbleSeen{};
        fake_weapon = k;
        game = &morvai_fake;
        host_fire_hook(0x10, 0x20);
        EXPECT_EQ(seen.calls, 1) << k;
        EXPECT_NEAR(seen.low, want[k][0], 1) << k;
        EXPECT_NEAR(seen.high, want[k][1], 1) << k;
        // The first game's shot comes through its effect request (the
        // platform passes on only a change of strength: stop in between).
        input_rumble(0, 0, 0);
        seen = RumbleSeen{};
        game = &sarnel_fake;
        R.a[4] = WEAPONS + 30u * (uint32_t)k;
        host_sfx_hook(k == 0 ? 0 : k == 1 ? 2 : 14);
        EXPECT_EQ(seen.calls, 1) << k;
        EXPECT_NEAR(seen.low, want[k][0], 1) << k;
        EXPECT_NEAR(seen.high, want[k][1], 1) << k;
    }
    struct Quiet {
        const char* what;
        void (*set)();
    };
    const Quiet quiet[] = {
        {"turret's shot", [] { fake_weapon = -1; }},
        {"rumble 0", [] { g_set.rumble = 0; }},
        {"preview", [] { att_on = 1; }},
    };
    for (const Quiet& q : quiet) {
        g_set.rumble = 70;
        fake_weapon = 1;
        att_on = 0;
        q.set();
        input_rumble(0, 0, 0);
        seen = RumbleSeen{};
        game = &morvai_fake;
        host_fire_hook(0x10, 0x20);
        game = &sarnel_fake;
        R.a[4] = fake_weapon < 0 ? WEAPONS + 30u * 3 : WEAPONS;
        host_sfx_hook(0);
        EXPECT_EQ(seen.calls, 0) << q.what;
    }
    att_on = 0;
    input_shutdown();
    SDL_DetachVirtualJoystick(id);
    SDL_Quit();
}

// --- the map files ---

std::string temp_path(const char* name) {
    static vt::TempDir dir;
    return dir / name;
}

TEST(SoundMaps, EffectFileMergesDefaultsAndSkipsBadLines) {
    std::string p = temp_path("amiga_sfx.ini");
    std::string text =
        "# comment 5 x 6\n"
        "sarnel 0 aUSER 1000\n"            // replaces the built-in row for 0
        "sarnel 5 aFIVE\n"                 // three fields: malformed
        "sarnel x aX 5\n"                  // no number
        "sarnelsarnel 6 aSIX 6\n"          // game of 12 characters: too long
        "sarnelsarne 7 aSEVEN 7\n"         // 11: fits
        "sarnel 8 a123456789012345678 8\n"    // sample of 19: fits
        "sarnel 9 a1234567890123456789 9\n"  // 20: too long, not cut
        "morvai 1007 aMINE 22\n";
    text += "sarnel 10 a" + std::string(300, 'B') + " 10\n";   // over-long line, tail not a line
    text += "sarnel 12 aTWELVE 12";                             // last line without newline
    vt::spit(p, text);
    EXPECT_EQ(sfx_map_read(p.c_str()), 5);
    EXPECT_STREQ(sfxmap[0].sample, "aUSER");
    EXPECT_EQ(sfxmap[0].builtin, 0);
    EXPECT_STREQ(sfxmap[1].game, "sarnelsarne");
    EXPECT_STREQ(sfxmap[2].sample, "a123456789012345678");
    EXPECT_STREQ(sfxmap[3].game, "morvai");
    EXPECT_EQ(sfxmap[4].effect, 12);
    EXPECT_EQ(sfxmap[5].effect, 2);   // the defaults follow in their order
    EXPECT_EQ(sfxmap[5].builtin, 1);
    int ten = -1;   // the over-long line was dropped: effect 10 is the default's
    for (int i = 0; i < nsfxmap; i++)
        if (sfxmap[i].effect == 10) ten = i;
    ASSERT_GE(ten, 0);
    EXPECT_STREQ(sfxmap[ten].sample, "a7463DDEE03CB1AF6");
    EXPECT_EQ(sfxmap[ten].builtin, 1);
    // 21 defaults, less the three the file holds (sarnel 0, morvai 1007, sarnel 12).
    EXPECT_EQ(nsfxmap, 5 + 21 - 3);
    for (int i = 0; i < nsfxmap; i++)
        for (int j = i + 1; j < nsfxmap; j++)
            EXPECT_FALSE(sfxmap[i].effect == sfxmap[j].effect && std::strcmp(sfxmap[i].game, sfxmap[j].game) == 0)
                << i << " " << j;

    // Written back: only the user's rows, under the header.
    ASSERT_EQ(sfx_map_write(p.c_str()), 1);
    EXPECT_EQ(vt::slurp(p),
              "# Amiga sound effects: <game> <effect id> <sample> <rate Hz>. Edit with the Sound Lab.\n"
              "sarnel 0 aUSER 1000\nsarnelsarne 7 aSEVEN 7\nsarnel 8 a123456789012345678 8\n"
              "morvai 1007 aMINE 22\nsarnel 12 aTWELVE 12\n");

    EXPECT_EQ(sfx_map_read("/nonexistent/amiga_sfx.ini"), 0);
    EXPECT_EQ(nsfxmap, 21);
}

TEST(SoundMaps, LimitsOnBothSides) {
    std::string p = temp_path("limits.ini");
    std::string text;
    for (int i = 0; i < 130; i++) text += "sarnel " + std::to_string(2000 + i) + " aS " + std::to_string(i) + "\n";
    vt::spit(p, text);
    EXPECT_EQ(sfx_map_read(p.c_str()), 128);
    EXPECT_EQ(nsfxmap, 128);   // no room for the defaults
    EXPECT_EQ(sfxmap[127].effect, 2127);
    text.clear();
    for (int i = 0; i < 127; i++) text += "sarnel " + std::to_string(2000 + i) + " aS 1\n";
    vt::spit(p, text);
    EXPECT_EQ(sfx_map_read(p.c_str()), 127);
    EXPECT_EQ(nsfxmap, 128);   // one default row fits
    EXPECT_EQ(sfxmap[127].effect, 0);
    EXPECT_EQ(sfxmap[127].builtin, 1);

    text.clear();
    for (int i = 0; i < 66; i++) text += "sarnel " + std::to_string(i) + " main\n";
    vt::spit(p, text);
    EXPECT_EQ(music_map_read(p.c_str()), 64);
}

TEST(SoundMaps, MusicFileRoundTripAndFailedWrite) {
    std::string p = temp_path("amiga_music.ini");
    vt::spit(p,
             "# x\nsarnel 105 genesis\nruvol 7 briefing extra words\nsarnel 9 "
             "a2345678901234567890123\nsarnel 10 a23456789012345678901234\nbad\n");
    EXPECT_EQ(music_map_read(p.c_str()), 3);
    EXPECT_STREQ(musmap[1].module, "briefing");
    EXPECT_STREQ(musmap[2].module, "a2345678901234567890123");
    ASSERT_EQ(music_map_write(p.c_str()), 1);
    const std::string written = vt::slurp(p);
    EXPECT_EQ(written,
              "# Amiga music: <game> <song id> <module or genesis>. Briefing songs are 100000 + id, game over "
              "300003. Edit with the Sound Lab.\nsarnel 105 genesis\nruvol 7 briefing\n"
              "sarnel 9 a2345678901234567890123\n");
    // A path under a file cannot be written: 0, and the file is untouched.
    std::string bad = temp_path("amiga_music.ini") + "/inner.ini";
    EXPECT_EQ(music_map_write(bad.c_str()), 0);
    EXPECT_EQ(sfx_map_write(bad.c_str()), 0);
    EXPECT_EQ(vt::slurp(p), written);
}

}  // namespace
