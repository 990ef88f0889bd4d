// Test kit: Amiga disk images made of our own blocks. An image is 901120
// bytes with blocks placed at chosen offsets and the rest zero or noise
// (noise carries decoy "RNC" bytes that are no block). One layout wraps the
// blocks as the contiguous files of a fast filesystem (boot, root and file
// header blocks) to show the scan reads raw bytes and nothing else.
#pragma once
#include <cstdint>
#include <vector>

#include "tests/amiga/kit/iff_write.h"

namespace kit {

constexpr size_t ADF_BYTES = 901120;

struct Placed {
    size_t offset;
    Bytes bytes;
};

enum class Fill { zero, noise };

// Blocks past the image's end are cut; later blocks overwrite earlier ones.
Bytes adf_image(const std::vector<Placed>& blocks, Fill fill = Fill::zero, uint32_t seed = 1);
// The blocks one after another as files of a fast-filesystem image, each
// behind a file header block, every file starting on a 512-byte block.
Bytes adf_ffs(const std::vector<Bytes>& files);
// Blocks back to back from `start`, each aligned to 2 bytes.
std::vector<Placed> packed_run(const std::vector<Bytes>& blocks, size_t start = 1024);

// A stored block: "RNC", method 0, big-endian size, the bytes (which must
// start with two zero bytes to be taken).
Bytes stored_block(const Bytes& data);

// An effect table: one data hunk whose table lists the samples with their
// two period words.
struct Effect {
    Bytes pcm;              // even length
    uint16_t period_a = 0, period_b = 0;
};
Bytes effect_exe(const std::vector<Effect>& fx);

// Signed 8-bit noise of n bytes from seed (a sample that hashes uniquely).
Bytes pcm(size_t n, uint32_t seed);

}  // namespace kit
