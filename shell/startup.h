// The program's outer frame: start-up in its fixed order (command line,
// platform, settings folder and its files, window, renderer, textures,
// audio, callbacks, ROM scan), the outer loop that alternates the game
// picker and the per-game flow, and the orderly shutdown.
#pragma once
#include <cstddef>

#include "shell/shell.h"

// The whole program; returns the process exit code.
int shell_main(int argc, char** argv);
// Earlier versions kept their files one folder deeper, in
// "<folder>SarnelVantorHD/". Moves every entry from there that the folder
// does not have yet (the rest stays where it is) and removes the old folder
// once empty; returns the count moved.
int migrate_old_pref(const char* folder);
// Where the settings folder is: the platform's per-user folder (user, null
// when the platform could not give one; user_error then says why), else the
// program's own folder named after it in base (the program's folder, null
// when unknown; created here), else none. A folder is taken only when it is
// a folder this program can make files in (one is made there and removed)
// and its path leaves room for every name the program puts inside; a path
// that does not fit is never cut. The one exception: a per-user folder that
// already holds this program's files (its settings, controls, statistics,
// saves or copied ROMs) is the user's even when it takes no new file (a full
// disk, a read-only folder): it is kept, its files are read, and every save
// there fails with its cause (write_err), rather than the user's settings
// and saves being left behind for another folder. An empty folder that
// takes no file is passed over. With none, folder names a path under
// os_nowhere(), so every save fails and says so rather than writing into a
// folder the program does not own (the current one above all).
enum { PREF_USER, PREF_USER_UNWRITABLE, PREF_BESIDE_PROGRAM, PREF_NONE };
// Longest settings folder path in bytes, its separator included: the rest of
// a path buffer is kept for what goes inside (states/, hints/, music/...).
enum { PREF_PATH_MAX = 768 };
struct PrefChoice {
    int kind;                           // PREF_*
    char folder[SHELL_PATH];            // the folder to use, ending in a separator
    char beside[SHELL_PATH];            // the program's own folder when it was tried
    char why[SHELL_PATH + 160];         // why the per-user folder is not used
    char beside_why[SHELL_PATH + 160];
    int write_err;                      // PREF_USER_UNWRITABLE: why no file can be made (an errno value)
};
void startup_pick_pref(const char* user, const char* user_error, const char* base, PrefChoice* out);
// Logs which folder is used. When it is not the user's one, or is the
// user's but takes no file, the warning (the folder used, that nothing will
// be saved, or that saves there fail and why) is kept for the screen:
// startup_show_pref_warning says it once, as soon as a screen can show it.
void startup_say_pref(const PrefChoice* c);
// Says the kept warning (if any) on screen, once; 1 when it said one.
int startup_show_pref_warning(void);

// Binds what settings push into the program (renderer options, frame
// budget, widescreen extension, sound levels); shell_main does it first.
void startup_bind_hooks(void);

// music/README.txt: written unless an existing one mentions "ruvol/".
void write_music_readme(const char* music_dir);
extern const char music_readme_text[];

// The per-game flow for game n: start, continue prompt or difficulty
// picker, the title intro, play, and what leaving writes. direct: named on
// the command line or asked for by an HD pack request (no prompt, no
// picker, the cheats kept); build_pack: build its HD pack first.
void play_game(int n, int direct, int build_pack);
