// The user's settings: the record g_set, its defaults, settings.ini (read
// with every value clamped to its key's range, written in full) and
// apply_settings, which pushes the record into the running program through
// hooks bound at start-up and saves it. It knows only its record, its file
// and the platform objects it is handed; it shows nothing: a bad line is
// skipped, a failed write keeps the old file and is a zero result (the file
// helper logs it).
#pragma once
#include <cstdint>

struct SDL_Window;
struct SDL_Renderer;
struct SDL_AudioStream;

// Declaration order; settings.ini lists the keys in another order.
struct Settings {
    int32_t window_mode, fullscreen_mode, window_w, window_h, vsync, show_fps, renderer, aspect,
        scaling, scanlines, crt, crt_curved, sprite_flicker, widescreen, hd_graphics, status_hud,
        minimap, minimap_size, hud_pos, hud_scale, volume, fm_level, psg_level, mute_unfocused,
        edition, amiga_sfx, amiga_vol, amiga_music, amiga_music_vol, custom_music,
        custom_music_vol, amiga_intro, amiga_cutscenes, amiga_extras, ff_speed, pause_unfocused,
        authentic_speed, launcher_intros, minimap_pos, minimap_threats, threat_markers,
        armor_warning, rstick_strafe, strafe_speed, difficulty, continue_prompt, hd_dump, rewind,
        autosave, rumble, hd_style;
};

extern Settings g_set;

// The running game's difficulty (0 Recruit, 1 Remastered, 2 Original) and
// the one last applied to the settings.
extern int32_t g_difficulty;
extern int32_t difficulty_set;

enum { SETTINGS_KEYS = 51 };

void settings_defaults(Settings* s);
// Resets g_set to the defaults and reads the file over them: 1 when the file
// was opened, 0 when it could not be or is not a regular file.
int settings_load(const char* path);
// Writes g_set through a temporary file and a rename: 1 on success, 0 when
// it could not be written (the old file is kept, and the failure logged).
int settings_save(const char* path);

// Start-up: load, write the defaults when there was no file, take the
// difficulty and turn the old minimap size steps (0, 1, 2) into percent.
// Returns what settings_load returned.
int settings_startup(const char* path);

// The file apply_settings writes and the platform objects it adjusts (any
// may be null; the steps that need a missing one are skipped).
void settings_set_path(const char* path);
void settings_bind_host(SDL_Window* window, SDL_Renderer* renderer, SDL_AudioStream* stream);

// Where apply_settings and start-up hand the record's effects to the rest of
// the program. Any hook may be null: that step is skipped.
struct SettingsHooks {
    void (*sprite_limit)(int32_t on);
    void (*frame_budget)(uint32_t insns);
    // The widescreen extension for the current output size, before the
    // running game's limits (settings_limit_ext) are applied.
    void (*widescreen)(int ext);
    void (*sound_levels)(int32_t fm, int32_t psg);
    void (*clear_damage_window)(void);
    void (*music_stop)(void);
    void (*music_volume)(float volume);
};
// Copies the hooks (null: none).
void settings_bind_hooks(const SettingsHooks* hooks);

// The edition five Amiga switches (sfx, music, intro, extras, cutscenes)
// match: 0 Genesis when all are off; when all are on the all-on edition
// last in force (1 Amiga, else 2 Remaster); otherwise 3 Custom.
int32_t settings_edition_of(const int32_t sw[5], int32_t all_on);

// Applies g_set and writes settings.ini; the result is that of the write.
int apply_settings(void);

// Key table in file order, for the menu and tests.
const char* settings_key_name(int i);
int32_t* settings_field(Settings* s, int i);
int32_t settings_key_min(int i);
int32_t settings_key_max(int i);

// Widescreen extension per side in pixels for the widescreen setting, the
// pixel shape and the output size (out_h <= 0: not known yet). A running
// game limits it further (see settings_limit_ext).
int settings_ws_ext(int widescreen, int aspect, int out_w, int out_h);
// The game's limits: without a world builder at most 56, never above ws_max;
// 0 without a running game.
int settings_limit_ext(int ext, int game_running, int has_world, int ws_max);
