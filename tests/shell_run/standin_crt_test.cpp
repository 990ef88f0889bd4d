// The CRT picture in the program on the stand-in cartridge: under the
// software renderer, and on an OpenGL context too old for the chain, the
// run says why once and every frame shows the plain picture; on Mesa's
// OpenGL the chain draws its own picture. Skipped when the first slot
// holds something else.
#include "standin_fixture.h"

using standin_run::Standin;
using standin_run::slurp;

namespace {

// The renderer comes from the setting at start-up, so the text names it.
const char* const kNeedsGl = "CRT needs the OpenGL renderer: set Renderer to Automatic or OpenGL and restart";
const char* const kNoShader = "CRT: the shader couldn't run on this graphics card";
const char* const kSlow = "CRT: OpenGL runs in software on this machine, so the CRT picture will be slow";

// Without GLSL 330 the chain cannot build; SDL's own renderer still runs.
const std::vector<std::string> kOldGl = {"MESA_GL_VERSION_OVERRIDE=2.1", "MESA_GLSL_VERSION_OVERRIDE=120"};

int count_of(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) n++;
    return n;
}

// The rows of a screenshot from `from` down, as 32-bit pixels; the
// on-screen message sits above row 140 of the default 896 x 672 window.
std::vector<uint32_t> rows_below(const fs::path& bmp, int from) {
    std::vector<uint32_t> px;
    SDL_Surface* s = SDL_LoadBMP(bmp.string().c_str());
    if (!s) return px;
    SDL_Surface* c = SDL_ConvertSurface(s, SDL_PIXELFORMAT_XRGB8888);
    SDL_DestroySurface(s);
    if (!c) return px;
    for (int y = from; y < c->h; y++) {
        const auto* row = (const uint32_t*)((const uint8_t*)c->pixels + (size_t)y * (size_t)c->pitch);
        for (int x = 0; x < c->w; x++) px.push_back(row[x] & 0xFFFFFFu);
    }
    SDL_DestroySurface(c);
    return px;
}

constexpr int kBelowMessage = 140;

}  // namespace

struct StandinCrt : Standin {
    // Runs 40 frames with these settings and a screenshot of frames 20 and
    // 39 (the message shows over the first, still or again over the last
    // when a frame wrongly says it again).
    vt::RunResult run_with(const std::string& name, const std::string& settings,
                           std::vector<std::string> env = {}) {
        const fs::path pref = root / "data" / "SarnelVantorHD";
        fs::create_directories(pref);
        { std::ofstream(pref / "settings.ini") << "[settings]\n" << settings; }
        return run({"--frames", "40", "--screen-shot", "20:" + (root / "shots" / (name + "_20.bmp")).string(),
                    "--screen-shot", "39:" + (root / "shots" / (name + ".bmp")).string(), rom},
                   std::move(env));
    }
    fs::path shot(const std::string& name) const { return root / "shots" / (name + ".bmp"); }
    void keep(const std::string& name) const {
        if (const char* dir = std::getenv("VANTOR_KEEP_SHOTS"))
            fs::copy_file(shot(name), fs::path(dir) / ("crt_" + name + ".bmp"), fs::copy_options::overwrite_existing);
    }
};

TEST_F(StandinCrt, FallbacksSayWhyOnceAndShowThePlainPicture) {
    struct Case {
        const char* name;
        const char* renderer;
        bool old_gl;
        const char* said;
        const char* unsaid;
    };
    const Case cases[] = {
        {"software", "renderer = 2\n", false, kNeedsGl, kNoShader},
        {"old_gl", "renderer = 1\n", true, kNoShader, kNeedsGl},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<std::string> env = c.old_gl ? kOldGl : std::vector<std::string>{};
        const std::string plain = std::string(c.name) + "_plain", crt = std::string(c.name) + "_crt";
        vt::RunResult p = run_with(plain, std::string(c.renderer) + "crt = 0\n", env);
        ASSERT_EQ(p.status, 0) << p.err;
        vt::RunResult r = run_with(crt, std::string(c.renderer) + "crt = 1\ncrt_curved = 1\n", env);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(count_of(r.err, c.said), 1) << r.err;
        EXPECT_EQ(count_of(r.err, c.unsaid), 0) << r.err;
        EXPECT_EQ(count_of(p.err, "CRT"), 0) << p.err;
        if (c.old_gl) {
            // The chain failed for good on its first frame and was never
            // set up again: one build attempt for the whole run.
            EXPECT_EQ(count_of(r.err, "crt: OpenGL"), 1) << r.err;
        } else {
            EXPECT_EQ(count_of(r.err, "crt: "), 0) << r.err;
        }
        // Every frame, the first after the failure included, is the plain
        // path's picture.
        for (const char* suffix : {"_20", ""}) {
            const std::vector<uint32_t> a = rows_below(root / "shots" / (plain + suffix + ".bmp"), kBelowMessage);
            const std::vector<uint32_t> b = rows_below(root / "shots" / (crt + suffix + ".bmp"), kBelowMessage);
            ASSERT_FALSE(a.empty());
            EXPECT_TRUE(a == b) << suffix;
        }
        keep(crt);
    }
}

TEST_F(StandinCrt, OnOpenGlTheChainDrawsThePicture) {
    // The automatic renderer is OpenGL when the CRT is on: the chain runs
    // and its picture is not the plain one. Mesa's llvmpipe draws in
    // software, which the run says once; nothing else is said.
    vt::RunResult p = run_with("gl_plain", "crt = 0\n");
    ASSERT_EQ(p.status, 0) << p.err;
    vt::RunResult r = run_with("gl_crt", "crt = 3\n");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(count_of(r.err, kSlow), 1) << r.err;
    EXPECT_EQ(count_of(r.err, kNeedsGl), 0) << r.err;
    EXPECT_EQ(count_of(r.err, kNoShader), 0) << r.err;
    EXPECT_EQ(count_of(p.err, kSlow), 0) << p.err;
    EXPECT_EQ(count_of(r.err, "crt: OpenGL"), 1) << r.err;
    EXPECT_EQ(count_of(r.err, "failed"), 0) << r.err;
    const std::vector<uint32_t> a = rows_below(shot("gl_plain"), 0), b = rows_below(shot("gl_crt"), 0);
    ASSERT_FALSE(b.empty());
    ASSERT_EQ(a.size(), b.size());
    EXPECT_FALSE(a == b);
    // Lit: the chain drew something, not a black or failed target.
    size_t lit = 0;
    for (uint32_t v : b) lit += ((v >> 16 & 0xFF) + (v >> 8 & 0xFF) + (v & 0xFF)) > 96;
    EXPECT_GT(lit, b.size() / 20);
    keep("gl_crt");
    keep("gl_plain");
}
