/*
 * Lets a player swap the running game's sound effects and songs for Amiga ones by key press, and
 * draws a panel showing the current choices. sound_lab_event sends a key to effect_key or
 * music_key, which edit the row for the last effect or song heard, save the table and play the
 * result. sound_lab_draw reads the same tables and the lab_ history on each call, so a change
 * shows at once. Both entry points stop when the lab is off or no game is loaded, and the helpers
 * rely on that when they read game->id.
 */
#include "shell/screens/sound_lab.h"

#include <cstdio>
#include <cstring>

#include "amiga/catalogue.h"
#include "machine/game.h"
#include "shell/clock.h"
#include "shell/hooks.h"
#include "shell/play_watch.h"
#include "shell/settings.h"
#include "shell/shell.h"
#include "shell/sound_lab_switch.h"
#include "shell/sound_maps.h"
#include "shell/ui.h"

namespace {

// 1.5 seconds, added to the clock to give the time at which the highlight ends.
constexpr uint64_t FLASH_NS = 1500000000ull;
const char* const NO_DISKS = "Add your Amiga disks first (Settings > Audio)";

// Entry 0 belongs to "fx 1", so sound_lab_sample_label looks up n - 1.
const char* const fx_names[26] = {
    "gun pop", "rotor", "explosion", "launch", "beep", "voice \"Over here!\"", "voice \"Help!\"", "buzz",
    "buzzer", "cry", "scream", "low thud", "knock", "gun pop 2", "buzzer 2", "big explosion", "crack",
    "bang", "short explosion", "sharp bang", "pop", "low pop", "twang", "slam", "voice \"Warning\"",
    "voice \"Mission complete\"",
};

constexpr SDL_FColor rgba(int r, int g, int b, int a) {
    return SDL_FColor{(float)r / 255.0f, (float)g / 255.0f, (float)b / 255.0f, (float)a / 255.0f};
}

bool is_sarnel(void) { return game && std::strcmp(game->id, "sarnel") == 0; }

// Rows of all games share one table, so both the effect and the game id must match. The result
// points into the table, and callers edit the row through it.
SfxMapEntry* effect_row(int effect) {
    for (int i = 0; i < nsfxmap; i++)
        if (sfxmap[i].effect == effect && std::strcmp(sfxmap[i].game, game->id) == 0) return &sfxmap[i];
    return nullptr;
}

MusicMapEntry* song_row(int song) {
    for (int i = 0; i < nmusmap; i++)
        if (musmap[i].song == song && std::strcmp(musmap[i].game, game->id) == 0) return &musmap[i];
    return nullptr;
}

// Takes the next free row and clears it before filling it in. A full table gives null, and nothing
// reaches the file until the caller writes the map.
SfxMapEntry* append_effect_row(int effect, const char* sample, int rate) {
    if (nsfxmap >= SFXMAP_MAX) return nullptr;
    SfxMapEntry& r = sfxmap[nsfxmap++];
    std::memset(&r, 0, sizeof r);
    std::snprintf(r.game, sizeof r.game, "%s", game->id);
    r.effect = effect;
    std::snprintf(r.sample, sizeof r.sample, "%s", sample);
    r.rate = rate;
    return &r;
}

// The mathematical modulo: the step left from the first sample lands on the
// last one.
int wrap(int v, int count) { return ((v % count) + count) % count; }

// '0' and the sample and pitch keys; false when nothing changed.
bool effect_key(SDL_Scancode sc) {
    SfxMapEntry* row = effect_row(lab_last);
    if (sc == SDL_SCANCODE_0) {
        // A new row says "genesis" outright: an empty sample would write a
        // line the reader cannot take back.
        if (!row) row = append_effect_row(lab_last, "genesis", 11025);
        if (!row) return false;
        std::snprintf(row->sample, sizeof row->sample, "genesis");
        // The row is now the player's own choice, so the panel stops marking it as a default.
        row->builtin = 0;
        sfx_map_write(sfxmap_path);
        return true;
    }
    const int count = amiga_sample_count();
    bool fresh = false;
    if (!row) {
        // Index 0 exists because sound_lab_event turns the key away when there are no samples.
        const AmigaSample* first = amiga_sample_at(0);
        row = append_effect_row(lab_last, first->name, first->rate > 0 ? first->rate : 11025);
        if (!row) return false;
        fresh = true;
    }
    // The first bracket press on an unmapped effect plays the first sample instead of stepping
    // past it. Treated as a replay, it keeps the index at 0.
    if (fresh && (sc == SDL_SCANCODE_LEFTBRACKET || sc == SDL_SCANCODE_RIGHTBRACKET)) sc = SDL_SCANCODE_BACKSLASH;
    row->builtin = 0;
    const int c = amiga_sample_find(row->sample);
    // A row naming "genesis" or an unknown sample has no index, so it starts at the first sample;
    // the left bracket starts at the last. With 40 samples, stepping right from 39 wraps to 0 and
    // left from 0 to 39.
    int pick = c < 0 ? 0 : c;
    if (sc == SDL_SCANCODE_RIGHTBRACKET) pick = c < 0 ? 0 : wrap(c + 1, count);
    if (sc == SDL_SCANCODE_LEFTBRACKET) pick = c < 0 ? count - 1 : wrap(c - 1, count);
    const AmigaSample* s = amiga_sample_at(pick);
    // Stepping to another sample takes that sample's own rate and drops earlier pitch changes.
    // Replay and the pitch keys keep the row's rate, as does a sample without one.
    if ((sc == SDL_SCANCODE_RIGHTBRACKET || sc == SDL_SCANCODE_LEFTBRACKET) && s->rate > 0) row->rate = s->rate;
    std::snprintf(row->sample, sizeof row->sample, "%s", s->name);
    if (sc == SDL_SCANCODE_MINUS) {
        // 1.0595 is about one semitone. Adding 0.5 rounds to nearest, so 11025 goes down to 10406
        // and the next step up returns to 11025; truncating would let the pitch drift down.
        row->rate = (int)(row->rate / 1.0595 + 0.5);
        if (row->rate < 2000) row->rate = 2000;
    } else if (sc == SDL_SCANCODE_EQUALS) {
        row->rate = (int)(row->rate * 1.0595 + 0.5);
        if (row->rate > 44100) row->rate = 44100;
    }
    sfx_map_write(sfxmap_path);
    play_mapped(lab_last);
    return true;
}

void music_key(SDL_Scancode sc) {
    if (lab_mus < 0) {
        say("Sound Lab: no song has played yet");
        return;
    }
    const int k = amiga_module_count();
    if (k == 0) {
        say(NO_DISKS);
        return;
    }
    const char* now = music_module(lab_mus);
    const int idx = now ? amiga_module_find(now) : -1;
    // The choices form a ring of k + 1 places: 0 is Genesis and 1 to k are the modules. With three
    // modules, stepping on from place 3 gives 4 % 4 = 0, and stepping back from 0 gives 3.
    const int p = idx < 0 ? 0 : 1 + idx;
    const int q = sc == SDL_SCANCODE_PERIOD ? (p + 1) % (k + 1) : (p + k) % (k + 1);
    const char* name = q == 0 ? "genesis" : amiga_module_at(q - 1)->name;
    MusicMapEntry* row = song_row(lab_mus);
    // A song without a row gets one if there is room. With a full table row stays null, and the
    // choice is not saved.
    if (!row && nmusmap < MUSMAP_MAX) {
        row = &musmap[nmusmap++];
        std::memset(row, 0, sizeof *row);
        std::snprintf(row->game, sizeof row->game, "%s", game->id);
        row->song = lab_mus;
    }
    if (row) {
        std::snprintf(row->module, sizeof row->module, "%s", name);
        music_map_write(musmap_path);
    }
    // Stops the current music before starting the new, so two songs do not overlap. Choosing
    // Genesis, or having Amiga music switched off, starts nothing here.
    stop_music_players();
    if (q != 0 && g_set.amiga_music) music_play(lab_mus);
    lab_flash = clock_now_ns() + FLASH_NS;
}

}  // namespace

const char* sound_lab_song_name(int t) {
    if (!is_sarnel()) return "";
    // The larger limit must come first: 350000 is also above 100000 and would otherwise read as
    // "briefing".
    if (t >= 300000) return "game over";
    if (t >= 100000) return "briefing";
    switch (t) {
        case 2: return "mission failed";
        case 3: return "bunker";
        case 9: return "story";
        case 10:
        case 108: return "ending";
        case 105: return "Orvel logo, title";
        case 107: return "refinery";
        case 117: return "title";
        case 118: return "campaign complete";
        case 7280: return "life lost";
        default: return "";
    }
}

void sound_lab_sample_label(const char* desc, char* out, int size) {
    int n = 0, used = 0;
    if (!desc || !desc[0]) {
        std::snprintf(out, (size_t)size, "Amiga");
        return;
    }
    // The %n stores how much was read without adding to the result, so the check on desc[used]
    // demands that nothing follows the number. "fx 3" becomes "fx 3 explosion", while "fx 3b" and
    // "fx 27" are copied unchanged.
    if (std::sscanf(desc, "fx %d%n", &n, &used) == 1 && desc[used] == 0 && n >= 1 && n <= 26)
        std::snprintf(out, (size_t)size, "fx %d %s", n, fx_names[n - 1]);
    else
        std::snprintf(out, (size_t)size, "%s", desc);
}

int sound_lab_event(const SDL_Event* e) {
    // Held keys are ignored, so one press makes one step and one file write. The return value is 1
    // when the key was used up here and 0 when it is left for others.
    if (!g_sound_lab || !game || e->type != SDL_EVENT_KEY_DOWN || e->key.repeat) return 0;
    const SDL_Scancode sc = e->key.scancode;
    switch (sc) {
        case SDL_SCANCODE_COMMA:
        case SDL_SCANCODE_PERIOD:
            music_key(sc);
            return 1;
        case SDL_SCANCODE_0:
        case SDL_SCANCODE_MINUS:
        case SDL_SCANCODE_EQUALS:
        case SDL_SCANCODE_LEFTBRACKET:
        case SDL_SCANCODE_RIGHTBRACKET:
        case SDL_SCANCODE_BACKSLASH:
            // Before any effect has played there is nothing to edit, so the key is passed on.
            if (lab_last < 0) return 0;
            if (amiga_sample_count() == 0) {
                say(NO_DISKS);
                return 1;
            }
            if (effect_key(sc)) lab_flash = clock_now_ns() + FLASH_NS;
            return 1;
        default: return 0;
    }
}

void sound_lab_draw(void) {
    if (!g_sound_lab || !game) return;
    static const SDL_FColor fill = rgba(14, 17, 12, 200), outline = rgba(196, 164, 98, 200),
                            gold = rgba(196, 164, 98, 255), grey = rgba(150, 148, 132, 255),
                            plain = rgba(232, 226, 210, 255), lit = rgba(255, 214, 72, 255),
                            older = rgba(170, 166, 150, 255);
    const float lh = ui_line_h(0);
    // The height grows with the history and adds five text lines, three of which are the header,
    // plus a 16 unit margin.
    ui_panel(790, 20, 470, (float)(lab_nhist + 5) * lh + 16, 8, &fill, &outline);
    float y = 28;
    char line[200];
    std::snprintf(line, sizeof line, "SOUND LAB  %d Amiga samples  %d assigned", (int)amiga_sample_count(), (int)nsfxmap);
    ui_text(0, 802, y, &gold, line);
    y += lh;
    ui_text(0, 802, y, &grey, "[ ] sample   - = pitch   0 Genesis   \\ replay   , . music");
    y += lh;
    if (lab_mus < 0) {
        std::snprintf(line, sizeof line, "Song: none yet (%d Amiga songs)", (int)amiga_module_count());
    } else {
        const char* m = music_module(lab_mus);
        std::snprintf(line, sizeof line, "Song %d %s: %s%s", (int)lab_mus, sound_lab_song_name(lab_mus),
                      m ? "Amiga " : "Genesis", m ? m : "");
    }
    ui_text(0, 802, y, &plain, line);
    y += lh;
    if (lab_last < 0) {
        ui_text(0, 802, y, &plain, "Play: the next sound effect shows here.");
        return;
    }
    // Index 0 is treated as the latest effect: it alone can light up after a change, and the rows
    // below use the older colour.
    const bool flashing = clock_now_ns() < lab_flash;
    for (int i = 0; i < lab_nhist; i++) {
        const int e = lab_hist[i];
        const SfxMapEntry* row = effect_row(e);
        // An effect without a row, one set to "genesis" and one naming a missing sample all give
        // -1 and are listed as Genesis.
        const int idx = row ? amiga_sample_find(row->sample) : -1;
        if (idx >= 0) {
            char label[64];
            sound_lab_sample_label(amiga_sample_at(idx)->description, label, sizeof label);
            // The sample number is shown counting from 1, so catalogue index 0 appears as 1.
            std::snprintf(line, sizeof line, "#%-2d %-16s %2d %-26s %d Hz%s", e, sfx_name(e), idx + 1, label,
                          (int)row->rate, row->builtin ? " (default)" : "");
        } else {
            std::snprintf(line, sizeof line, "#%-2d %-16s Genesis", e, sfx_name(e));
        }
        ui_text(0, 802, y, i > 0 ? &older : flashing ? &lit : &plain, line);
        y += lh;
    }
}
