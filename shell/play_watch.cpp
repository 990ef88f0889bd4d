/*
 * Compares the HUD and minimap readings of successive frames to keep career statistics, raise the
 * extra sound events, autosave at mission milestones and list nearby threats. play_watch_pass
 * holds the order: it checks that the HUD can be read, takes a new starting point in wt after any
 * gap, and otherwise runs the HUD, objective, rescue and threat steps against the values wt kept
 * from the pass before. The steps raise sounds through amiga_event, which spaces them out by
 * g_frame. The rotor loop is separate: rotor_loop_pass follows the console's sound channel and the
 * player's motion in rotor_frame, and mutes that channel while a sample replaces it.
 */
#include "shell/play_watch.h"

#include <SDL3/SDL.h>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "amiga/catalogue.h"
#include "amiga/mod_player.h"
#include "amiga/sfx_mixer.h"
#include "games/mem.h"
#include "machine/cpu.h"
#include "machine/game.h"
#include "machine/ym.h"
#include "shell/callbacks.h"
#include "shell/hooks.h"
#include "shell/minimap_data.h"
#include "shell/savestate.h"
#include "shell/settings.h"
#include "shell/shell.h"
#include "shell/stats.h"
#include "shell/threats.h"

// The frame from which each event may sound again, indexed by event number minus 1001.
uint64_t next_ok[8];
WatchState wt;
ObjectiveClasses watch_rescue, watch_threats;
// The last value is the starting period, the slow end of the 307 to 487 range that rotor_loop_pass
// moves in.
RotorFrame rotor_frame = {0, 0, 0, 0, 487.0f};

namespace {

// In frames: at 60 a second, 12 s and 7 s. EVENT_GAP must stay the larger, because gate_open takes
// any longer wait for a stale one.
constexpr uint64_t EVENT_GAP = 720, RESCUE_GAP = 420;

// A gate further ahead than any gap it was set with belongs to a frame
// counter that has since gone back (game switch, state load, rewind): it
// counts as open rather than muting the event until g_frame catches up.
bool gate_open(uint64_t until) { return g_frame >= until || until - g_frame > EVENT_GAP; }

bool have_row(int e) {
    for (int i = 0; i < nsfxmap; i++)
        if (sfxmap[i].effect == e && std::strcmp(sfxmap[i].game, game->id) == 0) return true;
    return false;
}

// Newest first, six at most: the move shifts five entries up and drops the sixth. A repeat of the
// front entry updates lab_last but does not fill the history with copies.
void lab_push(int e) {
    lab_last = e;
    if (lab_nhist > 0 && lab_hist[0] == e) return;
    std::memmove(&lab_hist[1], &lab_hist[0], 5 * sizeof lab_hist[0]);
    lab_hist[0] = e;
    if (lab_nhist < 6) lab_nhist++;
}

}  // namespace

// Numbers from 1001 up mean the same in every game; 0 to 31 are named for one game alone. The
// result is never null, so it can go straight into a %s.
const char* sfx_name(int n) {
    switch (n) {
        case 1001: return "objective done +";
        case 1002: return "mission start +";
        case 1003: return "low fuel +";
        case 1004: return "life lost +";
        case 1005: return "rescue call far +";
        case 1006: return "rescue call near +";
        case 1007: return "low armour +";
        case 1010: return "rotor loop";
        default: break;
    }
    if (n < 0 || n >= 32 || !game || std::strcmp(game->id, "sarnel") != 0) return "";
    switch (n) {
        case 0: return "chain gun";
        case 2: return "Hydra launch";
        case 5: return "take-off";
        case 6: return "rotor start";
        case 10: return "Hellfire hit";
        case 12: case 13: return "taking hits";
        case 14: return "Hellfire launch";
        case 17: case 25: return "helicopter destroyed";
        case 18: return "low armor";
        case 21: case 29: return "enemy fire";
        case 22: return "out of ammo";
        case 31: return "Hydra hit";
        default: return "";
    }
}

// The gate closes before a map row is looked for, so an event without a sound of its own still
// uses up its gap, and the module for a finished objective keeps to the same spacing.
void amiga_event(int e) {
    if (e < 1001 || e > 1008) return;
    if (!game || sandbox || extracting || att_on || !g_set.amiga_extras) return;
    uint64_t& gate = next_ok[e - 1001];
    if (!gate_open(gate)) return;
    // Both rescue calls share one wait: after a near call at frame 1000, neither sounds before
    // frame 1420, even if the player crosses the boundary between them.
    if (e == EV_RESCUE_FAR || e == EV_RESCUE_NEAR) {
        next_ok[EV_RESCUE_FAR - 1001] = next_ok[EV_RESCUE_NEAR - 1001] = g_frame + RESCUE_GAP;
    } else {
        gate = g_frame + EVENT_GAP;
    }
    if (SDL_getenv("SA_SFX_DEBUG")) SDL_Log("event %d %s (frame %llu)", e, sfx_name(e), (unsigned long long)g_frame);
    if (g_sound_lab) lab_push(e);
    if (have_row(e)) play_mapped(e);
    if (e == EV_OBJECTIVE_DONE && !mod_playing()) {
        const AmigaModule* m = amiga_module_at(amiga_module_find("obj"));
        if (m && m->data) {
            // Six tenths of the music setting: 50 gives 0.3.
            mod_set_volume((float)g_set.amiga_music_vol / 100.0f * 0.6f);
            std::snprintf(mus_playing, sizeof mus_playing, "obj");
            mod_start(m->data, m->size, 53267, 0);
        }
    }
}

namespace {

const char* const rescue_words[] = {"MIA",   "PILOT",   "HOSTAGE",   "PRISONER", "RESCUE",
                                    "CAPTIVE", "INSPECT", "SCIENTIST", "AGENT",    "CREW"};
// Holds every word of rescue_words too, so that people to pick up are not marked as threats. A
// word added there belongs here as well.
const char* const friendly_words[] = {"FUEL",   "AMMO",    "ARMOR",   "ARMOUR",   "REPAIR", "LANDING", "ZONE",
                                      "MIA",    "PILOT",   "HOSTAGE", "PRISONER", "RESCUE", "CAPTIVE", "INSPECT",
                                      "SCIENTIST", "AGENT", "CREW",   "BASE",     "FRIGATE", "SHIP"};

// Matches anywhere in the name and minds the case: HOSTAGE is found in "HOSTAGES". The array's
// length comes from its type, so the lists need no end marker.
template <size_t N>
bool has_any(const char* name, const char* const (&words)[N]) {
    for (const char* w : words)
        if (std::strstr(name, w)) return true;
    return false;
}

// A positive number from the environment, or fallback when unset or not one.
double env_number(const char* var, double fallback) {
    const char* v = SDL_getenv(var);
    if (!v || !*v) return fallback;
    char* end = nullptr;
    double d = std::strtod(v, &end);
    // Text after the number is ignored, so "300px" gives 300. Zero, negatives, infinity and NaN
    // all give the fallback.
    return end != v && d > 0 && std::isfinite(d) ? d : fallback;
}

// Squared distance in 64 bits: units tens of thousands of pixels away would
// wrap a 32-bit sum and look near.
int64_t dist2(int32_t ax, int32_t ay, int32_t bx, int32_t by) {
    const int64_t dx = (int64_t)ax - bx, dy = (int64_t)ay - by;
    return dx * dx + dy * dy;
}

// Counters held at the top: a stats.ini may start one there.
void count(int* c, int64_t n) {
    const int64_t v = (int64_t)*c + n;
    *c = v > INT32_MAX ? INT32_MAX : (int)v;
}

// Makes this reading the one the next pass compares with. The level, group and armour warning
// state in wt stays as it was.
void hud_store(const HudStatus& h) {
    wt.armor = h.armor;
    wt.armor_max = h.armor_max;
    wt.fuel = h.fuel;
    wt.fuel_max = h.fuel_max;
    wt.load = h.load;
    wt.load_max = h.load_max;
    wt.lives = h.lives;
    wt.gun = h.gun;
    wt.hydra = h.hydra;
    wt.hellfire = h.hellfire;
}

// Units of each objective group (objective numbers below 32) in mmd.
void group_counts(int32_t counts[32]) {
    for (int g = 0; g < 32; g++) counts[g] = 0;
    for (int i = 0; i < mmd.nunits && i < 256; i++) {
        const MinimapUnit& u = mmd.units[i];
        if (u.grouped && u.objective < 32) counts[u.objective]++;
    }
}

// A fall of 1 to 50 counts as that many shots. A rise is a refill and adds nothing, a larger fall
// is not taken for firing, and a negative count on either side is skipped.
void shots(int old_n, int new_n, int* total) {
    if (old_n < 0 || new_n < 0) return;
    const int fell = old_n - new_n;
    if (fell >= 1 && fell <= 50) count(total, fell);
}

// Compares this pass's HUD with the previous one: play time, lives,
// damage, shots, people carried and the fuel, life and armour events.
void hud_step(CareerStats* s, const HudStatus& h, int32_t delta) {
    s->play_seconds += delta / 60.0;
    const bool life_lost = h.lives < wt.lives;
    if (life_lost) {
        count(&s->lives_lost, 1);
        if (SDL_getenv("SA_DMG_LOG")) SDL_Log("life lost frame %llu", (unsigned long long)g_frame);
        rumble(1.0f, 1.0f, 700);
    } else {
        // Reached only when no life was lost, so the armour change that comes with a new life is
        // not counted as damage.
        const int d = wt.armor - h.armor;
        if (d >= 1 && d <= 4999) {
            count(&s->damage, d);
            if (SDL_getenv("SA_DMG_LOG"))
                SDL_Log("dmg %d armor %d/%d frame %llu", d, h.armor, h.armor_max, (unsigned long long)g_frame);
            // The rumble grows with the share of full armour lost: 30 out of 600 gives 0.05, so
            // strengths 0.55 and 0.45 and a length of 180. Without a known maximum, 600 stands in
            // for it.
            const float f = (float)d / (float)(h.armor_max > 0 ? h.armor_max : 600);
            rumble(4 * f + 0.35f, 4 * f + 0.25f, (int)(800 * f) + 140);
        }
    }
    shots(wt.gun, h.gun, &s->shots_guns);
    shots(wt.hydra, h.hydra, &s->shots_hydras);
    shots(wt.hellfire, h.hellfire, &s->shots_hellfires);
    const bool same_lives = h.lives == wt.lives;
    // Fires on the crossing, not on the level: with a maximum of 100, going from 26 to 25 sounds
    // and 25 to 24 does not. A changed life count is left out, since the fuel may have been reset
    // with it.
    if (h.fuel_max > 0 && h.fuel > 0 && h.fuel <= h.fuel_max / 4 && wt.fuel > h.fuel_max / 4 && same_lives)
        amiga_event(EV_LOW_FUEL);
    if (life_lost) amiga_event(EV_LIFE_LOST);
    if (h.armor_max > 0) {
        // Two thresholds keep armour that wavers around a quarter from repeating the warning. With
        // a maximum of 600 it arms above 240 or on a change of lives, and fires on falling to 150
        // or less. It disarms even when the setting keeps it silent.
        if (h.armor > (2 * h.armor_max) / 5 || !same_lives) wt.armor_armed = 1;
        if (wt.armor_armed && h.armor > 0 && h.armor <= h.armor_max / 4 && wt.armor > h.armor_max / 4 && same_lives) {
            wt.armor_armed = 0;
            if (g_set.armor_warning) amiga_event(EV_LOW_ARMOUR);
        }
    }
    // People lost along with a life are not deliveries, so a fall counts only while the lives stay
    // the same.
    if (h.load > wt.load) count(&s->picked_up, (int64_t)h.load - wt.load);
    else if (h.load < wt.load && same_lives) count(&s->delivered, (int64_t)wt.load - h.load);
    // Must come last: everything above compares with the previous values still in wt.
    hud_store(h);
}

// Missions, the furthest campaign and objective groups that emptied.
void objectives_step(CareerStats* s, int32_t delta) {
    int32_t counts[32];
    group_counts(counts);
    const int n = mmd.count < 32 ? mmd.count : 32;
    if (mmd.level != wt.level) {
        wt.level = mmd.level;
        wt.level_frames = 0;
        // load_fresh marks a level reached by loading a state. That one is neither counted as a
        // mission nor announced, and the mark is used up here.
        wt.mission_pending = load_fresh ? 0 : 1;
        load_fresh = 0;
        if (wt.mission_pending) count(&s->missions, 1);
        for (int g = 0; g < 32; g++) {
            wt.group_units[g] = counts[g];
            wt.group_gone[g] = 0;
        }
    }
    if (mmd.campaign > s->best_campaign) s->best_campaign = mmd.campaign;
    wt.level_frames += delta;
    // The mission is counted at once, but its autosave and sound wait for 120 watched frames,
    // about two seconds.
    if (wt.level_frames > 119 && wt.mission_pending) {
        wt.mission_pending = 0;
        autosave("mission start");
        amiga_event(EV_MISSION_START);
    }
    for (int g = 0; g < n; g++) {
        // Units in sight refresh the group and clear its timer, so a short disappearance does not
        // add up towards completion.
        if (counts[g] >= 1) {
            wt.group_units[g] = counts[g];
            wt.group_gone[g] = 0;
            continue;
        }
        // Zero means the group has not been seen with units on this level or is already settled.
        if (wt.group_units[g] <= 0) continue;
        char name[64] = "";
        // Without a name reader every objective reads as open.
        const int r = game->minimap_name ? game->minimap_name(g, name, sizeof name) : 0;
        if (r != 0) {
            wt.group_units[g] = 0;  // locked or done by the game itself
            continue;
        }
        wt.group_gone[g] += delta;
        // The group must stay empty for more than 44 frames, about three quarters of a second.
        // Zeroing its units then makes the completion count once.
        if (wt.group_gone[g] > 44) {
            wt.group_units[g] = 0;
            count(&s->objectives, 1);
            amiga_event(EV_OBJECTIVE_DONE);
            char reason[96];
            std::snprintf(reason, sizeof reason, "%s complete", name);
            autosave(reason);
        }
    }
}

// Names each unknown objective of the level once: keep(name) decides.
template <typename Keep>
void classify(ObjectiveClasses* c, int n, Keep keep) {
    if (c->level != mmd.level) {
        c->level = mmd.level;
        // Each entry is -1 for unknown, 0 for no and 1 for yes; filling with 0xFF bytes makes
        // signed entries read -1. Objectives whose name can't be had yet stay at -1 and are tried
        // again on later calls. Callers must have checked that minimap_name exists.
        std::memset(c->is, -1, sizeof c->is);
    }
    for (int i = 0; i < n; i++) {
        if (c->is[i] >= 0) continue;
        char name[64] = "";
        if (game->minimap_name(i, name, sizeof name) != 0) continue;
        c->is[i] = keep(i, name) ? 1 : 0;
    }
}

// Finds the nearest unit of any rescue objective and calls near or far by its distance. It works
// only on passes that land on a multiple of ten frames.
void rescue_step(void) {
    if (g_frame % 10 != 0 || !mmd.player_shown || !g_set.amiga_extras || !game->minimap_name || !game->minimap_units)
        return;
    const bool dbg = SDL_getenv("SA_SFX_DEBUG") != nullptr;
    const int n = mmd.count < 32 ? mmd.count : 32;
    classify(&watch_rescue, n, [dbg](int i, const char* name) {
        const bool r = has_any(name, rescue_words);
        if (dbg) SDL_Log("list %d \"%s\" rescue=%d", i, name, r ? 1 : 0);
        return r;
    });
    // Squared distance of the nearest unit so far, -1 while none is found. The buffer is refilled
    // for each objective, so only the distance is carried over.
    int64_t best = -1;
    for (int i = 0; i < n; i++) {
        if (watch_rescue.is[i] != 1 || !game->minimap_units(i, &watch_rescue.buf)) continue;
        const MinimapInfo& b = watch_rescue.buf;
        for (int k = 0; k < b.nunits && k < 256; k++) {
            const int64_t d = dist2(mmd.player_x, mmd.player_y, b.units[k].x, b.units[k].y);
            if (best < 0 || d < best) best = d;
        }
    }
    if (best < 0) return;
    if (dbg && g_frame % 300 == 0) SDL_Log("nearest rescue %.0f px", std::sqrt((double)best));
    const double far = env_number("SA_RESCUE_FAR", 220.0);
    // Distances are compared squared: 8100 is 90 pixels, and the default far limit of 220 is
    // 48400. A unit 100 pixels away gives 10000, so the far call.
    if (best < 8100) amiga_event(EV_RESCUE_NEAR);
    else if ((double)best < far * far) amiga_event(EV_RESCUE_FAR);
}

void threat_step(void) {
    if (g_frame % 6 != 0) return;
    // Cleared before the checks, so switching the markers off or losing the map empties the list
    // at the next sixth frame. On the frames between, the last list stands.
    threats.count = 0;
    // Two users need the list: the minimap's own threat marks, and the threat markers, which need
    // a camera and a g_difficulty of 1 or less.
    const bool wanted = (g_set.minimap && g_set.minimap_threats) ||
                        (g_difficulty <= 1 && g_set.threat_markers && game->camera);
    if (!wanted || !mmd_ok || !mmd.player_shown || !game->minimap_name || !game->minimap_units) return;
    const bool dbg = SDL_getenv("SA_THREAT_DEBUG") != nullptr;
    const int n = mmd.count < 32 ? mmd.count : 32;
    classify(&watch_threats, n, [dbg](int i, const char* name) {
        // Whatever is not known to be friendly counts as an enemy, except names that begin with a
        // digit.
        const bool enemy = !(name[0] >= '0' && name[0] <= '9') && !has_any(name, friendly_words);
        if (dbg) SDL_Log("threat list %d %s: %s", i, name, enemy ? "enemy" : "not");
        return enemy;
    });
    const double r = env_number("SA_THREAT_R", 420.0);
    const double r2 = r * r;
    for (int i = 0; i < n && threats.count < THREATS_MAX; i++) {
        if (watch_threats.is[i] != 1 || !game->minimap_units(i, &watch_threats.buf)) continue;
        const MinimapInfo& b = watch_threats.buf;
        for (int k = 0; k < b.nunits && k < 256 && threats.count < THREATS_MAX; k++) {
            const MinimapUnit& u = b.units[k];
            // A unit has two positions, and being near at either is enough, but the second counts
            // only while the unit is active.
            const bool near = (double)dist2(mmd.player_x, mmd.player_y, u.x, u.y) <= r2 ||
                              (u.active && (double)dist2(mmd.player_x, mmd.player_y, u.x2, u.y2) <= r2);
            if (!near) continue;
            const int t = threats.count++;
            threats.x[t] = u.x;
            threats.y[t] = u.y;
            threats.x2[t] = u.x2;
            threats.y2[t] = u.y2;
            threats.flag[t] = u.active;
            if (dbg) {
                char name[64] = "";
                game->minimap_name(i, name, sizeof name);
                SDL_Log("threat %s at %d,%d", name, (int)u.x2, (int)u.y2);
            }
        }
    }
}

}  // namespace

// An unreadable HUD clears wt.valid, so the next good reading becomes a starting point instead of
// being compared with old values.
void play_watch_pass(void) {
    if (!game || !game->hud || att_on || sandbox || extracting) return;
    HudStatus h{};
    if (!frame_out.hud_ok || !game->hud(&h)) {
        wt.valid = 0;
        return;
    }
    resume_worthy = 1;
    CareerStats* s = stats_for(game->id);
    // The signed cast makes a counter that went back show as negative: from 1000 to 900 gives
    // -100, which the test below turns into a new starting point.
    const int32_t delta = (int32_t)(g_frame - wt.last_frame);
    wt.last_frame = g_frame;
    if (delta < 1 || delta > 30 || !wt.valid || !watch_reset) {
        // A pause, a rewind, a load or a gap: a new starting point, never
        // play time, damage or shots.
        hud_store(h);
        wt.valid = 1;
        // After a reset the current level and groups are adopted as they are, so no mission is
        // counted for them. After a mere gap they are kept, and a level that changed meanwhile is
        // still noticed by objectives_step.
        if (!watch_reset && mmd_ok) {
            load_fresh = 0;
            wt.level = mmd.level;
            wt.mission_pending = 0;
            group_counts(wt.group_units);
            std::memset(wt.group_gone, 0, sizeof wt.group_gone);
        }
        watch_reset = 1;
        return;
    }
    hud_step(s, h, delta);
    if (mmd_ok) {
        objectives_step(s, delta);
        rescue_step();
    }
    // Runs without a valid map too, because it has to empty the threat list then.
    threat_step();
    if (g_frame - wt.last_save > 3600) {
        // Set before the attempt, so a failed save is tried again after another 3600 frames, about
        // a minute, rather than on every pass.
        wt.last_save = g_frame;
        if (!stats_save(stats_path)) say("Could not save the career statistics");
    }
}

namespace {

// The first game's player object and its motion record.
constexpr uint32_t PLAYER_FLAG = 0xFF251D, PLAYER_WORD = 0xFF251E;

const SfxMapEntry* rotor_row(void) {
    for (int i = 0; i < nsfxmap; i++)
        if (sfxmap[i].effect == EV_ROTOR && std::strcmp(sfxmap[i].game, game->id) == 0) return &sfxmap[i];
    return nullptr;
}

// A rate from the user's map row can be anything; the mixer takes ints.
int loop_rate(double hz) { return hz >= 2147483647.0 ? 2147483647 : hz > 0 ? (int)hz : 0; }

// Leaves the channel mute alone; callers that give the sound back to the console clear it
// themselves. When the loop is already off it does nothing, so the log line appears once per stop.
void rotor_stop(const char* why) {
    if (!rotor_frame.on) return;
    if (SDL_getenv("SA_SFX_DEBUG")) SDL_Log("%s (frame %llu)", why, (unsigned long long)g_frame);
    sfx_stop(EV_ROTOR);
    sfx_stop(EV_ROTOR_RIGHT);
    rotor_frame.on = 0;
}

}  // namespace

void rotor_loop_end(void) {
    rotor_stop("rotor off");
    ymfm_chan_mute &= ~0x10u;
}

void rotor_loop_pass(void) {
    RotorFrame& r = rotor_frame;
    const uint64_t level = ymfm_chan_level[4];
    // The channel level is a running total, so its growth since the last pass shows whether the
    // channel sounded. If the total has dropped it started again, and the new value is itself the
    // growth.
    const uint64_t rise = level >= r.last ? level - r.last : level;
    r.last = level;
    r.quiet = rise > 3000 ? 0 : r.quiet + 1;
    const int hud_ok = frame_out.hud_ok;
    // A readable HUD sets the context at once. Without one it holds while the rotor is still
    // heard, and ends after more than five quiet passes.
    if (hud_ok || r.quiet > 5) r.ctx = hud_ok ? 1 : 0;

    const SfxMapEntry* row = nullptr;
    const AmigaSample* sample = nullptr;
    if (game && std::strcmp(game->id, "sarnel") == 0 && r.ctx && !att_on && !sandbox && !extracting &&
        g_set.amiga_sfx) {
        row = rotor_row();
        const int32_t k = row ? amiga_sample_find(row->sample) : -1;
        sample = k >= 0 ? amiga_sample_at(k) : nullptr;
    }
    if (!sample || !sample->data) {
        rotor_stop("rotor context lost");
        ymfm_chan_mute &= ~0x10u;
        return;
    }
    // The console's own rotor stays silent while the sample stands in for it.
    ymfm_chan_mute |= 0x10u;

    float v = 0, bank = 0;
    bool airborne = false;
    if (game_rd8(PLAYER_FLAG) == 0xFF) {
        // The game keeps 16-bit addresses; the high byte 0xFF puts them in the console's work RAM.
        const uint32_t obj = 0xFF0000u | game_rd16(PLAYER_WORD);
        if (game_rd8(obj + 0x29) == 0xFF) {
            const uint32_t rec = 0xFF0000u | game_rd16(game_addr_add(obj, 0x2A));
            // Velocities are signed 16.16 fixed point: 0x18000 is 1.5.
            const double vx = (int32_t)game_rd32(game_addr_add(rec, 0x18)) / 65536.0;
            const double vy = (int32_t)game_rd32(game_addr_add(rec, 0x1C)) / 65536.0;
            const double speed = std::sqrt(vx * vx + vy * vy) / 1.37;
            // The speed is capped at 1.2, so v stays between 0 and 64.8.
            v = (float)((speed < 1.2 ? speed : 1.2) * 54.0);
            // A step of one thirty-second, held to the range -1 to 1: a stored 16 gives 0.5.
            bank = (float)game_rds16(game_addr_add(rec, 0x14)) * 0.03125f;
            bank = bank < -1 ? -1 : bank > 1 ? 1 : bank;
            airborne = (int32_t)game_rd32(game_addr_add(rec, 8)) > 0xC0000;
        }
    }
    // The rotor spins up faster than it slows down: 36 passes from 487 to 307 in the air, 180
    // passes back.
    if (airborne) r.period = r.period - 5 > 307 ? r.period - 5 : 307;
    else r.period = r.period + 1 < 487 ? r.period + 1 : 487;
    // At full volume setting this runs from 0.05 when hovering to about 0.068 at the speed cap.
    const float vol = (float)g_set.amiga_vol / 100.0f * (v * 0.125f + 23.0f) / 23.0f * 0.05f;

    if (r.quiet < 6) {
        if (!r.on) {
            if (SDL_getenv("SA_SFX_DEBUG")) SDL_Log("rotor on (frame %llu)", (unsigned long long)g_frame);
            if (hud_ok && g_sound_lab) lab_push(EV_ROTOR);
        }
        const double hz = row->rate;
        // A shorter period plays faster: 480 gives the row's own rate, 307 about 1.56 times it.
        // Banking shifts the two sides by up to 14 in opposite directions, so they drift apart in
        // pitch. The divisor stays above 228, as v is at most 64.8.
        const int left = loop_rate(3546895.0 / (r.period - v + 14 * bank) * hz / 7389.365);
        const int right = loop_rate(3546895.0 / (r.period - v - 14 * bank) * hz / 7389.365);
        sfx_loop_pan(EV_ROTOR, sample->data, sample->length, left, vol, -0.6f);
        sfx_loop_pan(EV_ROTOR_RIGHT, sample->data, sample->length, right, vol, 0.6f);
        r.on = 1;
    } else {
        // The mute stays on here, so the console's rotor is not heard when the sound resumes.
        rotor_stop("rotor off");
    }
}
