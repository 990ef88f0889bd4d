#include "tests/amiga/kit/music_disk.h"

#include "amiga/content_name.h"
#include "tests/amiga/kit/adf_write.h"
#include "tests/amiga/kit/assets.h"
#include "tests/amiga/kit/mod_write.h"
#include "tests/amiga/kit/rnc_pack.h"
#include "tests/amiga/kit/standard_set.h"

namespace kit {

namespace {

Bytes square(size_t n, int wave, int level, size_t lead_zeros) {
    Bytes b(n);
    for (size_t i = 0; i < n; i++) b[i] = uint8_t(int8_t((int)(i % (size_t)wave) < wave / 2 ? level : -level));
    for (size_t i = 0; i < lead_zeros && i < n; i++) b[i] = 0;
    return b;
}

}  // namespace

MusicDisk::MusicDisk(bool default_samples) {
    fx = square(4000, FX_WAVE, 90, 0);
    char name[20];
    amiga_content_name('a', fx.data(), fx.size(), name);
    fx_name = name;
    std::vector<Bytes> blocks;
    // A table lists at least two effects.
    std::vector<Effect> table{{fx, 200, 200}, {pcm(64, 5), 0, 0}};
    if (default_samples)
        for (size_t i = 0; i < standard_names().size(); i++)
            if (standard_names()[i].kind == 's') table.push_back({named_asset(i), 200, 200});
    blocks.push_back(rnc_pack(effect_exe(table), 1));
    for (const ToneModule& t : tone_modules) {
        ModSong s;
        s.name = t.name;
        ModSample smp;
        smp.name = "tone";
        smp.data.assign((size_t)t.inst_len, 0);   // only the lengths are written
        smp.loop_start = 0;
        smp.loop_len = t.inst_len;
        s.samples.push_back(smp);
        ModPattern p{};
        p[0] = cell(1, t.period);
        s.patterns.push_back(p);
        s.sample_data = false;
        Bytes song = mod_write(s);
        if (std::string(t.name) == "datitle") append(song, picture(352, 224, 4, 900));
        blocks.push_back(rnc_pack(song, 1));
        // The instrument in a stored block of its own (two zero bytes lead).
        blocks.push_back(stored_block(square((size_t)t.inst_len, TONE_WAVE, 100, 2)));
    }
    image = adf_image(packed_run(blocks));
}

}  // namespace kit
