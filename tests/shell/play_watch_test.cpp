// The event sounds' gates: repeats within the gap stay quiet, the two
// rescue calls share theirs, a gate left far ahead by a frame counter that
// went back counts as open, and the special run modes play nothing.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "amiga/catalogue.h"
#include "amiga/sfx_mixer.h"
#include "machine/cpu.h"
#include "machine/game.h"
#include "shell/callbacks.h"
#include "shell/hooks.h"
#include "shell/play_watch.h"
#include "shell/settings.h"
#include "shell/shell.h"

namespace {

GameInfo sarnel_game() {
    GameInfo g{};
    g.id = "sarnel";
    return g;
}
GameInfo fake = sarnel_game();

bool sounding(int id) {
    for (int i = 0; i < SFX_VOICES; i++)
        if (sfx_voice(i)->data && sfx_voice(i)->id == id) return true;
    return false;
}

TEST(PlayWatch, EventGates) {
    settings_defaults(&g_set);
    amiga_catalogue_clear();
    sfx_mix_init(53267);
    std::vector<uint8_t> bytes(64, 7);
    const AmigaSample* s = add_sample(bytes.data(), 64, "event", 8000);
    ASSERT_NE(s, nullptr);
    nsfxmap = 0;
    for (int e = 1001; e <= 1007; e++) {
        SfxMapEntry r{};
        std::snprintf(r.game, sizeof r.game, "sarnel");
        std::snprintf(r.sample, sizeof r.sample, "%s", s->name);
        r.effect = e;
        r.rate = 8000;
        sfxmap[nsfxmap++] = r;
    }
    game = &fake;
    std::memset(next_ok, 0, sizeof next_ok);
    struct Step {
        uint64_t frame;
        int event;
        bool plays;
    };
    const Step steps[] = {
        {10000, 1003, true},  {10719, 1003, false}, {10720, 1003, true},  {10720, 1004, true},
        {20000, 1005, true},  {20010, 1006, false}, {20419, 1005, false}, {20420, 1006, true},
        {20430, 1007, true},
        // Back to an earlier frame (a state load): the gates set at 20000+
        // are further ahead than any gap and count as open.
        {500, 1007, true},    {501, 1007, false},   {510, 1005, true},
        // A gate just within its gap after going back still holds.
        {1219, 1007, false},
    };
    for (const Step& st : steps) {
        g_frame = st.frame;
        sfx_stop_all();
        amiga_event(st.event);
        EXPECT_EQ(sounding(st.event), st.plays) << st.event << " at " << st.frame;
    }
    // Extras off, a preview or no game: nothing plays and no gate moves.
    std::memset(next_ok, 0, sizeof next_ok);
    g_frame = 40000;
    g_set.amiga_extras = 0;
    amiga_event(1001);
    g_set.amiga_extras = 1;
    att_on = 1;
    amiga_event(1001);
    att_on = 0;
    EXPECT_FALSE(sounding(1001));
    EXPECT_EQ(next_ok[0], 0u);
    game = nullptr;
    amiga_catalogue_clear();
}

TEST(PlayWatch, Names) {
    game = &fake;
    EXPECT_STREQ(sfx_name(1002), "mission start +");
    EXPECT_STREQ(sfx_name(1010), "rotor loop");
    EXPECT_STREQ(sfx_name(1008), "");
    EXPECT_STREQ(sfx_name(31), "Hydra hit");
    EXPECT_STREQ(sfx_name(25), "helicopter destroyed");
    EXPECT_STREQ(sfx_name(1), "");
    EXPECT_STREQ(sfx_name(32), "");
    GameInfo other{};
    other.id = "morvai";
    game = &other;
    EXPECT_STREQ(sfx_name(0), "");
    EXPECT_STREQ(sfx_name(1007), "low armour +");
    game = nullptr;
}

}  // namespace
