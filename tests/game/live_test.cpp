// The game adapters on the three translated stand-ins, run through the
// shell's vertical-blank and frame callbacks: flight detection as the game
// enters and leaves its flight view, HUD and camera against what the
// stand-in believes, the weapon and hit hooks, the cheats under fire, the
// extraction tour over the whole level, and the flight frame's instruction
// budget at the console's own speed. The stand-ins keep their own copy of
// the games' RAM map, so these checks compare two transcriptions.
#include <algorithm>
#include <cstdlib>
#include <vector>
#include <gtest/gtest.h>

#include "games/records.h"
#include "machine/bus.h"
#include "machine/cpu.h"
#include "machine/game.h"
#include "machine/hostvars.h"
#include "shell/callbacks.h"
#include "shell/shell.h"
#include "tests/game/standin.h"

namespace {

// The stand-in's own copy of what it keeps (tests/programs/standin/flight.h).
constexpr uint32_t SHADOW = 0xFF0140;
enum { SH_ARMOUR, SH_ARMOUR_MAX, SH_FUEL, SH_FUEL_MAX, SH_LOAD, SH_CAPACITY, SH_LIVES,
       SH_GUN, SH_HYDRA, SH_HELLFIRE, SH_CAMX, SH_CAMY, SH_PX, SH_PY, SH_HITS, SH_SHOTS, SH_TICK, SH_BUSY };
constexpr int TURRET_PERIOD = 24;
constexpr uint32_t SA_WEAPON_TABLE = 0x95F86;

int16_t shadow(int i) { return (int16_t)gen_read16(SHADOW + 2 * i); }

// Per vertical blank: the flight answer (asked twice, as the host may),
// whether the flight loop had run, and the in-play flag.
struct Vblank {
    int active, again, flown, play, busy;
};
std::vector<Vblank> vblanks;
int (*before_frame)(void) = nullptr;

void vblank_cb(void) {
    Vblank v{};
    v.active = game->ws_active();
    v.again = game->ws_active();
    v.flown = g_ws_flight_frame != 0;
    v.busy = shadow(SH_BUSY);
    on_vblank();
    v.play = frame_out.hud_ok;
    vblanks.push_back(v);
}

void frame_cb(void) {
    if (before_frame) before_frame();
    on_frame();
}

void frames(int n, uint16_t pad = 0) {
    g_pad_buttons[0] = pad;
    for (int i = 0; i < n; i++) {
        gen_vblank_cb = vblank_cb;
        gen_frame_cb = frame_cb;
        cpu_run_frame();
    }
    g_pad_buttons[0] = 0;
}

// Boots the stand-in and hands it to the shell's callbacks; pad 1 is ours.
bool start(const GameInfo* g) {
    if (!standin::boot(g)) return false;
    game = g;
    use_script = 1;
    settle = 0;
    frame_out.hud_ok = 0;
    for (int& c : g_cheat) c = 0;
    frame_out.ropts = RenderOpts{};
    vblanks.clear();
    before_frame = nullptr;
    return true;
}

void take_off() {
    frames(1, PAD_START);
    frames(1);
}

struct Hooks {
    std::vector<int> fired;   // weapon_index per shot (or, first game, row of the effect's record)
    std::vector<int> effects;
    std::vector<int> hits;    // hit_class per hit
};
Hooks hooks;

void fire_hook(uint32_t shooter, uint32_t weapon) { hooks.fired.push_back(game->weapon_index(shooter, weapon)); }
int damage_hook(uint32_t target, uint32_t source, int damage) {
    hooks.hits.push_back(game->hit_class(target, source));
    return damage;
}
int sfx_hook(int effect) {
    hooks.effects.push_back(effect);
    const uint32_t a4 = R.a[4] & 0xFFFFFF;
    const bool row = a4 >= SA_WEAPON_TABLE && (a4 - SA_WEAPON_TABLE) % 30 == 0;
    hooks.fired.push_back(row ? (int)((a4 - SA_WEAPON_TABLE) / 30) : -1);
    return 0;
}

struct HookScope {
    HookScope() {
        hooks = Hooks{};
        g_fire_hook = fire_hook;
        g_damage_hook = damage_hook;
        g_sfx_hook = sfx_hook;
    }
    ~HookScope() {
        g_fire_hook = nullptr;
        g_damage_hook = nullptr;
        g_sfx_hook = nullptr;
    }
};

}  // namespace

TEST(GameLive, FlightViewFromTheFirstPassUntilLanding) {
    for (int i = 0; i < g_game_count; i++) {
        const GameInfo* g = g_games[i];
        SCOPED_TRACE(g->id);
        REQUIRE_STANDIN(g);
        ASSERT_TRUE(start(g));
        frames(10);
        take_off();
        frames(20);
        const size_t landed = vblanks.size();
        frames(1, PAD_START);
        frames(10);
        // Off until the first flight pass, on from the vertical blank after
        // it while the scroll follows the camera, off after landing.
        size_t first = vblanks.size();
        for (size_t k = 0; k < vblanks.size(); k++)
            if (vblanks[k].flown) { first = k; break; }
        ASSERT_LT(first, landed);
        for (size_t k = 0; k < vblanks.size(); k++) {
            const bool want = k >= first && k < landed + 1;
            EXPECT_EQ(vblanks[k].active, want ? 1 : 0) << "vblank " << k;
            EXPECT_EQ(vblanks[k].again, vblanks[k].active) << "vblank " << k;
        }
        // In play from the 7th active vertical blank, out again after landing.
        for (size_t k = 0; k < vblanks.size(); k++) {
            const bool want = k >= first + 6 && k < landed + 1;
            EXPECT_EQ(vblanks[k].play, want ? 1 : 0) << "vblank " << k;
        }
        EXPECT_EQ(gen_read16(standin::FLYING), 0);
    }
}

TEST(GameLive, HudCameraShotsAndHitsAgreeWithTheStandin) {
    for (int i = 0; i < g_game_count; i++) {
        const GameInfo* g = g_games[i];
        SCOPED_TRACE(g->id);
        REQUIRE_STANDIN(g);
        ASSERT_TRUE(start(g));
        HookScope scope;
        take_off();
        frames(40, PAD_RIGHT);
        frames(25, PAD_UP | PAD_LEFT);
        for (uint16_t b : {PAD_A, PAD_B, PAD_C, PAD_A}) {
            frames(1, b);
            frames(1);
        }
        frames(60, PAD_DOWN);
        HudStatus h;
        ASSERT_EQ(g->hud(&h), 1);
        EXPECT_EQ(h.armor, shadow(SH_ARMOUR));
        EXPECT_EQ(h.armor_max, shadow(SH_ARMOUR_MAX));
        EXPECT_EQ(h.fuel, shadow(SH_FUEL));
        EXPECT_EQ(h.fuel_max, shadow(SH_FUEL_MAX));
        EXPECT_EQ(h.load, shadow(SH_LOAD));
        EXPECT_EQ(h.load_max, shadow(SH_CAPACITY));
        EXPECT_EQ(h.lives, shadow(SH_LIVES));
        EXPECT_EQ(h.gun, shadow(SH_GUN));
        EXPECT_EQ(h.hydra, shadow(SH_HYDRA));
        EXPECT_EQ(h.hellfire, shadow(SH_HELLFIRE));
        EXPECT_LT(h.fuel, h.fuel_max);  // burning
        EXPECT_LT(h.armor, h.armor_max);  // hit
        EXPECT_EQ(shadow(SH_SHOTS), 4);
        int x = 0, y = 0;
        ASSERT_EQ(g->camera(&x, &y), 1);
        EXPECT_EQ(x, shadow(SH_CAMX));
        EXPECT_EQ(y, shadow(SH_CAMY));
        EXPECT_NE(x, 0);

        // Shots: the player's per button, the turret's as nobody's.
        const int hits = shadow(SH_HITS);
        ASSERT_GE(hits, 4);
        std::vector<int> player_shots;
        int turret_shots = 0;
        for (int k : hooks.fired) (k >= 0 ? player_shots.push_back(k) : (void)turret_shots++);
        EXPECT_EQ(player_shots, (std::vector<int>{0, 1, 2, 0}));
        if (i == 0) {
            EXPECT_EQ(hooks.effects, (std::vector<int>{0, 2, 14, 0}));
        } else {
            EXPECT_EQ(turret_shots, hits);
        }
        // Hits follow the turret's schedule: bullet, missile, bullet,
        // missile (the first game's second missile a table row without
        // the bullet signature).
        ASSERT_EQ((int)hooks.hits.size(), hits);
        for (int k = 0; k < hits; k++) EXPECT_EQ(hooks.hits[k], k % 2) << "hit " << k;
    }
}

TEST(GameLive, LoadRisesAtThePickupAndFallsAtTheBase) {
    // The pick-up point (300, 250) and the base (560, 420) sit in the
    // stand-ins' level; the helicopter starts at (400, 300), 16 up.
    for (int i = 0; i < g_game_count; i++) {
        const GameInfo* g = g_games[i];
        SCOPED_TRACE(g->id);
        REQUIRE_STANDIN(g);
        ASSERT_TRUE(start(g));
        take_off();
        frames(50, PAD_LEFT);   // x 300
        frames(30, PAD_UP);     // ground y 224: within reach of 250
        frames(120);
        HudStatus h;
        ASSERT_EQ(g->hud(&h), 1);
        EXPECT_GE(h.load, 3);
        EXPECT_LE(h.load, h.load_max);
        const int carried = h.load;
        frames(130, PAD_RIGHT);  // x 560
        frames(100, PAD_DOWN);   // ground y 424
        frames(100);
        ASSERT_EQ(g->hud(&h), 1);
        EXPECT_LT(h.load, carried);
    }
}

TEST(GameLive, CheatsHoldUnderFire) {
    for (int i = 0; i < g_game_count; i++) {
        const GameInfo* g = g_games[i];
        SCOPED_TRACE(g->id);
        REQUIRE_STANDIN(g);
        for (int cheat : {0, 1}) {
            SCOPED_TRACE(cheat ? "cheats on" : "cheats off");
            ASSERT_TRUE(start(g));
            g_cheat[0] = g_cheat[2] = g_cheat[3] = cheat;
            take_off();
            frames(40);  // the level start and the settle frames: in play
            ASSERT_TRUE(frame_out.hud_ok);
            HudStatus h0;
            ASSERT_EQ(g->hud(&h0), 1);
            int min_armour = h0.armor;
            for (int f = 0; f < 30 * TURRET_PERIOD; f++) {
                frames(1, f % 40 == 0 ? PAD_A : 0);
                HudStatus h;
                ASSERT_EQ(g->hud(&h), 1);
                min_armour = std::min(min_armour, h.armor);
            }
            HudStatus h;
            ASSERT_EQ(g->hud(&h), 1);
            EXPECT_GE(shadow(SH_HITS), 29);
            if (cheat) {
                // The frame callback restores what the last frame took.
                EXPECT_EQ(h.armor, h.armor_max);
                EXPECT_EQ(h.lives, h0.lives);
                EXPECT_EQ(h.gun, h0.gun);
                EXPECT_GT(shadow(SH_SHOTS), 10);
            } else {
                EXPECT_LT(h.lives, h0.lives);
                EXPECT_LT(h.gun, h0.gun);
                EXPECT_LT(min_armour, h0.armor / 2);
            }
        }
    }
}

namespace {

int tour_result = 0;
int tour_calls = 0;
int tour_step(void) {
    if (frame_out.hud_ok) {
        tour_result = game->tour(0, 1);
        tour_calls++;
    }
    return 0;
}

}  // namespace

TEST(GameLive, TourShowsTheWholeLevel) {
    for (int i = 0; i < g_game_count; i++) {
        const GameInfo* g = g_games[i];
        SCOPED_TRACE(g->id);
        REQUIRE_STANDIN(g);
        ASSERT_TRUE(start(g));
        take_off();
        frames(40);
        ASSERT_TRUE(frame_out.hud_ok);
        int x = 0, y = 0;
        ASSERT_EQ(g->tour(1, 0), 0);
        // The camera limits as the game holds them: every 8-pixel cell of
        // the area they let the screen show must pass by.
        int lim[4];
        const uint32_t cam_obj[3] = {0xFF1AA8, 0xFF133C, 0xFF1382};
        for (int k = 0; k < 4; k++) lim[k] = (int16_t)gen_read16(cam_obj[i] + 48 + 2 * k);
        const int y0 = lim[0], x0 = lim[1], y1 = lim[2] + 224, x1 = lim[3] + 320;
        const int cw = (x1 - x0) / 8, ch = (y1 - y0) / 8;
        std::vector<uint8_t> seen((size_t)(cw * ch), 0);
        before_frame = tour_step;
        tour_result = 0;
        tour_calls = 0;
        int last_y = 0;
        for (int f = 0; f < 2000 && tour_result != 2; f++) {
            frames(1);
            // The camera shows the placement of the frame before: the last
            // one is still drawn in the frame whose tour call says done.
            g->camera(&x, &y);
            last_y = y;
            // every cell the screen shows a part of
            for (int cy = (y - y0) / 8; cy < (y + 224 - y0 + 7) / 8; cy++)
                for (int cx = (x - x0) / 8; cx < (x + 320 - x0 + 7) / 8; cx++)
                    if (cx >= 0 && cx < cw && cy >= 0 && cy < ch) seen[(size_t)(cy * cw + cx)] = 1;
        }
        before_frame = nullptr;
        EXPECT_EQ(tour_result, 2);
        EXPECT_EQ(last_y, lim[2]);  // the sweep ends on y max
        EXPECT_GT(tour_calls, 400);
        int missing = 0;
        for (size_t k = 0; k < seen.size(); k++)
            if (!seen[k] && missing++ < 8) ADD_FAILURE() << "cell " << k % (size_t)cw << "," << k / (size_t)cw << " never shown";
        EXPECT_EQ(missing, 0);
    }
}

TEST(GameLive, AFlightFrameFitsTheConsolesOwnSpeed) {
    for (int i = 0; i < g_game_count; i++) {
        const GameInfo* g = g_games[i];
        SCOPED_TRACE(g->id);
        REQUIRE_STANDIN(g);
        ASSERT_TRUE(start(g));
        g_frame_insns = 8650;
        take_off();
        frames(40);  // past the level start
        vblanks.clear();
        const int tick0 = shadow(SH_TICK);
        // Busy frames: flying diagonally, a shot every other frame, the
        // turret's hits.
        for (int f = 0; f < 4 * TURRET_PERIOD; f++)
            frames(1, (uint16_t)(PAD_RIGHT | PAD_DOWN | (f % 2 ? PAD_A | PAD_B | PAD_C : 0)));
        g_frame_insns = 20000;
        frames(1);
        EXPECT_EQ(shadow(SH_TICK) - tick0, 4 * TURRET_PERIOD + 1);
        int late = 0;
        for (const Vblank& v : vblanks) late += v.busy;
        EXPECT_EQ(late, 0) << "flight frames still running at vertical blank";
    }
}
