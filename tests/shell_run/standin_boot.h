// Benches that play the first slot's stand-in: boots it once per process
// through the program's own game start, with default settings and the
// program's frame callbacks. False when the build's first slot does not hold
// the stand-in (or the build has none).
#pragma once
#include <cstdio>
#include <string>

#include "machine/bus.h"
#include "machine/cpu.h"
#include "shell/callbacks.h"
#include "shell/machine_api.h"
#include "shell/roms.h"
#include "shell/settings.h"
#include "shell/shell.h"

inline bool boot_standin(void) {
    static bool booted;
    if (booted) return true;
#ifdef STANDIN_DIR
    const std::string rom = std::string(STANDIN_DIR) + "/sarnel.bin";
    std::snprintf(rom_path_of[0], SHELL_PATH, "%s", rom.c_str());
    settings_defaults(&g_set);
    gen_vblank_cb = on_vblank;
    gen_frame_cb = on_frame;
    if (!api_have_snapshot() || !start_game(0)) return false;
    g_frame_insns = 20000;
    booted = true;
    return true;
#else
    return false;
#endif
}
