// Test kit: the Amiga assets the catalogue recognises, built from our own
// bytes: pictures, animations, "datitle" title blocks, bob-set and movie
// executables (code hunk, data hunk with an ILBM).
#pragma once
#include <cstdint>
#include <vector>

#include "tests/amiga/kit/hunk_write.h"
#include "tests/amiga/kit/iff_write.h"

namespace kit {

// A picture with `planes` planes and a full palette; its colour indices
// (w x h) go to *idx when given.
Bytes picture(int w, int h, int planes, uint32_t seed, Bytes* idx = nullptr);
// A FORM ANIM of `frames` frames (method-5 deltas).
Bytes animation(int w, int h, int planes, int frames, uint32_t seed);
// A song-only module named "datitle..." followed by the pictures.
Bytes title_block(const std::vector<Bytes>& pictures);
// A bob-set executable: the code's table lists the images, the data hunk
// holds the picture then the images.
Bytes bob_exe(const Bytes& picture, const std::vector<BobImage>& images);
// A movie program: `code` as the code hunk (relocated at the given offsets
// against the data hunk), the picture in the data hunk after `data`.
Bytes movie_exe(const Bytes& code, const std::vector<uint32_t>& reloc_to_data, const Bytes& data,
                const Bytes& picture);

}  // namespace kit
