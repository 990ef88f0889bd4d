#include "shell/play_watch.h"

#include <SDL3/SDL.h>
#include <cstdio>
#include <cstring>

#include "amiga/catalogue.h"
#include "amiga/mod_player.h"
#include "machine/cpu.h"
#include "machine/game.h"
#include "shell/callbacks.h"
#include "shell/hooks.h"
#include "shell/settings.h"
#include "shell/shell.h"

uint64_t next_ok[8];

namespace {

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

void lab_push(int e) {
    lab_last = e;
    if (lab_nhist > 0 && lab_hist[0] == e) return;
    std::memmove(&lab_hist[1], &lab_hist[0], 5 * sizeof lab_hist[0]);
    lab_hist[0] = e;
    if (lab_nhist < 6) lab_nhist++;
}

}  // namespace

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

void amiga_event(int e) {
    if (e < 1001 || e > 1008) return;
    if (!game || sandbox || extracting || att_on || !g_set.amiga_extras) return;
    uint64_t& gate = next_ok[e - 1001];
    if (!gate_open(gate)) return;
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
            mod_set_volume((float)g_set.amiga_music_vol / 100.0f * 0.6f);
            std::snprintf(mus_playing, sizeof mus_playing, "obj");
            mod_start(m->data, m->size, 53267, 0);
        }
    }
}
