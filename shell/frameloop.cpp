#include "shell/frameloop.h"

#include <SDL3/SDL.h>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "machine/bus.h"
#include "machine/cpu.h"
#include "machine/game.h"
#include "machine/hostvars.h"
#include "machine/vdp_render.h"
#include "shell/audio.h"
#include "shell/callbacks.h"
#include "shell/clock.h"
#include "shell/cmdline.h"
#include "shell/debuglog.h"
#include "shell/frame_run.h"
#include "shell/input.h"
#include "shell/machine_api.h"
#include "shell/menu_glue.h"
#include "shell/minimap_data.h"
#include "shell/play_watch.h"
#include "shell/screens/menu.h"
#include "shell/screens/sound_lab.h"
#include "shell/present.h"
#include "shell/rewind.h"
#include "shell/savestate.h"
#include "shell/settings.h"
#include "shell/shell.h"
#include "shell/testhooks.h"
#include "shell/threats.h"

int32_t rewinding;
uint8_t unfocused;
double fps_game, fps_disp;
uint8_t* rw_state;

namespace {

MenuKey menu_key;

void minimap_refresh(void) { minimap_data_refresh(); }

void toggle_minimap(void) {
    g_set.minimap = !g_set.minimap;
    settings_save(settings_path);
    say(g_set.minimap ? "Minimap on" : "Minimap off");
}

void apply_focus_levels(void) {
    api_snd_set_levels(g_set.fm_level, g_set.psg_level);
    if (aud) SDL_SetAudioStreamGain(aud, unfocused && g_set.mute_unfocused ? 0.0f : (float)g_set.volume / 100.0f);
}

void handle_events(void) {
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        // A key the Sound Lab takes never reaches the pad.
        if (!menu_is_open() && sound_lab_event(&e)) {
            input_spend(&e, OWNER_SOUND_LAB);
            continue;
        }
        // Alt+Return is the host's before anything else sees it: its
        // Return is neither Start nor the menu's confirm.
        if (e.type == SDL_EVENT_KEY_DOWN && e.key.scancode == SDL_SCANCODE_RETURN && (e.key.mod & SDL_KMOD_ALT)) {
            input_event(&e);
            input_spend(&e, OWNER_PLAY);
            if (!e.key.repeat) toggle_fullscreen();
            continue;
        }
        // The open menu takes every press: whatever it closes with stays
        // out of the game and the menu action until it is released.
        if (!menu_is_open())
            input_event(&e);
        else if (input_take(&e, OWNER_MENU))
            menu_event(&e);
        switch (e.type) {
        case SDL_EVENT_WINDOW_RESIZED:
            if (win && !(SDL_GetWindowFlags(win) & SDL_WINDOW_FULLSCREEN)) {
                g_set.window_w = e.window.data1;
                g_set.window_h = e.window.data2;
            }
            break;
        case SDL_EVENT_WINDOW_FOCUS_GAINED:
            unfocused = 0;
            apply_focus_levels();
            break;
        case SDL_EVENT_WINDOW_FOCUS_LOST:
            unfocused = 1;
            apply_focus_levels();
            break;
        case SDL_EVENT_WINDOW_DISPLAY_CHANGED:
            present_load_modes();
            break;
        case SDL_EVENT_QUIT:
            running = 1;
            break;
        default:
            break;
        }
    }
}

void hotkeys(void) {
    const int r = menu_key_step(&menu_key, input_held(ACT_MENU), clock_now_ns());
    if (r == 1) {
        open_menu();
        input_clear_pressed();
    } else if (r == 2) {
        toggle_minimap();
    }
    if (input_pressed(ACT_MINIMAP_TOGGLE)) toggle_minimap();
    if (input_pressed(ACT_FULLSCREEN)) toggle_fullscreen();
    if (input_pressed(ACT_PAUSE)) {
        user_paused = !user_paused;
        say(user_paused ? "Paused" : "Resumed");
    }
    if (input_pressed(ACT_SAVE_STATE)) save_slot(0);
    if (input_pressed(ACT_LOAD_STATE)) load_slot(0);
    if (input_pressed(ACT_OBJECTIVE_NEXT)) objective_step(1);
    if (input_pressed(ACT_OBJECTIVE_PREV)) objective_step(-1);
    pad_now = input_pad_state();
}

void rewind_push(void) {
    if (rw_state && g_set.rewind && g_frame % 2 == 0 && api_state_save(rw_state)) rw_push(rw_state);
}

void run_one_frame(int queue) {
    frame_run();
    pump_audio(queue);
    rewind_push();
    debug_frame_logs();
}

void drain_sound_ring(void) {
    static uint32_t scratch[AUDIO_BLOCK];
    while (api_snd_read(scratch, AUDIO_BLOCK) > 0) {}
}

void apply_pokes(void) {
    for (int i = 0; i < opt.npokes; i++)
        if ((int64_t)opt.pokes[i].tick == tick) {
            g_ram[opt.pokes[i].addr & 0xFFFF] = (uint8_t)(opt.pokes[i].value >> 8);
            g_ram[(opt.pokes[i].addr + 1) & 0xFFFF] = (uint8_t)opt.pokes[i].value;
        }
}

void strafe_variables(void) {
    input_rstick_strafe = game && g_set.rstick_strafe ? 1 : 0;
    // Every frame sets them again; here they follow a setting changed in
    // the pass for the debug logs.
    frame_host_variables();
}

void leave_rewind(uint64_t now, uint64_t* due) {
    if (!rewinding) return;
    rewinding = 0;
    if (aud) SDL_ClearAudioStream(aud);
    watch_reset = 0;
    *due = now;
}

}  // namespace

void toggle_fullscreen(void) {
    static int32_t remembered = 1;
    if (g_set.window_mode != 0) {
        remembered = g_set.window_mode;
        g_set.window_mode = 0;
    } else {
        g_set.window_mode = remembered;
    }
    apply_settings();
}

PassMode pass_mode(const PassInputs& in) {
    if (in.menu_open || in.user_paused || (in.unfocused && in.pause_unfocused && in.max_ticks == 0))
        return PASS_PAUSED;
    if (in.rewind_setting) {
        const bool window = in.max_ticks != 0 && in.tick >= 0 && in.rw_test_at <= (uint64_t)in.tick &&
                            (uint64_t)in.tick - in.rw_test_at < in.rw_test_n;
        if (in.rewind_held || window) return PASS_REWIND;
    }
    return PASS_NORMAL;
}

int pace_frames(uint64_t now, uint64_t* due, int ff, int ff_speed) {
    if (now > *due && now - *due > RESYNC_NS) *due = now;
    const int budget = ff ? ff_speed : 4;
    const uint64_t step = ff && ff_speed > 0 ? FRAME_PERIOD_NS / (uint64_t)ff_speed : FRAME_PERIOD_NS;
    int n = 0;
    while (*due <= now && n < budget) {
        n++;
        *due += step;
    }
    return n;
}

int pace_rewind(uint64_t now, uint64_t* due, int scripted) {
    if (!scripted && *due > now) return 0;
    *due += FRAME_PERIOD_NS;
    if (now > *due && now - *due > RESYNC_NS) *due = now;
    return 1;
}

uint64_t pace_sleep(uint64_t now, uint64_t due, int scripted, int paused) {
    if (scripted) return 0;
    if (paused) return 8000000;
    if (due > now && due - now > 2000000) return due - now - 1000000;
    return 0;
}

int menu_key_step(MenuKey* m, int held, uint64_t now) {
    int r = 0;
    if (held && !m->held) {
        m->used = 0;
        m->down = now;
    }
    if (held && !m->used && now - m->down > 450000000ull) {
        m->used = 1;
        r = 2;
    }
    if (!held && !m->used && m->held) r = 1;
    m->held = held;
    return r;
}

void run_game(void) {
    const int scripted = opt.max_ticks != 0;
    uint64_t t0 = clock_now_ns();
    uint64_t due = t0;
    uint64_t f0 = g_frame;
    int passes = 0;
    while (!running && !switch_requested) {
        inject_test_input();
        handle_events();
        if (menu_is_open()) {
            menu_update();
            input_clear_pressed();
            pad_now = 0;
            menu_key.held = input_held(ACT_MENU);
            menu_key.used = 1;
        } else {
            hotkeys();
        }
        const uint64_t now = clock_now_ns();
        PassInputs in{menu_is_open(), user_paused, unfocused, g_set.pause_unfocused, opt.max_ticks,
                      g_set.rewind, input_held(ACT_REWIND), tick, opt.rw_test_at, opt.rw_test_n};
        const PassMode mode = pass_mode(in);
        if (mode == PASS_PAUSED) {
            leave_rewind(now, &due);
            due = now;
            // A widescreen value stepped in the menu shows at once.
            if (picture_stale()) redraw_picture();
        } else if (mode == PASS_REWIND) {
            if (!rewinding) {
                rewinding = 1;
                if (aud) SDL_ClearAudioStream(aud);
                watch_reset = 0;
                due = now;
            }
            if (pace_rewind(now, &due, scripted) && rw_state && rw_pop(rw_state) && api_state_load(rw_state)) {
                drain_sound_ring();
                on_vblank();
            }
        } else {
            leave_rewind(now, &due);
            minimap_refresh();
            if (scripted) {
                apply_pokes();
                run_one_frame(0);
                if (opt.shot_every > 0 && g_frame % (uint64_t)opt.shot_every == 0) save_bmp(opt.shot_dir);
            } else {
                const int ff = input_held(ACT_FAST_FORWARD);
                const int n = pace_frames(now, &due, ff, g_set.ff_speed);
                for (int i = 0; i < n; i++) run_one_frame(!ff);
            }
            play_watch_pass();
            threats_warp(game);
        }
        if (mode != PASS_PAUSED) {
            rotor_loop_pass();
            strafe_variables();
        }
        const PresentView view{fps_game, fps_disp, rewinding, menu_is_open() ? menu_draw_open : nullptr, osd, osd_until};
        present(&view);
        debug_scene_shot();
        take_screenshots();
        if (ren) SDL_RenderPresent(ren);
        tick++;
        if (opt.max_ticks != 0 && tick >= opt.max_ticks) running = 1;
        passes++;
        if (now - t0 >= 1000000000ull) {
            const double secs = (double)(now - t0) / 1e9;
            // A rewind or a state load moves the frame counter back.
            const int64_t ran = (int64_t)(g_frame - f0);
            fps_game = ran > 0 ? (double)ran / secs : 0.0;
            fps_disp = passes / secs;
            passes = 0;
            f0 = g_frame;
            t0 = now;
        }
        const uint64_t sleep = pace_sleep(clock_now_ns(), due, scripted, mode == PASS_PAUSED);
        if (sleep) SDL_DelayNS(sleep);
    }
    // A quit, a switch or the end of a scripted run from inside the menu
    // leaves the next game, or the launcher, without it.
    if (menu_is_open()) menu_close();
    // No pass follows to notice the rotor lost its game.
    rotor_loop_end();
}
