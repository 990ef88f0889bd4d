// The effect map and music map files (amiga_sfx.ini, amiga_music.ini):
// reading them at start-up with the built-in effect rows merged in, and
// rewriting them for the Sound Lab. A bad line is skipped, never cut to
// fit; a failed write keeps the old file. The maps themselves and their
// use belong to the host hooks.
#pragma once

// Reads the effect map from path (rows flagged as the user's), then appends
// each built-in row whose game and effect are not yet mapped, up to the
// table's size. A missing file leaves only the built-in rows. Returns the
// rows read from the file.
int sfx_map_read(const char* path);
// Reads the music map from path (no built-in rows). Returns the rows read.
int music_map_read(const char* path);
// Rewrite the files: the effect file holds the user's rows only, the music
// file every row. 1 on success, 0 when the old file was kept.
int sfx_map_write(const char* path);
int music_map_write(const char* path);
