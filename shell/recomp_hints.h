// Code the translation missed: installs the interpreter fallback under the
// translated games and keeps one hints file per game in the settings folder
// (hints/<id>.hints) naming every address that was run that way, in the
// translator's format, so the next build from that dump (with the file
// copied beside it as roms/<id>.hints) translates it. It decides nothing
// about what the rows mean and writes nothing while the translation covers
// everything the game runs.
#pragma once
#include <cstddef>
#include <cstdint>

// Installs the fallback and the recorder; pref_dir ends in a separator.
void recomp_hints_start(const char* pref_dir);
// The hints file of a game id; false when the path does not fit.
bool recomp_hints_path(const char* id, char* out, size_t n);
// Records one fallback entry (the recorder the fallback calls): the row is
// added to the running game's file unless it is there already. False when
// no game of the table is running or the file could not be written (the
// old file is kept and the failure logged).
bool recomp_hints_note(uint32_t site, uint32_t target);
