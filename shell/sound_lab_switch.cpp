/*
 * Defines the switch that shell_main sets to 1 for --sound-lab.
 */
#include "shell/sound_lab_switch.h"

int32_t g_sound_lab = 0;
