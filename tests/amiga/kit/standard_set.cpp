#include "tests/amiga/kit/standard_set.h"

#include <cstring>

#include "amiga/content_name.h"
#include "tests/amiga/kit/adf_write.h"
#include "tests/amiga/kit/assets.h"
#include "tests/amiga/kit/hunk_write.h"
#include "tests/amiga/kit/rnc_pack.h"
#include "tests/amiga/kit/sample_disk.h"

namespace kit {

namespace {

struct Filler {
    const char* name;
    uint8_t bytes[16];
};
const Filler fillers[] = {
#include "tests/amiga/kit/fillers.inc"
};

const std::vector<NamedAsset> names = {
    {"aC390A9BD0DAA74B1", 's'}, {"a8B30C7E4E37AC8D6", 's'}, {"a55B40A7AF4AD31FD", 's'}, {"a7463DDEE03CB1AF6", 's'},
    {"a3EBB4F38B729CA4B", 's'}, {"aB7023AA2CCC5D007", 's'}, {"aD4ACBDEFDE9A78D0", 's'}, {"a088F2E181897E676", 's'},
    {"a9B4AABD5FDDAE701", 's'}, {"a3A2622894A743146", 's'}, {"aE438223EA486634C", 's'}, {"aCF1D882ECEBF7CCE", 's'},
    {"cCF6F2DB24234DA73", 'a'}, {"c8A0DB017CF3305C9", 'a'}, {"c5070193A91B7CFD4", 'a'}, {"c65214A8BD0533C8C", 'a'},
    {"c842B0798B98EBBF0", 'a'}, {"cFB3083BE051B0071", 'a'}, {"cD58D5552E5214F2A", 'a'},
    {"cD0982BEEFABFC84F", 'p'}, {"cF28A6B1DDA66F668", 'p'}, {"cD03CD5DE4E6759C9", 'p'}, {"c6C2E79E9A102480B", 'p'},
    {"c158F052EB147BFCE", 'p'}, {"c0C4D3CD3198FA45E", 'p'}, {"c8AD6F5C975A58B8A", 'p'}, {"c31C4574AE4C38B0A", 'p'},
    {"cB757CAFFE3F99720", 'p'}, {"c091FDEF2CF1CF57E", 'p'}, {"c3522000D86C85073", 'p'},
};

const uint8_t* filler_of(const char* name) {
    for (const Filler& f : fillers)
        if (std::strcmp(f.name, name) == 0) return f.bytes;
    return nullptr;
}

// The asset without its filler; a FORM gets a private chunk whose last 16
// bytes are the filler.
Bytes unfilled(size_t i) {
    const NamedAsset& a = names[i];
    const uint32_t seed = uint32_t(1000 + 17 * i);
    if (a.kind == 's') {
        Bytes b = pcm(1200 + 64 * i, seed);
        b.resize(b.size() + 16, 0);
        return b;
    }
    Bytes form = a.kind == 'a' ? animation(352, 160, 3, 3, seed) : picture(320, 128, 3, seed);
    kit::append(form, iff_chunk("KITN", Bytes(16, 0)));
    uint32_t size = uint32_t(form.size() - 8);
    form[4] = uint8_t(size >> 24);
    form[5] = uint8_t(size >> 16);
    form[6] = uint8_t(size >> 8);
    form[7] = uint8_t(size);
    return form;
}

Bytes program(const Bytes& code, const Bytes& pic, uint64_t size) {
    // Data hunk: 4 colours, padding, two planes of 320 x 64 (our movie's
    // layout), then the picture, then padding to the required size.
    Bytes data;
    const uint16_t pal[4] = {0x000, 0xC84, 0x4A6, 0xFFF};
    for (uint16_t c : pal) put_be16(data, c);
    data.resize(16, 0);
    Bytes planes = pcm(5120, uint32_t(pic.size()));
    append(data, planes);
    Bytes exe = movie_exe(code, {4}, data, pic);
    if (size > exe.size()) {
        // Longs added to the data hunk grow the file by as many bytes.
        data.resize(data.size() + size_t(size - exe.size()), 0);
        exe = movie_exe(code, {4}, data, pic);
    }
    return exe;
}

}  // namespace

const MovieRow standard_movies[12] = {
    {"cD0982BEEFABFC84F", 38728}, {"cD0982BEEFABFC84F", 39512}, {"cF28A6B1DDA66F668", 0}, {"cD03CD5DE4E6759C9", 0},
    {"c6C2E79E9A102480B", 0},     {"c158F052EB147BFCE", 0},     {"c0C4D3CD3198FA45E", 0}, {"c8AD6F5C975A58B8A", 0},
    {"c31C4574AE4C38B0A", 0},     {"cB757CAFFE3F99720", 0},     {"c091FDEF2CF1CF57E", 0}, {"c3522000D86C85073", 0}};
const char* const standard_modules[9] = {"datitle", "story1", "industry", "main", "news",
                                         "briefing", "death", "winlevel", "end"};

const std::vector<NamedAsset>& standard_names() { return names; }

uint64_t forge_prefix_state(size_t i) {
    Bytes b = unfilled(i);
    return amiga_name_hash(b.data(), b.size() - 16);
}

Bytes named_asset(size_t i) {
    Bytes b = unfilled(i);
    if (const uint8_t* f = filler_of(names[i].name)) std::memcpy(b.data() + b.size() - 16, f, 16);
    return b;
}

std::vector<Bytes> standard_set(const Bytes& movie_code) {
    std::vector<std::pair<int, Bytes>> plain;   // method, bytes
    // Effect table of the named samples, then each one again as a raw sample.
    std::vector<Effect> fx;
    for (size_t i = 0; i < names.size(); i++)
        if (names[i].kind == 's') fx.push_back({named_asset(i), 200, uint16_t(100 + 20 * i)});
    plain.push_back({1, effect_exe(fx)});
    // The modules, their instruments in stored blocks; the title module
    // carries three title pictures.
    for (int m = 0; m < 9; m++) {
        const int lens[2] = {400 + 2 * m, 700 + 2 * m};
        Bytes song_bytes = mod_write(song(standard_modules[m], {lens[0], lens[1]}));
        if (m == 0)
            for (uint32_t p = 0; p < 3; p++) append(song_bytes, picture(352, 224, 4, 500 + p));
        plain.push_back({1, song_bytes});
        plain.push_back({0, zero_led(size_t(lens[0]), uint32_t(600 + m))});
        plain.push_back({0, zero_led(size_t(lens[1]), uint32_t(700 + m))});
    }
    for (size_t i = 0; i < names.size(); i++) {
        if (names[i].kind == 'a') plain.push_back({1, named_asset(i)});
        if (names[i].kind != 'p') continue;
        Bytes pic = named_asset(i);
        for (const MovieRow& r : standard_movies)
            if (std::strcmp(r.name, names[i].name) == 0) plain.push_back({1, program(movie_code, pic, r.size)});
    }
    // Packed onto as many disks as they need.
    std::vector<Bytes> disks;
    std::vector<Bytes> run;
    size_t used = 1024;
    for (const auto& [method, bytes] : plain) {
        Bytes block = method == 0 ? stored_block(bytes) : rnc_pack(bytes, method);
        if (used + block.size() + 2 > ADF_BYTES - 1024) {
            disks.push_back(adf_image(packed_run(run), Fill::noise, uint32_t(disks.size() + 1)));
            run.clear();
            used = 1024;
        }
        used += (block.size() + 1) & ~size_t(1);
        run.push_back(block);
    }
    if (!run.empty()) disks.push_back(adf_image(packed_run(run), Fill::noise, uint32_t(disks.size() + 1)));
    return disks;
}

}  // namespace kit
