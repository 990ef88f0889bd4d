#include "shell/screens/sound_lab.h"

// Left for the Sound Lab issue.
void sound_lab_draw(void) { /* the Sound Lab panel */ }
