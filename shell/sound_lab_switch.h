// The Sound Lab's switch: while it is nonzero the lab's panel and keys are
// live. Set by --sound-lab and by the menu's Audio page; the lab itself (its
// panel, keys and map editing) is not part of this module yet.
#pragma once
#include <cstdint>

extern int32_t g_sound_lab;
