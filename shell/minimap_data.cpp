#include "shell/minimap_data.h"

#include <SDL3/SDL.h>
#include <cstdlib>

#include "machine/cpu.h"
#include "machine/game.h"
#include "shell/callbacks.h"
#include "shell/clock.h"
#include "shell/cmdline.h"
#include "shell/minimap_image.h"
#include "shell/settings.h"
#include "shell/shell.h"

MinimapInfo mmd;
uint8_t mmd_ok;
uint64_t mm_show_until_ns;

void minimap_data_refresh(void) {
    mmd_ok = 0;
    if (!game || !game->minimap || !game->mview || att_on || sandbox || !frame_out.hud_ok) return;
    if (!game->minimap(&mmd)) return;
    mmd_ok = 1;
    if (opt.dbg.pos_log && mmd.player_shown)
        SDL_Log("pos %d %d frame %llu", (int)mmd.player_x, (int)mmd.player_y, (unsigned long long)g_frame);
    // A new level forgets the last objective's highlight.
    if (g_set.minimap && mm_update(&mmd)) mm_show_until_ns = 0;
}

void objective_step(int dir) {
    const int n = mmd.count;
    if (!g_set.minimap || !mmd_ok || n <= 0 || !game || !game->minimap_select) return;
    mmd.selected = (mmd.selected + n + (dir > 0 ? 1 : -1)) % n;
    game->minimap_select(mmd.selected);
    mm_show_until_ns = clock_now_ns() + 2500000000ull;
}
