// Test kit: Amiga hunk executables (header, code/data/BSS hunks, 32-bit
// relocations, end markers) and the 68000 code and image tables of a bob set.
#pragma once
#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include "tests/amiga/kit/iff_write.h"

namespace kit {

struct Hunk {
    uint32_t type = 0x3E9;           // 0x3E9 code, 0x3EA data, 0x3EB BSS
    Bytes data;                      // padded to whole longs when written
    uint32_t bss_longs = 0;
    std::vector<uint32_t> reloc;     // offsets relocated against hunk 0, when not empty
};

struct HunkExe {
    std::vector<std::vector<uint32_t>> libs;   // resident-library names (as longs)
    std::vector<Hunk> hunks;
};

// Further RELOC32 groups: in hunk `hunk`, offsets relocated against `target`,
// written after the hunk's own `reloc` group.
struct HunkReloc {
    uint32_t hunk, target;
    std::vector<uint32_t> offsets;
};

Bytes hunk_exe(const HunkExe& e, const std::vector<HunkReloc>& relocs = {});

// One bob image: colour indices 0-31 and a 0/1 mask, width x height.
struct BobImage {
    int width = 0, height = 0;
    Bytes idx, mask;
};
// Image bytes in the set layout: per row, the mask row then colour planes
// 0-4, each W / 8 bytes (W = width raised to a multiple of 16).
Bytes bob_image_bytes(const BobImage& b);

// Code hunk data: `pad` bytes of NOPs, LEA base,A0 and ADDA.L (d8,PC,D3.W),A0
// with the table d8 bytes from the ADDA's extension word, then the table
// entries {offset, width, height} placed where d8 points (inside the code).
struct BobCode {
    int pad = 4;
    uint32_t base = 0;
    int8_t d8 = 8;
    std::vector<std::array<uint32_t, 3>> entries;
};
Bytes bob_code(const BobCode& c);

}  // namespace kit
