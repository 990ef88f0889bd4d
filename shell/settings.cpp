/*
 * Loads, clamps, applies and saves the record g_set. One key table drives the defaults, reading,
 * writing and lookups by index, so a new setting needs a field, a table row and a higher
 * SETTINGS_KEYS. Applying settles difficulty and edition first, since both may alter g_set, then
 * pushes values to SDL and the bound hooks, and writes the file last. Variables holding the last
 * pushed values let a step tell a change from a repeat. Bind the path, host objects and hooks
 * before the first apply.
 */
#include "shell/settings.h"
#include "shell/textline.h"

#include <SDL3/SDL.h>
#include <cstdio>
#include <cstring>

#include "common/files.h"


Settings g_set;
int32_t g_difficulty = 1;
// Differs from g_difficulty only while a change of difficulty waits for apply_difficulty to pick
// it up.
int32_t difficulty_set = 1;

namespace {

// Ties a file key to its field. The member pointer carries no record, so a row serves g_set and
// whatever record a caller passes to settings_field.
struct KeyDef {
    const char* name;
    int32_t Settings::*field;
    int32_t def, lo, hi;  // a 0..1 range is a switch: above 0 loads as 1
};

// settings.ini's keys in the order the file lists them.
const KeyDef keys[SETTINGS_KEYS] = {
    {"window_mode", &Settings::window_mode, 0, 0, 2},
    {"fullscreen_mode", &Settings::fullscreen_mode, -1, -1, 999},
    {"window_w", &Settings::window_w, 896, 320, 16384},
    {"window_h", &Settings::window_h, 672, 224, 16384},
    {"vsync", &Settings::vsync, 1, 0, 1},
    {"show_fps", &Settings::show_fps, 0, 0, 1},
    {"renderer", &Settings::renderer, 0, 0, 2},
    {"aspect", &Settings::aspect, 0, 0, 2},
    {"scaling", &Settings::scaling, 0, 0, 3},
    {"scanlines", &Settings::scanlines, 0, 0, 3},
    {"sprite_flicker", &Settings::sprite_flicker, 1, 0, 1},
    {"widescreen", &Settings::widescreen, 0, 0, 5},
    {"volume", &Settings::volume, 80, 0, 100},
    {"fm_level", &Settings::fm_level, 100, 0, 150},
    {"psg_level", &Settings::psg_level, 100, 0, 150},
    {"mute_unfocused", &Settings::mute_unfocused, 0, 0, 1},
    {"ff_speed", &Settings::ff_speed, 4, 2, 8},
    {"pause_unfocused", &Settings::pause_unfocused, 0, 0, 1},
    {"hd_graphics", &Settings::hd_graphics, 1, 0, 1},
    {"hd_dump", &Settings::hd_dump, 0, 0, 1},
    {"authentic_speed", &Settings::authentic_speed, 0, 0, 1},
    {"status_hud", &Settings::status_hud, 1, 0, 1},
    {"launcher_intros", &Settings::launcher_intros, 1, 0, 1},
    {"continue_prompt", &Settings::continue_prompt, 1, 0, 1},
    {"difficulty", &Settings::difficulty, 1, 0, 2},
    {"crt", &Settings::crt, 0, 0, 3},
    {"crt_curved", &Settings::crt_curved, 0, 0, 1},
    {"strafe_speed", &Settings::strafe_speed, 0, 0, 2},
    {"rstick_strafe", &Settings::rstick_strafe, 1, 0, 1},
    {"minimap_pos", &Settings::minimap_pos, 1, 0, 3},
    {"hud_pos", &Settings::hud_pos, 0, 0, 3},
    {"hud_scale", &Settings::hud_scale, 100, 50, 200},
    {"minimap_threats", &Settings::minimap_threats, 0, 0, 1},
    {"threat_markers", &Settings::threat_markers, 1, 0, 1},
    {"armor_warning", &Settings::armor_warning, 1, 0, 1},
    {"minimap", &Settings::minimap, 1, 0, 1},
    {"minimap_size", &Settings::minimap_size, 24, 0, 60},
    {"hd_style", &Settings::hd_style, 1, 0, 1},
    {"rewind", &Settings::rewind, 1, 0, 1},
    {"autosave", &Settings::autosave, 1, 0, 1},
    {"rumble", &Settings::rumble, 70, 0, 100},
    {"edition", &Settings::edition, 2, 0, 3},
    {"amiga_sfx", &Settings::amiga_sfx, 1, 0, 1},
    {"amiga_vol", &Settings::amiga_vol, 100, 0, 150},
    {"amiga_music", &Settings::amiga_music, 1, 0, 1},
    {"amiga_music_vol", &Settings::amiga_music_vol, 100, 0, 150},
    {"custom_music", &Settings::custom_music, 1, 0, 1},
    {"custom_music_vol", &Settings::custom_music_vol, 100, 0, 150},
    {"amiga_intro", &Settings::amiga_intro, 1, 0, 1},
    {"amiga_extras", &Settings::amiga_extras, 1, 0, 1},
    {"amiga_cutscenes", &Settings::amiga_cutscenes, 1, 0, 1},
};

const char header[] =
    "# Sarnel Vantor HD settings. Change these from the pause menu (Esc / Back).\n[settings]\n";

// Extension per side of the fixed widescreen choices (off, 16:10, 16:9,
// 21:9, 32:9).
const int ws_ext_px[5] = {0, 32, 56, 120, 272};

char apply_path[1024];
SDL_Window* host_window;
SDL_Renderer* host_renderer;
SDL_AudioStream* host_stream;
SettingsHooks hooks;

// What apply_settings last pushed; -1 / -2 until the first call.
int32_t prev_edition = -1, prev_sfx = -1, prev_music = -1, prev_intro = -1, prev_extras = -1,
        prev_cutscenes = -1;
// -2 lies outside both settings' ranges (fullscreen_mode may be -1), so the first apply with a
// window gets past the equality check.
int32_t applied_mode = -2, applied_fs = -2;
// The all-on preset last in force (Amiga or Remaster), so switches turned
// back to all on show that edition again rather than Custom.
int32_t last_all_on = 2;

// Takes 64 bits so that clamping comes before narrowing: a volume of 4294967297 ends at 100, where
// narrowing first would give 1.
int32_t clamp32(int64_t v, int32_t lo, int32_t hi) { return v < lo ? lo : v > hi ? hi : (int32_t)v; }

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// " key = number": key of 1-63 lower-case letters and underscores, a
// decimal integer with optional sign; text after the number is ignored.
// The number saturates instead of overflowing, so clamping sees its sign.
bool parse_line(const char* s, char* key, int64_t* value) {
    while (is_blank(*s)) s++;
    int n = 0;
    while ((*s >= 'a' && *s <= 'z') || *s == '_') {
        // 63 letters and the terminator fill the caller's 64-byte key.
        if (n == 63) return false;
        key[n++] = *s++;
    }
    if (n == 0) return false;
    key[n] = 0;
    while (is_blank(*s)) s++;
    if (*s++ != '=') return false;
    while (is_blank(*s)) s++;
    bool neg = false;
    if (*s == '+' || *s == '-') neg = *s++ == '-';
    if (*s < '0' || *s > '9') return false;
    int64_t v = 0;
    // Growth stops once v reaches 2^40, so v stays below about 1.1e13 and cannot overflow; further
    // digits are still consumed.
    for (; *s >= '0' && *s <= '9'; s++)
        if (v < (int64_t)1 << 40) v = v * 10 + (*s - '0');
    *value = neg ? -v : v;
    return true;
}

// Writes the header and the table's keys, nothing else: unknown keys and remarks in the old file
// are not carried over.
int write_settings(FILE* f, void*) {
    std::fputs(header, f);
    for (const KeyDef& k : keys) std::fprintf(f, "%s = %d\n", k.name, (int)(g_set.*k.field));
    return !std::ferror(f);
}

void clear_damage_window(void) {
    if (hooks.clear_damage_window) hooks.clear_damage_window();
}
void module_player_stop(void) {
    if (hooks.music_stop) hooks.music_stop();
}
void module_player_volume(float v) {
    if (hooks.music_volume) hooks.music_volume(v);
}
void publish_sprite_limit(int32_t on) {
    if (hooks.sprite_limit) hooks.sprite_limit(on);
}
void publish_frame_budget(uint32_t insns) {
    if (hooks.frame_budget) hooks.frame_budget(insns);
}
void publish_widescreen(int ext) {
    if (hooks.widescreen) hooks.widescreen(ext);
}
void publish_sound_levels(int32_t fm, int32_t psg) {
    if (hooks.sound_levels) hooks.sound_levels(fm, psg);
}

// g_difficulty leads here: a new value there is clamped and copied into the record, so 5 makes all
// three variables 2. Editing g_set.difficulty alone changes nothing in this step.
void apply_difficulty(void) {
    if (g_difficulty == difficulty_set) return;
    int32_t d = clamp32(g_difficulty, 0, 2);
    difficulty_set = g_difficulty = g_set.difficulty = d;
    clear_damage_window();
}

}  // namespace

// Only the number of non-zero switches counts, not their order: five on with all_on 1 gives 1,
// five on with all_on 3 gives 2, and four on gives 3.
int32_t settings_edition_of(const int32_t sw[5], int32_t all_on) {
    int on = 0;
    for (int i = 0; i < 5; i++) on += sw[i] != 0;
    if (on == 0) return 0;
    if (on == 5) return all_on == 1 ? 1 : 2;
    return 3;
}

namespace {

// Keeps the edition and its five switches in step both ways. A changed edition sets the switches
// and wins if both changed; Custom (3) leaves them alone. Otherwise a changed switch recomputes
// the edition: from 2, turning music off gives 3, and turning it on again gives 2 through
// last_all_on. The first call finds only -1 in the previous values, so it keeps the loaded
// combination as it is.
void apply_edition(void) {
    Settings& s = g_set;
    if (prev_edition != -1 && s.edition != prev_edition) {
        if (s.edition != 3) {
            int32_t on = s.edition == 0 ? 0 : 1;
            s.amiga_sfx = s.amiga_music = s.amiga_intro = s.amiga_cutscenes = s.amiga_extras = on;
        }
    } else {
        const int32_t now[5] = {s.amiga_sfx, s.amiga_music, s.amiga_intro, s.amiga_extras, s.amiga_cutscenes};
        // Must list the switches in the same order as now, because the two are compared index by
        // index.
        const int32_t was[5] = {prev_sfx, prev_music, prev_intro, prev_extras, prev_cutscenes};
        for (int i = 0; i < 5; i++)
            if (was[i] != -1 && now[i] != was[i]) {
                s.edition = settings_edition_of(now, last_all_on);
                break;
            }
    }
    if (s.edition == 1 || s.edition == 2) last_all_on = s.edition;
    prev_intro = s.amiga_intro;
    prev_extras = s.amiga_extras;
    prev_cutscenes = s.amiga_cutscenes;
    // Reads prev_music before it is updated below, so the first call never stops the player. Later
    // calls repeat the stop as long as the switch is off.
    if (prev_music != -1 && s.amiga_music == 0) module_player_stop();
    module_player_volume((float)s.amiga_music_vol / 100.0f);
    prev_edition = s.edition;
    prev_sfx = s.amiga_sfx;
    prev_music = s.amiga_music;
}

void apply_window_mode(void) {
    if (!host_window) return;
    if (g_set.window_mode == applied_mode && g_set.fullscreen_mode == applied_fs) return;
    // Recorded before SDL is asked, so a refused mode is not tried again until one of the two
    // settings changes.
    applied_mode = g_set.window_mode;
    applied_fs = g_set.fullscreen_mode;
    if (g_set.window_mode == 0) {
        SDL_SetWindowFullscreen(host_window, false);
        return;
    }
    if (g_set.window_mode == 1) {
        // In SDL3 a null mode means borderless fullscreen at the desktop's resolution.
        SDL_SetWindowFullscreenMode(host_window, nullptr);
    } else {
        SDL_DisplayID disp = SDL_GetDisplayForWindow(host_window);
        int count = 0;
        SDL_DisplayMode** modes = SDL_GetFullscreenDisplayModes(disp, &count);
        // The setting is an index into this display's list. -1, or an index saved on a display
        // with more modes, falls back to the desktop mode.
        if (modes && g_set.fullscreen_mode >= 0 && g_set.fullscreen_mode < count) {
            SDL_SetWindowFullscreenMode(host_window, modes[g_set.fullscreen_mode]);
        } else {
            const SDL_DisplayMode* desk = SDL_GetDesktopDisplayMode(disp);
            if (desk) SDL_SetWindowFullscreenMode(host_window, desk);
        }
        // The list is one allocation, so a single free releases the modes too; it must come after
        // the last use of an entry.
        SDL_free(modes);
    }
    SDL_SetWindowFullscreen(host_window, true);
}

}  // namespace

void settings_defaults(Settings* s) {
    for (const KeyDef& k : keys) s->*k.field = k.def;
}

// Defaults go in first, so a missing file, key or number leaves a usable value. Unknown keys are
// skipped, and of a repeated key the last line wins.
int settings_load(const char* path) {
    settings_defaults(&g_set);
    FILE* f = file_open_read(path, INI_FILE_MAX, nullptr);
    if (!f) return 0;
    char line[256];
    while (read_text_line(f, line, sizeof line)) {
        if (line[0] == '#' || line[0] == '[') continue;
        char key[64];
        int64_t v;
        if (!parse_line(line, key, &v)) continue;
        for (const KeyDef& k : keys)
            if (std::strcmp(key, k.name) == 0) {
                g_set.*k.field = clamp32(v, k.lo, k.hi);
                break;
            }
    }
    std::fclose(f);
    return 1;
}

int settings_save(const char* path) { return file_replace(path, write_settings, nullptr); }

// Bind the hooks before this, or the damage window is not cleared at start-up.
int settings_startup(const char* path) {
    int found = settings_load(path);
    if (!found) settings_save(path);
    difficulty_set = g_difficulty = clamp32(g_set.difficulty, 0, 2);
    clear_damage_window();
    static const int32_t old_sizes[3] = {24, 32, 42};
    // A stored 1 becomes 32, while 3 to 60 already count as percent. The results lie above 2, so a
    // converted size is not converted again after it is saved.
    if (g_set.minimap_size >= 0 && g_set.minimap_size <= 2) g_set.minimap_size = old_sizes[g_set.minimap_size];
    return found;
}

void settings_set_path(const char* path) {
    std::snprintf(apply_path, sizeof apply_path, "%s", path ? path : "");
}

void settings_bind_host(SDL_Window* window, SDL_Renderer* renderer, SDL_AudioStream* stream) {
    host_window = window;
    host_renderer = renderer;
    host_stream = stream;
}

void settings_bind_hooks(const SettingsHooks* h) { hooks = h ? *h : SettingsHooks{}; }

int settings_ws_ext(int widescreen, int aspect, int out_w, int out_h) {
    if (widescreen == 5) {
        if (out_h <= 0) return 0;
        if (aspect == 2) return 0;
        double F = aspect == 1 ? 224.0 : 240.0;
        int t = (int)(((double)out_w / out_h * F - 320.0) * 0.5);
        int r = (t + 4) / 8 * 8;
        return r < 0 ? 0 : r;
    }
    return widescreen >= 0 && widescreen < 5 ? ws_ext_px[widescreen] : 0;
}

// An ext of 120 without a world becomes 56, and a ws_max of 40 then lowers it to 40.
int settings_limit_ext(int ext, int game_running, int has_world, int ws_max) {
    if (!game_running) return 0;
    if (ext > 56 && !has_world) ext = 56;
    return ext < ws_max ? ext : ws_max;
}

// Difficulty and edition must stay first: later steps and the final save use the record as they
// leave it.
int apply_settings(void) {
    apply_difficulty();
    apply_edition();
    apply_window_mode();
    if (host_renderer) SDL_SetRenderVSync(host_renderer, g_set.vsync ? 1 : 0);
    publish_sprite_limit(g_set.sprite_flicker);
    publish_frame_budget(g_set.authentic_speed ? 8650u : 20000u);
    // Stays 0 x 0 without a renderer, which settings_ws_ext answers with no extension for the
    // fitted setting.
    int w = 0, h = 0;
    if (host_renderer) SDL_GetCurrentRenderOutputSize(host_renderer, &w, &h);
    publish_widescreen(settings_ws_ext(g_set.widescreen, g_set.aspect, w, h));
    publish_sound_levels(g_set.fm_level, g_set.psg_level);
    if (host_stream) {
        // Focus is sampled at this call only, and having no window counts as unfocused.
        bool focused = host_window && (SDL_GetWindowFlags(host_window) & SDL_WINDOW_INPUT_FOCUS);
        float gain = (g_set.mute_unfocused && !focused) ? 0.0f : (float)g_set.volume / 100.0f;
        SDL_SetAudioStreamGain(host_stream, gain);
    }
    return settings_save(apply_path);
}

// An index outside the table gives null here and in settings_field, and 0 from the two range
// lookups.
const char* settings_key_name(int i) { return i >= 0 && i < SETTINGS_KEYS ? keys[i].name : nullptr; }
int32_t* settings_field(Settings* s, int i) { return i >= 0 && i < SETTINGS_KEYS ? &(s->*keys[i].field) : nullptr; }
int32_t settings_key_min(int i) { return i >= 0 && i < SETTINGS_KEYS ? keys[i].lo : 0; }
int32_t settings_key_max(int i) { return i >= 0 && i < SETTINGS_KEYS ? keys[i].hi : 0; }
