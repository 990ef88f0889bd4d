// The one-shot debug dump modes of the Amiga material, run at start-up right
// after the catalogue is loaded: an animation's frames as PNG files
// (SA_ANIM_DUMP), the sample list (SA_LIST_SAMPLES), a movie program run
// without a window with its screens saved (SA_AVM_TEST, SA_AVM_D). The
// caller supplies the log; nothing here opens a window or plays sound.
#pragma once

using AmigaLogFn = void (*)(const char* line);

// Runs the first dump mode whose variable is set; 1 when one ran (the
// program then exits), 0 when none is set.
int amiga_dump_mode(AmigaLogFn log);
