// The standard set: every name a built-in table uses comes out of our own
// disks (the committed fillers still hash to their names, by the program and
// by an independent Python hash), and a load finds every default sample,
// module, scene-swap animation and movie program.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "amiga/catalogue.h"
#include "amiga/content_name.h"
#include "tests/amiga/kit/standard_set.h"
#include "tests/support/testdata.h"

namespace {

using kit::Bytes;

TEST(StandardSet, FillersStillForgeTheirNames) {
    const auto& names = kit::standard_names();
    std::string hex_list;
    for (size_t i = 0; i < names.size(); i++) {
        Bytes b = kit::named_asset(i);
        char got[20];
        amiga_content_name(names[i].name[0], b.data(), b.size(), got);
        EXPECT_STREQ(got, names[i].name) << "rerun forge_name.py (see forge_input.cpp) after changing the kit";
        for (uint8_t v : b) {
            char t[3];
            std::snprintf(t, sizeof t, "%02x", v);
            hex_list += t;
        }
        hex_list += "\n";
    }
    vt::TempDir tmp;
    vt::spit(tmp / "assets", hex_list);
    const char* script =
        "import sys\n"
        "for line in open(sys.argv[1]):\n"
        "    h = 0x14650FB0739D0383\n"
        "    for x in bytes.fromhex(line.strip()):\n"
        "        h = ((h ^ x) * 0x100000001B3) % (1 << 64)\n"
        "    print('%016X' % h)\n";
    vt::RunResult r = vt::run({"/usr/bin/env", "python3", "-c", script, tmp / "assets"});
    if (r.status != 0) GTEST_SKIP() << "python3 is not available";
    std::string want;
    for (const auto& n : names) want += std::string(n.name + 1) + "\n";
    EXPECT_EQ(r.out, want);
}

TEST(StandardSet, LoadFindsEveryBuiltInName) {
    Bytes code;
    ASSERT_TRUE(vt::read_file(std::string(AVM_BIN_DIR) + "/avm_movie.bin", code));
    std::vector<Bytes> disks = kit::standard_set(code);
    ASSERT_GE(disks.size(), 1u);
    std::vector<const uint8_t*> p;
    std::vector<uint64_t> n;
    for (const Bytes& d : disks) {
        p.push_back(d.data());
        n.push_back(d.size());
    }
    amiga_load_images(p.data(), n.data(), int(disks.size()));
    for (const auto& a : kit::standard_names()) {
        int at = a.kind == 's' ? amiga_sample_find(a.name) : amiga_anim_find(a.name);
        EXPECT_GE(at, 0) << a.name;
    }
    for (const char* m : kit::standard_modules) {
        int i = amiga_module_find(m);
        ASSERT_GE(i, 0) << m;
        EXPECT_EQ(amiga_module_at(i)->complete, 1) << m;
    }
    EXPECT_EQ(amiga_picture_count(), 3);
    // Each movie row finds its program: by name, and by size where one is given.
    const AmigaProgram* found[12] = {};
    for (int r = 0; r < 12; r++) {
        for (int i = 0; i < amiga_program_count() && !found[r]; i++) {
            const AmigaProgram* pr = amiga_program_at(i);
            if (std::strcmp(pr->name, kit::standard_movies[r].name) == 0 &&
                (kit::standard_movies[r].size == 0 || pr->size == kit::standard_movies[r].size))
                found[r] = pr;
        }
        EXPECT_NE(found[r], nullptr) << r;
    }
    EXPECT_NE(found[0], found[1]);
    EXPECT_EQ(amiga_program_count(), 12);
    amiga_catalogue_clear();
}

}  // namespace
