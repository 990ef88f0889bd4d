// The program's outer frame: start-up in its fixed order (command line,
// platform, settings folder and its files, window, renderer, textures,
// audio, callbacks, ROM scan), the outer loop that alternates the game
// picker and the per-game flow, and the orderly shutdown.
#pragma once

// The whole program; returns the process exit code.
int shell_main(int argc, char** argv);
// Earlier versions kept their files one folder deeper, in
// "<folder>SarnelVantorHD/". Moves every entry from there that the folder
// does not have yet (the rest stays where it is) and removes the old folder
// once empty; returns the count moved.
int migrate_old_pref(const char* folder);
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
