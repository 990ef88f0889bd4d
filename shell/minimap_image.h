// The minimap's terrain picture of the current level: loaded from the
// cache folder when a picture of the right size is there, else captured
// from the game's pause map (a failure retried a few times) and cached as
// a PNG. It keeps one picture, of one level of one game; it draws nothing.
#pragma once
#include <cstdint>
#include <cstddef>

#include "shell/minimap_capture.h"

struct GameInfo;
struct SDL_Texture;

struct MinimapImage {
    const GameInfo* game;   // the game the picture belongs to
    uint32_t level;         // its level key
    int32_t state;          // 0 nothing yet, 1 picture present, 2 capture failed
    int32_t fails;          // failed captures of this level
    uint64_t retry_at;      // no new capture before this frame
    SDL_Texture* texture;   // the picture (none without a renderer)
    int32_t x, y, w, h;     // its rectangle on the game's map screen
};
extern MinimapImage mm;

// With the minimap on and its data read this pass: the picture of the
// running game's current level (data), from the cache or a capture.
// Nonzero when the picture started over for another game or level.
int mm_update(const MinimapInfo* data);
// Forgets the picture and destroys its texture.
void mm_forget(void);
// The cache file of a game's level: "<pref>minimap/<id>_<LEVEL>.png".
// False when it does not fit.
bool mm_cache_path(const char* game_id, uint32_t level, char* out, size_t n);
// Test seam: the capture mm_update calls; null restores mm_capture.
void mm_set_capture(int (*capture)(const MinimapInfo* data, MmRect* out));
