/*
 * Loads the running game's HD graphics and prepares what is needed to show them. load_hd_pack asks
 * for the packs first, then makes the buffer and texture if they do not exist yet;
 * hd_extract_start instead drops the art. Both set dump_dir from the current game, so game must be
 * set beforehand.
 */
#include "shell/hdview.h"

#include <SDL3/SDL.h>
#include <cstdio>
#include <cstdlib>

#include "hd/hdpack.h"
#include "hd/hdpack_file.h"
#include "hd/hdpack_job.h"
#include "machine/game.h"

uint32_t* hdfb;
SDL_Texture* hdtex;
char dump_dir[SHELL_PATH_EXT];

namespace {

void set_dump_dir(void) {
    char top[SHELL_PATH_EXT];
    std::snprintf(top, sizeof top, "%shd_dump", pref);
    hdpack_make_folder(top);
    std::snprintf(dump_dir, sizeof dump_dir, "%shd_dump/%s/", pref, game ? game->id : "none");
}

}  // namespace

void hd_extract_start(void) {
    hdpack_unload();
    set_dump_dir();
}

void load_hd_pack(void) {
    if (!game) return;
    const int n = hdjob_load_game_packs(pref, SDL_GetBasePath(), game->id);
    // Set before the early returns below, so the dump folder is right even for a game without a
    // pack.
    set_dump_dir();
    // A pack folder too large to read whole (or one made to be) still plays.
    const char* cut = hdpack_load_cut() ? "; too many files, the rest is not read" : "";
    if (n <= 0) {
        if (*cut) sayf("HD pack: no graphics read%s", cut);
        return;
    }
    if (!hdfb) hdfb = (uint32_t*)std::calloc((size_t)HDFB_W * HDFB_H, sizeof(uint32_t));
    if (!hdfb) {
        // Without the buffer the 1x picture is shown; the art stays unused.
        hdpack_unload();
        say("HD pack: not enough memory for the HD picture");
        return;
    }
    // Without a renderer the buffer exists but hdtex stays null; a later load tries again.
    if (!hdtex && ren) {
        hdtex = SDL_CreateTexture(ren, SDL_PIXELFORMAT_XRGB8888, SDL_TEXTUREACCESS_STREAMING, HDFB_W, HDFB_H);
        if (!hdtex)
            hdtex = SDL_CreateTexture(ren, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, HDFB_W, HDFB_H);
    }
    sayf("HD pack: %d graphics at %dx%s", n, hdpack_scale(), cut);
}
