// Shared pieces of the menu tests: a MenuHost that records every call, a
// clock moved by hand, and synthetic platform events.
#pragma once
#include <gtest/gtest.h>

#include <SDL3/SDL.h>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "shell/clock.h"
#include "shell/input.h"
#include "shell/screens/menu.h"
#include "shell/settings.h"
#include "shell/shell.h"
#include "shell/sound_lab_switch.h"

namespace menutest {

struct Record {
    std::vector<std::string> calls;
    int load_result = 0;
    int modes = 0;
    int campaigns = 0;
    int nstats = 0;
    bool apply_writes = false;  // apply_settings runs the real one
    int apply_result = 1;
    int save_controls_result = 1;
    // Slots 0-11 with a state: label (empty: none).
    std::string labels[12];
    SDL_Texture* thumbs[12] = {};

    int count(const std::string& what) const {
        int n = 0;
        for (const std::string& c : calls) n += c == what;
        return n;
    }
};

inline Record rec;
inline uint64_t now_ns = 1000000000ull;
inline uint64_t fake_now(void) { return now_ns; }
inline void advance_ms(uint64_t ms) { now_ns += ms * 1000000ull; }

inline void note(const std::string& s) { rec.calls.push_back(s); }

inline void h_save_slot(int s) { note("save " + std::to_string(s)); }
inline int h_load_slot(int s) {
    note("load " + std::to_string(s));
    return rec.load_result;
}
inline int h_slot_info(int s, char* label, int size, SDL_Texture** thumb) {
    if (s < 0 || s >= 12 || rec.labels[s].empty()) return 0;
    std::snprintf(label, (size_t)size, "%s", rec.labels[s].c_str());
    *thumb = rec.thumbs[s];
    return 1;
}
inline int h_apply(void) {
    note("apply");
    if (rec.apply_writes) return apply_settings();
    return rec.apply_result;
}
inline int h_save_controls(void) {
    note("save_controls");
    return rec.save_controls_result;
}
inline void h_restart(void) { note("restart_game"); }
inline void h_switch(void) { note("switch_game"); }
inline void h_quit(void) { note("quit_game"); }
inline int h_mode_count(void) { return rec.modes; }
inline const char* h_mode_name(int i) {
    static const char* const names[] = {"1920x1080 @ 60", "1280x720 @ 60", "800x600 @ 75"};
    return i >= 0 && i < 3 ? names[i] : "Desktop";
}
inline void h_folder(void) { note("open_settings_folder"); }
inline void h_hd_pack(void) { note("make_hd_pack"); }
inline int h_campaigns(void) { return rec.campaigns; }
inline void h_restart_campaign(void) { note("restart_campaign"); }
inline int h_stats(char (*lines)[MENU_LINE], int max) {
    int n = rec.nstats < max ? rec.nstats : max;
    static const char* const rows[10] = {
        "Time flying\t1h 02m", "Missions started\t14", "Furthest campaign\t3", "Objectives completed\t57",
        "Rescued / unloaded\t120", "Winched aboard\t131", "Gun rounds fired\t20411",
        "Hydras / Hellfires fired\t311 / 88", "Armor lost\t2210", "Lives lost\t9"};
    for (int i = 0; i < n; i++) std::snprintf(lines[i], MENU_LINE, "%s", rows[i % 10]);
    return n;
}
inline void h_movies(void) { note("amiga_movies"); }
inline void h_disks(void) { note("add_amiga_disks"); }

inline MenuHost full_host(void) {
    MenuHost h{};
    h.title = "Sarnel Vantor: Kestramar";
    h.save_slot = h_save_slot;
    h.load_slot = h_load_slot;
    h.slot_info = h_slot_info;
    h.apply_settings = h_apply;
    h.save_controls = h_save_controls;
    h.restart_game = h_restart;
    h.switch_game = h_switch;
    h.quit_game = h_quit;
    h.mode_count = h_mode_count;
    h.mode_name = h_mode_name;
    h.open_settings_folder = h_folder;
    h.make_hd_pack = h_hd_pack;
    h.menu_campaigns = h_campaigns;
    h.restart_campaign = h_restart_campaign;
    h.stats_lines = h_stats;
    h.amiga_movies = h_movies;
    h.add_amiga_disks = h_disks;
    return h;
}

inline SDL_Event key_event(SDL_Scancode sc, bool repeat = false) {
    SDL_Event e;
    std::memset(&e, 0, sizeof e);
    e.type = SDL_EVENT_KEY_DOWN;
    e.key.scancode = sc;
    e.key.down = true;
    e.key.repeat = repeat;
    return e;
}

inline void key(SDL_Scancode sc, int times = 1) {
    for (int i = 0; i < times; i++) {
        SDL_Event e = key_event(sc);
        input_event(&e);
        menu_event(&e);
    }
}

inline void pad_button(int button) {
    SDL_Event e;
    std::memset(&e, 0, sizeof e);
    e.type = SDL_EVENT_GAMEPAD_BUTTON_DOWN;
    e.gbutton.button = (Uint8)button;
    e.gbutton.down = true;
    input_event(&e);
    menu_event(&e);
}

// Mouse events in output pixels.
inline void mouse_move(float x, float y) {
    SDL_Event e;
    std::memset(&e, 0, sizeof e);
    e.type = SDL_EVENT_MOUSE_MOTION;
    e.motion.x = x;
    e.motion.y = y;
    menu_event(&e);
}
inline void mouse_click(float x, float y, int button = SDL_BUTTON_LEFT) {
    SDL_Event e;
    std::memset(&e, 0, sizeof e);
    e.type = SDL_EVENT_MOUSE_BUTTON_DOWN;
    e.button.button = (Uint8)button;
    e.button.down = true;
    e.button.x = x;
    e.button.y = y;
    menu_event(&e);
}
inline void wheel(float y) {
    SDL_Event e;
    std::memset(&e, 0, sizeof e);
    e.type = SDL_EVENT_MOUSE_WHEEL;
    e.wheel.y = y;
    menu_event(&e);
}

inline void reset_world(void) {
    rec = Record{};
    clock_set_source(fake_now);
    settings_defaults(&g_set);
    g_difficulty = difficulty_set = 1;
    g_sound_lab = 0;
    std::memset(g_cheat, 0, sizeof g_cheat);
    input_defaults(&g_bind);
    if (input_capturing()) input_capture_cancel();
    int code = 0;
    input_capture_poll(&code);
    menu_close();
}

}  // namespace menutest
