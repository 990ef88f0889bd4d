// HD packs: tile keys, the key table of replacement art and the loader of
// pack folders, the per-frame binding of video RAM to that art, the graphics
// dump a pack is made from, and the built-in Scale2x starter pack.
//
// Everything runs on the main thread between frames; the render workers only
// read the art a binding points to. Failures of single files are silent and
// local (the file is skipped); the host reports outcomes. Nothing here knows
// the shell: folders are passed in, ending in a separator.
#pragma once
#include <cstddef>
#include <cstdint>

#include "machine/vdp_render.h"

// 64-bit FNV-1a over n bytes from a start value; the tile key is the hash of
// a tile's 32 pattern bytes from the standard offset basis.
enum : uint64_t { HDPACK_FNV_BASIS = 0xCBF29CE484222325ull, HDPACK_FNV_PRIME = 0x100000001B3ull };
uint64_t hdpack_fnv(uint64_t h, const uint8_t* bytes, size_t n);
// TileKey of VRAM tile t (0-2047).
uint64_t hdpack_tile_key(int t);

// Limits on a PNG read as art: larger pictures are skipped like undecodable
// ones, before any pixel is decoded.
enum {
    HDPACK_PNG_MAX_SIDE = 8192,
    HDPACK_PNG_MAX_PIXELS = 32 * 1024 * 1024,
};
constexpr size_t HDPACK_PNG_MAX_BYTES = (size_t)64 << 20;

// --- key table and pack loading ---

// An entry of the key table: key 0 marks an empty slot.
struct HdKeyEntry {
    uint64_t key;
    HdTileArt art;
};

// Entries (files and folders) one walk of a pack folder looks at, at most:
// a pack of a whole game has a few tens of thousands of tiles.
enum { HDPACK_WALK_MAX_ENTRIES = 1 << 17 };

// Loads a pack folder (path ending in a separator) and its sub-folders down
// to four levels: sheets first, then single tiles, then palettes.txt files.
// Links to folders are not followed, and each of the three walks stops after
// HDPACK_WALK_MAX_ENTRIES entries. The first art for a key wins. Returns the
// number of keys added.
int hdpack_load(const char* folder);
// hdpack_load with another bound on each walk's entries.
int hdpack_load_bounded(const char* folder, int max_entries);
// 1 when a load since the last unload stopped a walk at its bound (some
// files were not read).
int hdpack_load_cut(void);
// Frees every entry's art and the table; the scale goes back to 0.
void hdpack_unload(void);
// Scale of the loaded art (1-4), 0 while nothing is loaded.
int hdpack_scale(void);
// Keys held.
int hdpack_count(void);
// The art of a key, or null (never grows the table).
const HdTileArt* hdpack_find(uint64_t key);
// The entry for key, created empty when absent (the table grows first when
// it is half full). Pointers into the table stay valid until it grows.
HdKeyEntry* insert(uint64_t key);

// Decodes a PNG file (regular, at most HDPACK_PNG_MAX_BYTES, its header within
// the side and pixel limits) into new 0xAARRGGBB words; null otherwise. The
// caller frees the result with free().
uint32_t* load_png(const char* path, int* w, int* h);
// Reads 16 colours written " %06X" (1-6 hexadecimal digits each, optionally
// after whitespace) into 0xFF000000 | value; 1 when all 16 were read.
int parse_pal(const char* text, uint32_t out[16]);

// --- per-frame binding ---

// Binds every VRAM tile to the art of its current contents: tiles whose 32
// bytes did not change since the last update keep their art without a
// lookup. Sets scale (pack scale, or 1 with none); pixels and stride are the
// host's.
void hdpack_update(HdTileBinding* b);
// Key lookups made by hdpack_update since start-up.
uint64_t hdpack_lookups(void);

// --- graphics dump ---

// Writes the tiles drawn in the last frame (columns below width) and the
// multi-tile sprites of the sprite table that were never written before to
// folder; returns the number of graphics written whole (tiles plus sprite
// sheets). A graphic whose files could not all be written is not counted
// and stays new, to be tried again; after 4 such failures a call leaves the
// rest for later calls (on a full disk every write fails).
int hdpack_dump(const char* folder, int width);
// Writes 64-column windows of a world plane as context sheets when more than
// 3 of a window's tiles are new; returns the sheets written. A window that
// could not be written leaves its tiles new.
int hdpack_dump_plane(const char* folder, const WsPlane* plane);
// Graphics the last hdpack_dump or hdpack_dump_plane call could not write.
int hdpack_dump_failures(void);
// Forgets what was written to folder, keeping the set's memory: the next
// calls write every graphic they meet there again. An extraction job calls
// it first, so its dump is whole even when the folder was emptied since an
// earlier job or play with the dump on.
void hdpack_dump_restart(const char* folder);
// 1 when v was written to folder before, else records it there and
// returns 0. Each dump folder has its own set, kept for the process until
// hdpack_dump_restart: a graphic is written to a folder once even if its
// files are deleted, and every folder gets each graphic its game shows.
int seen(const char* folder, uint64_t v);
// The 8 rows of tile t drawn with palette line p as RGBA bytes (index 0
// transparent), rows stride bytes apart.
void pattern_rgba(int t, int p, uint8_t* out, int stride);

// --- starter pack ---

// Enlarges every PNG at the top level of dump (at most 256 on a side) four
// times by Scale2x twice into pack, copies every .txt file; returns the PNGs
// written. The pack folder is created.
int hdpack_make_starter(const char* dump, const char* pack);
// Scale2x of a w x h image into a new 2w x 2h image (free() it); null when
// memory runs out.
uint32_t* scale2x(const uint32_t* px, int w, int h);
