#include "shell/screens/launcher.h"

#include <SDL3/SDL.h>
#include <cstdio>

#include "machine/game.h"
#include "shell/machine_api.h"
#include "shell/shell.h"
#include "shell/ui.h"

namespace {

struct Launcher {
    int sel;
};
Launcher lch;

}  // namespace

void launcher_open(void) { lch.sel = 0; }

int launcher_key(int scancode) {
    const int count = api_game_count();
    if (scancode == SDL_SCANCODE_ESCAPE) return LAUNCHER_QUIT;
    if (count > 0 && scancode == SDL_SCANCODE_DOWN) lch.sel = (lch.sel + 1) % count;
    if (count > 0 && scancode == SDL_SCANCODE_UP) lch.sel = (lch.sel + count - 1) % count;
    if (count > 0 && (scancode == SDL_SCANCODE_RETURN || scancode == SDL_SCANCODE_SPACE)) return lch.sel;
    return LAUNCHER_NONE;
}

void launcher_select(int n) { lch.sel = n; }

void launcher_draw(void) {
    const int count = api_game_count();
    const SDL_FColor gold{196 / 255.0f, 164 / 255.0f, 98 / 255.0f, 1};
    const SDL_FColor text{232 / 255.0f, 226 / 255.0f, 210 / 255.0f, 1};
    const SDL_FColor dim{150 / 255.0f, 148 / 255.0f, 132 / 255.0f, 1};
    const SDL_FColor hi{255 / 255.0f, 214 / 255.0f, 72 / 255.0f, 1};
    ui_text_center(3, 640, 60, &gold, "Vantor Collection HD");
    if (count == 0) {
        ui_text_center(1, 640, 300, &text, "No games are part of this build.");
        return;
    }
    bool any = false;
    for (int i = 0; i < count; i++) {
        const GameInfo* g = api_game_at(i);
        char line[160];
        const bool have = rom_path_of[i][0] != 0;
        any = any || have;
        std::snprintf(line, sizeof line, "%s  -  %s", g->title, have ? "ROM found" : "ROM missing");
        ui_text_center(2, 640, 220 + 70 * i, i == lch.sel ? &hi : (have ? &text : &dim), line);
    }
    ui_text_center(1, 640, 460, &dim,
                   any ? "Enter  Play      Esc  Quit"
                       : "Your ROMs are missing: choose a game and press Enter to add its dump.");
}
