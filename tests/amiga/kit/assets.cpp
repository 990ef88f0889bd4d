/*
 * Assembles the larger test assets from the kit's lower-level writers. Pictures and animations are
 * drawn as one colour index per pixel and then encoded; the executables place a finished picture
 * in a data hunk behind a code hunk. Everything random comes from the seed passed in, so content
 * and hashes repeat from run to run.
 */
#include "tests/amiga/kit/assets.h"

#include <random>

#include "tests/amiga/kit/mod_write.h"

namespace kit {

Bytes picture(int w, int h, int planes, uint32_t seed, Bytes* idx) {
    Ilbm s;
    s.width = w;
    s.height = h;
    s.planes = planes;
    std::mt19937 rng(seed);
    // Keeps the upper four bits of each colour channel, the precision of a 12-bit Amiga palette.
    for (int i = 0; i < (1 << planes); i++) s.palette.push_back(uint32_t(rng()) & 0xF0F0F0);
    Bytes px(size_t(w) * size_t(h));
    for (size_t i = 0; i < px.size(); i++) px[i] = uint8_t((i / 7 + rng() % 3) % (1u << planes));
    if (idx) *idx = px;
    return ilbm_form(s, px);
}

Bytes animation(int w, int h, int planes, int frames, uint32_t seed) {
    Ilbm s;
    s.width = w;
    s.height = h;
    s.planes = planes;
    for (int i = 0; i < (1 << planes); i++) s.palette.push_back(uint32_t(i) * 0x081018u);
    std::mt19937 rng(seed);
    std::vector<Bytes> f(1, Bytes(size_t(w) * size_t(h)));
    for (auto& v : f[0]) v = uint8_t(rng() % (1u << planes));
    for (int i = 1; i < frames; i++) {
        // Each frame starts as a copy of the one before with up to 200 pixels changed, which keeps
        // the deltas small.
        Bytes n = f.back();
        for (int k = 0; k < 200; k++) n[rng() % n.size()] = uint8_t(rng() % (1u << planes));
        f.push_back(n);
    }
    return anim_form(s, f);
}

Bytes title_block(const std::vector<Bytes>& pictures) {
    ModSong m;
    m.name = "datitle";
    ModSample s;
    s.name = "title bass";
    s.data.assign(64, 10);
    m.samples.push_back(s);
    // The song states a 64-byte sample but leaves its bytes out, so the pictures follow directly
    // behind the song.
    m.sample_data = false;
    Bytes b = mod_write(m);
    for (const Bytes& p : pictures) append(b, p);
    return b;
}

Bytes bob_exe(const Bytes& pic, const std::vector<BobImage>& images) {
    Bytes data = pic;
    while (data.size() & 3) data.push_back(0);
    BobCode c;
    // Taken after padding to 4 bytes, so it is where the first image starts; the entries' offsets
    // count from here.
    c.base = uint32_t(data.size());
    uint32_t off = 0;
    for (const BobImage& b : images) {
        c.entries.push_back({off, uint32_t(b.width), uint32_t(b.height)});
        Bytes ib = bob_image_bytes(b);
        append(data, ib);
        off += uint32_t(ib.size());
    }
    HunkExe x;
    x.hunks.push_back(Hunk{0x3E9, bob_code(c), 0, {}});
    x.hunks.push_back(Hunk{0x3EA, data, 0, {}});
    return hunk_exe(x);
}

Bytes movie_exe(const Bytes& code, const std::vector<uint32_t>& reloc_to_data, const Bytes& data,
                const Bytes& pic) {
    Bytes d = data;
    while (d.size() & 3) d.push_back(0);
    append(d, pic);
    HunkExe x;
    x.hunks.push_back(Hunk{0x3E9, code, 0, {}});
    x.hunks.push_back(Hunk{0x3EA, d, 0, {}});
    std::vector<HunkReloc> r;
    // Group {0, 1, ...} relocates hunk 0, the code, against hunk 1, the data. Without offsets no
    // group is written.
    if (!reloc_to_data.empty()) r.push_back({0, 1, reloc_to_data});
    return hunk_exe(x, r);
}

}  // namespace kit
