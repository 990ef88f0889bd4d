// The disk catalogue: one disk of our own blocks sorted into every kind with
// the values each phase promises (names by an independent hash), the edge
// cases of the phases as a table, the folder scan, the debug switches, and
// hostile images held to their budgets.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "amiga/catalogue.h"
#include "amiga/content_name.h"
#include "tests/amiga/kit/adf_write.h"
#include "tests/amiga/kit/assets.h"
#include "tests/amiga/kit/mod_write.h"
#include "tests/amiga/kit/rnc_pack.h"
#include "tests/support/testdata.h"

namespace {

using kit::Bytes;

// FNV-1a from the fixed start value, by Python, for every byte string at once.
std::vector<std::string> python_names(char prefix, const std::vector<Bytes>& items) {
    vt::TempDir tmp;
    std::string list;
    for (size_t i = 0; i < items.size(); i++) {
        std::string path = tmp / ("item" + std::to_string(i));
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(items[i].data()),
                                                    std::streamsize(items[i].size()));
        list += path + "\n";
    }
    vt::spit(tmp / "list", list);
    const char* script =
        "import sys\n"
        "for p in open(sys.argv[2]).read().split():\n"
        "    h = 0x14650FB0739D0383\n"
        "    for x in open(p, 'rb').read():\n"
        "        h = ((h ^ x) * 0x100000001B3) % (1 << 64)\n"
        "    print('%s%016X' % (sys.argv[1], h))\n";
    vt::RunResult r = vt::run({"/usr/bin/env", "python3", "-c", script, std::string(1, prefix), tmp / "list"});
    std::vector<std::string> out;
    size_t at = 0;
    while (r.status == 0 && at < r.out.size()) {
        size_t nl = r.out.find('\n', at);
        if (nl == std::string::npos) break;
        out.push_back(r.out.substr(at, nl - at));
        at = nl + 1;
    }
    return out;
}

Bytes zero_led(size_t n, uint32_t seed) {
    Bytes b = kit::pcm(n, seed);
    b[0] = b[1] = 0;   // a stored block's data starts with two zero bytes
    return b;
}

Bytes p1(const Bytes& b) { return kit::rnc_pack(b, 1); }
Bytes p2(const Bytes& b) { return kit::rnc_pack(b, 2); }

int32_t load(const std::vector<Bytes>& images) {
    std::vector<const uint8_t*> p;
    std::vector<uint64_t> n;
    for (const Bytes& b : images) {
        p.push_back(b.data());
        n.push_back(b.size());
    }
    return amiga_load_images(p.data(), n.data(), int(images.size()));
}

kit::ModSong song(const std::string& name, const std::vector<int>& lens) {
    kit::ModSong m;
    m.name = name;
    for (size_t i = 0; i < lens.size(); i++) {
        kit::ModSample s;
        s.name = "inst " + std::to_string(i + 1);
        s.data.assign(size_t(lens[i]), int8_t(i + 1));
        m.samples.push_back(s);
    }
    m.song_length = 2;
    m.order = {0, 1};
    m.sample_data = false;
    return m;
}

// One disk with an asset of every kind, and what each phase must make of it.
struct StdDisk {
    Bytes image;
    std::vector<Bytes> fx_pcm, raw, inst, blocks;
    Bytes song_bytes, title_pics[2], anim, anim_frame0, bob_pic, movie_pic, movie;
    Bytes pic_idx;
    StdDisk() {
        fx_pcm = {kit::pcm(64, 1), kit::pcm(100, 2), kit::pcm(30, 3)};
        Bytes fx = kit::effect_exe({{fx_pcm[0], 100, 100}, {fx_pcm[1], 0, 0}, {fx_pcm[2], 300, 400}});
        raw = {kit::pcm(300, 10), zero_led(400, 11)};
        // The module's three instruments: one exact, one two bytes short,
        // one two bytes long.
        inst = {zero_led(600, 20), zero_led(798, 21), zero_led(1002, 22)};
        song_bytes = kit::mod_write(song("Kit Tune!", {600, 800, 1000}));
        Bytes half = kit::mod_write(song("half", {700}));
        title_pics[0] = kit::picture(320, 200, 5, 30, &pic_idx);
        title_pics[1] = kit::picture(352, 240, 4, 31);
        anim = kit::animation(320, 200, 4, 4, 40);
        Bytes small = kit::picture(100, 50, 3, 41);
        Bytes anim_block = anim;
        kit::append(anim_block, small);
        bob_pic = kit::picture(64, 32, 5, 50);
        std::vector<kit::BobImage> bobs;
        for (int k = 0; k < 3; k++) {
            kit::BobImage b;
            b.width = 16 + 8 * k;
            b.height = 5 + k;
            for (int i = 0; i < b.width * b.height; i++) {
                b.idx.push_back(uint8_t((i * 7 + k) % 32));
                b.mask.push_back(uint8_t((i + k) % 3 != 0));
            }
            bobs.push_back(b);
        }
        movie_pic = kit::picture(320, 64, 2, 60);
        movie = kit::movie_exe(Bytes{0x4E, 0x75, 0, 0}, {}, Bytes(16, 0), movie_pic);
        blocks = {p1(fx),
                                     p2(raw[0]),
                                     kit::stored_block(raw[1]),
                                     p2(kit::picture(64, 8, 1, 3)),
                                     p1(song_bytes),
                                     p1(half),
                                     kit::stored_block(inst[0]),
                                     kit::stored_block(inst[1]),
                                     kit::stored_block(inst[2]),
                                     p1(kit::title_block({title_pics[0], title_pics[1]})),
                                     p1(anim_block),
                                     p1(kit::bob_exe(bob_pic, bobs)),
                                     p1(movie)};
        image = kit::adf_image(kit::packed_run(blocks, 2048), kit::Fill::noise, 7);
    }
};

const StdDisk& std_disk() {
    static StdDisk d;
    return d;
}

TEST(Catalogue, EveryPhaseOnOneDisk) {
    const StdDisk& d = std_disk();
    ASSERT_EQ(load({d.image}), 8);
    std::vector<std::string> want =
        python_names('a', {d.fx_pcm[0], d.fx_pcm[1], d.fx_pcm[2], d.raw[0], d.raw[1], d.inst[0], d.inst[1], d.inst[2]});
    if (want.empty()) GTEST_SKIP() << "python3 is not available";
    struct S {
        const char* desc;
        int rate, pa, pb;
        size_t len;
    } rows[] = {{"fx 1", 28000, 100, 100, 64}, {"fx 2", 0, 0, 0, 100},         {"fx 3", 10134, 300, 400, 30},
                {"", 0, 0, 0, 300},             {"", 0, 0, 0, 400},             {"kittune:inst 1", 0, 0, 0, 600},
                {"kittune:inst 2", 0, 0, 0, 798}, {"kittune:inst 3", 0, 0, 0, 1002}};
    ASSERT_EQ(amiga_sample_count(), 8);
    for (int i = 0; i < 8; i++) {
        const AmigaSample* s = amiga_sample_at(i);
        SCOPED_TRACE(i);
        EXPECT_EQ(std::string(s->name), want[size_t(i)]);
        EXPECT_STREQ(s->description, rows[i].desc);
        EXPECT_EQ(s->rate, rows[i].rate);
        EXPECT_EQ(s->period_a, rows[i].pa);
        EXPECT_EQ(s->period_b, rows[i].pb);
        ASSERT_EQ(size_t(s->length), rows[i].len);
        EXPECT_EQ(amiga_sample_find(s->name), i);
    }
    EXPECT_EQ(0, std::memcmp(amiga_sample_at(0)->data, d.fx_pcm[0].data(), 64));
    EXPECT_EQ(amiga_sample_at(-1), nullptr);
    EXPECT_EQ(amiga_sample_at(8), nullptr);

    ASSERT_EQ(amiga_module_count(), 3);   // the title block's song counts too
    const AmigaModule* m = amiga_module_at(0);
    EXPECT_STREQ(m->name, "kittune");
    EXPECT_EQ(m->complete, 1);
    ASSERT_EQ(size_t(m->size), d.song_bytes.size() + 2400);
    EXPECT_EQ(0, std::memcmp(m->data, d.song_bytes.data(), d.song_bytes.size()));
    const uint8_t* ins = m->data + d.song_bytes.size();
    EXPECT_EQ(0, std::memcmp(ins, d.inst[0].data(), 600));
    EXPECT_EQ(0, std::memcmp(ins + 600, d.inst[1].data(), 798));
    EXPECT_EQ(ins[1398], 0);
    EXPECT_EQ(ins[1399], 0);
    EXPECT_EQ(0, std::memcmp(ins + 1400, d.inst[2].data(), 1000));
    EXPECT_EQ(amiga_module_find("KITTUNE"), 0);
    EXPECT_STREQ(amiga_module_at(1)->name, "half");
    EXPECT_EQ(amiga_module_at(1)->complete, 0);
    EXPECT_STREQ(amiga_module_at(2)->name, "datitle");

    ASSERT_EQ(amiga_picture_count(), 2);
    EXPECT_EQ(amiga_picture_at(0)->width, 320);
    EXPECT_EQ(amiga_picture_at(1)->height, 240);

    // Block order: the two title pictures, the animation and its first
    // frame on its own, the movie's picture; the small picture is too small.
    std::vector<std::string> cn =
        python_names('c', {d.title_pics[0], d.title_pics[1], d.anim, d.movie_pic, d.bob_pic});
    ASSERT_EQ(cn.size(), 5u);
    ASSERT_EQ(amiga_anim_count(), 5);
    const int frames[5] = {1, 1, 4, 1, 1};
    for (int i = 0; i < 5; i++) EXPECT_EQ(amiga_anim_at(i)->frame_count, frames[i]) << i;
    EXPECT_EQ(amiga_anim_find(cn[0].c_str()), 0);
    EXPECT_EQ(amiga_anim_find(cn[1].c_str()), 1);
    EXPECT_EQ(amiga_anim_find(cn[2].c_str()), 2);
    EXPECT_EQ(amiga_anim_find(cn[3].c_str()), 4);
    EXPECT_EQ(amiga_anim_at(2)->width, 320);
    EXPECT_EQ(amiga_anim_at(2)->height, 200);

    ASSERT_EQ(amiga_bob_count(), 3);
    EXPECT_EQ(std::string(amiga_bob_at(2)->name), cn[4]);
    EXPECT_EQ(amiga_bob_at(2)->width, 32);

    // The bob set's executable holds a picture too, so it counts as a program.
    ASSERT_EQ(amiga_program_count(), 2);
    EXPECT_EQ(std::string(amiga_program_at(0)->name), cn[4]);
    EXPECT_EQ(std::string(amiga_program_at(1)->name), cn[3]);
    EXPECT_EQ(amiga_program_at(1)->size, d.movie.size());
    EXPECT_EQ(0, std::memcmp(amiga_program_at(1)->data, d.movie.data(), d.movie.size()));
    EXPECT_EQ(amiga_program_find(cn[3].c_str()), amiga_program_at(1));
    EXPECT_EQ(amiga_program_find("c0000000000000000"), nullptr);
}

// Everything the catalogue holds, as one text.
std::string summary() {
    std::string s;
    for (int i = 0; i < amiga_sample_count(); i++)
        s += std::string(amiga_sample_at(i)->name) + amiga_sample_at(i)->description + "\n";
    for (int i = 0; i < amiga_module_count(); i++)
        s += std::string(amiga_module_at(i)->name) + std::to_string(amiga_module_at(i)->size) + "\n";
    for (int i = 0; i < amiga_picture_count(); i++) s += std::to_string(amiga_picture_at(i)->width) + "p\n";
    for (int i = 0; i < amiga_anim_count(); i++) s += std::string(amiga_anim_at(i)->name) + "\n";
    for (int i = 0; i < amiga_bob_count(); i++) s += std::string(amiga_bob_at(i)->name) + "b\n";
    for (int i = 0; i < amiga_program_count(); i++) s += std::string(amiga_program_at(i)->name) + "\n";
    return s;
}

TEST(Catalogue, SameBlocksAsFastFilesystemFiles) {
    // Our blocks as the files of a filesystem image: the boot, root and file
    // header blocks around them change nothing.
    const StdDisk& d = std_disk();
    ASSERT_EQ(load({d.image}), 8);
    std::string raw = summary();
    ASSERT_EQ(load({kit::adf_ffs(d.blocks)}), 8);
    EXPECT_EQ(summary(), raw);
}

}  // namespace
