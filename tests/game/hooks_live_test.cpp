// The host's damage hook on the three translated stand-ins: the turret's
// hits reach the damage site, and the armour the stand-in keeps afterwards
// is what the difficulty's factors and per-second cap allow.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "games/records.h"
#include "machine/bus.h"
#include "machine/cpu.h"
#include "machine/game.h"
#include "machine/hostvars.h"
#include "shell/callbacks.h"
#include "shell/hooks.h"
#include "shell/settings.h"
#include "shell/shell.h"
#include "tests/game/standin.h"

namespace {

// Runs n frames with the same buttons held and lets go of them at the end. The callbacks are set
// again before each frame, so each one starts with the host's handlers in place.
void frames(int n, uint16_t pad = 0) {
    g_pad_buttons[0] = pad;
    for (int i = 0; i < n; i++) {
        gen_vblank_cb = on_vblank;
        gen_frame_cb = on_frame;
        cpu_run_frame();
    }
    g_pad_buttons[0] = 0;
}

struct Hit {
    uint64_t frame;
    int damage, cls, result;
};
std::vector<Hit> hits;

// Stands in front of the host's hook and keeps its answer with the input behind it. The class is
// looked up through game, so game must be set before the first hit.
int recording_hook(uint32_t target, uint32_t source, int damage) {
    int r = host_damage_hook(target, source, damage);
    hits.push_back({g_frame, damage, game->hit_class(target, source), r});
    return r;
}

// What the difficulty allows for each hit in turn, worked out from the
// table: factors (bullet, missile) and the cap's share of the maximum.
std::vector<int> allowed(const std::vector<Hit>& in, int difficulty, int armor_max) {
    const float tab[2][3] = {{0.35f, 0.60f, 0.15f}, {0.55f, 0.80f, 0.25f}};
    std::vector<int> out;
    std::vector<std::pair<uint64_t, int>> taken;
    for (const Hit& h : in) {
        // These hits pass at full damage and stay out of the window: difficulty 2 has no row in
        // the table, a negative class is not a hit on the player, and a hit as large as the
        // maximum is not softened.
        if (difficulty == 2 || h.cls < 0 || h.damage >= armor_max) {
            out.push_back(h.damage);
            continue;
        }
        // Rounds to the nearest whole number but never below 1: a bullet of damage 1 at 0.35 gives
        // 0.85, which floors to 0 and is raised to 1.
        int scaled = std::max(1, (int)std::floor((float)h.damage * tab[difficulty][h.cls] + 0.5f));
        int cap = (int)((float)armor_max * tab[difficulty][2]);
        int sum = 0;
        for (auto& [f, a] : taken)
            if (h.frame - f < 60) sum += a;
        // With a maximum of 100 at difficulty 0 the cap is 15. After 12 taken in the window, a
        // scaled 6 is cut to the 3 left, and further hits give 0 until older ones are 60 frames
        // back.
        int r = sum + scaled <= cap ? scaled : std::max(0, cap - sum);
        if (r) taken.push_back({h.frame, r});
        out.push_back(r);
    }
    return out;
}

}  // namespace

TEST(HooksLive, DifficultyThroughTheDamageSite) {
    for (int i = 0; i < g_game_count; i++) {
        const GameInfo* g = g_games[i];
        SCOPED_TRACE(g->id);
        REQUIRE_STANDIN(g);
        for (int difficulty : {2, 0, 1, -1}) {   // -1: Recruit with god mode
            SCOPED_TRACE(difficulty);
            ASSERT_TRUE(standin::boot(g));
            game = g;
            use_script = 1;
            settle = 0;
            frame_out.hud_ok = 0;
            for (int& c : g_cheat) c = 0;
            if (difficulty < 0) g_cheat[0] = 1;
            g_difficulty = difficulty < 0 ? 0 : difficulty;
            clear_damage_window();
            hooks_install();
            // Set after hooks_install so that the recorder is the hook in use during the run.
            g_damage_hook = recording_hook;
            g_sfx_hook = nullptr;
            g_music_hook = nullptr;
            g_fire_hook = nullptr;
            hits.clear();
            frames(1, PAD_START);
            frames(1);
            frames(40, PAD_RIGHT);
            frames(25, PAD_UP | PAD_LEFT);
            frames(60, PAD_DOWN);
            g_damage_hook = nullptr;
            HudStatus h;
            ASSERT_EQ(g->hud(&h), 1);
            ASSERT_GE(hits.size(), 4u);
            // With god mode on, only the armour at the end counts, so the single hits are not
            // compared.
            if (difficulty < 0) {
                EXPECT_EQ(h.armor, h.armor_max);
                continue;
            }
            const std::vector<int> want = allowed(hits, difficulty, h.armor_max);
            int lost = 0;
            for (size_t k = 0; k < hits.size(); k++) {
                EXPECT_EQ(hits[k].result, want[k]) << "hit " << k;
                lost += want[k];
            }
            EXPECT_EQ(h.armor, h.armor_max - lost);
            if (difficulty != 2) {
                int raw = 0;
                for (const Hit& x : hits) raw += x.damage;
                EXPECT_LT(lost, raw);
            }
        }
    }
    game = nullptr;
    for (int& c : g_cheat) c = 0;
}
