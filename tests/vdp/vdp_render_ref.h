// The frame renderer as it was first written, one pixel at a time: kept as
// the reference the tile-row renderer is compared with, pixel for pixel and
// layer record for layer record. It draws into its own buffers and never
// runs the HD composition.
#pragma once
#include <cstdint>

#include "machine/vdp_render.h"

namespace vdpref {

void render(uint32_t* out, int pitch, const RenderOpts* opts);
const uint32_t* layer_row(int layer, int line);
const int8_t* level_row(int line);

}  // namespace vdpref
