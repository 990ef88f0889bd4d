// The debug dump modes over the standard set: their log lines, PNG files
// equal to the frames and screens they dump, and the cases that stop early.
#include <gtest/gtest.h>
#include <stb_image.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "amiga/amiga_dump.h"
#include "amiga/avm.h"
#include "amiga/catalogue.h"
#include "tests/amiga/kit/standard_set.h"
#include "tests/support/testdata.h"

namespace {

using kit::Bytes;

std::vector<std::string> lines;
void capture(const char* line) { lines.push_back(line); }

class DumpModes : public testing::Test {
protected:
    static void SetUpTestSuite() {
        Bytes code;
        ASSERT_TRUE(vt::read_file(std::string(AVM_BIN_DIR) + "/avm_movie.bin", code));
        static std::vector<Bytes> disks = kit::standard_set(code);
        std::vector<const uint8_t*> p;
        std::vector<uint64_t> n;
        for (const Bytes& d : disks) {
            p.push_back(d.data());
            n.push_back(d.size());
        }
        amiga_load_images(p.data(), n.data(), int(disks.size()));
    }
    void SetUp() override {
        lines.clear();
        for (const char* v : {"SA_ANIM_DUMP", "SA_LIST_SAMPLES", "SA_AVM_TEST", "SA_AVM_D"}) unsetenv(v);
    }
    void TearDown() override { SetUp(); }
    bool has(const std::string& l) { return std::find(lines.begin(), lines.end(), l) != lines.end(); }
};

// A PNG's RGB pixels, or empty.
std::vector<uint32_t> png(const std::string& path, int& w, int& h) {
    int ch = 0;
    unsigned char* px = stbi_load(path.c_str(), &w, &h, &ch, 3);
    std::vector<uint32_t> out;
    if (!px) return out;
    for (int i = 0; i < w * h; i++) out.push_back(0xFF000000u | px[3 * i] << 16 | px[3 * i + 1] << 8 | px[3 * i + 2]);
    stbi_image_free(px);
    return out;
}

TEST_F(DumpModes, NoneSet) { EXPECT_EQ(amiga_dump_mode(capture), 0); }

TEST_F(DumpModes, ListSamples) {
    setenv("SA_LIST_SAMPLES", "", 1);
    setenv("SA_AVM_TEST", "0:1:/nonexistent/x", 1);   // only the first set mode runs
    ASSERT_EQ(amiga_dump_mode(capture), 1);
    ASSERT_EQ(int(lines.size()), amiga_sample_count());
    const AmigaSample* s = amiga_sample_at(0);
    EXPECT_EQ(lines[0], std::string("sample ") + s->name + "|fx 1|" + std::to_string(s->rate) + "|" +
                            std::to_string(s->length));
}

TEST_F(DumpModes, AnimationFrames) {
    vt::TempDir out;
    const char* name = "cCF6F2DB24234DA73";
    setenv("SA_ANIM_DUMP", (std::string(name) + ":" + out.path + "/f").c_str(), 1);
    ASSERT_EQ(amiga_dump_mode(capture), 1);
    const AmigaAnim* a = amiga_anim_at(amiga_anim_find(name));
    ASSERT_NE(a, nullptr);
    EXPECT_TRUE(has(std::string("anim ") + name + ": " + std::to_string(a->frame_count) + " frames"));
    for (int f = 0; f < a->frame_count; f++) {
        char file[32];
        std::snprintf(file, sizeof file, "/f%03d.png", f);
        int w = 0, h = 0;
        std::vector<uint32_t> px = png(out.path + file, w, h);
        ASSERT_EQ(w, a->width);
        ASSERT_EQ(h, a->height);
        int bad = 0;
        for (int i = 0; i < w * h; i++) bad += px[size_t(i)] != (a->palette[a->frames[f][i]] | 0xFF000000u);
        EXPECT_EQ(bad, 0) << f;
    }
    lines.clear();
    setenv("SA_ANIM_DUMP", "c0000000000000000:x", 1);
    amiga_dump_mode(capture);
    EXPECT_TRUE(has("anim c0000000000000000: -1 frames"));
    lines.clear();
    setenv("SA_ANIM_DUMP", "no colon", 1);
    EXPECT_EQ(amiga_dump_mode(capture), 1);
    EXPECT_TRUE(lines.empty());
}

TEST_F(DumpModes, MovieRun) {
    vt::TempDir out;
    setenv("SA_AVM_TEST", ("cF28A6B1DDA66F668:40:" + out.path + "/m").c_str(), 1);
    setenv("SA_AVM_D", "30,0", 1);   // our movie returns after 30 frames
    ASSERT_EQ(amiga_dump_mode(capture), 1);
    const AmigaProgram* p = amiga_program_find("cF28A6B1DDA66F668");
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(has("avm finished=1"));
    EXPECT_EQ(lines[0].rfind("program 0 c", 0), 0u);
    int frames = 0;
    for (const std::string& l : lines) frames += l.rfind("avm frame ", 0) == 0;
    EXPECT_EQ(frames, 1);   // frame 25; the program ended at 30, before frame 40
    // The registers as the CPU left them, then the copper's moves.
    EXPECT_TRUE(has("regs con0=0000 ddf=0000-0000 diw=0000-0000 mod=0000/0000 cop1=00003000 n=16"));
    EXPECT_TRUE(has("  l0 100=2200"));
    EXPECT_TRUE(has("  l108 180=0FFF"));
    // The PNG equals the screen of the same run repeated here.
    int w = 0, h = 0;
    std::vector<uint32_t> px = png(out.path + "/m0025.png", w, h);
    ASSERT_EQ(w, 320);
    ASSERT_EQ(h, 256);
    const uint32_t args[8] = {0, 0, 0, 0, 30, 0, 0, 0};
    avm_set_args(args);
    ASSERT_EQ(avm_start(p->data, p->size), 1);
    for (int f = 0; f < 25; f++) avm_frame();
    const uint32_t* s = avm_screen(nullptr, nullptr);
    int bad = 0;
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) bad += px[size_t(y * w + x)] != s[y * AVM_SCREEN_W + x];
    EXPECT_EQ(bad, 0);
    lines.clear();
    setenv("SA_AVM_TEST", "c0000000000000000:5:x", 1);
    amiga_dump_mode(capture);
    EXPECT_TRUE(has("avm: no program / failed to start"));
    lines.clear();
    setenv("SA_AVM_TEST", "0:5", 1);   // one colon: nothing
    amiga_dump_mode(capture);
    EXPECT_TRUE(lines.empty());
}

}  // namespace
