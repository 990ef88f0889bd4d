// Test kit: one disk image with an asset of every kind the catalogue
// recognises (effect table, raw samples, modules with instruments in other
// blocks, title pictures, an animation, a bob set, a movie program), with the
// bytes each was made of, for the catalogue's tests, fuzzing and benchmarks.
#pragma once
#include <string>
#include <utility>
#include <vector>

#include "tests/amiga/kit/mod_write.h"

namespace kit {

// n bytes of noise starting with two zero bytes (a stored block's data).
Bytes zero_led(size_t n, uint32_t seed);
// A song-only module with instruments of the given byte lengths.
ModSong song(const std::string& name, const std::vector<int>& lens);
Bytes pack1(const Bytes& b);
Bytes pack2(const Bytes& b);

// One disk with an asset of every kind, and what each phase must make of it.
struct SampleDisk {
    Bytes image;
    std::vector<Bytes> fx_pcm, raw, inst, blocks;
    Bytes song_bytes, title_pics[2], anim, anim_frame0, bob_pic, movie_pic, movie;
    Bytes pic_idx;
    // Each block unpacked, with its method (0 stored).
    std::vector<std::pair<int, Bytes>> plain;
    SampleDisk();
};

}  // namespace kit
