// The user's ROM dumps: recognising a file as a supported dump, the scan of
// the fixed folders, the add-ROM dialog, the copy into the settings folder
// and starting a game from its dump. It never changes a dump the user owns:
// copies go through a temporary file and a rename.
#pragma once
#include <atomic>
#include <cstdint>

struct GameInfo;

enum { ROM_MIN_SIZE = 131072, ROM_MAX_SIZE = 4194304 };

// Reads a regular file of min..max bytes whole into a new malloc buffer
// (checked before reading); null when it is not one or cannot be read.
uint8_t* rom_read_file(const char* path, uint32_t min, uint32_t max, uint32_t* size);
// The game a file is a supported dump of, or null.
const GameInfo* identify_file(const char* path);
// The game slot of a dump named on the command line, its path put in
// rom_path_of; -1 when it cannot start a game, said on screen with the
// reason (cannot be opened, a folder, not a dump of these games).
int rom_named(const char* path);
// Refills rom_path_of from the settings folder's roms folder and the
// program's own folders (and, in a build with the stand-in cartridges, the
// folder they were built into).
void scan_roms(void);
// The files the build skipped in the dump folder (no game's dump), from its
// list (a line each, "NAME: why"); scan_roms reads the build's own list,
// which the build puts beside the program (VANTOR_ROM_REPORT in its folder,
// also in the Windows zip when it is not empty). The count, and the first
// line.
void rom_read_skipped(const char* list);
int rom_skipped_count(void);
const char* rom_skipped_first(void);
// Enumerates one folder into rom_path_of (first file found per game wins).
void scan_folder(const char* folder);
// Copies src to dst through a temporary file and a rename. Nothing happens
// when both name the same file (another spelling or a link): 1 then, and
// after a copy; 0 when the copy failed (dst is unchanged).
int copy_file_safely(const char* src, const char* dst);
// The settings-folder copy "<pref>roms/<id>.bin", written with the
// platform's own separators (the folder is created).
void rom_home_path(const GameInfo* g, char* out, int size);
// Loads, identifies and boots game n; 1 on success, else says "Could not
// load that ROM" and returns 0.
int start_game(int n);

// The add-ROM dialog's handover: the dialog callback may run on another
// thread; it writes dialog_path, then dialog_state (0 waiting, 1 chosen,
// 2 cancelled, 3 no dialog could be shown).
extern std::atomic<int32_t> dialog_state;
extern char dialog_path[1024];
// Shows the open-file dialog and waits for it; returns the game number that
// was added, -1 when nothing was (cancel, quit or an unsupported file).
// Where no dialog can be shown it says which folder the dump goes in.
int add_rom_dialog(void);
// "Put the dump in <settings folder>roms/ and press Enter again" (the folder
// is created); with no settings folder, that there is none to put it in.
void say_where_dumps_go(void);
