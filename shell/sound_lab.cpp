/*
 * Holds the lab's on/off switch, which starts at zero, off.
 */
#include "shell/sound_lab.h"

int32_t g_sound_lab = 0;
