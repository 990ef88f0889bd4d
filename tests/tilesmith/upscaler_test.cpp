// The CPU upscaler through the launcher beside the program: 4x outputs that
// repeat exactly, its refusals, a bad file among good ones, and the builder
// tool's AI pass running it for real on a small sprite sheet.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include "tests/support/testdata.h"

#include <stb_image.h>
#include <stb_image_write.h>

namespace fs = std::filesystem;

namespace {

// A sprite-like picture: a shaded disc on a clear background, with a few
// semi-transparent pixels at its rim.
void write_sprite(const fs::path& p, int w, int h, int channels) {
    std::vector<uint8_t> px((size_t)w * h * channels);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            uint8_t* q = &px[((size_t)y * w + x) * channels];
            double dx = x - w / 2.0, dy = y - h / 2.0, r = std::sqrt(dx * dx + dy * dy) / (h / 2.0);
            q[0] = (uint8_t)(40 + 6 * x);
            q[1] = (uint8_t)(200 - 7 * y);
            q[2] = (uint8_t)((x / 4 + y / 4) % 2 ? 60 : 160);
            if (channels == 4) q[3] = r < 0.8 ? 255 : r < 0.9 ? 90 : 0;
        }
    ASSERT_TRUE(stbi_write_png(p.c_str(), w, h, channels, px.data(), w * channels));
}

bool png_size(const fs::path& p, int& w, int& h) {
    int c;
    return stbi_info(p.c_str(), &w, &h, &c) != 0;
}

vt::RunResult upscaler(std::vector<std::string> args, const std::vector<std::string>& env = {}) {
    args.insert(args.begin(), AI_UPSCALER);
    return vt::run(args, env);
}

std::string models() { return (fs::path(AI_UPSCALER).parent_path() / "models").string(); }

}  // namespace

TEST(Upscaler, FourTimesAndRepeatable) {
    vt::TempDir tmp;
    const fs::path in = fs::path(tmp.path) / "in";
    fs::create_directories(in);
    write_sprite(in / "a.png", 12, 8, 3);
    write_sprite(in / "b.png", 140, 6, 4);   // wider than one tile
    for (const char* backend : {"wasm", "cpu"}) {
        SCOPED_TRACE(backend);
        const fs::path o1 = fs::path(tmp.path) / (std::string(backend) + "1"), o2 = fs::path(tmp.path) / (std::string(backend) + "2");
        std::vector<std::string> env = {std::string("VANTOR_UPSCALER_BACKEND=") + backend};
        auto r = upscaler({"-i", in.string(), "-o", o1.string(), "-m", models(), "-n", "realesrgan-x4plus-anime",
                           "-s", "4", "-f", "png"}, env);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.err.find(std::string("upscaler: ") + backend + " backend\n"), std::string::npos) << r.err;
        int w = 0, h = 0;
        ASSERT_TRUE(png_size(o1 / "a.png", w, h));
        EXPECT_EQ(w, 48);
        EXPECT_EQ(h, 32);
        ASSERT_TRUE(png_size(o1 / "b.png", w, h));
        EXPECT_EQ(w, 560);
        EXPECT_EQ(h, 24);
        // An RGB input stays RGB; alpha is carried over from the source pixel.
        int c = 0;
        ASSERT_TRUE(stbi_info((o1 / "a.png").c_str(), &w, &h, &c));
        EXPECT_EQ(c, 3);
        int sw = 0, sh = 0;
        stbi_uc* src = stbi_load((in / "b.png").c_str(), &sw, &sh, &c, 4);
        stbi_uc* big = stbi_load((o1 / "b.png").c_str(), &w, &h, &c, 4);
        ASSERT_TRUE(src && big);
        EXPECT_EQ(c, 4);
        int bad = 0;
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++) bad += big[((size_t)y * w + x) * 4 + 3] != src[((size_t)(y / 4) * sw + x / 4) * 4 + 3];
        stbi_image_free(src);
        stbi_image_free(big);
        EXPECT_EQ(bad, 0);
        // The model folder defaults to the one beside the upscaler.
        r = upscaler({"-i", in.string(), "-o", o2.string(), "-n", "esrgan-slim"}, env);
        ASSERT_EQ(r.status, 0) << r.err;
        for (auto n : {"a.png", "b.png"})
            EXPECT_EQ(vt::slurp((o1 / n).string()), vt::slurp((o2 / n).string())) << n;
    }
}

TEST(Upscaler, Refusals) {
    vt::TempDir tmp;
    const fs::path in = fs::path(tmp.path) / "in", out = fs::path(tmp.path) / "out";
    fs::create_directories(in);
    write_sprite(in / "a.png", 8, 8, 3);
    struct Case {
        std::vector<std::string> extra;
    } cases[] = {
        {{"-s", "2"}}, {{"-s", "8"}}, {{"-f", "jpg"}}, {{"-n", "no-such-model"}}, {{"-n", "../models"}},
        {{"-x", "1"}}, {{"-s"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.extra[0] + (c.extra.size() > 1 ? " " + c.extra[1] : ""));
        std::vector<std::string> args = {"-i", in.string(), "-o", out.string(), "-m", models()};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        auto r = upscaler(args);
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find("usage: "), std::string::npos) << r.err;
        EXPECT_FALSE(fs::exists(out / "a.png"));
    }
    auto r = upscaler({"-i", in.string(), "-m", models()});
    EXPECT_EQ(r.status, 2);
}

TEST(Upscaler, BadFileDoesNotStopTheRest) {
    vt::TempDir tmp;
    const fs::path in = fs::path(tmp.path) / "in", out = fs::path(tmp.path) / "out";
    fs::create_directories(in);
    write_sprite(in / "a.png", 8, 8, 3);
    { std::ofstream(in / "b.png") << "not a png"; }
    write_sprite(in / "c.png", 9, 7, 4);
    auto r = upscaler({"-i", in.string(), "-o", out.string(), "-m", models(), "-n", "esrgan-slim", "-s", "4", "-f", "png"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("b.png"), std::string::npos) << r.err;
    EXPECT_TRUE(fs::exists(out / "a.png"));
    EXPECT_FALSE(fs::exists(out / "b.png"));
    int w = 0, h = 0;
    ASSERT_TRUE(png_size(out / "c.png", w, h));
    EXPECT_EQ(w, 36);
    EXPECT_EQ(h, 28);
}

TEST(Upscaler, BuilderAiPassEndToEnd) {
    vt::TempDir tmp;
    const fs::path dump = fs::path(tmp.path) / "dump", pack = fs::path(tmp.path) / "pack",
                   xbrz = fs::path(tmp.path) / "xbrz";
    fs::create_directories(dump);
    write_sprite(dump / "spr_0001.png", 32, 24, 4);
    auto r = vt::run({TILESMITH_EXE, dump.string(), xbrz.string()});
    ASSERT_EQ(r.status, 0) << r.err;
    r = vt::run({TILESMITH_EXE, dump.string(), pack.string(), "--ai", AI_UPSCALER});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("\n1 sheets redone with realesrgan-x4plus-anime\n"), std::string::npos) << r.out;
    EXPECT_EQ(vt::slurp((pack / "progress.txt").string()), "1 1 done\n");
    EXPECT_FALSE(fs::exists(pack / "ai_tmp"));

    int w = 0, h = 0, xw = 0, xh = 0, c = 0;
    stbi_uc* a = stbi_load((pack / "spr_0001.png").c_str(), &w, &h, &c, 4);
    stbi_uc* x = stbi_load((xbrz / "spr_0001.png").c_str(), &xw, &xh, &c, 4);
    ASSERT_TRUE(a && x);
    ASSERT_EQ(w, 128);
    ASSERT_EQ(h, 96);
    ASSERT_EQ(xw, w);
    ASSERT_EQ(xh, h);
    long long diff = 0, opaque = 0, alpha_bad = 0;
    bool changed = false;
    for (int i = 0; i < w * h; i++) {
        alpha_bad += a[i * 4 + 3] != x[i * 4 + 3];
        if (x[i * 4 + 3] == 0) continue;
        opaque++;
        for (int k = 0; k < 3; k++) {
            diff += std::abs(a[i * 4 + k] - x[i * 4 + k]);
            changed |= a[i * 4 + k] != x[i * 4 + k];
        }
    }
    stbi_image_free(a);
    stbi_image_free(x);
    EXPECT_EQ(alpha_bad, 0);
    EXPECT_TRUE(changed);
    ASSERT_GT(opaque, 0);
    const double mean = (double)diff / (double)(opaque * 3);
    std::printf("mean colour difference from xBRZ over visible pixels: %.2f\n", mean);
    RecordProperty("mean_difference", std::to_string(mean));
    EXPECT_LT(mean, 24.0);
    if (const char* keep = std::getenv("UPSCALER_TEST_KEEP")) {
        fs::copy_file(pack / "spr_0001.png", fs::path(keep) / "ai.png", fs::copy_options::overwrite_existing);
        fs::copy_file(xbrz / "spr_0001.png", fs::path(keep) / "xbrz.png", fs::copy_options::overwrite_existing);
    }
}
