// The play watch: the event sounds' gates (repeats within the gap stay
// quiet, the two rescue calls share theirs, a gate left far ahead by a
// frame counter that went back counts as open, the special run modes play
// nothing); one sequence of passes over a steered HUD and minimap that
// walks the statistics, events, autosaves, rescue calls and threats; the
// periodic statistics save; the rotor loop over synthetic RAM and meter.
#include <gtest/gtest.h>

#include <SDL3/SDL.h>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "amiga/catalogue.h"
#include "amiga/sfx_mixer.h"
#include "games/records.h"
#include "machine/bus.h"
#include "machine/cpu.h"
#include "machine/game.h"
#include "machine/ym.h"
#include "shell/callbacks.h"
#include "shell/hooks.h"
#include "shell/input.h"
#include "shell/minimap_data.h"
#include "shell/play_watch.h"
#include "shell/settings.h"
#include "shell/shell.h"
#include "shell/stats.h"
#include "shell/threats.h"
#include "tests/support/testdata.h"
#include "tests/support/virtual_pad.h"

namespace {

// Only the id is set, which is what the sfxmap rows and the name lookup match on. The HUD and
// minimap readers stay null, so this game suits the direct amiga_event and sfx_name tests but not
// a watch pass.
GameInfo sarnel_game() {
    GameInfo g{};
    g.id = "sarnel";
    return g;
}
GameInfo fake = sarnel_game();

// Both conditions matter: the id alone does not say that a voice is playing, because only a voice
// with data set is in use.
bool sounding(int id) {
    for (int i = 0; i < SFX_VOICES; i++)
        if (sfx_voice(i)->data && sfx_voice(i)->id == id) return true;
    return false;
}

// One dummy sample is mapped to events 1001 to 1007, so a silent event means a closed gate and not
// a missing mapping.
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
    // Zeroed gates are open at any frame, which lets the first step play whatever an earlier test
    // left behind.
    std::memset(next_ok, 0, sizeof next_ok);
    struct Step {
        uint64_t frame;
        int event;
        bool plays;
    };
    // Event 1003 plays at 10000 with a gap of 720, so 10719 is quiet and 10720 plays; the refused
    // call did not push the gate on. 1004 plays in that same frame because its gate is its own.
    // 1005 at 20000 closes the gate for 1006 too, and their shared gap of 420 ends at 20420. After
    // 1007 plays at 500 it is still held at 1219, 719 frames later.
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
        // Emptying the voices first means that a voice found afterwards was started by this step,
        // not left ringing from an earlier one.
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
    // The catalogue is emptied before the local bytes go out of scope, so no later test finds this
    // sample.
    amiga_catalogue_clear();
}

// Numbers without a name, such as 1, 32 and 1008, must give an empty string and not null. Low
// numbers are looked up per game, while the event names from 1001 up also answer for a game with
// another id.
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


// --- the watch over a steered game ---

struct FakeObjective {
    const char* name;
    int state;    // what the name reader returns: 0 open, 1 locked or done
    int grouped;  // its units count toward a group
    std::vector<MinimapUnit> units;
};
// steer_hud copies this out on each call, so a test changes the game by writing here between
// passes.
HudStatus hud_now;
FakeObjective objs[3];

int steer_hud(HudStatus* out) {
    *out = hud_now;
    return 1;
}
// An index outside the three records returns -1 and leaves buf untouched. Otherwise the return
// value is the record's state, with the name written in either case.
int steer_name(int i, char* buf, int len) {
    if (i < 0 || i >= 3) return -1;
    std::snprintf(buf, (size_t)len, "%s", objs[i].name);
    return objs[i].state;
}
// An objective that is not open reports no units even if its list still holds some. There is no
// bound on the copy, so a list must fit out->units; the longest used here has 60 entries.
int steer_units(int i, MinimapInfo* out) {
    out->nunits = 0;
    if (i < 0 || i >= 3 || objs[i].state != 0) return 0;
    for (const MinimapUnit& u : objs[i].units) out->units[out->nunits++] = u;
    return out->nunits;
}
// The camera stays at the origin, so distances in these tests change only through the player
// position given to publish.
int steer_camera(int* x, int* y) {
    *x = *y = 0;
    return 1;
}

GameInfo steered() {
    GameInfo g{};
    g.id = "sarnel";
    g.hud = steer_hud;
    g.minimap_name = steer_name;
    g.minimap_units = steer_units;
    g.camera = steer_camera;
    return g;
}
// The game pointer refers to this object during the fixture's tests, so it has to outlive each of
// them.
GameInfo steered_game = steered();

// By default a unit is inactive and its second place is (0, 0), often where the player stands.
// That makes the plain cases stricter: a far unit would be listed at once if an inactive second
// place were counted. Coordinates are cut to 16 bits, so stay within -32768 to 32767.
MinimapUnit unit_at(int x, int y, int active = 0, int x2 = 0, int y2 = 0) {
    MinimapUnit u{};
    u.x = (int16_t)x;
    u.y = (int16_t)y;
    u.active = (uint8_t)active;
    u.x2 = (int16_t)x2;
    u.y2 = (int16_t)y2;
    return u;
}

// mmd as the minimap search would give it for the objectives above.
void publish(uint32_t level, int campaign, int px, int py) {
    mmd.level = level;
    mmd.count = 3;
    mmd.campaign = campaign;
    mmd.player_shown = 1;
    mmd.player_x = px;
    mmd.player_y = py;
    mmd.nunits = 0;
    for (int i = 0; i < 3; i++) {
        // Only open objectives whose units are grouped reach mmd. FUEL DEPOT is ungrouped, so its
        // units can be seen through steer_units alone.
        if (!objs[i].grouped || objs[i].state != 0) continue;
        // The unit is taken by value because it is tagged with its objective below, and the record
        // in objs must stay as the test wrote it.
        for (MinimapUnit u : objs[i].units) {
            u.objective = (uint8_t)i;
            u.grouped = 1;
            mmd.units[mmd.nunits++] = u;
        }
    }
    // Publishing also makes the map valid again, which the row after the state load relies on,
    // since that load cleared mmd_ok.
    mmd_ok = 1;
}

// The call count tells a request for zero strength apart from no request, which low and high alone
// could not.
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

// Each test starts from the same full state because the watch keeps its memory in globals that
// outlive a test. The sample bytes are a member so that they last until TearDown has cleared the
// catalogue.
class Watch : public ::testing::Test {
protected:
    vt::TempDir dir;
    RumbleSeen seen;
    // Zero means that no pad is attached. TearDown checks it because a failed assertion can leave
    // SetUp before the pad exists.
    SDL_JoystickID pad = 0;
    std::vector<uint8_t> bytes = std::vector<uint8_t>(64, 7);

    void SetUp() override {
        settings_defaults(&g_set);
        g_set.amiga_extras = 1;
        g_set.armor_warning = 1;
        g_set.autosave = 1;
        g_set.rumble = 100;
        // Both users of the threat list are off here; ThreatList switches them on one at a time.
        g_set.minimap = 0;
        g_set.threat_markers = 0;
        // The saves land in this test's own folder. The trailing slash is needed because file
        // names are joined on directly, as PeriodicSave confirms for stats.ini.
        shell_set_pref((dir.path + "/").c_str());
        amiga_catalogue_clear();
        sfx_mix_init(53267);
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
        game = &steered_game;
        att_on = sandbox = extracting = 0;
        frame_out.hud_ok = 1;
        std::memset(next_ok, 0, sizeof next_ok);
        // A fresh WatchState is not valid, so the first pass only takes a snapshot and counts
        // nothing.
        wt = WatchState{};
        watch_rescue = ObjectiveClasses{};
        watch_threats = ObjectiveClasses{};
        threats.count = 0;
        watch_reset = 0;
        load_fresh = 0;
        g_difficulty = 1;
        *stats_for("sarnel") = CareerStats{};
        // Armour is 100 of 100 and fuel 800 of 800, then an empty load, 3 lives, 300 gun rounds,
        // 16 Hydras and 4 Hellfires. With these maxima an armour value is its own percentage, and
        // 160 of fuel is 20 %.
        hud_now = HudStatus{100, 100, 800, 800, 0, 6, 3, 300, 16, 4};
        objs[0] = {"1. RESCUE", 0, 1, {unit_at(600, 600), unit_at(700, 650)}};
        objs[1] = {"TANKS", 0, 1, {unit_at(5000, 5000)}};
        objs[2] = {"FUEL DEPOT", 0, 0, {}};
        publish(0x1000, 2, 0, 0);

        SDL_SetHint(SDL_HINT_JOYSTICK_HIDAPI, "0");
        ASSERT_TRUE(SDL_Init(SDL_INIT_GAMEPAD)) << SDL_GetError();
        input_defaults(&g_bind);
        input_init();
        pad = virtual_pad_attach(0, 0, &seen, on_rumble);
        ASSERT_NE(pad, 0u);
        // The new pad is announced through an event. Updating and then draining the queue into
        // input_event lets the input code open the pad, without which no rumble would reach
        // on_rumble.
        SDL_UpdateJoysticks();
        SDL_Event e;
        while (SDL_PollEvent(&e)) input_event(&e);
    }
    void TearDown() override {
        // The input code lets go of its pads before the virtual one is detached, and SDL itself is
        // closed last.
        input_shutdown();
        if (pad) SDL_DetachVirtualJoystick(pad);
        SDL_Quit();
        game = nullptr;
        mmd_ok = 0;
        amiga_catalogue_clear();
    }
    // Events 1001-1007 sounding now, as bits (e - 1001); the voices are
    // emptied for the next pass.
    int take_events() {
        int bits = 0;
        for (int i = 0; i < SFX_VOICES; i++)
            if (sfx_voice(i)->data && sfx_voice(i)->id >= 1001 && sfx_voice(i)->id <= 1007)
                bits |= 1 << (sfx_voice(i)->id - 1001);
        sfx_stop_all();
        return bits;
    }
};

// Event 1001 is bit 0, so 1004 gives 8; this matches the bits from take_events.
int bit(int e) { return 1 << (e - 1001); }

// The expected career totals since the start of the test, not the change made by one row. Play
// time is held in frames here and compared as seconds at 60 frames each.
struct Counts {
    int play_frames, missions, best, objectives, guns, hydras, hellfires, damage, lives, up, down;
};

struct Pass {
    const char* what;
    uint64_t frame;
    bool jump;            // one pass at frame; otherwise passes 30 frames apart lead up to it
    // A plain function pointer, so the lambdas capture nothing and work on the globals only.
    void (*change)();     // before the last pass
    int events;           // the event sounds of the row's passes
    float rumble_low, rumble_high;  // what the last pass asked for (0: nothing)
    const char* says;     // part of the on-screen message, or null for none
    Counts after;
};

TEST_F(Watch, SequenceOfPasses) {
    // Rows build on one another, so inserting one shifts those after it. Damage shows the sums:
    // 10, then 30 to 24 adds 6 twice, then 41 to 25 adds 16, making 38; repairs subtract nothing.
    // Play time at 1740 is 740 because counting began with the snapshot at 1000. For delays count
    // from the pass before the change: the units are last seen at 1744 and the objective is done
    // at 1789, 45 frames later.
    const Pass passes[] = {
        {"first pass: a snapshot, the level taken silently", 1000, true, nullptr, 0, 0, 0, nullptr,
         {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"a frame of play", 1001, false, nullptr, 0, 0, 0, nullptr, {1, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"armour falls by 10", 1002, false, [] { hud_now.armor = 90; }, 0, 0.75f, 0.65f, nullptr,
         {2, 0, 2, 0, 0, 0, 0, 10, 0, 0, 0}},
        {"5, 2 and 1 rounds fired", 1003, false, [] { hud_now.gun = 295, hud_now.hydra = 14, hud_now.hellfire = 3; }, 0,
         0, 0, nullptr, {3, 0, 2, 0, 5, 2, 1, 10, 0, 0, 0}},
        {"a fall of 95 rounds is not shooting", 1004, false, [] { hud_now.gun = 200; }, 0, 0, 0, nullptr,
         {4, 0, 2, 0, 5, 2, 1, 10, 0, 0, 0}},
        {"a life lost: its armour drop is not damage", 1005, false, [] { hud_now.armor = 30, hud_now.lives = 2; },
         bit(1004), 1, 1, nullptr, {5, 0, 2, 0, 5, 2, 1, 10, 1, 0, 0}},
        {"fuel at 30 %", 1006, false, [] { hud_now.fuel = 240; }, 0, 0, 0, nullptr, {6, 0, 2, 0, 5, 2, 1, 10, 1, 0, 0}},
        {"fuel at 20 %: low fuel", 1007, false, [] { hud_now.fuel = 160; }, bit(1003), 0, 0, nullptr,
         {7, 0, 2, 0, 5, 2, 1, 10, 1, 0, 0}},
        {"fuel stays at 20 %", 1008, false, nullptr, 0, 0, 0, nullptr, {8, 0, 2, 0, 5, 2, 1, 10, 1, 0, 0}},
        {"refuelled", 1009, false, [] { hud_now.fuel = 800; }, 0, 0, 0, nullptr, {9, 0, 2, 0, 5, 2, 1, 10, 1, 0, 0}},
        {"low again within 720 frames: gated", 1010, false, [] { hud_now.fuel = 160; }, 0, 0, 0, nullptr,
         {10, 0, 2, 0, 5, 2, 1, 10, 1, 0, 0}},
        {"armour at 24 %: low armour", 1011, false, [] { hud_now.armor = 24; }, bit(1007), 0.59f, 0.49f, nullptr,
         {11, 0, 2, 0, 5, 2, 1, 16, 1, 0, 0}},
        {"armour back to 30 %", 1012, false, [] { hud_now.armor = 30; }, 0, 0, 0, nullptr,
         {12, 0, 2, 0, 5, 2, 1, 16, 1, 0, 0}},
        {"at 24 % again: not re-armed", 1013, false, [] { hud_now.armor = 24; }, 0, 0.59f, 0.49f, nullptr,
         {13, 0, 2, 0, 5, 2, 1, 22, 1, 0, 0}},
        {"above 40 %: re-armed", 1014, false, [] { hud_now.armor = 41; }, 0, 0, 0, nullptr,
         {14, 0, 2, 0, 5, 2, 1, 22, 1, 0, 0}},
        {"at 25 % past the gate: low armour", 1740, false, [] { hud_now.armor = 25; }, bit(1007), 0.99f, 0.89f,
         nullptr, {740, 0, 2, 0, 5, 2, 1, 38, 1, 0, 0}},
        {"two winched aboard", 1741, false, [] { hud_now.load = 2; }, 0, 0, 0, nullptr,
         {741, 0, 2, 0, 5, 2, 1, 38, 1, 2, 0}},
        {"two delivered", 1742, false, [] { hud_now.load = 0; }, 0, 0, 0, nullptr, {742, 0, 2, 0, 5, 2, 1, 38, 1, 2, 2}},
        {"one more aboard", 1743, false, [] { hud_now.load = 1; }, 0, 0, 0, nullptr,
         {743, 0, 2, 0, 5, 2, 1, 38, 1, 3, 2}},
        {"lost with the life: not delivered", 1744, false, [] { hud_now.load = 0, hud_now.lives = 1; }, bit(1004), 1,
         1, nullptr, {744, 0, 2, 0, 5, 2, 1, 38, 2, 3, 2}},
        {"the rescue group's units are gone", 1745, false, [] { objs[0].units.clear(); }, 0, 0, 0, nullptr,
         {745, 0, 2, 0, 5, 2, 1, 38, 2, 3, 2}},
        {"44 frames on: not yet", 1788, false, nullptr, 0, 0, 0, nullptr, {788, 0, 2, 0, 5, 2, 1, 38, 2, 3, 2}},
        {"45 frames on: done", 1789, false, nullptr, bit(1001), 0, 0, "1. RESCUE complete",
         {789, 0, 2, 1, 5, 2, 1, 38, 2, 3, 2}},
        {"a group gone with its objective done by the game", 1790, false,
         [] { objs[1].state = 1, objs[1].units.clear(); }, 0, 0, 0, nullptr, {790, 0, 2, 1, 5, 2, 1, 38, 2, 3, 2}},
        {"...is never counted", 1900, false, nullptr, 0, 0, 0, nullptr, {900, 0, 2, 1, 5, 2, 1, 38, 2, 3, 2}},
        {"a new level: a mission", 1901, false,
         [] {
             // The new level brings both groups back before publishing. TANKS also returns to
             // state 0, since an objective marked done would contribute no units.
             objs[0].units = {unit_at(600, 600), unit_at(700, 650)};
             objs[1] = {"TANKS", 0, 1, {unit_at(5000, 5000)}};
             publish(0x2000, 2, 0, 0);
         },
         0, 0, 0, nullptr, {901, 1, 2, 1, 5, 2, 1, 38, 2, 3, 2}},
        {"119 frames in: not announced yet", 2019, false, nullptr, 0, 0, 0, nullptr,
         {1019, 1, 2, 1, 5, 2, 1, 38, 2, 3, 2}},
        {"120 frames in: mission start", 2020, false, nullptr, bit(1002), 0, 0, "mission start",
         {1020, 1, 2, 1, 5, 2, 1, 38, 2, 3, 2}},
        {"a later campaign", 2021, false, [] { mmd.campaign = 3; }, 0, 0, 0, nullptr,
         {1021, 1, 3, 1, 5, 2, 1, 38, 2, 3, 2}},
        {"a state load outside the minimap", 1500, true,
         [] {
             // The reset request is held at 0, so the pass has only load_fresh and the counter's
             // step back from 2021 to 1500 to recognise the load. The next row then changes level
             // without adding a mission.
             watch_reset = 0;
             load_fresh = 1;
             mmd_ok = 0;
         },
         0, 0, 0, nullptr, {1021, 1, 3, 1, 5, 2, 1, 38, 2, 3, 2}},
        {"then a new level: no mission", 1501, false, [] { publish(0x3000, 3, 0, 0); }, 0, 0, 0, nullptr,
         {1022, 1, 3, 1, 5, 2, 1, 38, 2, 3, 2}},
        {"and no mission start", 1700, false, nullptr, 0, 0, 0, nullptr, {1221, 1, 3, 1, 5, 2, 1, 38, 2, 3, 2}},
        {"a gap of 50 frames: a fresh snapshot", 1750, true, [] { hud_now.armor = 10; }, 0, 0, 0, nullptr,
         {1221, 1, 3, 1, 5, 2, 1, 38, 2, 3, 2}},
        {"a pass that ran no frame: another", 1750, true, [] { hud_now.armor = 5; }, 0, 0, 0, nullptr,
         {1221, 1, 3, 1, 5, 2, 1, 38, 2, 3, 2}},
        {"play goes on", 1751, false, nullptr, 0, 0, 0, nullptr, {1222, 1, 3, 1, 5, 2, 1, 38, 2, 3, 2}},
        {"200 px from a rescue unit: far call", 1760, false, [] { publish(0x3000, 3, 600, 400); }, bit(1005), 0, 0,
         nullptr, {1231, 1, 3, 1, 5, 2, 1, 38, 2, 3, 2}},
        {"80 px within 420 frames: quiet", 1770, false, [] { publish(0x3000, 3, 600, 520); }, 0, 0, 0, nullptr,
         {1241, 1, 3, 1, 5, 2, 1, 38, 2, 3, 2}},
        {"420 frames after the first: near call", 2180, false, nullptr, bit(1006), 0, 0, nullptr,
         {1651, 1, 3, 1, 5, 2, 1, 38, 2, 3, 2}},
    };
    uint64_t frame = 0;
    for (const Pass& p : passes) {
        SCOPED_TRACE(p.what);
        int events = 0;
        if (!p.jump)
            for (frame += 30; frame < p.frame; frame += 30) {
                // Steps of 30 frames count as continuous play, whereas the jump of 50 from 1700 to
                // 1750 causes a fresh snapshot. From 1014 to 1740 the passes run at 1044, 1074 and
                // so on up to 1734. Their sounds are collected as well, so an event that comes too
                // early fails the row.
                g_frame = frame;
                play_watch_pass();
                events |= take_events();
            }
        if (p.change) p.change();
        // Copies the row's changes to objs into mmd while keeping its level, campaign and player
        // position. It is skipped when the row cleared mmd_ok, because publishing would undo that.
        if (mmd_ok) publish(mmd.level, mmd.campaign, mmd.player_x, mmd.player_y);
        g_frame = frame = p.frame;
        // Stops the rumble left by the previous row. This has to come before seen is reset, or the
        // stop itself could be counted as a call.
        input_rumble(0, 0, 0);
        // Assigning in place keeps the address that the virtual pad was given for its callback.
        seen = RumbleSeen{};
        // Cleared after the leading passes, so the message checked below comes from the row's last
        // pass.
        osd[0] = 0;
        play_watch_pass();
        events |= take_events();
        EXPECT_EQ(events, p.events);
        if (p.rumble_low > 0) {
            EXPECT_EQ(seen.calls, 1);
            // Strength goes to the motors as a square root: 0.75 becomes 0.866, or about 56755 of
            // 65535. The rows fit a low strength of 0.35 plus 0.04 for each point of armour lost,
            // with the high one 0.1 less: 6 points give 0.59 and 0.49, 16 points 0.99 and 0.89.
            EXPECT_NEAR(seen.low, std::fmin(std::sqrt(p.rumble_low), 1.0) * 65535, 2);
            EXPECT_NEAR(seen.high, std::fmin(std::sqrt(p.rumble_high), 1.0) * 65535, 2);
        } else {
            EXPECT_EQ(seen.calls, 0);
        }
        if (p.says) EXPECT_NE(std::strstr(osd, p.says), nullptr) << osd;
        else EXPECT_STREQ(osd, "");
        const CareerStats& s = *stats_for("sarnel");
        const Counts& c = p.after;
        EXPECT_NEAR(s.play_seconds, c.play_frames / 60.0, 1e-9);
        EXPECT_EQ(s.missions, c.missions);
        EXPECT_EQ(s.best_campaign, c.best);
        EXPECT_EQ(s.objectives, c.objectives);
        EXPECT_EQ(s.shots_guns, c.guns);
        EXPECT_EQ(s.shots_hydras, c.hydras);
        EXPECT_EQ(s.shots_hellfires, c.hellfires);
        EXPECT_EQ(s.damage, c.damage);
        EXPECT_EQ(s.lives_lost, c.lives);
        EXPECT_EQ(s.picked_up, c.up);
        EXPECT_EQ(s.delivered, c.down);
    }
    // The autosaves were real: the newest state and the one before it.
    EXPECT_TRUE(std::filesystem::exists(dir.path + "/states"));
}


// The threat list: enemy objectives' units within reach, at most 48, by
// 64-bit distances, only while the minimap's threats or the markers ask.
TEST_F(Watch, ThreatList) {
    // Both of these stand closer to the player than any tank, so they would head the list if a
    // rescue objective or an ungrouped one were taken for a threat.
    objs[0] = {"1. RESCUE", 0, 1, {unit_at(10, 10)}};
    objs[2] = {"FUEL DEPOT", 0, 0, {unit_at(20, 20)}};
    objs[1] = {"TANKS", 0, 1, {}};
    // The 60 tanks stand at x 100 to 159, all within reach, so only the limit cuts the list. It
    // keeps the first 48 in order, and the last one listed is at 147.
    for (int k = 0; k < 60; k++) objs[1].units.push_back(unit_at(100 + k, 0));
    publish(0x1000, 1, 0, 0);
    g_set.minimap = 1;
    g_set.minimap_threats = 1;
    g_frame = 6000;
    play_watch_pass();  // the snapshot pass
    g_frame = 6006;
    play_watch_pass();
    ASSERT_EQ(threats.count, 48);
    EXPECT_EQ(threats.x[0], 100);
    EXPECT_EQ(threats.x[47], 147);

    struct Case {
        const char* what;
        MinimapUnit unit;
        int px, py;
        bool listed;
    };
    const Case cases[] = {
        {"at 420 px", unit_at(420, 0), 0, 0, true},
        {"at 421 px", unit_at(421, 0), 0, 0, false},
        {"far, moving to within reach", unit_at(3000, 0, 1, 100, 100), 0, 0, true},
        {"far, its second place near but inactive", unit_at(3000, 0, 0, 100, 100), 0, 0, false},
        // 65535 and 363 apart: a 32-bit sum of squares wraps to 698.
        {"a world's width away", unit_at(32767, 363), -32768, 0, false},
    };
    for (const Case& c : cases) {
        objs[1].units = {c.unit};
        publish(0x1000, 1, c.px, c.py);
        // The list is rebuilt on frames that divide by six; 6006 does, and steps of 6 keep each
        // case on such a frame.
        g_frame += 6;
        play_watch_pass();
        EXPECT_EQ(threats.count, c.listed ? 1 : 0) << c.what;
        // Slot 0 is read only when the count is right, since after a miss it could hold an older
        // case's values.
        if (c.listed && threats.count == 1) {
            EXPECT_EQ(threats.x2[0], c.unit.x2) << c.what;
            EXPECT_EQ(threats.flag[0], c.unit.active) << c.what;
        }
    }
    // Between the sixth frames the list stands; with neither the minimap's
    // threats nor the markers asked for it empties.
    objs[1].units = {unit_at(50, 50)};
    publish(0x1000, 1, 0, 0);
    g_frame += 6;
    play_watch_pass();
    ASSERT_EQ(threats.count, 1);
    g_set.minimap_threats = 0;
    // One frame off the rebuild, the old entry must survive even though the setting is already
    // off. The 5 frames added afterwards reach the next rebuild, which empties the list.
    g_frame += 1;
    play_watch_pass();
    EXPECT_EQ(threats.count, 1);
    g_frame += 5;
    play_watch_pass();
    EXPECT_EQ(threats.count, 0);
    // The markers alone fill it, below the Original difficulty only.
    g_set.threat_markers = 1;
    g_frame += 6;
    play_watch_pass();
    EXPECT_EQ(threats.count, 1);
    g_difficulty = 2;
    g_frame += 6;
    play_watch_pass();
    EXPECT_EQ(threats.count, 0);
}

// Nothing is watched in a preview, a capture or an extraction, and a HUD
// that cannot be read drops the snapshot.
TEST_F(Watch, QuietOutsidePlay) {
    g_frame = 100;
    play_watch_pass();
    ASSERT_EQ(wt.valid, 1);
    // Each flag is raised alone, so each must stop the watch by itself. Armour falls from 100 to
    // 50 meanwhile; that the snapshot still says 100 afterwards shows that the passes did not even
    // take the new value in.
    for (uint8_t* flag : {&att_on, &sandbox, &extracting}) {
        *flag = 1;
        hud_now.armor = 50;
        g_frame++;
        play_watch_pass();
        *flag = 0;
    }
    EXPECT_EQ(stats_for("sarnel")->damage, 0);
    EXPECT_EQ(wt.armor, 100);
    // steer_hud would still answer, so it is this flag alone that makes the HUD count as
    // unreadable.
    frame_out.hud_ok = 0;
    g_frame++;
    play_watch_pass();
    EXPECT_EQ(wt.valid, 0);
}

// A counter a stats.ini started at the top stays there.
TEST_F(Watch, CountersStopAtTheTop) {
    CareerStats* s = stats_for("sarnel");
    // The values are set before the snapshot. The armour loss below would carry a plain addition
    // past INT32_MAX, and signed overflow is undefined in C++.
    s->damage = s->shots_guns = INT32_MAX;
    g_frame = 100;
    play_watch_pass();
    hud_now.armor = 90;
    hud_now.gun = 290;
    g_frame = 101;
    play_watch_pass();
    EXPECT_EQ(s->damage, INT32_MAX);
    EXPECT_EQ(s->shots_guns, INT32_MAX);
}

// Every 3600 frames of play the statistics go to stats.ini; a save that
// fails says so and the play goes on.
TEST_F(Watch, PeriodicSave) {
    g_frame = 10;
    play_watch_pass();
    const std::string path = dir / "stats.ini";
    ASSERT_STREQ(stats_path, path.c_str());
    // The save needs more than 3600 frames since the last one, which starts at 0: 3600 is not
    // enough and 3601 is. The next is due after 7201 for the same reason, hence 7202. Passes 30
    // frames apart keep this continuous play.
    for (g_frame = 30; g_frame <= 3600; g_frame += 30) play_watch_pass();
    EXPECT_FALSE(std::filesystem::exists(path));
    g_frame = 3601;
    play_watch_pass();
    ASSERT_TRUE(std::filesystem::exists(path));
    EXPECT_EQ(wt.last_save, 3601u);
    // Removing the file makes its existence a sign of a new save in the next stretch.
    std::filesystem::remove(path);
    for (g_frame = 3631; g_frame <= 7201; g_frame += 30) play_watch_pass();
    EXPECT_FALSE(std::filesystem::exists(path));
    g_frame = 7202;
    play_watch_pass();
    EXPECT_TRUE(std::filesystem::exists(path));
    // A folder in the file's place: the old contents stay, the player is told.
    std::filesystem::remove(path);
    std::filesystem::create_directory(path);
    osd[0] = 0;
    // The last save was at 7202, so 10802 is exactly 3600 later and still too early. Only the
    // final pass at 10832 tries to write, and it meets the folder.
    for (g_frame = 7232; g_frame <= 10832; g_frame += 30) play_watch_pass();
    EXPECT_STREQ(osd, "Could not save the career statistics");
    EXPECT_TRUE(std::filesystem::is_directory(path));
}

// --- the rotor loop ---

// The first game's player object and motion record in RAM.
void put16(uint32_t a, uint16_t v) {
    // Words are stored high byte first, as the 68000 reads them. The mask folds an address such as
    // 0xFF251E to offset 0x251E in the 64 KB of RAM.
    g_ram[a & 0xFFFF] = (uint8_t)(v >> 8);
    g_ram[(a + 1) & 0xFFFF] = (uint8_t)v;
}
void put32(uint32_t a, uint32_t v) {
    put16(a, (uint16_t)(v >> 16));
    put16(a + 2, (uint16_t)v);
}
// Builds a chain of two pointers: the long at 0x251C becomes 0x00FF6000, the object, and the long
// at its offset 0x28 becomes 0x00FF6100, the motion record. The top byte of each pointer is not
// written, so RAM must have been cleared first. Speeds are 16.16 fixed point: 1.37 is stored as
// 89784.
void motion(double vx, double vy, int bank, uint32_t height) {
    g_ram[0x251D] = 0xFF;
    put16(0xFF251E, 0x6000);
    g_ram[0x6029] = 0xFF;
    put16(0xFF602A, 0x6100);
    put32(0xFF6118, (uint32_t)(int32_t)std::lround(vx * 65536));
    put32(0xFF611C, (uint32_t)(int32_t)std::lround(vy * 65536));
    put16(0xFF6114, (uint16_t)(int16_t)bank);
    put32(0xFF6108, height);
}

// Returns the first voice in use with this id, or null. A voice that is fading out is still found,
// which the checks on fade depend on.
const SfxVoice* voice_of(int id) {
    for (int i = 0; i < SFX_VOICES; i++)
        if (sfx_voice(i)->data && sfx_voice(i)->id == id) return sfx_voice(i);
    return nullptr;
}

TEST(Rotor, RatesVolumeAndMute) {
    settings_defaults(&g_set);
    g_set.amiga_sfx = 1;
    g_set.amiga_vol = 80;
    g_sound_lab = 1;
    lab_nhist = 0;
    amiga_catalogue_clear();
    sfx_mix_init(65536);  // a voice's step is then its rate
    std::vector<uint8_t> bytes(256, 9);
    const AmigaSample* s = add_sample(bytes.data(), 256, "rotor", 7389);
    ASSERT_NE(s, nullptr);
    nsfxmap = 0;
    SfxMapEntry r{};
    std::snprintf(r.game, sizeof r.game, "sarnel");
    std::snprintf(r.sample, sizeof r.sample, "%s", s->name);
    // Only 1010 gets a row. The right-hand voice appears as 1011 without a mapping of its own.
    r.effect = 1010;
    r.rate = 8000;
    sfxmap[nsfxmap++] = r;
    GameInfo g = steered();
    // The pointer refers to a local, so it has to be cleared before the test returns.
    game = &g;
    att_on = sandbox = extracting = 0;
    frame_out.hud_ok = 1;
    rotor_frame = RotorFrame{0, 0, 0, 0, 487.0f};
    std::memset(g_ram, 0, sizeof g_ram);
    ymfm_chan_level[4] = 0;
    // Another channel's mute bit is set beforehand. The loop may change only bit 4, so the values
    // expected below are 0x11 while it mutes and 0x01 when it does not.
    ymfm_chan_mute = 0x01;

    struct Step {
        const char* what;
        uint64_t meter_rise;
        double vx, vy;
        int bank;
        uint32_t height;
        float period;  // after the pass
        bool on;
    };
    // Speed 1.37 px/frame is one unit (v = 54); bank 16 is half a unit.
    const Step steps[] = {
        {"airborne, level flight", 5000, 1.37, 0, 0, 0xD0000, 482, true},
        {"banking right", 5000, 0.822, 1.096, 16, 0xD0000, 477, true},
        {"too fast for the scale", 5000, 9, 0, -64, 0xD0000, 472, true},
        {"landed, the meter still rising", 5000, 0, 0, 0, 0xC0000, 473, true},
    };
    for (const Step& st : steps) {
        SCOPED_TRACE(st.what);
        // The meter is a running total, and it is its rise since the previous pass that tells the
        // loop the console's rotor is sounding.
        ymfm_chan_level[4] += st.meter_rise;
        motion(st.vx, st.vy, st.bank, st.height);
        rotor_loop_pass();
        EXPECT_FLOAT_EQ(rotor_frame.period, st.period);
        EXPECT_EQ(rotor_frame.on, st.on ? 1 : 0);
        EXPECT_EQ(ymfm_chan_mute, 0x11u);
        const double speed = std::fmin(std::hypot(st.vx, st.vy) / 1.37, 1.2) * 54;
        const double b = std::fmax(-1.0, std::fmin(1.0, st.bank * 0.03125));
        // Speed shortens the period and bank splits it between the sides. Level flight gives 482 -
        // 54 = 428 on both, a rate of about 8971. Banking right by half a unit gives 477 - 54 + 7
        // = 430 on the left and 416 on the right, so the right voice is pitched higher.
        const int left = (int)(3546895 / (st.period - speed + 14 * b) * 8000 / 7389.365);
        const int right = (int)(3546895 / (st.period - speed - 14 * b) * 8000 / 7389.365);
        const SfxVoice* l = voice_of(1010);
        const SfxVoice* rt = voice_of(1011);
        ASSERT_NE(l, nullptr);
        ASSERT_NE(rt, nullptr);
        EXPECT_NEAR((double)l->step, left, 1);
        EXPECT_NEAR((double)rt->step, right, 1);
        // The 0.8 is the volume setting of 80. At speed 54 this comes to 13, and at rest to 10, so
        // the loop stays audible when standing still.
        const int vol = (int)(0.8 * (speed * 0.125 + 23) / 23 * 0.05 * 256);
        EXPECT_NEAR(l->vol, vol, 1);
        // Each voice is full on its own side and at 0.4, or 102 of 256, on the other.
        EXPECT_EQ(l->gain_l, 256);
        EXPECT_EQ(l->gain_r, (int)(256 * 0.4f));
        EXPECT_EQ(rt->gain_l, (int)(256 * 0.4f));
        EXPECT_EQ(l->loop, 1);
    }
    EXPECT_EQ(lab_last, 1010);
    // Four passes with two voices leave a single entry: the loop is logged when it starts, under
    // 1010 only.
    EXPECT_EQ(lab_nhist, 1);
    // The meter still: six quiet passes stop the loop, the channel stays
    // muted while the rotor belongs to play.
    for (int i = 0; i < 5; i++) rotor_loop_pass();
    EXPECT_EQ(rotor_frame.on, 1);
    rotor_loop_pass();
    EXPECT_EQ(rotor_frame.on, 0);
    EXPECT_NE(voice_of(1010)->fade, 0);
    EXPECT_EQ(ymfm_chan_mute, 0x11u);
    // Out of play (and quiet): the context is lost, mute bit 4 clears and
    // the other bits stay.
    ymfm_chan_level[4] += 5000;
    // A single pass with a rising meter brings the loop back, while stopping it takes six quiet
    // ones.
    rotor_loop_pass();
    ASSERT_EQ(rotor_frame.on, 1);
    frame_out.hud_ok = 0;
    for (int i = 0; i < 6; i++) rotor_loop_pass();
    EXPECT_EQ(rotor_frame.ctx, 0);
    EXPECT_EQ(rotor_frame.on, 0);
    EXPECT_EQ(ymfm_chan_mute, 0x01u);
    // Leaving the game while the loop plays: both stop.
    frame_out.hud_ok = 1;
    ymfm_chan_level[4] += 5000;
    rotor_loop_pass();
    ASSERT_EQ(rotor_frame.on, 1);
    // Ends the loop at once, without waiting for quiet passes. The voices fade instead of being
    // cut, and the mute bit is released so that the console's channel is heard again.
    rotor_loop_end();
    EXPECT_EQ(rotor_frame.on, 0);
    EXPECT_NE(voice_of(1011)->fade, 0);
    EXPECT_EQ(ymfm_chan_mute, 0x01u);
    // Without the sample in the catalogue the console rotor plays.
    rotor_loop_pass();
    // The meter has not risen here, so the mute follows from being in play with a sample
    // available. It is asserted so that its loss after the catalogue is cleared is a real change.
    ASSERT_EQ(ymfm_chan_mute, 0x11u);
    amiga_catalogue_clear();
    rotor_loop_pass();
    EXPECT_EQ(ymfm_chan_mute, 0x01u);
    game = nullptr;
    g_sound_lab = 0;
}

}  // namespace
