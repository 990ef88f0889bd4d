/*
 * Carries out what the menu asks of the running program: rebooting the game, raising a request to
 * switch, opening the settings folder, and turning career numbers into text. menu_host_fill hands
 * these functions to the menu as pointers, and the menu calls them from there. They share the
 * global game pointer, which may be null, and the ones that need it test it first. Both kinds of
 * restart go through boot_again, so they reset the same things.
 */
#include "shell/screens/menu_host.h"

#include <SDL3/SDL.h>
#include <cstdio>
#include <cstring>

#include "machine/game.h"
#include "machine/hostvars.h"
#include "shell/input.h"
#include "shell/machine_api.h"
#include "shell/rewind.h"
#include "shell/savestate.h"
#include "shell/settings.h"
#include "shell/shell.h"
#include "shell/stats.h"

namespace {

const size_t url_max = 1200;  // 1199 characters and the terminator

bool platform_open(const char* url) { return SDL_OpenURL(url); }
// Never null, because menu_host_set_opener swaps a null for platform_open; open_settings_folder
// therefore calls it without a check.
bool (*opener)(const char* url) = platform_open;

// Unreserved characters, the path separator and the drive colon pass;
// everything else (space, '#', '%', '?', bytes of UTF-8 names) is encoded.
bool url_plain(unsigned char c) {
    // Spelled out as ASCII ranges, so the result does not depend on the C locale.
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~' || c == '/' || c == ':';
}

// Callers check game first. Sound still queued from before the boot is dropped afterwards so that
// it does not play over the new start; aud may be null.
void boot_again(void) {
    api_game_boot(game);
    rw_clear();
    if (aud) SDL_ClearAudioStream(aud);
}

}  // namespace

int settings_folder_url(const char* folder, char* out, size_t size) {
    if (!out || size == 0) return 0;
    out[0] = 0;
    if (!folder) return 0;
    if (size > url_max) size = url_max;
    static const char hex[] = "0123456789ABCDEF";
    size_t n = 0;
    auto put = [&](char c) {
        // Keeps one byte back for the terminator written at the end.
        if (n + 1 >= size) return false;
        out[n++] = c;
        return true;
    };
    const char* p = folder;
    // The scheme brings three slashes; a path of its own leading slash
    // would make four.
    for (const char* s = (*p == '/' || *p == '\\') ? "file://" : "file:///"; *s; s++)
        if (!put(*s)) return out[0] = 0, 0;
    for (; *p; p++) {
        // Unsigned, because a UTF-8 byte above 127 could otherwise be negative and index hex out
        // of bounds.
        unsigned char c = (unsigned char)*p;
        // Done before the plain test, so a backslash becomes a separator and not "%5C".
        if (c == '\\') c = '/';
        bool ok = url_plain(c) ? put((char)c) : put('%') && put(hex[c >> 4]) && put(hex[c & 15]);
        // A cut URL would open some other folder.
        if (!ok) return out[0] = 0, 0;
    }
    out[n] = 0;
    return 1;
}

void menu_host_set_opener(bool (*open_url)(const char* url)) { opener = open_url ? open_url : platform_open; }

void open_settings_folder(void) {
    if (pref_none) {
        say("There is no settings folder: nothing is saved");
        return;
    }
    char url[url_max];
    // The opener runs only when the URL was built; either failure gives the same message.
    if (!settings_folder_url(pref, url, sizeof url) || !opener(url)) sayf("Could not open the settings folder %s", pref);
}

void restart_game(void) {
    if (!game) return;
    boot_again();
    say("Game restarted");
}

// Only raises a flag, so control returns to the menu as usual.
void switch_game(void) { switch_requested = 1; }

void quit_game(void) { running = 1; }

int menu_campaigns(void) {
    if (!game) return 1;
    // Never less than 1, even for a game that gives no count.
    return game->campaigns > 0 ? game->campaigns : 1;
}

void restart_campaign(void) {
    if (!game) return;
    // Stored ahead of the boot so that it is in place while the game starts. The value counts from
    // 0 and the message from 1, so 2 is announced as campaign 3.
    g_start_campaign = g_cheat[4];
    boot_again();
    menu_close();
    sayf("New game starts at campaign %d: press Start", (int)g_cheat[4] + 1);
}

int stats_format_lines(const CareerStats* s, char (*lines)[MENU_LINE], int max) {
    // Too small an array gets nothing rather than part of the list, since the lines below are
    // written without further checks.
    if (!s || !lines || max < 10) return 0;
    const long secs = s->play_seconds > 0 ? (long)s->play_seconds : 0;
    // Below an hour the text is minutes and seconds: 3599 gives "59m 59s". From there the seconds
    // are dropped, and 7325 gives "2h 02m".
    const long m = secs / 60;
    char t[48];
    if (m < 60)
        std::snprintf(t, sizeof t, "%ldm %02lds", m, secs % 60);
    else
        std::snprintf(t, sizeof t, "%ldh %02ldm", m / 60, m % 60);
    std::snprintf(lines[0], MENU_LINE, "Time flying\t%s", t);
    std::snprintf(lines[1], MENU_LINE, "Missions started\t%d", s->missions);
    std::snprintf(lines[2], MENU_LINE, "Furthest campaign\t%d", s->best_campaign);
    std::snprintf(lines[3], MENU_LINE, "Objectives completed\t%d", s->objectives);
    std::snprintf(lines[4], MENU_LINE, "Rescued / unloaded\t%d", s->delivered);
    std::snprintf(lines[5], MENU_LINE, "Winched aboard\t%d", s->picked_up);
    std::snprintf(lines[6], MENU_LINE, "Gun rounds fired\t%d", s->shots_guns);
    std::snprintf(lines[7], MENU_LINE, "Hydras / Hellfires fired\t%d / %d", s->shots_hydras, s->shots_hellfires);
    std::snprintf(lines[8], MENU_LINE, "Armor lost\t%d", s->damage);
    std::snprintf(lines[9], MENU_LINE, "Lives lost\t%d", s->lives_lost);
    return 10;
}

int stats_lines(char (*lines)[MENU_LINE], int max) {
    if (!game) return 0;
    return stats_format_lines(stats_for(game->id), lines, max);
}

int save_controls(void) { return input_save(controls_path); }

int progress_kept(void) {
    // Tested first, because without a folder even a game worth resuming cannot be kept.
    if (pref_none) return PROGRESS_NOWHERE;
    return game && resume_worthy && g_set.continue_prompt ? PROGRESS_KEPT : PROGRESS_LOST;
}

int load_slot_fresh(int slot) {
    const int ok = ::load_slot(slot);
    // A file deleted or replaced behind the grid's back must not keep its
    // old picture and date on the card that just failed.
    if (!ok) slot_cache_forget_all();
    return ok;
}

// Writes just these fields and leaves the others as it found them, so the caller must have
// initialised the struct. Loading goes through load_slot_fresh, not load_slot directly.
void menu_host_fill(MenuHost* mh) {
    mh->save_slot = ::save_slot;
    mh->load_slot = load_slot_fresh;
    mh->slot_info = ::slot_info;
    mh->apply_settings = ::apply_settings;
    mh->save_controls = save_controls;
    mh->restart_game = restart_game;
    mh->switch_game = switch_game;
    mh->quit_game = quit_game;
    mh->open_settings_folder = open_settings_folder;
    mh->menu_campaigns = menu_campaigns;
    mh->restart_campaign = restart_campaign;
    mh->stats_lines = stats_lines;
    mh->progress_kept = progress_kept;
    mh->folder_refusal = pref_refusal;
}
