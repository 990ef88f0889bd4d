#include "shell/menu_glue.h"

#include "machine/game.h"
#include "shell/hdjob.h"
#include "shell/machine_api.h"
#include "shell/present.h"
#include "shell/roms.h"
#include "shell/screens/amiga_screens.h"
#include "shell/screens/launcher.h"
#include "shell/screens/menu.h"
#include "shell/screens/menu_host.h"
#include "shell/shell.h"

namespace {

MenuHost mh;

// In the launcher no game runs: the request names the card last chosen on
// the card row (the menu is opened from the Settings row, so the
// highlighted column says nothing) and the game flow starts that game,
// builds its pack and comes back to the launcher.
int pack_card(void) { return launcher_state()->sel_card; }

const char* pack_game_title(void) {
    if (game) return game->title;
    const GameInfo* g = api_game_at(pack_card());
    return g ? g->title : nullptr;
}

void build_hd_pack(void) {
    // Refused before anything else, the menu left open under the reason:
    // the job would run for minutes and keep nothing.
    if (const char* no = hd_job_refusal()) {
        say(no);
        return;
    }
    if (game) {
        // The job replaces the frame loop for minutes and reboots the game:
        // the menu it was chosen from has nothing left to show over it.
        menu_close();
        make_hd_pack();
        return;
    }
    const int n = pack_card();
    if (n >= 0 && n < SHELL_GAME_SLOTS && rom_path_of[n][0]) {
        pack_request = n + 1;
        menu_close();
    } else {
        say("Add this game's ROM first, then use Build HD Pack");
    }
}

}  // namespace

int mode_count(void) { return nmodes < 0 ? 0 : nmodes > MODES_MAX ? MODES_MAX : nmodes; }

const char* mode_name(int index) { return index >= 0 && index < mode_count() ? mode_names[index] : "Desktop"; }

void menu_setup(void) {
    mh = MenuHost{};
    menu_host_fill(&mh);
    mh.mode_count = mode_count;
    mh.mode_name = mode_name;
    mh.make_hd_pack = build_hd_pack;
    mh.hd_pack_game = pack_game_title;
    static_assert((int)HD_TOOLS_SCALE2X == (int)MENU_HD_SCALE2X && (int)HD_TOOLS_XBRZ == (int)MENU_HD_XBRZ &&
                  (int)HD_TOOLS_AI == (int)MENU_HD_AI);
    mh.hd_tools = hd_pack_tools;
    mh.amiga_movies = amiga_movies;
    mh.add_amiga_disks = add_amiga_disks;
    menu_init(&mh);
}

void menu_set_title(const char* title) { mh.title = title; }

void open_menu(void) { menu_open(); }

void menu_draw_open(int w, int h) { menu_draw(w, h); }
