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
#include "shell/input.h"
#include "shell/machine_api.h"
#include "shell/present.h"
#include "shell/rewind.h"
#include "shell/savestate.h"
#include "shell/settings.h"
#include "shell/shell.h"
#include "shell/testhooks.h"

int32_t user_paused;
int32_t rewinding;
uint8_t unfocused;
int32_t pad_now;
double fps_game, fps_disp;
uint8_t* rw_state;

namespace {

MenuKey menu_key;
uint32_t last_scene;
uint64_t scene_shot_at;
uint32_t scene_shot_rec;

// Left for the issues that own them: the menu, the play watch (statistics,
// objectives, event sounds, autosave triggers), the rotor loop and the
// minimap data refresh.
void open_menu(void) { /* menu_open */ }
void play_watch(void) { /* the play watch */ }
void rotor_loop(void) { /* the first game's rotor sound */ }
void minimap_refresh(void) { /* mmd, mmd_ok and the minimap picture */ }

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
        input_event(&e);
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
        case SDL_EVENT_KEY_DOWN:
            if (e.key.scancode == SDL_SCANCODE_RETURN && (e.key.mod & SDL_KMOD_ALT) && !e.key.repeat)
                toggle_fullscreen();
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
    if (input_pressed(ACT_SAVE_STATE)) say(write_state(0) ? "Quick saved" : "Could not save state");
    if (input_pressed(ACT_LOAD_STATE)) load_slot(0);
    // Objective next / previous step through the minimap's objectives; they
    // come with the minimap.
    (void)input_pressed(ACT_OBJECTIVE_NEXT);
    (void)input_pressed(ACT_OBJECTIVE_PREV);
    pad_now = input_pad_state();
}

void debug_switches(void);

void rewind_push(void) {
    if (rw_state && g_set.rewind && g_frame % 2 == 0 && api_state_save(rw_state)) rw_push(rw_state);
}

void run_one_frame(int queue) {
    cpu_run_frame();
    pump_audio(queue);
    rewind_push();
    debug_switches();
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

uint32_t rom_long(uint32_t a) {
    if ((uint64_t)a + 4 > g_rom_size) return 0;
    return (uint32_t)g_rom[a] << 24 | (uint32_t)g_rom[a + 1] << 16 | (uint32_t)g_rom[a + 2] << 8 | g_rom[a + 3];
}

uint32_t ram_long(uint32_t a) {
    a &= 0xFFFF;
    return (uint32_t)g_ram[a] << 24 | (uint32_t)g_ram[(a + 1) & 0xFFFF] << 16 | (uint32_t)g_ram[(a + 2) & 0xFFFF] << 8 |
           g_ram[(a + 3) & 0xFFFF];
}

uint16_t vram16(uint32_t a) { return (uint16_t)(g_vram[a & 0xFFFF] << 8 | g_vram[(a + 1) & 0xFFFF]); }

// The sprite attribute table in video RAM (bit 0 of the base is ignored in
// the 40-cell mode).
uint32_t sprite_table(void) {
    const uint32_t r5 = g_vreg[5] & 0x7F;
    return (vdp_display_width() == 320 ? r5 & 0x7E : r5) << 9;
}

void sprite_logs(void) {
    if (!hud_ok) return;
    const uint32_t base = sprite_table();
    if (std::getenv("SA_SPR_LOG"))
        for (int i = 0; i < 80; i++) {
            const uint16_t x = vram16(base + i * 8 + 6);
            const int hi = x >> 8;
            if (hi != 0 && hi != 1 && hi != 0xFF && hi != 0xFE)
                SDL_Log("spr %d x %04X frame %llu", i, (unsigned)x, (unsigned long long)g_frame);
        }
    if (std::getenv("SA_GHOST_LOG") && ropts.ext_left > 0) {
        int i = 0;
        for (int n = 0; n < 80; n++) {
            const uint32_t e = base + (uint32_t)i * 8;
            const int y = (vram16(e) & 0x3FF) - 128;
            const int size = g_vram[(e + 2) & 0xFFFF];
            const int w = ((size >> 2) & 3) * 8 + 8, h = (size & 3) * 8 + 8;
            const uint16_t xw = vram16(e + 6);
            const int real_x = (int16_t)xw - 128, nine_x = (xw & 0x1FF) - 128;
            const bool visible = y + h > 0 && y < 224;
            const bool left_of_picture = real_x + w <= -ropts.ext_left;
            const int dw = vdp_display_width();
            const bool into_right = nine_x < dw + ropts.ext_right && nine_x + w > dw;
            if (visible && left_of_picture && into_right)
                SDL_Log("ghost avoided: sprite %d x %04X (9-bit at %d, really %d) frame %llu", i, (unsigned)xw,
                        nine_x, real_x, (unsigned long long)g_frame);
            i = g_vram[(e + 3) & 0xFFFF] & 0x7F;
            if (i == 0) break;
        }
    }
}

// Debug switches that look at each frame as it is run (several frames may
// run in one pass, and none of them is skipped).
void debug_switches(void) {
    sprite_logs();
    if (g_frame == 3000)
        if (const char* p = std::getenv("SA_ROM_POKE")) rom_poke_apply(p, g_rom, g_rom_size);
    if (g_frame % 30 == 0 && std::getenv("SA_PC_LOG"))
        SDL_Log("pc %06X d7 %08X 254 %08X 25c %08X 258 %08X 20c %08X 1c7d %02X frame %llu", (unsigned)R.pc,
                (unsigned)R.d[7], (unsigned)ram_long(0x254), (unsigned)ram_long(0x25C), (unsigned)ram_long(0x258),
                (unsigned)ram_long(0x20C), (unsigned)g_ram[0x1C7D], (unsigned long long)g_frame);
    if (g_frame % 10 == 0 && std::getenv("SA_VEL_LOG")) {
        const uint32_t p = ram_long(0x251C);
        if ((p & 0xFF0000) == 0xFF0000 && (ram_long(p + 0x28) & 0xFF0000) == 0xFF0000)
            SDL_Log("vel %d %d pad %02X frame %llu ss %X f1088 %X", (int)ram_long(p + 0x18), (int)ram_long(p + 0x1C),
                    (unsigned)g_ram[0x1C79], (unsigned long long)g_frame, (unsigned)g_strafe_speed,
                    (unsigned)ram_long(0x1088));
    }
    if (g_scene_rec != last_scene) {
        last_scene = g_scene_rec;
        if (g_scene_rec) {
            if (std::getenv("SA_SCENE_LOG")) {
                const int16_t song = (uint64_t)g_scene_rec + 12 <= g_rom_size
                                         ? (int16_t)(g_rom[g_scene_rec + 10] << 8 | g_rom[g_scene_rec + 11])
                                         : 0;
                SDL_Log("scene %06X pic %06X pic2 %06X song %d (frame %llu)", (unsigned)g_scene_rec,
                        (unsigned)rom_long(g_scene_rec + 18), (unsigned)rom_long(g_scene_rec + 22), song,
                        (unsigned long long)g_frame);
            }
            if (std::getenv("SA_SCENE_SHOTS")) {
                scene_shot_at = g_frame + 100;
                scene_shot_rec = g_scene_rec;
            }
        }
    }
}

// The scene picture is read back from the output once it has been drawn.
void scene_shot(void) {
    if (!scene_shot_at || g_frame < scene_shot_at) return;
    scene_shot_at = 0;
    if (const char* dir = std::getenv("SA_SCENE_SHOTS")) {
        char path[SHELL_PATH];
        std::snprintf(path, sizeof path, "%s/scene_%06X.bmp", dir, (unsigned)scene_shot_rec);
        save_output_bmp(path);
    }
}

void strafe_variables(void) {
    input_rstick_strafe = game && g_set.rstick_strafe ? 1 : 0;
    const int k = att_on ? 2 : g_set.strafe_speed + 2;
    g_strafe_speed = k * 1536;
    g_strafe_mul = k * 64;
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

// Until the menu is wired in, a build that links the menu library gets its
// answer; this one stands in for builds without it.
__attribute__((weak)) int menu_is_open(void) { return 0; }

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

int rom_poke_apply(const char* text, uint8_t* rom, uint32_t rom_size) {
    int done = 0;
    const char* p = text;
    while (p && *p) {
        unsigned addr = 0, val = 0;
        if (std::sscanf(p, "%x:%x", &addr, &val) == 2 && (uint64_t)addr + 4 <= (uint64_t)rom_size) {
            rom[addr] = (uint8_t)(val >> 24);
            rom[addr + 1] = (uint8_t)(val >> 16);
            rom[addr + 2] = (uint8_t)(val >> 8);
            rom[addr + 3] = (uint8_t)val;
            done++;
        }
        p = std::strchr(p, ',');
        if (p) p++;
    }
    return done;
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
            play_watch();
        }
        if (mode != PASS_PAUSED) {
            rotor_loop();
            strafe_variables();
        }
        present();
        scene_shot();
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
}
