/*
 * Builds Amiga disk images in memory, along with some of the blocks that go on them. Blocks get
 * their offsets from packed_run and are copied by adf_image onto a zero or noise background, while
 * adf_ffs puts filesystem headers in front of them instead. Random bytes come from a generator
 * seeded by the caller, so the same arguments always give the same image.
 */
#include "tests/amiga/kit/adf_write.h"

#include <random>

#include "tests/amiga/kit/hunk_write.h"

namespace kit {

// Noise goes in first, then the decoys, then the blocks, so a decoy can never damage a block that
// a test relies on.
Bytes adf_image(const std::vector<Placed>& blocks, Fill fill, uint32_t seed) {
    Bytes img(ADF_BYTES, 0);
    if (fill == Fill::noise) {
        std::mt19937 rng(seed);
        for (auto& b : img) b = uint8_t(rng());
        // Decoys: the magic with a method byte no block has, and headers
        // whose sizes the unpacker refuses outright.
        for (size_t o = 64; o + 19 < img.size(); o += 997) {
            img[o] = 'R';
            img[o + 1] = 'N';
            img[o + 2] = 'C';
            // Gives methods 3 to 202, clear of the 0, 1 and 2 that real blocks use.
            img[o + 3] = uint8_t(3 + rng() % 200);
        }
        for (size_t o = 500; o + 19 < img.size(); o += 4999) {
            img[o] = 'R';
            img[o + 1] = 'N';
            img[o + 2] = 'C';
            // The step of 4999 is odd, so offsets alternate between even and odd and the method
            // with them: offset 500 gets 1, offset 5499 gets 2.
            img[o + 3] = uint8_t(1 + (o & 1));
            for (int k = 4; k < 8; k++) img[o + size_t(k)] = 0;   // unpacked size 0
        }
    }
    for (const Placed& p : blocks)
        for (size_t i = 0; i < p.bytes.size() && p.offset + i < img.size(); i++) img[p.offset + i] = p.bytes[i];
    return img;
}

namespace {
void set_be32(Bytes& b, size_t at, uint32_t v) {
    b[at] = uint8_t(v >> 24);
    b[at + 1] = uint8_t(v >> 16);
    b[at + 2] = uint8_t(v >> 8);
    b[at + 3] = uint8_t(v);
}
}  // namespace

Bytes adf_ffs(const std::vector<Bytes>& files) {
    Bytes img(ADF_BYTES, 0);
    img[0] = 'D';
    img[1] = 'O';
    img[2] = 'S';
    img[3] = 1;
    set_be32(img, 8, 880);
    // Byte 450560, the middle of the 1760 blocks.
    const size_t root = 880 * 512;
    set_be32(img, root, 2);                   // T_HEADER
    set_be32(img, root + 12, 72);             // hash table size
    set_be32(img, root + 508, 1);             // ST_ROOT
    // Names are stored as a length byte followed by the characters, without a closing zero.
    img[root + 432] = 5;
    for (int i = 0; i < 5; i++) img[root + 433 + size_t(i)] = uint8_t("KITFS"[i]);
    size_t blk = 2;
    int slot = 0;
    for (const Bytes& f : files) {
        // Rounds up to whole blocks: 512 bytes take 1, 513 take 2, an empty file none.
        size_t data_blocks = (f.size() + 511) / 512;
        if ((blk + 1 + data_blocks) * 512 > root) blk = 882;   // the rest goes after the root
        if ((blk + 1 + data_blocks) * 512 > img.size()) break;
        size_t hdr = blk * 512;
        set_be32(img, hdr, 2);
        set_be32(img, hdr + 4, uint32_t(blk));
        set_be32(img, hdr + 8, uint32_t(data_blocks));
        set_be32(img, hdr + 16, uint32_t(blk + 1));
        // The pointer table runs backwards: block 0 is at byte 308, block 71 at byte 24. Blocks
        // after that are not listed.
        for (size_t k = 0; k < data_blocks && k < 72; k++) set_be32(img, hdr + 308 - 4 * k, uint32_t(blk + 1 + k));
        set_be32(img, hdr + 324, uint32_t(f.size()));
        img[hdr + 432] = 4;
        img[hdr + 433] = 'f';
        img[hdr + 434] = uint8_t('a' + slot / 26 % 26);
        img[hdr + 435] = uint8_t('a' + slot % 26);
        img[hdr + 436] = '0';
        set_be32(img, hdr + 500, 880);
        set_be32(img, hdr + 508, 0xFFFFFFFD);  // ST_FILE
        set_be32(img, root + 24 + 4 * size_t(slot % 72), uint32_t(blk));
        // The contents follow the header without gaps, so a packed block stays in one piece for a
        // scan of the raw bytes.
        for (size_t i = 0; i < f.size(); i++) img[hdr + 512 + i] = f[i];
        blk += 1 + data_blocks;
        slot++;
    }
    return img;
}

std::vector<Placed> packed_run(const std::vector<Bytes>& blocks, size_t start) {
    std::vector<Placed> out;
    size_t at = start;
    for (const Bytes& b : blocks) {
        out.push_back({at, b});
        // Rounds the next offset up to an even one: 301 bytes move it on by 302.
        at += (b.size() + 1) & ~size_t(1);
    }
    return out;
}

Bytes stored_block(const Bytes& data) {
    Bytes b = {'R', 'N', 'C', 0};
    put_be32(b, uint32_t(data.size()));
    append(b, data);
    return b;
}

// Each table row takes 10 bytes: offset, two periods and length. Offsets count from the start of
// the hunk, so with two effects, the first of 256 bytes, they are 20 and 276.
Bytes effect_exe(const std::vector<Effect>& fx) {
    Bytes table, body;
    const uint32_t first = uint32_t(10 * fx.size());
    uint32_t at = first;
    for (const Effect& e : fx) {
        put_be32(table, at);
        put_be16(table, e.period_a);
        put_be16(table, e.period_b);
        // The length is in 16-bit words, which is why samples must have an even number of bytes.
        put_be16(table, uint32_t(e.pcm.size() / 2));
        append(body, e.pcm);
        at += uint32_t(e.pcm.size());
    }
    append(table, body);
    HunkExe x;
    x.hunks.push_back(Hunk{0x3EA, table, 0, {}});
    return hunk_exe(x);
}

Bytes pcm(size_t n, uint32_t seed) {
    std::mt19937 rng(seed);
    Bytes b(n);
    for (auto& v : b) v = uint8_t(rng());
    return b;
}

}  // namespace kit
