// What the host does when the translated games call out: Amiga samples in
// place of console effects (with the weapons' own pitch), Amiga modules or
// custom files in place of console songs, difficulty-scaled damage with a
// per-second cap, and gamepad rumble. It owns the effect and music maps and
// the recent-damage window; it reads no file (the map files are the sound
// maps module's) and shows nothing.
#pragma once
#include "shell/sound_lab_switch.h"
#include <cstdint>

struct SfxMapEntry {
    char game[12];
    int32_t effect;
    char sample[20];
    int32_t rate;
    int32_t builtin;   // 1: added from the defaults, never written back
};
struct MusicMapEntry {
    char game[12];
    int32_t song;
    char module[24];   // "genesis": the console song plays
};
enum { SFXMAP_MAX = 128, MUSMAP_MAX = 64, SFX_DEFAULTS = 21, MUSIC_DEFAULTS = 16, AMIGA_WEAPONS = 18 };

extern SfxMapEntry sfxmap[SFXMAP_MAX];
extern int32_t nsfxmap;
extern MusicMapEntry musmap[MUSMAP_MAX];
extern int32_t nmusmap;

struct SfxDefault {
    const char* game;
    int32_t effect;
    const char* sample;
    int32_t rate;
};
struct MusicDefault {
    int32_t song;
    const char* module;
};
extern const SfxDefault sfx_defaults[SFX_DEFAULTS];
extern const MusicDefault music_defaults[MUSIC_DEFAULTS];

struct DamageWindow {
    uint64_t stamp[64];
    int32_t amount[64];
    int32_t count, next;
};
extern DamageWindow dmg_win;

// Whether the menu is open (no rumble then); bound at start-up, since the
// menu sits above this module.
extern int (*hooks_menu_open)(void);

// Sound Lab read-outs (kept only while g_sound_lab is on).
extern int32_t lab_last, lab_hist[6], lab_nhist, lab_mus;
extern uint64_t lab_flash;   // clock_now_ns deadline of the song flash

extern char mus_playing[24];
extern int32_t genesis_on;

// The four hooks the translated code calls.
int host_sfx_hook(int effect);
int host_music_hook(int song);
int host_damage_hook(uint32_t target, uint32_t source, int damage);
void host_fire_hook(uint32_t shooter, uint32_t weapon);

// Points the game-side hook pointers at the four hooks above and reads the
// SA_* log switches; the hooks stay installed for the program's life.
void hooks_install(void);
// Empties the recent-damage window (every time the difficulty is set).
void clear_damage_window(void);
// Stops the module player and custom music and forgets what played.
void stop_music_players(void);
// Forgets the music hook's memory (previous song, console song believed on).
void hooks_reset_music(void);

void play_mapped(int effect);
void rumble(float low, float high, int ms);
// The module for a song of the running game, or null (none, or "genesis").
const char* music_module(int song);
int music_play(int song);
int custom_music_play(int song);
// The custom music player's start and stop: start gives 1 only when a file
// for song (or alt, -1 none) began; a refused file is logged and shown.
int custom_music_start(const char* folder, int song, int alt, const char* name, int loop);
void custom_music_stop(void);

// The weapon pitch's random choice: a uniform integer in lo..hi (both
// included). Null restores the built-in source.
void hooks_set_random(int (*pick)(int lo, int hi));
