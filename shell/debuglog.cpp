#include "shell/debuglog.h"

#include <SDL3/SDL.h>
#include <cstdio>
#include <cstring>

#include "games/debug_addrs.h"
#include "machine/bus.h"
#include "machine/cpu.h"
#include "machine/game.h"
#include "machine/hostvars.h"
#include "machine/vdp_render.h"
#include "shell/callbacks.h"
#include "shell/cmdline.h"
#include "shell/shell.h"
#include "shell/testhooks.h"

namespace {

uint32_t last_scene;
uint64_t scene_shot_at;
uint32_t scene_shot_rec;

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
    if (!frame_out.hud_ok) return;
    const uint32_t base = sprite_table();
    if (opt.dbg.spr_log)
        for (int i = 0; i < 80; i++) {
            const uint16_t x = vram16(base + i * 8 + 6);
            const int hi = x >> 8;
            if (hi != 0 && hi != 1 && hi != 0xFF && hi != 0xFE)
                SDL_Log("spr %d x %04X frame %llu", i, (unsigned)x, (unsigned long long)g_frame);
        }
    if (opt.dbg.ghost_log && frame_out.ropts.ext_left > 0) {
        int i = 0;
        for (int n = 0; n < 80; n++) {
            const uint32_t e = base + (uint32_t)i * 8;
            const int y = (vram16(e) & 0x3FF) - 128;
            const int size = g_vram[(e + 2) & 0xFFFF];
            const int w = ((size >> 2) & 3) * 8 + 8, h = (size & 3) * 8 + 8;
            const uint16_t xw = vram16(e + 6);
            const int real_x = (int16_t)xw - 128, nine_x = (xw & 0x1FF) - 128;
            const bool visible = y + h > 0 && y < 224;
            const bool left_of_picture = real_x + w <= -frame_out.ropts.ext_left;
            const int dw = vdp_display_width();
            const bool into_right = nine_x < dw + frame_out.ropts.ext_right && nine_x + w > dw;
            if (visible && left_of_picture && into_right)
                SDL_Log("ghost avoided: sprite %d x %04X (9-bit at %d, really %d) frame %llu", i, (unsigned)xw,
                        nine_x, real_x, (unsigned long long)g_frame);
            i = g_vram[(e + 3) & 0xFFFF] & 0x7F;
            if (i == 0) break;
        }
    }
}

void pc_log(const GameDebugAddrs* a) {
    if (!a) {
        SDL_Log("pc %06X d7 %08X frame %llu", (unsigned)R.pc, (unsigned)R.d[7], (unsigned long long)g_frame);
        return;
    }
    const uint16_t* w = a->pc_longs;
    SDL_Log("pc %06X d7 %08X %x %08X %x %08X %x %08X %x %08X %x %02X frame %llu", (unsigned)R.pc, (unsigned)R.d[7],
            (unsigned)w[0], (unsigned)ram_long(w[0]), (unsigned)w[1], (unsigned)ram_long(w[1]), (unsigned)w[2],
            (unsigned)ram_long(w[2]), (unsigned)w[3], (unsigned)ram_long(w[3]), (unsigned)a->pc_byte,
            (unsigned)g_ram[a->pc_byte], (unsigned long long)g_frame);
}

void vel_log(const GameDebugAddrs* a) {
    if (!a) return;
    const uint32_t p = ram_long(a->player);
    if ((p & 0xFF0000) == 0xFF0000 && (ram_long(p + 0x28) & 0xFF0000) == 0xFF0000)
        SDL_Log("vel %d %d pad %02X frame %llu ss %X f%x %X", (int)ram_long(p + 0x18), (int)ram_long(p + 0x1C),
                (unsigned)g_ram[a->pad_byte], (unsigned long long)g_frame, (unsigned)g_strafe_speed,
                (unsigned)a->vel_long, (unsigned)ram_long(a->vel_long));
}

}  // namespace

void debug_frame_logs(void) {
    sprite_logs();
    if (g_frame == 3000 && opt.dbg.rom_poke) rom_poke_apply(opt.dbg.rom_poke, g_rom, g_rom_size);
    const GameDebugAddrs* addrs = game ? game_debug_addrs(game->id) : nullptr;
    if (g_frame % 30 == 0 && opt.dbg.pc_log) pc_log(addrs);
    if (g_frame % 10 == 0 && opt.dbg.vel_log) vel_log(addrs);
    if (g_scene_rec != last_scene) {
        last_scene = g_scene_rec;
        if (g_scene_rec) {
            if (opt.dbg.scene_log) {
                const int16_t song = (uint64_t)g_scene_rec + 12 <= g_rom_size
                                         ? (int16_t)(g_rom[g_scene_rec + 10] << 8 | g_rom[g_scene_rec + 11])
                                         : 0;
                SDL_Log("scene %06X pic %06X pic2 %06X song %d (frame %llu)", (unsigned)g_scene_rec,
                        (unsigned)rom_long(g_scene_rec + 18), (unsigned)rom_long(g_scene_rec + 22), song,
                        (unsigned long long)g_frame);
            }
            if (opt.dbg.scene_shots) {
                scene_shot_at = g_frame + 100;
                scene_shot_rec = g_scene_rec;
            }
        }
    }
}

// The scene picture is read back from the output once it has been drawn.
void debug_scene_shot(void) {
    if (!scene_shot_at || g_frame < scene_shot_at) return;
    scene_shot_at = 0;
    if (const char* dir = opt.dbg.scene_shots) {
        char path[SHELL_PATH];
        std::snprintf(path, sizeof path, "%s/scene_%06X.bmp", dir, (unsigned)scene_shot_rec);
        save_output_bmp(path);
    }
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
