// Shell-wide state shared by start-up, the per-game flow, the frame loop and
// the screens: the running game, the quit flag, the pass counter, the
// settings folder and its file paths, the platform objects, the on-screen
// message and the per-game flags. Owned here, read and written by the
// shell's modules on the main thread.
#pragma once
#include <cstddef>
#include <cstdint>

struct GameInfo;
struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;
struct SDL_AudioStream;

enum { SHELL_GAME_SLOTS = 8, SHELL_PATH = 1024, SHELL_PATH_EXT = 1100 };
// Room for any on-screen message whole: the longest path the program holds
// and the words around it. Only its drawing shortens it.
enum { SHELL_MESSAGE = SHELL_PATH_EXT + 300 };

extern const GameInfo* game;       // none while a screen outside play shows
extern uint8_t running;            // quit flag: ends every loop
extern int64_t tick;               // passes presented by any screen loop
extern int use_script;             // an input script drives pad 1
extern char rom_path_of[SHELL_GAME_SLOTS][SHELL_PATH];

extern char pref[SHELL_PATH];      // settings folder, ending in a separator
// 1 when no settings folder could be made: pref names a place where nothing
// can be written, so nothing the program saves is kept.
extern int pref_none;
// Why nothing new can be put in the settings folder now, else null: "There
// is no settings folder", or "Your settings folder cannot be written
// (<cause>)" when it takes no new file (full, read-only). The folder is
// asked on each call (a file is made there and removed), so one freed during
// the session is used again: ask once per thing the player does, never once
// a frame.
const char* pref_refusal(void);
extern char settings_path[SHELL_PATH], controls_path[SHELL_PATH], stats_path[SHELL_PATH];
extern char amiga_dir[SHELL_PATH_EXT], music_dir[SHELL_PATH_EXT];
extern char sfxmap_path[SHELL_PATH_EXT], musmap_path[SHELL_PATH_EXT];

extern SDL_Window* win;
extern SDL_Renderer* ren;
extern SDL_Texture* tex;           // 1024 x 224 streaming frame texture
extern SDL_AudioStream* aud;       // none: the program runs silent

// Per-game flags.
extern int32_t user_paused;        // the pause hotkey's state; a game start clears it
extern uint8_t switch_requested;
// 0, or 1 + the game an HD pack build was asked for from the launcher.
extern int32_t pack_request;
extern int32_t resume_worthy;
extern int32_t watch_reset;
extern int32_t load_fresh;
extern int32_t g_cheat[5];

// On-screen message, whole (it is fitted to the screen where it is drawn),
// shown until osd_until.
extern char osd[SHELL_MESSAGE];
extern uint64_t osd_until;

// Shows text as the on-screen message for 2 s and logs it whole. A text
// longer than the message's room (none the program makes) loses its end,
// never part of a UTF-8 letter.
void say(const char* text);
// say() for 8 s: what start-up has to tell, while the window is still new.
void say_long(const char* text);
// say() of a formatted text.
void sayf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// Formats into out; 1 when the whole text fit (it is cut otherwise).
int fmt_fit(char* out, size_t size, const char* fmt, ...) __attribute__((format(printf, 3, 4)));
// dir, a separator unless dir ends in one, then name; fmt_fit's result.
int fmt_in_folder(char* out, size_t size, const char* dir, const char* name);

// Sets pref (with a trailing separator) and forms every path from it.
void shell_set_pref(const char* folder);
