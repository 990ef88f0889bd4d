// The debug switches that watch the running game frame by frame (sprite,
// PC, velocity and scene logs, scene pictures, the ROM poke at frame 3000).
// They act only on what the options say; the RAM words they show come from
// the game entries. Nothing here changes how the game plays unless a switch
// asks for it.
#pragma once
#include <cstdint>

// After each frame run (several frames may run in one pass; none is
// skipped).
void debug_frame_logs(void);
// After the pass is drawn: the scene picture that is due, read back from the
// output.
void debug_scene_shot(void);

// SA_ROM_POKE: "%x:%x" pairs separated by commas, each 32-bit value written
// big-endian into rom when it fits wholly below rom_size. Returns the count
// written.
int rom_poke_apply(const char* text, uint8_t* rom, uint32_t rom_size);
