// The program's outer frame: start-up in its fixed order (command line,
// platform, settings folder and its files, window, renderer, textures,
// audio, callbacks, ROM scan), the outer loop that alternates the game
// picker and the per-game flow, and the orderly shutdown.
#pragma once
#include <cstddef>

// The whole program; returns the process exit code.
int shell_main(int argc, char** argv);
// Earlier versions kept their files one folder deeper, in
// "<folder>SarnelVantorHD/". Moves every entry from there that the folder
// does not have yet (the rest stays where it is) and removes the old folder
// once empty; returns the count moved.
int migrate_old_pref(const char* folder);
// Where the settings folder is. The platform's per-user folder when it
// could be made (user, null when not); else the program's own folder, named
// after it, in base (the program's folder; created here); else none: out
// then names that folder, which could not be made, so every save fails and
// says so rather than writing into some folder the program does not own
// (the current one). out ends in a separator. Returns the PREF_* kind.
enum { PREF_USER, PREF_BESIDE_PROGRAM, PREF_NONE };
int startup_pick_pref(const char* user, const char* base, char* out, size_t size);
// Says at start-up, on screen and in the log, which folder is used when it
// is not the user's one (or that nothing will be saved); the user's one is
// only logged.
void startup_say_pref(int kind, const char* folder, const char* why);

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
