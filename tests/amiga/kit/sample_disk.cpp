#include "tests/amiga/kit/sample_disk.h"

#include "tests/amiga/kit/adf_write.h"
#include "tests/amiga/kit/assets.h"
#include "tests/amiga/kit/rnc_pack.h"

namespace kit {

Bytes zero_led(size_t n, uint32_t seed) {
    Bytes b = pcm(n, seed);
    b[0] = b[1] = 0;   // a stored block's data starts with two zero bytes
    return b;
}

Bytes pack1(const Bytes& b) { return rnc_pack(b, 1); }
Bytes pack2(const Bytes& b) { return rnc_pack(b, 2); }

ModSong song(const std::string& name, const std::vector<int>& lens) {
    ModSong m;
    m.name = name;
    for (size_t i = 0; i < lens.size(); i++) {
        ModSample s;
        s.name = "inst " + std::to_string(i + 1);
        s.data.assign(size_t(lens[i]), int8_t(i + 1));
        m.samples.push_back(s);
    }
    m.song_length = 2;
    m.order = {0, 1};
    m.sample_data = false;
    return m;
}

SampleDisk::SampleDisk() {
    fx_pcm = {pcm(64, 1), pcm(100, 2), pcm(30, 3)};
    Bytes fx = effect_exe({{fx_pcm[0], 100, 100}, {fx_pcm[1], 0, 0}, {fx_pcm[2], 300, 400}});
    raw = {pcm(300, 10), zero_led(400, 11)};
    // The module's three instruments: one exact, one two bytes short,
    // one two bytes long.
    inst = {zero_led(600, 20), zero_led(798, 21), zero_led(1002, 22)};
    song_bytes = mod_write(song("Kit Tune!", {600, 800, 1000}));
    Bytes half = mod_write(song("half", {700}));
    title_pics[0] = picture(320, 200, 5, 30, &pic_idx);
    title_pics[1] = picture(352, 240, 4, 31);
    anim = animation(320, 200, 4, 4, 40);
    Bytes small = picture(100, 50, 3, 41);
    Bytes anim_block = anim;
    append(anim_block, small);
    bob_pic = picture(64, 32, 5, 50);
    std::vector<BobImage> bobs;
    for (int k = 0; k < 3; k++) {
        BobImage b;
        b.width = 16 + 8 * k;
        b.height = 5 + k;
        for (int i = 0; i < b.width * b.height; i++) {
            b.idx.push_back(uint8_t((i * 7 + k) % 32));
            b.mask.push_back(uint8_t((i + k) % 3 != 0));
        }
        bobs.push_back(b);
    }
    movie_pic = picture(320, 64, 2, 60);
    movie = movie_exe(Bytes{0x4E, 0x75, 0, 0}, {}, Bytes(16, 0), movie_pic);
    plain = {{1, fx},
             {2, raw[0]},
             {0, raw[1]},
             {2, picture(64, 8, 1, 3)},
             {1, song_bytes},
             {1, half},
             {0, inst[0]},
             {0, inst[1]},
             {0, inst[2]},
             {1, title_block({title_pics[0], title_pics[1]})},
             {1, anim_block},
             {1, bob_exe(bob_pic, bobs)},
             {1, movie}};
    for (const auto& [method, bytes] : plain)
        blocks.push_back(method == 0 ? stored_block(bytes) : method == 1 ? pack1(bytes) : pack2(bytes));
    image = adf_image(packed_run(blocks, 2048), Fill::noise, 7);
}

}  // namespace kit
