// The Sound Lab's keys over a catalogue of our own samples (with and without
// the game's "fx" descriptions) and three kit modules: the effect and music
// maps, the files rewritten after each key, what the sample mixer and the
// module player were asked to play, and the keys it leaves to the game.
#include <gtest/gtest.h>

#include <SDL3/SDL.h>
#include <cstring>
#include <string>
#include <vector>

#include "amiga/catalogue.h"
#include "amiga/mod_player.h"
#include "amiga/musicpack.h"
#include "amiga/sfx_mixer.h"
#include "machine/game.h"
#include "shell/clock.h"
#include "shell/hooks.h"
#include "shell/screens/sound_lab.h"
#include "shell/settings.h"
#include "shell/shell.h"
#include "shell/sound_maps.h"
#include "tests/amiga/kit/mod_write.h"
#include "tests/support/testdata.h"

namespace {

GameInfo make_game(const char* id) {
    GameInfo g{};
    g.id = id;
    return g;
}
GameInfo sarnel_fake = make_game("sarnel");

uint64_t fake_now = 5000000000ull;
uint64_t now_ns(void) { return fake_now; }

int press(SDL_Scancode sc, bool repeat = false) {
    SDL_Event e;
    SDL_zero(e);
    e.type = SDL_EVENT_KEY_DOWN;
    e.key.scancode = sc;
    e.key.down = true;
    e.key.repeat = repeat;
    return sound_lab_event(&e);
}

const SfxVoice* voice_of(int id) {
    for (int i = 0; i < SFX_VOICES; i++) {
        const SfxVoice* v = sfx_voice(i);
        if (v->data && v->id == id) return v;
    }
    return nullptr;
}

uint32_t step_at(int rate) { return (uint32_t)(((uint64_t)rate << 16) / 53267); }

kit::Bytes module_bytes(const char* title, int period) {
    kit::ModSong s;
    s.name = title;
    kit::ModSample smp;
    smp.data.assign(200, 40);
    smp.loop_start = 0;
    smp.loop_len = 200;
    s.samples.push_back(smp);
    kit::ModPattern p{};
    p[0] = kit::cell(1, period);
    s.patterns.push_back(p);
    return kit::mod_write(s);
}

class SoundLab : public ::testing::Test {
protected:
    vt::TempDir dir;
    const AmigaSample* s[3] = {};
    void SetUp() override {
        settings_defaults(&g_set);
        clock_set_source(now_ns);
        game = &sarnel_fake;
        g_sound_lab = 1;
        amiga_catalogue_clear();
        sfx_mix_init(53267);
        std::vector<uint8_t> a(64, 1), b(64, 2), c(64, 3);
        s[0] = add_sample(a.data(), 64, "fx 4", 8000);
        s[1] = add_sample(b.data(), 64, "", 0);
        s[2] = add_sample(c.data(), 64, "fx 19", 10000);
        ASSERT_TRUE(s[0] && s[1] && s[2]);
        for (int i = 0; i < 3; i++) {
            const std::string name = std::string("song") + std::to_string(i);
            const kit::Bytes m = module_bytes(name.c_str(), 428 - 40 * i);
            ASSERT_TRUE(add_module(name.c_str(), m.data(), (int32_t)m.size()));
        }
        std::snprintf(sfxmap_path, sizeof sfxmap_path, "%s", (dir / "amiga_sfx.ini").c_str());
        std::snprintf(musmap_path, sizeof musmap_path, "%s", (dir / "amiga_music.ini").c_str());
        sfx_map_read(sfxmap_path);   // the built-in rows alone
        nmusmap = 0;
        lab_last = -1;
        lab_mus = -1;
        lab_nhist = 0;
        lab_flash = 0;
        osd[0] = 0;
    }
    void TearDown() override {
        stop_music_players();
        sfx_stop_all();
        amiga_catalogue_clear();
        game = nullptr;
        g_sound_lab = 0;
        clock_set_source(nullptr);
    }
    const SfxMapEntry* row(int effect) const {
        for (int i = 0; i < nsfxmap; i++)
            if (sfxmap[i].effect == effect && std::strcmp(sfxmap[i].game, "sarnel") == 0) return &sfxmap[i];
        return nullptr;
    }
    std::string sfx_file() const { return vt::slurp(dir / "amiga_sfx.ini"); }
    std::string music_file() const { return vt::slurp(dir / "amiga_music.ini"); }
    static std::string line(int effect, const char* sample, int rate) {
        return std::string("sarnel ") + std::to_string(effect) + " " + sample + " " + std::to_string(rate) + "\n";
    }
};

TEST_F(SoundLab, EffectKeysWalkSamplesAndPitchAndRewriteTheFile) {
    EXPECT_EQ(press(SDL_SCANCODE_RIGHTBRACKET), 0) << "no effect heard yet: the key goes on to the game";
    lab_last = 7;
    struct Step {
        SDL_Scancode key;
        int sample;   // index into s
        int rate;
    };
    const Step steps[] = {
        {SDL_SCANCODE_RIGHTBRACKET, 0, 8000},   // new row: the first sample, like '\'
        {SDL_SCANCODE_RIGHTBRACKET, 1, 8000},   // no rate of its own: the row's stays
        {SDL_SCANCODE_RIGHTBRACKET, 2, 10000},
        {SDL_SCANCODE_RIGHTBRACKET, 0, 8000},   // wraps to the first
        {SDL_SCANCODE_LEFTBRACKET, 2, 10000},   // '[' on the first sample: the last
        {SDL_SCANCODE_LEFTBRACKET, 1, 10000},
        {SDL_SCANCODE_EQUALS, 1, 10595},
        {SDL_SCANCODE_EQUALS, 1, 11225},
        {SDL_SCANCODE_MINUS, 1, 10595},
        {SDL_SCANCODE_BACKSLASH, 1, 10595},
    };
    for (const Step& st : steps) {
        fake_now += 1000;
        sfx_stop_all();
        ASSERT_EQ(press(st.key), 1);
        const SfxMapEntry* r = row(7);
        ASSERT_NE(r, nullptr);
        EXPECT_STREQ(r->sample, s[st.sample]->name) << SDL_GetScancodeName(st.key);
        EXPECT_EQ(r->rate, st.rate) << SDL_GetScancodeName(st.key);
        EXPECT_EQ(r->builtin, 0);
        EXPECT_NE(sfx_file().find(line(7, s[st.sample]->name, st.rate)), std::string::npos) << sfx_file();
        const SfxVoice* v = voice_of(7);
        ASSERT_NE(v, nullptr) << "the result plays";
        EXPECT_EQ(v->data, s[st.sample]->data);
        EXPECT_EQ(v->step, step_at(st.rate));
        EXPECT_EQ(lab_flash, fake_now + 1500000000ull);
    }
    EXPECT_EQ(press(SDL_SCANCODE_RIGHTBRACKET, true), 0) << "key repeats are not the lab's";
}

TEST_F(SoundLab, PitchLimitsMissingSamplesZeroAndBuiltInRows) {
    lab_last = 12;
    SfxMapEntry* r = nullptr;
    for (int i = 0; i < nsfxmap; i++)
        if (sfxmap[i].effect == 12) r = &sfxmap[i];
    ASSERT_NE(r, nullptr) << "effect 12 has a built-in row";
    ASSERT_EQ(r->builtin, 1);
    EXPECT_EQ(sfx_file(), "") << "nothing written before a key";

    r->rate = 44000;
    ASSERT_EQ(press(SDL_SCANCODE_EQUALS), 1);
    EXPECT_EQ(r->rate, 44100);
    ASSERT_EQ(press(SDL_SCANCODE_EQUALS), 1);
    EXPECT_EQ(r->rate, 44100);
    r->rate = 2100;
    ASSERT_EQ(press(SDL_SCANCODE_MINUS), 1);
    EXPECT_EQ(r->rate, 2000);
    EXPECT_EQ(r->builtin, 0) << "an edited built-in row becomes the user's";

    // The built-in sample is not in our catalogue: ']' takes the first, '[' the last.
    std::snprintf(r->sample, sizeof r->sample, "a0000000000000000");
    ASSERT_EQ(press(SDL_SCANCODE_RIGHTBRACKET), 1);
    EXPECT_STREQ(r->sample, s[0]->name);
    EXPECT_EQ(r->rate, 8000);
    std::snprintf(r->sample, sizeof r->sample, "a0000000000000000");
    ASSERT_EQ(press(SDL_SCANCODE_LEFTBRACKET), 1);
    EXPECT_STREQ(r->sample, s[2]->name);

    sfx_stop_all();
    ASSERT_EQ(press(SDL_SCANCODE_0), 1);
    EXPECT_STREQ(r->sample, "genesis");
    EXPECT_EQ(voice_of(12), nullptr) << "'0' plays nothing";
    const std::string f = sfx_file();
    EXPECT_NE(f.find(line(12, "genesis", 10000)), std::string::npos) << f;
    EXPECT_EQ(f.find("sarnel 0 "), std::string::npos) << "built-in rows never appear in the file";

    // '0' on an effect without a row: a row naming the console, written.
    lab_last = 40;
    ASSERT_EQ(press(SDL_SCANCODE_0), 1);
    EXPECT_NE(sfx_file().find(line(40, "genesis", 11025)), std::string::npos) << sfx_file();
    sfx_map_read(sfxmap_path);
    ASSERT_NE(row(40), nullptr) << "the file reads back";
    EXPECT_STREQ(row(40)->sample, "genesis");
}

TEST_F(SoundLab, FullTablesConsumeTheKeyAndWriteNothing) {
    while (nsfxmap < SFXMAP_MAX) {
        SfxMapEntry& e = sfxmap[nsfxmap];
        e = SfxMapEntry{};
        std::snprintf(e.game, sizeof e.game, "ruvol");
        e.effect = nsfxmap;
        e.builtin = 1;
        nsfxmap++;
    }
    lab_last = 55;
    for (SDL_Scancode k : {SDL_SCANCODE_RIGHTBRACKET, SDL_SCANCODE_EQUALS, SDL_SCANCODE_0}) {
        EXPECT_EQ(press(k), 1);
        EXPECT_EQ(nsfxmap, SFXMAP_MAX);
        EXPECT_EQ(row(55), nullptr);
    }
    EXPECT_EQ(sfx_file(), "") << "nothing written";
    EXPECT_EQ(lab_flash, 0u) << "nothing happened";

    nmusmap = 0;
    while (nmusmap < MUSMAP_MAX) {
        MusicMapEntry& m = musmap[nmusmap];
        m = MusicMapEntry{};
        std::snprintf(m.game, sizeof m.game, "morvai");
        m.song = nmusmap++;
    }
    lab_mus = 9;
    EXPECT_EQ(press(SDL_SCANCODE_PERIOD), 1);
    EXPECT_EQ(nmusmap, MUSMAP_MAX);
    EXPECT_EQ(music_file(), "") << "no row could be had: nothing written";
}

TEST_F(SoundLab, MusicKeysCycleModulesAndTheConsoleSong) {
    EXPECT_EQ(press(SDL_SCANCODE_PERIOD), 1);
    EXPECT_STREQ(osd, "Sound Lab: no song has played yet");
    g_set.amiga_music = 1;
    lab_mus = 3;   // its built-in module is not in this catalogue: the console song
    ASSERT_EQ(music_module(3), std::string("main"));
    ASSERT_EQ(press(SDL_SCANCODE_COMMA), 1);
    EXPECT_EQ(music_module(3), std::string("song2")) << "',' from the console song: the third module";
    EXPECT_TRUE(mod_playing());
    EXPECT_STREQ(mus_playing, "song2");
    EXPECT_NE(music_file().find("sarnel 3 song2\n"), std::string::npos) << music_file();
    ASSERT_EQ(press(SDL_SCANCODE_PERIOD), 1);
    EXPECT_EQ(music_module(3), nullptr) << "'.' on the third: back to the console song";
    EXPECT_FALSE(mod_playing()) << "and the module player stopped";
    EXPECT_STREQ(mus_playing, "");
    EXPECT_NE(music_file().find("sarnel 3 genesis\n"), std::string::npos) << music_file();
    ASSERT_EQ(press(SDL_SCANCODE_PERIOD), 1);
    EXPECT_EQ(music_module(3), std::string("song0")) << "'.' from the console song: the first";
    EXPECT_TRUE(mod_playing());
    EXPECT_EQ(nmusmap, 1) << "one row, updated";

    g_set.amiga_music = 0;
    ASSERT_EQ(press(SDL_SCANCODE_PERIOD), 1);
    EXPECT_EQ(music_module(3), std::string("song1"));
    EXPECT_FALSE(mod_playing()) << "with Amiga music off the choice is only mapped";
}

TEST_F(SoundLab, NoDisksSayHowToAddThemAndOtherKeysGoOn) {
    amiga_catalogue_clear();
    lab_last = 7;
    lab_mus = 3;
    for (SDL_Scancode k : {SDL_SCANCODE_RIGHTBRACKET, SDL_SCANCODE_0, SDL_SCANCODE_PERIOD}) {
        osd[0] = 0;
        EXPECT_EQ(press(k), 1);
        EXPECT_STREQ(osd, "Add your Amiga disks first (Settings > Audio)");
    }
    EXPECT_EQ(row(7), nullptr);
    EXPECT_EQ(sfx_file(), "");
    for (SDL_Scancode k : {SDL_SCANCODE_UP, SDL_SCANCODE_LEFT, SDL_SCANCODE_RETURN, SDL_SCANCODE_J, SDL_SCANCODE_9})
        EXPECT_EQ(press(k), 0) << SDL_GetScancodeName(k) << " goes on to the game";
    g_sound_lab = 0;
    EXPECT_EQ(press(SDL_SCANCODE_0), 0) << "the lab off: no key is its";
    g_sound_lab = 1;
    game = nullptr;
    EXPECT_EQ(press(SDL_SCANCODE_0), 0) << "no game: no key is its";
}

TEST(SoundLabText, LabelsAndSongNames) {
    char out[64];
    const std::pair<const char*, const char*> labels[] = {
        {"fx 1", "fx 1 gun pop"},       {"fx 6", "fx 6 voice \"Over here!\""},
        {"fx 26", "fx 26 voice \"Mission complete\""}, {"fx 27", "fx 27"},
        {"fx 0", "fx 0"},               {"", "Amiga"},
        {"fx 4 extra", "fx 4 extra"},   {"main:lead", "main:lead"},
    };
    for (const auto& [desc, want] : labels) {
        sound_lab_sample_label(desc, out, sizeof out);
        EXPECT_STREQ(out, want) << desc;
    }
    game = &sarnel_fake;
    const std::pair<int, const char*> songs[] = {
        {300003, "game over"}, {100117, "briefing"}, {299999, "briefing"}, {2, "mission failed"},
        {105, "Orvel logo, title"}, {117, "title"}, {108, "ending"}, {7280, "life lost"}, {4, ""},
    };
    for (const auto& [n, want] : songs) EXPECT_STREQ(sound_lab_song_name(n), want) << n;
    GameInfo other = make_game("morvai");
    game = &other;
    EXPECT_STREQ(sound_lab_song_name(105), "");
    game = nullptr;
}

}  // namespace
