// The minimap data on the three translated stand-ins, through the shell's
// data step and objective keys: after each event of a flight (take-off,
// gun rounds destroying units, a phase opening, the next level at the next
// take-off) the units, player, marker, bounds and names agree with what the
// stand-in itself believes (its own table of units, in the order of the
// game's lists, with which of them the game's map shows).
#include <SDL3/SDL.h>

#include <cstdio>
#include <set>
#include <cstring>
#include <string>
#include <tuple>
#include <vector>
#include <gtest/gtest.h>

#include "machine/bus.h"
#include "machine/cpu.h"
#include "machine/game.h"
#include "machine/hostvars.h"
#include "games/records.h"
#include "shell/callbacks.h"
#include "shell/cmdline.h"
#include "shell/minimap_data.h"
#include "shell/settings.h"
#include "shell/shell.h"
#include "tests/game/standin.h"

namespace {

// The stand-in's own places (tests/programs/standin/flight.h, units.h).
constexpr uint32_t S_POS = 0xFF6100, S_UNITTAB = 0xFFF000;
constexpr int U_ALIVE = 1, U_SHOWN = 2, U_ACTIVE = 4, U_SECOND = 8;
constexpr int BASE_X = 560, BASE_Y = 420;
enum { RESCUE, ENEMY, DEPOT };
constexpr bool grouped_objective[3] = {true, true, false};  // rescue phase 1, enemy phase 2, depot none

struct Unit {
    int x, y, objective, bits;
};

std::vector<Unit> standin_units() {
    std::vector<Unit> out;
    const int n = gen_read16(S_UNITTAB);
    for (int i = 0; i < n && i < 32; i++) {
        const uint32_t t = S_UNITTAB + 2 + 8 * i;
        out.push_back({(int16_t)gen_read16(t), (int16_t)gen_read16(t + 2), gen_read8(t + 4), gen_read8(t + 5)});
    }
    return out;
}

using Mark = std::tuple<int, int, int, int>;  // objective, x, y, active

// What the map should show: for each open objective with a group, and
// for the selected one, the first shown unit of each 512-pixel square in
// list order.
std::set<Mark> expected_map(const std::vector<Unit>& units, const bool open[3], int selected) {
    std::set<Mark> out;
    for (int j = 0; j < 3; j++) {
        if (!open[j] || !(grouped_objective[j] || j == selected)) continue;
        std::set<std::pair<int, int>> squares;
        for (const Unit& u : units)
            if (u.objective == j && (u.bits & U_SHOWN) && squares.insert({u.x >> 9, u.y >> 9}).second)
                out.insert({j, u.x, u.y, (u.bits & U_ACTIVE) != 0});
    }
    return out;
}

std::set<Mark> shown_map() {
    std::set<Mark> out;
    for (int k = 0; k < mmd.nunits; k++) {
        const MinimapUnit& u = mmd.units[k];
        EXPECT_EQ(u.grouped, grouped_objective[u.objective]) << "objective " << (int)u.objective;
        out.insert({u.objective, u.x, u.y, u.active});
    }
    return out;
}

std::string describe(const std::set<Mark>& s) {
    std::string out;
    for (const Mark& m : s) {
        char b[64];
        std::snprintf(b, sizeof b, " (%d: %d,%d%s)", std::get<0>(m), std::get<1>(m), std::get<2>(m),
                      std::get<3>(m) ? " active" : "");
        out += b;
    }
    return out;
}

std::vector<std::string> log_lines;

// Only the position lines: a loaded machine may add others (a slow frame).
void capture_log(void*, int, SDL_LogPriority, const char* message) {
    if (std::strncmp(message, "pos ", 4) == 0) log_lines.emplace_back(message);
}

void frames(int n, uint16_t pad = 0) {
    g_pad_buttons[0] = pad;
    for (int i = 0; i < n; i++) {
        gen_vblank_cb = on_vblank;
        gen_frame_cb = on_frame;
        cpu_run_frame();
    }
    g_pad_buttons[0] = 0;
}

int pos_x() { return (int16_t)gen_read16(S_POS); }
int pos_y() { return (int16_t)gen_read16(S_POS + 4); }

// Flies with the D-pad (2 pixels a frame) until the position record is
// within a pixel of (x, y).
bool fly_to(int x, int y) {
    for (int i = 0; i < 1000; i++) {
        const int dx = x - pos_x(), dy = y - pos_y();
        uint16_t pad = 0;
        if (dx > 1) pad |= PAD_RIGHT;
        if (dx < -1) pad |= PAD_LEFT;
        if (dy > 1) pad |= PAD_DOWN;
        if (dy < -1) pad |= PAD_UP;
        if (!pad) return true;
        frames(1, pad);
    }
    return false;
}

void take_off() {
    frames(1, PAD_START);
    frames(40);
}

void land() {
    frames(1, PAD_START);
    frames(4);
}

// One pass of the shell's data step and the checks that hold after every
// event: the units, the full unit lists of the open objectives, the names,
// the player (and its SA_POS_LOG line), the marker and the bounds.
void check(const GameInfo* g, const bool open[3], bool marker, const char* event) {
    SCOPED_TRACE(event);
    log_lines.clear();
    minimap_data_refresh();
    ASSERT_EQ(mmd_ok, 1);
    const std::vector<Unit> units = standin_units();
    ASSERT_FALSE(units.empty());
    const std::set<Mark> want = expected_map(units, open, mmd.selected), got = shown_map();
    EXPECT_EQ(got, want) << "shown:" << describe(got) << "\nwanted:" << describe(want);
    // A selected objective with a group is searched twice: by group and
    // by its match value.
    size_t twice = 0;
    if (grouped_objective[mmd.selected] && open[mmd.selected]) {
        bool only[3] = {};
        only[mmd.selected] = true;
        twice = expected_map(units, only, -1).size();
    }
    EXPECT_EQ((size_t)mmd.nunits, got.size() + twice);
    for (int j = 0; j < 3; j++) {
        MinimapInfo all{};
        std::vector<std::pair<int, int>> want_all, got_all;
        if (open[j])
            for (const Unit& u : units)
                if (u.objective == j && (u.bits & U_SHOWN)) want_all.push_back({u.x, u.y});
        EXPECT_EQ(g->minimap_units(j, &all), (int)want_all.size()) << "objective " << j;
        for (int k = 0; k < all.nunits; k++) got_all.push_back({all.units[k].x, all.units[k].y});
        EXPECT_EQ(got_all, want_all) << "objective " << j;
        char name[64];
        const int state = g->minimap_name(j, name, sizeof name);
        EXPECT_EQ(state, open[j] ? 0 : 1) << "objective " << j;
        if (j == ENEMY) {
            EXPECT_STREQ(name, open[j] ? "2. ENEMY" : "2. ?");
        } else if (j == RESCUE) {
            EXPECT_STREQ(name, "1. RESCUE");  // after its control byte
        }
    }
    EXPECT_EQ(mmd.player_shown, 1);
    EXPECT_EQ(mmd.player_x, pos_x());
    EXPECT_EQ(mmd.player_y, pos_y());
    char pos[64];
    std::snprintf(pos, sizeof pos, "pos %d %d frame %llu", pos_x(), pos_y(), (unsigned long long)g_frame);
    ASSERT_EQ(log_lines.size(), 1u);
    EXPECT_EQ(log_lines[0], pos);
    EXPECT_EQ(mmd.marker_shown, marker ? 1 : 0);
    if (marker) {
        EXPECT_EQ(mmd.marker_x, BASE_X);
        EXPECT_EQ(mmd.marker_y, BASE_Y);
    }
    EXPECT_LE(mmd.min_x, pos_x());
    EXPECT_GE(mmd.max_x, pos_x());
}

int alive(const std::vector<Unit>& units, int objective) {
    int n = 0;
    for (const Unit& u : units) n += u.objective == objective && (u.bits & U_ALIVE);
    return n;
}

bool has_kind(const std::vector<Unit>& units, int objective, int bits, int mask) {
    for (const Unit& u : units)
        if (u.objective == objective && (u.bits & mask) == bits) return true;
    return false;
}

}  // namespace

TEST(MinimapLive, UnitsPhasesAndLevelsAgreeWithTheStandin) {
    // The first game locks phases only in its fourth campaign; the others
    // lock them on the first level, whose header asks for it.
    const int campaigns[3] = {3, 2, 5};
    const uint32_t selected_word[3] = {0xFF103A, 0xFF104C, 0xFF1058};
    SDL_LogOutputFunction keep_fn;
    void* keep_data;
    SDL_GetLogOutputFunction(&keep_fn, &keep_data);
    SDL_SetLogOutputFunction(capture_log, nullptr);
    opt.dbg.pos_log = 1;
    g_set.minimap = 1;
    for (int i = 0; i < g_game_count; i++) {
        const GameInfo* g = g_games[i];
        SCOPED_TRACE(g->id);
        REQUIRE_STANDIN(g);
        const bool first_game = i == 0;
        g_start_campaign = campaigns[i];
        g_ws_ext = g_ws_win = 0;
        ASSERT_TRUE(standin::boot(g));
        game = g;
        use_script = 1;
        settle = 0;
        frame_out.hud_ok = 0;
        frame_out.ropts = RenderOpts{};
        for (int& c : g_cheat) c = 0;
        g_cheat[0] = 1;  // no lives lost on the long flights

        // First level: rescue open, the enemy locked behind it, the depot
        // (no phase) shown only while selected.
        take_off();
        ASSERT_TRUE(frame_out.hud_ok);
        bool open[3] = {true, false, true};
        check(g, open, false, "take-off");
        const uint32_t level1 = mmd.level;
        EXPECT_EQ(level1 & 0xFF000000u, 0u);
        EXPECT_EQ(mmd.count, 3);
        EXPECT_EQ(mmd.selected, 0);
        EXPECT_EQ(mmd.campaign, campaigns[i] + 1);
        EXPECT_EQ(mmd.shift, i == 2 ? 4 : 5);  // the third game's scale table
        const uint32_t phase_mask[3] = {0xFF1070, 0xFF1084, 0xFF1090};
        EXPECT_EQ(gen_read32(phase_mask[i]), 1u);
        const uint32_t cam[3] = {0xFF1AA8, 0xFF133C, 0xFF1382};
        EXPECT_EQ(mmd.min_x, (int16_t)gen_read16(cam[i] + 50));
        EXPECT_EQ(mmd.min_y, (int16_t)gen_read16(cam[i] + 48));
        EXPECT_EQ(mmd.max_x, (int16_t)gen_read16(cam[i] + 54) + 320);
        EXPECT_EQ(mmd.max_y, (int16_t)gen_read16(cam[i] + 52) + 224);
        {
            // The two rescue units share a square: one in the map, both in
            // the objective's unit list.
            MinimapInfo all{};
            ASSERT_EQ(g->minimap_units(RESCUE, &all), 2);
            EXPECT_EQ(all.units[0].x >> 9, all.units[1].x >> 9);
            EXPECT_EQ(all.units[0].y >> 9, all.units[1].y >> 9);
            int rescue_marks = 0;
            for (const Mark& m : shown_map()) rescue_marks += std::get<0>(m) == RESCUE;
            EXPECT_EQ(rescue_marks, 1);
        }
        // The levels carry units the map passes over, in both lists.
        const std::vector<Unit> start = standin_units();
        EXPECT_TRUE(has_kind(start, DEPOT, U_ALIVE, U_ALIVE | U_SHOWN)) << "a depot unit the map passes over";
        EXPECT_TRUE(has_kind(start, DEPOT, U_ALIVE | U_SHOWN | U_SECOND, U_ALIVE | U_SHOWN | U_SECOND));
        EXPECT_TRUE(has_kind(start, DEPOT, U_ALIVE | U_SHOWN | U_SECOND | U_ACTIVE,
                             U_ALIVE | U_SHOWN | U_SECOND | U_ACTIVE));
        EXPECT_TRUE(has_kind(start, ENEMY, U_ALIVE | U_SHOWN | U_SECOND, U_ALIVE | U_SHOWN | U_SECOND));

        // The objective keys: next twice selects the depot in the game,
        // whose units then show.
        objective_step(1);
        objective_step(1);
        EXPECT_EQ(gen_read16(selected_word[i]), 2);
        EXPECT_GT(mm_show_until_ns, 0u);
        check(g, open, false, "depot selected");
        EXPECT_EQ(mmd.selected, DEPOT);
        objective_step(-1);
        EXPECT_EQ(gen_read16(selected_word[i]), 1);
        objective_step(-1);
        EXPECT_EQ(gen_read16(selected_word[i]), 0);

        // Fly between the two rescue units and fire the gun: both go,
        // the group is gone and the enemy's phase opens (in the first game
        // the marker shows the way home).
        ASSERT_TRUE(fly_to(650, 625));
        check(g, open, false, "over the rescue units");
        frames(1, PAD_A);
        frames(2);
        EXPECT_EQ(alive(standin_units(), RESCUE), 0);
        open[ENEMY] = true;
        check(g, open, first_game, "rescue group gone");
        EXPECT_EQ(gen_read32(phase_mask[i]), 3u);

        // A round among units of the second list: the game rewrites that
        // list; with the depot selected, its square empties.
        objective_step(-1);
        EXPECT_EQ(mmd.selected, DEPOT);
        const int depots = alive(standin_units(), DEPOT);
        ASSERT_TRUE(fly_to(465, 135));
        frames(1, PAD_A);
        frames(2);
        EXPECT_EQ(alive(standin_units(), DEPOT), depots - 2);
        check(g, open, first_game, "second-list units destroyed");
        for (const Mark& m : shown_map()) EXPECT_FALSE(std::get<1>(m) < 512 && std::get<2>(m) < 512) << describe({m});

        // The next take-off enters the second level: another key, new
        // units; its header opens every phase in the later games, and the
        // first game shows the marker from the start. The one after that is
        // the first level again.
        land();
        take_off();
        ASSERT_TRUE(frame_out.hud_ok);
        bool open2[3] = {true, !first_game, true};
        check(g, open2, first_game, "second level");
        EXPECT_NE(mmd.level, level1);
        EXPECT_EQ(alive(standin_units(), RESCUE), 2);
        land();
        take_off();
        const bool open1[3] = {true, false, true};
        check(g, open1, false, "first level again");
        EXPECT_EQ(mmd.level, level1);

        // Out of play there is no minimap data.
        land();
        frames(10);
        minimap_data_refresh();
        EXPECT_EQ(mmd_ok, 0);
    }
    // In its other campaigns the first game opens every phase.
    if (standin::slot_holds_standin(g_games[0])) {
        g_start_campaign = 1;
        ASSERT_TRUE(standin::boot(g_games[0]));
        game = g_games[0];
        settle = 0;
        frame_out.hud_ok = 0;
        take_off();
        const bool all[3] = {true, true, true};
        check(g_games[0], all, false, "first game, second campaign");
        EXPECT_EQ(mmd.campaign, 2);
    }
    g_start_campaign = 0;
    g_cheat[0] = 0;
    opt.dbg.pos_log = 0;
    SDL_SetLogOutputFunction(keep_fn, keep_data);
}
