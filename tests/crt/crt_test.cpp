// The CRT chain on Mesa's software OpenGL: parameters and their per-frame
// values, pass sizes and reallocation, the renderer's state left as found,
// failures that switch the chain off for good, and each pass read back and
// held against a CPU model of what it must compute.
#include <SDL3/SDL.h>
#include <SDL3/SDL_opengl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "hd/crt.h"
#include "tests/crt/crt_models.h"

using namespace crtkit;

namespace {

// Half floats keep 11 significant bits.
constexpr float HALF_TOL = 2.5e-3f;
// The encoder's and decoder's samples per console pixel.
constexpr int SPP = 2;

std::string logged;
void capture_log(void*, int, SDL_LogPriority, const char* msg) {
    logged += msg;
    logged += '\n';
}

// The parameter table the pass sources must declare: name and default.
struct Declared {
    const char* name;
    float def;
};
// No setting for frames over 300 lines: every frame is 224 lines high.
const Declared declared[63] = {
    {"CX_HDR_SRC", 0},      {"CX_CONSOLE", 0},       {"CX_NORM", 0},
    {"CX_HDR_SIG", 0},      {"CX_CABLE", 1},         {"CX_COMB", 0},           {"CX_YTRAP", 0},
    {"CX_DBLEND", 0},       {"CX_DBLEND_AUTO", 0},   {"CX_SHARP", 0.35f},      {"CX_SAT", 1.25f},
    {"CX_TINT", 0},         {"CX_DEMOD", 0},         {"CX_BRIGHT", 0},         {"CX_CONTRAST", 1.05f},
    {"CX_NOISE", 0},        {"CX_STEADY", 1},        {"CX_HDR_SHOW", 0},       {"CX_TAPE", 2},
    {"CX_GHOST", 0.03f},    {"CX_HDR_BEAM", 0},      {"CX_SIG_LO", 0.2f},      {"CX_SIG_HI", 0.44f},
    {"CX_HFOCUS", 0.5f},    {"CX_GAMMA", 2.4f},      {"CX_PERSIST", 0.08f},    {"CX_CONV", 0.4f},
    {"CX_SMOOTH", 0},       {"CX_HDR_MASK", 0},      {"CX_MASK_TYPE", 2},      {"CX_MASK_STR", 0.5f},
    {"CX_MASK_TRIADS", 360}, {"CX_MASK_PX", 0},      {"CX_DAMPER", 1},         {"CX_WHITE", 8500},
    {"CX_PHOS", 0},         {"CX_HDR_GLASS", 0},     {"CX_CURV_X", 0.045f},    {"CX_CURV_Y", 0.06f},
    {"CX_BEND", 0.3f},      {"CX_CORNER", 0.045f},   {"CX_GLOW", 0.06f},       {"CX_GLOW_SIZE", 0.5f},
    {"CX_VIGNETTE", 0.3f},  {"CX_OVERSCAN", 0.05f},  {"CX_OVERSCAN_V", 0},     {"CX_FILL", 0},
    {"CX_LIN_X", 0},        {"CX_LIN_Y", 0},         {"CX_REFLECT", 0.2f},     {"CX_HDR_MON", 0},
    {"CX_MON_MM", 0},       {"CX_MON_SIZE", 15},     {"CX_MON_PITCH", 0.28f},  {"CX_MON_SPOT_LO", 0.3f},
    {"CX_MON_SPOT_HI", 0.45f}, {"CX_MON_CORNER", 1.4f}, {"CX_SCREEN_H", 0},    {"CX_SCREEN_UNIT", 0},
    {"CX_BACKDROP", 0},     {"CX_ROOM", 1},          {"CX_SPILL", 1},          {"CX_SCENE_SPEED", 1},
};

TEST(CrtParams, PassSourcesDeclareTheSixtyThreeParametersWithTheirDefaults) {
    crt_forget();
    crt_set_sources(nullptr);
    crt_collect_params();
    ASSERT_EQ(crt_param_count(), 63);
    for (int i = 0; i < 63; i++) {
        EXPECT_STREQ(crt_param_name(i), declared[i].name) << i;
        EXPECT_FLOAT_EQ(crt_param_at(i), declared[i].def) << declared[i].name;
    }
}

TEST(CrtParams, ListStopsAtNinetySixAndKeepsTheFirstDeclaration) {
    std::string big = "#version 330\n";
    for (int i = 0; i < 100; i++) big += "#pragma parameter P" + std::to_string(i) + " \"p\" " + std::to_string(i) + " 0 1 1\n";
    big += "#pragma parameter P3 \"again\" 77 0 1 1\n";
    std::string one = "#version 330\n#pragma parameter Q \"q\" 5 0 9 1\n#pragma parameter P1 \"later pass\" 9 0 9 1\n";
    const char* src[CRT_PASSES] = {big.c_str(), one.c_str(), "", "", "", "", "", ""};
    crt_forget();
    crt_set_sources(src);
    crt_collect_params();
    EXPECT_EQ(crt_param_count(), 96);
    EXPECT_FLOAT_EQ(crt_param("P3"), 3.0f);
    EXPECT_FLOAT_EQ(crt_param("P1"), 1.0f);
    EXPECT_FLOAT_EQ(crt_param("P95"), 95.0f);
    EXPECT_TRUE(std::isnan(crt_param("P96")));
    EXPECT_TRUE(std::isnan(crt_param("Q")));
    crt_set_sources(nullptr);
    crt_forget();
}

TEST(CrtParams, FrameValuesFollowTheConsoleThenTheSettings) {
    crt_forget();
    crt_clear_overrides();
    for (int cable = 1; cable <= 3; cable++)
        for (int curved = 0; curved <= 1; curved++)
            for (int mask : {-1, 0, 4}) {
                const CrtSettings s{cable, curved, mask};
                crt_frame_params(&s);
                SCOPED_TRACE(testing::Message() << "cable " << cable << " curved " << curved << " mask " << mask);
                EXPECT_EQ(crt_param_count(), 63);
                EXPECT_FLOAT_EQ(crt_param("CX_CABLE"), (float)cable);
                EXPECT_FLOAT_EQ(crt_param("CX_CURV_X"), curved ? 0.045f : 0.0f);
                EXPECT_FLOAT_EQ(crt_param("CX_CURV_Y"), curved ? 0.06f : 0.0f);
                EXPECT_FLOAT_EQ(crt_param("CX_CORNER"), curved ? 0.045f : 0.0f);
                EXPECT_FLOAT_EQ(crt_param("CX_MASK_TYPE"), mask < 0 ? 2.0f : (float)mask);
                // The console's own values, where they differ from the declared defaults.
                EXPECT_FLOAT_EQ(crt_param("CX_CONSOLE"), 2.0f);
                EXPECT_FLOAT_EQ(crt_param("CX_YTRAP"), 0.75f);
                // Untouched by both: the declared default.
                EXPECT_FLOAT_EQ(crt_param("CX_TAPE"), 2.0f);
                EXPECT_FLOAT_EQ(crt_param("CX_DAMPER"), 1.0f);
                EXPECT_FLOAT_EQ(crt_param("CX_BACKDROP"), 0.0f);
            }
    // An override comes last and is rebuilt from scratch each frame.
    crt_override("CX_CABLE", 0);
    crt_override("CX_CURV_X", 0.1f);
    const CrtSettings s{3, 1, -1};
    crt_frame_params(&s);
    EXPECT_FLOAT_EQ(crt_param("CX_CABLE"), 0.0f);
    EXPECT_FLOAT_EQ(crt_param("CX_CURV_X"), 0.1f);
    EXPECT_FLOAT_EQ(crt_param("CX_CURV_Y"), 0.06f);
    crt_clear_overrides();
    crt_frame_params(&s);
    EXPECT_FLOAT_EQ(crt_param("CX_CABLE"), 3.0f);
}

TEST(CrtSoftwareGl, RendererStringsOfSoftwareRasterisersAreKnown) {
    struct Case {
        const char* name;
        int soft;
    };
    const Case cases[] = {
        {"llvmpipe (LLVM 15.0.6, 256 bits)", 1},
        {"softpipe", 1},
        {"Mesa OffScreen Software Rasterizer", 1},
        {"LLVMPIPE", 1},
        {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", 0},
        {"AMD Radeon RX 6600 (radeonsi, navy_flounder, LLVM 15.0.6)", 0},
        {"NVIDIA GeForce GTX 1060/PCIe/SSE2", 0},
        {"", 0},
        {nullptr, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(crt_software_renderer_name(c.name), c.soft) << (c.name ? c.name : "null");
}

// A window with the OpenGL renderer for the whole suite; each test starts the
// chain from "not set up".
class Crt : public testing::Test {
  protected:
    static Screen scr;
    static void SetUpTestSuite() { ASSERT_TRUE(open_screen(&scr, "opengl")) << SDL_GetError(); }
    static void TearDownTestSuite() {
        close_screen(&scr);
        SDL_Quit();
    }
    void SetUp() override {
        ASSERT_NE(scr.ren, nullptr);
        ASSERT_TRUE(crt_supported(scr.ren));
        crt_forget();
        crt_set_lookup(nullptr);
        crt_set_sources(nullptr);
        crt_clear_overrides();
        crt_set_beam_width(0);
        logged.clear();
        SDL_SetLogOutputFunction(capture_log, nullptr);
    }
    void TearDown() override {
        SDL_SetLogOutputFunction(SDL_GetDefaultLogOutputFunction(), nullptr);
        for (SDL_Texture* t : targets) SDL_DestroyTexture(t);
        targets.clear();
        crt_clear_overrides();
    }
    SDL_Texture* target(int w, int h) {
        SDL_Texture* t = make_target(scr.ren, w, h);
        targets.push_back(t);
        return t;
    }
    // Uploads the test picture of width w and runs the chain into dst.
    int run(int w, SDL_Texture* dst, CrtSettings s = {3, 0, -1}, uint32_t frame = 1) {
        upload(scr.tex, test_picture(w), w);
        return crt_render(scr.ren, scr.tex, w, 224, dst, &s, frame);
    }
    std::vector<SDL_Texture*> targets;
};
Screen Crt::scr;

TEST_F(Crt, PassSizesFollowTheChainTable) {
    struct Case {
        int w, dw, dh;
        int sizes[8][2];
    };
    const Case cases[] = {
        // The beam grid: the destination width, at least the decoded width,
        // at most 8192.
        {320, 1920, 1080, {{320, 224}, {640, 224}, {640, 224}, {160, 112}, {160, 112}, {1920, 230}, {1920, 1080}, {1920, 1080}}},
        {864, 1280, 720, {{864, 224}, {1728, 224}, {1728, 224}, {432, 112}, {432, 112}, {1728, 230}, {1280, 720}, {1280, 720}}},
        {256, 7, 3, {{256, 224}, {512, 224}, {512, 224}, {128, 112}, {128, 112}, {512, 230}, {7, 3}, {7, 3}}},
        {1024, 4200, 10, {{1024, 224}, {2048, 224}, {2048, 224}, {512, 112}, {512, 112}, {4200, 230}, {4200, 10}, {4200, 10}}},
        {1024, 9000, 10, {{1024, 224}, {2048, 224}, {2048, 224}, {512, 112}, {512, 112}, {8192, 230}, {9000, 10}, {9000, 10}}},
    };
    for (const Case& c : cases) {
        SDL_Texture* dst = target(c.dw, c.dh);
        ASSERT_EQ(run(c.w, dst), 1) << logged;
        for (int k = 0; k < 8; k++) {
            int w = 0, h = 0;
            crt_pass_size(k, &w, &h);
            EXPECT_EQ(w, c.sizes[k][0]) << "w " << c.w << " pass " << k;
            EXPECT_EQ(h, c.sizes[k][1]) << "w " << c.w << " pass " << k;
        }
    }
}

TEST_F(Crt, TexturesAreReallocatedOnlyWhenTheFrameOrOutputSizeChanges) {
    SDL_Texture* a = target(640, 480);
    SDL_Texture* b = target(800, 600);
    SDL_Texture* c = target(640, 480);
    ASSERT_EQ(run(320, a), 1) << logged;
    EXPECT_EQ(crt_alloc_count(), 1);
    ASSERT_EQ(run(320, a), 1);
    ASSERT_EQ(run(320, c), 1);  // another target of the same size
    EXPECT_EQ(crt_alloc_count(), 1);
    ASSERT_EQ(run(336, c), 1);  // widescreen width changed
    EXPECT_EQ(crt_alloc_count(), 2);
    int w = 0, h = 0;
    crt_pass_size(1, &w, &h);
    EXPECT_EQ(w, 336 * SPP);
    ASSERT_EQ(run(336, b), 1);  // output size changed
    EXPECT_EQ(crt_alloc_count(), 3);
    crt_pass_size(6, &w, &h);
    EXPECT_EQ(w, 800);
    EXPECT_EQ(h, 600);
}

struct GlState {
    GLint program, draw_fb, read_fb, vao, viewport[4], active, tex0, tex1;
    GLboolean blend, scissor;
    bool operator==(const GlState& o) const { return std::memcmp(this, &o, sizeof *this) == 0; }
};

GlState gl_state() {
    auto get_iv = (void (*)(GLenum, GLint*))gl("glGetIntegerv");
    auto active = (void (*)(GLenum))gl("glActiveTexture");
    auto is_on = (GLboolean (*)(GLenum))gl("glIsEnabled");
    GlState s;
    std::memset(&s, 0, sizeof s);
    get_iv(GL_CURRENT_PROGRAM, &s.program);
    get_iv(GL_DRAW_FRAMEBUFFER_BINDING, &s.draw_fb);
    get_iv(GL_READ_FRAMEBUFFER_BINDING, &s.read_fb);
    get_iv(GL_VERTEX_ARRAY_BINDING, &s.vao);
    get_iv(GL_VIEWPORT, s.viewport);
    get_iv(GL_ACTIVE_TEXTURE, &s.active);
    active(GL_TEXTURE0);
    get_iv(GL_TEXTURE_BINDING_2D, &s.tex0);
    active(GL_TEXTURE1);
    get_iv(GL_TEXTURE_BINDING_2D, &s.tex1);
    active((GLenum)s.active);
    s.blend = is_on(GL_BLEND);
    s.scissor = is_on(GL_SCISSOR_TEST);
    return s;
}

TEST_F(Crt, TheRenderersOpenGLStateIsTheSameAfterACall) {
    SDL_Texture* dst = target(640, 360);
    ASSERT_EQ(run(320, dst), 1) << logged;  // set-up done; now a state of our own
    auto gen_fb = (void (*)(GLsizei, GLuint*))gl("glGenFramebuffers");
    auto bind_fb = (void (*)(GLenum, GLuint))gl("glBindFramebuffer");
    auto gen_va = (void (*)(GLsizei, GLuint*))gl("glGenVertexArrays");
    auto bind_va = (void (*)(GLuint))gl("glBindVertexArray");
    auto gen_tex = (void (*)(GLsizei, GLuint*))gl("glGenTextures");
    auto bind_tex = (void (*)(GLenum, GLuint))gl("glBindTexture");
    auto active = (void (*)(GLenum))gl("glActiveTexture");
    auto viewport = (void (*)(GLint, GLint, GLsizei, GLsizei))gl("glViewport");
    auto enable = (void (*)(GLenum))gl("glEnable");
    auto disable = (void (*)(GLenum))gl("glDisable");
    auto create_prog = (GLuint (*)(void))gl("glCreateProgram");
    auto use = (void (*)(GLuint))gl("glUseProgram");
    auto link = (void (*)(GLuint))gl("glLinkProgram");
    GLuint fb[2], va, tx[2];
    gen_fb(2, fb);
    gen_va(1, &va);
    gen_tex(2, tx);
    for (int on = 0; on <= 1; on++) {
        bind_fb(GL_DRAW_FRAMEBUFFER, fb[0]);
        bind_fb(GL_READ_FRAMEBUFFER, fb[1]);
        bind_va(va);
        active(GL_TEXTURE0);
        bind_tex(GL_TEXTURE_2D, tx[0]);
        active(GL_TEXTURE1);
        bind_tex(GL_TEXTURE_2D, tx[1]);
        active(GL_TEXTURE0 + 3);
        viewport(3, 5, 77, 91);
        const GLuint prog = create_prog();
        link(prog);
        use(on ? prog : 0);
        if (on) { enable(GL_BLEND); enable(GL_SCISSOR_TEST); }
        else { disable(GL_BLEND); disable(GL_SCISSOR_TEST); }
        const GlState before = gl_state();
        upload(scr.tex, test_picture(320), 320);
        const CrtSettings s{1, 1, -1};
        ASSERT_EQ(crt_render(scr.ren, scr.tex, 320, 224, dst, &s, 7), 1);
        const GlState after = gl_state();
        EXPECT_TRUE(before == after) << "program " << before.program << "/" << after.program << " draw fb "
                                     << before.draw_fb << "/" << after.draw_fb << " vao " << before.vao << "/"
                                     << after.vao << " active " << before.active << "/" << after.active;
        bind_fb(GL_FRAMEBUFFER, 0);
        bind_va(0);
        use(0);
        disable(GL_BLEND);
        disable(GL_SCISSOR_TEST);
        active(GL_TEXTURE0);
    }
}

TEST_F(Crt, ASmoothDrawOfTheFrameTextureIsTheSameAfterTheChain) {
    // The renderer caches the frame texture's filtering; the chain must not change it behind its back.
    SDL_Texture* dst = target(640, 360);
    SDL_Texture* out = target(960, 672);
    upload(scr.tex, test_picture(320), 320);
    SDL_SetTextureScaleMode(scr.tex, SDL_SCALEMODE_LINEAR);
    // The right edge samples texels past the picture; without blending they
    // cannot pick up what the target held.
    SDL_SetTextureBlendMode(scr.tex, SDL_BLENDMODE_NONE);
    const SDL_FRect src{0, 0, 320, 224};
    auto draw = [&]() {
        SDL_SetRenderTarget(scr.ren, out);
        SDL_RenderTexture(scr.ren, scr.tex, &src, nullptr);
        SDL_SetRenderTarget(scr.ren, nullptr);
        SDL_FlushRenderer(scr.ren);
        return read_target(out);
    };
    const Img before = draw();
    const CrtSettings s{1, 0, -1};
    ASSERT_EQ(crt_render(scr.ren, scr.tex, 320, 224, dst, &s, 1), 1) << logged;
    const Img after = draw();
    ASSERT_EQ(before.px.size(), after.px.size());
    size_t diff = 0;
    while (diff < before.px.size() && before.px[diff] == after.px[diff]) diff++;
    EXPECT_EQ(diff, before.px.size()) << "first difference at pixel " << diff / 4 % 960 << "," << diff / 4 / 960
                                      << ": " << (diff < before.px.size() ? before.px[diff] : 0) << " then "
                                      << (diff < after.px.size() ? after.px[diff] : 0);
    // And it really was smooth: a stripe pixel blends its neighbours.
    const float v = after.at(300, 112 * 3, 0);
    EXPECT_GT(v, 0.3f);
    EXPECT_LT(v, 0.7f);
}

TEST_F(Crt, AFrameTextureTheRendererNeverDrewIsReadAndLeftAsItWas) {
    // A fresh texture has the default sampling, which the renderer has not
    // replaced yet: the copy must still read it, and a later draw must look
    // like the draw of a twin the chain never touched.
    SDL_Texture* a = SDL_CreateTexture(scr.ren, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, 1024, 224);
    SDL_Texture* b = SDL_CreateTexture(scr.ren, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, 1024, 224);
    ASSERT_TRUE(a && b);
    const std::vector<uint32_t> pic = test_picture(320);
    upload(a, pic, 320);
    upload(b, pic, 320);
    SDL_Texture* dst = target(640, 480);
    const CrtSettings s{3, 0, -1};
    ASSERT_EQ(crt_render(scr.ren, a, 320, 224, dst, &s, 1), 1) << logged;
    EXPECT_NEAR(read_pass(0).at(100, 10, 1), 0xC0 / 255.0f, 1e-3f);  // the cyan bar, not black
    SDL_Texture* out = target(960, 672);
    const SDL_FRect src{0, 0, 320, 224};
    auto draw = [&](SDL_Texture* t) {
        SDL_SetTextureScaleMode(t, SDL_SCALEMODE_LINEAR);
        SDL_SetTextureBlendMode(t, SDL_BLENDMODE_NONE);
        SDL_SetRenderTarget(scr.ren, out);
        SDL_RenderTexture(scr.ren, t, &src, nullptr);
        SDL_SetRenderTarget(scr.ren, nullptr);
        SDL_FlushRenderer(scr.ren);
        return read_target(out);
    };
    const Img ia = draw(a), ib = draw(b);
    EXPECT_TRUE(ia.px == ib.px);
    SDL_DestroyTexture(a);
    SDL_DestroyTexture(b);
}

TEST_F(Crt, AnotherRendererGetsNoChainAndNoOpenGLCall) {
    Screen soft;
    SDL_Window* w = SDL_CreateWindow("soft", 64, 64, SDL_WINDOW_HIDDEN);
    ASSERT_NE(w, nullptr);
    SDL_Renderer* r = SDL_CreateRenderer(w, "software");
    ASSERT_NE(r, nullptr);
    SDL_Texture* src = SDL_CreateTexture(r, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, 1024, 224);
    SDL_Texture* dst = SDL_CreateTexture(r, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, 64, 64);
    EXPECT_EQ(crt_supported(r), 0);
    EXPECT_EQ(crt_supported(nullptr), 0);
    const CrtSettings s{1, 0, -1};
    EXPECT_EQ(crt_render(r, src, 320, 224, dst, &s, 1), 0);
    EXPECT_EQ(crt_lookup_count(), 0);
    EXPECT_EQ(crt_state(), 0);

    CrtTarget t{};
    const SDL_FRect rect{0, 0, 64, 48};
    const char* msg = nullptr;
    EXPECT_EQ(crt_present_picture(r, &t, src, 320, 1, 0, 1, &rect, &msg), 0);
    ASSERT_NE(msg, nullptr);
    // The renderer is picked from the setting at start-up: a restart alone
    // would keep the software one, so the text names the setting.
    EXPECT_STREQ(msg, "CRT needs the OpenGL renderer: set Renderer to Automatic or OpenGL and restart");
    EXPECT_EQ(crt_present_picture(r, &t, src, 320, 1, 0, 2, &rect, &msg), 0);
    EXPECT_EQ(msg, nullptr);  // once per run
    EXPECT_EQ(crt_lookup_count(), 0);
    SDL_DestroyTexture(dst);
    SDL_DestroyTexture(src);
    SDL_DestroyRenderer(r);
    SDL_DestroyWindow(w);
}

const char* hidden_name;
void* hiding_lookup(const char* name) {
    return std::strcmp(name, hidden_name) == 0 ? nullptr : (void*)SDL_GL_GetProcAddress(name);
}

TEST_F(Crt, AMissingEntryPointSwitchesTheChainOffForGood) {
    for (const char* name : {"glCreateShader", "glGetActiveUniform", "glGetString"}) {
        crt_forget();
        logged.clear();
        hidden_name = name;
        crt_set_lookup(hiding_lookup);
        SDL_Texture* dst = target(64, 48);
        EXPECT_EQ(run(320, dst), 0);
        EXPECT_NE(logged.find(std::string("crt: no ") + name), std::string::npos) << logged;
        EXPECT_EQ(crt_state(), -1);
        const int looked = crt_lookup_count();
        EXPECT_EQ(run(320, dst), 0);
        EXPECT_EQ(crt_lookup_count(), looked);  // never set up again
    }
}

TEST_F(Crt, ABrokenPassLogsItsCompileErrorAndItsNumber) {
    std::vector<std::string> broken(crt_pass_src, crt_pass_src + CRT_PASSES);
    const size_t at = broken[3].find("void main()", broken[3].find("FRAGMENT)"));
    ASSERT_NE(at, std::string::npos);
    broken[3].insert(at, "this is not glsl;\n");
    const char* src[CRT_PASSES];
    for (int k = 0; k < CRT_PASSES; k++) src[k] = broken[k].c_str();
    crt_set_sources(src);
    SDL_Texture* dst = target(64, 48);
    EXPECT_EQ(run(320, dst), 0);
    EXPECT_NE(logged.find("crt: OpenGL "), std::string::npos) << logged;
    EXPECT_NE(logged.find("crt: shader error: "), std::string::npos) << logged;
    EXPECT_NE(logged.find("crt: pass 3 failed"), std::string::npos) << logged;
    EXPECT_EQ(logged.find("crt: pass 2 failed"), std::string::npos) << logged;
    EXPECT_EQ(crt_state(), -1);
    crt_set_sources(nullptr);
}

TEST_F(Crt, PresentationStepDrawsTheChainIntoThePictureRectangle) {
    CrtTarget t{};
    upload(scr.tex, test_picture(320), 320);
    SDL_SetRenderTarget(scr.ren, nullptr);
    SDL_SetRenderDrawColor(scr.ren, 0, 0, 0, 255);
    SDL_RenderClear(scr.ren);
    const SDL_FRect rect{10, 0, 298, 224};
    const char* msg = "x";
    ASSERT_EQ(crt_present_picture(scr.ren, &t, scr.tex, 320, 3, 0, 1, &rect, &msg), 1) << logged;
    // Mesa's llvmpipe draws in software: the first picture says it will be
    // slow, once.
    EXPECT_STREQ(msg, "CRT: OpenGL runs in software on this machine, so the CRT picture will be slow");
    EXPECT_EQ(t.w, 298);
    EXPECT_EQ(t.h, 224);
    SDL_Texture* first = t.tex;
    ASSERT_EQ(crt_present_picture(scr.ren, &t, scr.tex, 320, 3, 0, 2, &rect, &msg), 1);
    EXPECT_EQ(msg, nullptr);
    EXPECT_EQ(t.tex, first);  // kept while the size holds
    SDL_Surface* s = SDL_RenderReadPixels(scr.ren, nullptr);
    ASSERT_NE(s, nullptr);
    Uint8 r, g, b, a;
    SDL_ReadSurfacePixel(s, 5, 100, &r, &g, &b, &a);  // left of the rectangle: untouched black
    EXPECT_EQ(r + g + b, 0);
    SDL_ReadSurfacePixel(s, 160, 200, &r, &g, &b, &a);  // the ramp's middle
    EXPECT_GT(r, 40);
    SDL_DestroySurface(s);
    SDL_DestroyTexture(t.tex);
}

// ---- every cable, glass and mask on the real driver ----

bool all_finite(const Img& p) {
    for (float v : p.px)
        if (!std::isfinite(v)) return false;
    return true;
}

// Mean of one gun over a rectangle of a read-back.
float mean_of(const Img& p, int x0, int y0, int x1, int y1, int c) {
    double s = 0;
    for (int y = y0; y < y1; y++)
        for (int x = x0; x < x1; x++) s += p.at(x, y, c);
    return (float)(s / ((double)(x1 - x0) * (y1 - y0)));
}

// Every cable the parameter reaches (RF and the TV show through the same
// field the menu's three use) on flat and curved glass under every mask:
// no pass holds a NaN, the decoder's bars are the picture's colours (the
// RGB cable's exact model, within what each cable's filters leave), the
// beam rows are the spot model of what was decoded, the finished picture is
// lit with its grey ramp rising, and no mask darkens or brightens the
// picture beyond what its pattern averages to. A pass that divides by zero
// on one cable, or a mask left unbuilt, fails here on the driver itself.
TEST_F(Crt, EveryCableGlassAndMaskDrawsALitPictureThatMatchesTheModels) {
    struct Cable {
        int cable;
        float bar_tol;  // decoded bar centres against the exact RGB model
    };
    // RF adds the antenna ghost, the TV show its tape copies and ghost.
    const Cable cables[] = {{0, 0.12f}, {1, 0.08f}, {2, 0.05f}, {3, 0.01f}, {4, 0.15f}};
    const int ow = 400, oh = 300;
    // Three pixels a triad: a mask finer than the pixels aliases, and its
    // average is no longer the picture's.
    crt_override("CX_MASK_PX", 3);
    SDL_Texture* dst = target(ow, oh);
    const std::vector<uint32_t> pic = test_picture(320);
    upload(scr.tex, pic, 320);
    for (const Cable& cb : cables)
        for (int curved = 0; curved <= 1; curved++) {
            float mask0_mean = 0;
            for (int mask = 0; mask <= 4; mask++) {
                SCOPED_TRACE(testing::Message() << "cable " << cb.cable << " curved " << curved << " mask " << mask);
                const CrtSettings s{cb.cable, curved, mask};
                ASSERT_EQ(crt_render(scr.ren, scr.tex, 320, 224, dst, &s, 1), 1) << logged;
                for (int k = 1; k <= 6; k++) EXPECT_TRUE(all_finite(read_pass(k))) << "pass " << k;
                const Img p2 = read_pass(2), p5 = read_pass(5), p6 = read_pass(6), out = read_target(dst);
                const float sat = crt_param("CX_SAT"), con = crt_param("CX_CONTRAST"), br = crt_param("CX_BRIGHT");
                for (int b = 0; b < 8; b++) {
                    const int x = (2 * b + 1) * 20;  // the bar's middle, in console pixels
                    float rgb[3];
                    for (int c = 0; c < 3; c++) rgb[c] = (float)((pic[(size_t)40 * 320 + x] >> (16 - 8 * c)) & 0xFF) / 255.0f;
                    const float l = luma(rgb);
                    for (int c = 0; c < 3; c++)
                        EXPECT_NEAR(p2.at(SPP * x + 1, 40, c), (l + sat * (rgb[c] - l)) * con + br, cb.bar_tol)
                            << "bar " << b << " gun " << c;
                }
                for (int r : {41, 120, 200})
                    for (int x : {p5.w / 5, p5.w / 2 + 3}) {
                        float m[3];
                        model_beam(p2, 320, 224, p5.w, p5.h, x, r, m);
                        for (int c = 0; c < 3; c++) EXPECT_NEAR(p5.at(x, r, c), m[c], 4e-3f) << "beam " << x << "," << r;
                    }
                // Lit: the bars' half of the screen, and the ramp rising to the right.
                EXPECT_GT(mean_of(out, ow / 8, oh / 8, ow * 7 / 8, oh / 3, 1), 0.3f);
                const int ry0 = oh * 3 / 4, ry1 = oh * 7 / 8;
                const float left = mean_of(out, ow / 8, ry0, ow / 4, ry1, 1);
                const float right = mean_of(out, ow * 3 / 4, ry0, ow * 7 / 8, ry1, 1);
                EXPECT_GT(right, left + 0.3f);
                const float mean = mean_of(p6, ow / 8, oh / 8, ow * 7 / 8, oh * 7 / 8, 1);
                if (mask == 0) mask0_mean = mean;
                else EXPECT_NEAR(mean, mask0_mean, 0.15f * mask0_mean);
            }
        }
}

// ---- the look against the chain before it was made cheaper ----

// The chain's passes were made cheaper for software and weak GPUs (fewer
// taps where they add nothing, the glow from every fourth sample, the beam
// grid a sample per column); the pictures must stay what they were. The
// earlier passes are kept beside this test and run here on the same
// driver, with the beam grid they had (twice the destination width), on
// three stand-in scenes (the title, the attract show's sprites and its
// shadow/highlight screen), each cable at 4:3 in 1280 x 720 flat and in
// 1920 x 1080 curved. Per cable, the peak signal-to-noise ratio over all of
// them stays at 35 dB or more.
TEST_F(Crt, CheaperPassesKeepThePictureOfTheEarlierChain) {
    struct Size {
        int ow, oh, curved;
    };
    const Size sizes[] = {{960, 720, 0}, {1440, 1080, 1}};
    const char* const scenes[] = {"title", "sprites", "shadow_highlight"};
    std::vector<std::vector<uint32_t>> pics;
    std::vector<int> widths;
    for (const char* sc : scenes) {
        int w = 0;
        pics.push_back(load_picture((std::string(CRT_TEST_DIR) + "/scenes/" + sc + ".png").c_str(), &w));
        ASSERT_FALSE(pics.back().empty()) << sc;
        widths.push_back(w);
    }
    // Every picture of one chain, in the order scene, size, cable.
    auto run_all = [&](bool earlier) {
        std::vector<Img> out;
        for (size_t i = 0; i < pics.size(); i++)
            for (const Size& z : sizes) {
                SDL_Texture* dst = target(z.ow, z.oh);
                crt_set_beam_width(earlier ? 2 * z.ow : 0);
                for (int cable = 1; cable <= 3; cable++) {
                    upload(scr.tex, pics[i], widths[i]);
                    const CrtSettings s{cable, z.curved, -1};
                    EXPECT_EQ(crt_render(scr.ren, scr.tex, widths[i], 224, dst, &s, 600), 1) << logged;
                    out.push_back(read_target(dst));
                }
            }
        return out;
    };
    ASSERT_TRUE(sources_from_dir(CRT_TEST_DIR "/reference_chain"));
    const std::vector<Img> before = run_all(true);
    crt_forget();
    crt_set_sources(nullptr);
    const std::vector<Img> after = run_all(false);
    crt_set_beam_width(0);
    ASSERT_EQ(before.size(), after.size());
    double se[4] = {}, n[4] = {};
    for (size_t k = 0; k < before.size(); k++) {
        const int cable = (int)(k % 3) + 1;
        ASSERT_EQ(before[k].px.size(), after[k].px.size());
        for (size_t i = 0; i < before[k].px.size(); i++) {
            if (i % 4 == 3) continue;
            const double d = ((double)before[k].px[i] - after[k].px[i]) * 255.0;
            se[cable] += d * d;
            n[cable] += 1;
        }
    }
    for (int cable = 1; cable <= 3; cable++) {
        const double mse = se[cable] / n[cable];
        const double psnr = mse > 0 ? 10.0 * std::log10(255.0 * 255.0 / mse) : 99.0;
        std::printf("cable %d: %.2f dB against the earlier chain\n", cable, psnr);
        EXPECT_GE(psnr, 35.0) << "cable " << cable;
    }
}

// ---- passes against their models ----

TEST_F(Crt, NativePassHoldsTheFrameUnrounded) {
    for (int w : {320, 864}) {
        SDL_Texture* dst = target(640, 480);
        ASSERT_EQ(run(w, dst), 1) << logged;
        const Img p0 = read_pass(0);
        const std::vector<uint32_t> pic = test_picture(w);
        int bad = 0;
        for (int y = 0; y < 224; y += 7)
            for (int x = 0; x < w; x += 3)
                for (int c = 0; c < 3; c++) {
                    const float want = (float)((pic[(size_t)y * w + x] >> (16 - 8 * c)) & 0xFF) / 255.0f;
                    if (std::fabs(p0.at(x, y, c) - want) > 1e-3f) bad++;
                }
        EXPECT_EQ(bad, 0) << "width " << w;
    }
}

// Each pass is built for the values in use. Going back to settings the
// chain has built for reuses what it kept; after more settings than it
// keeps, it builds again, and either way the picture is the one the settings
// drew the first time.
TEST_F(Crt, PassesBuiltForEarlierSettingsAreKeptAndTheirPictureStays) {
    SDL_Texture* dst = target(320, 240);
    ASSERT_EQ(run(320, dst, {1, 0, -1}), 1) << logged;
    const Img first = read_target(dst);
    const int all = crt_build_count();
    EXPECT_EQ(all, CRT_PASSES);
    ASSERT_EQ(run(320, dst, {1, 0, -1}, 2), 1);
    EXPECT_EQ(crt_build_count(), all) << "the same settings again";
    // The curvature reaches the tube pass only.
    ASSERT_EQ(run(320, dst, {1, 1, -1}), 1);
    EXPECT_EQ(crt_build_count(), all + 1);
    ASSERT_EQ(run(320, dst, {1, 0, -1}), 1);
    EXPECT_EQ(crt_build_count(), all + 1) << "kept from the first frame";
    EXPECT_EQ(read_target(dst).px, first.px);
    // Eight other masks and glasses (the chain's own mask is the slot mask,
    // type 2): more than the chain keeps for the tube.
    static const int masks[4] = {0, 1, 3, 4};
    for (int i = 0; i < 8; i++) ASSERT_EQ(run(320, dst, {1, i % 2, masks[i / 2]}), 1);
    const int before = crt_build_count();
    ASSERT_EQ(run(320, dst, {1, 0, -1}), 1);
    EXPECT_EQ(crt_build_count(), before + 1) << "built again";
    EXPECT_EQ(read_target(dst).px, first.px);
}

// A parameter declared some other way than on a line of its own stays a
// uniform, and the chain still sets it every frame.
TEST_F(Crt, AParameterDeclaredOtherwiseIsStillSet) {
    static std::string decode;
    const char* const* builtin = crt_pass_src;
    decode = builtin[2];
    const std::string line = "uniform float CX_SAT;";
    const size_t at = decode.find(line);
    ASSERT_NE(at, std::string::npos);
    decode.replace(at, line.size(), "uniform float CX_SAT; uniform float CX_UNUSED_HERE;");
    static const char* src[CRT_PASSES];
    for (int k = 0; k < CRT_PASSES; k++) src[k] = builtin[k];
    src[2] = decode.c_str();
    crt_set_sources(src);
    SDL_Texture* dst = target(320, 240);
    for (float sat : {1.0f, 0.0f}) {
        crt_override("CX_SAT", sat);
        ASSERT_EQ(run(320, dst, {3, 0, -1}), 1) << logged;
        const Img p2 = read_pass(2);
        // The test picture's bars: grey without colour, coloured with it.
        const float spread = std::fabs(p2.at(SPP * 60, 40, 0) - p2.at(SPP * 60, 40, 2));
        if (sat == 0.0f) EXPECT_LT(spread, HALF_TOL) << "colour 0";
        else EXPECT_GT(spread, 0.3f) << "colour 1";
    }
    crt_set_sources(nullptr);
}

TEST_F(Crt, RgbCableDecodesToThePictureAfterColourContrastAndBrightness) {
    crt_override("CX_BRIGHT", 0.03f);
    SDL_Texture* dst = target(640, 480);
    for (int w : {320, 864}) {
        ASSERT_EQ(run(w, dst, {3, 0, -1}), 1) << logged;
        const Img p2 = read_pass(2);
        ASSERT_EQ(p2.w, SPP * w);
        const std::vector<uint32_t> pic = test_picture(w);
        const float sat = crt_param("CX_SAT"), con = crt_param("CX_CONTRAST"), br = crt_param("CX_BRIGHT");
        for (int y : {10, 60, 100, 101, 200})
            for (int s : {0, 5, SPP * w / 3 + 1, SPP * w - 1}) {
                float rgb[3];
                for (int c = 0; c < 3; c++) rgb[c] = (float)((pic[(size_t)y * w + s / SPP] >> (16 - 8 * c)) & 0xFF) / 255.0f;
                const float l = luma(rgb);
                for (int c = 0; c < 3; c++)
                    EXPECT_NEAR(p2.at(s, y, c), (l + sat * (rgb[c] - l)) * con + br, HALF_TOL * 2)
                        << "w " << w << " sample " << s << " line " << y << " gun " << c;
            }
    }
}

float hue_of(const float* c) {
    const float l = luma(c);
    return std::atan2(0.877f * (c[0] - l), 0.492f * (c[2] - l)) * 57.29578f;
}
float chroma_of(const float* c) {
    const float l = luma(c);
    return std::hypot(0.877f * (c[0] - l), 0.492f * (c[2] - l));
}

TEST_F(Crt, CompositeBarsKeepTheirHueAndStripesShowCrossColourOnCompositeOnly) {
    SDL_Texture* dst = target(640, 480);
    static const float bars[8][3] = {{.753f, .753f, .753f}, {.753f, .753f, 0}, {0, .753f, .753f}, {0, .753f, 0},
                                     {.753f, 0, .753f},     {.753f, 0, 0},     {0, 0, .753f},     {0, 0, 0}};
    for (int w : {320, 864}) {
        ASSERT_EQ(run(w, dst, {1, 0, -1}), 1) << logged;
        const Img p2 = read_pass(2);
        for (int b = 1; b < 7; b++) {
            const int s = (2 * b + 1) * SPP * w / 16;  // the bar's middle
            const float got[3] = {p2.at(s, 40, 0), p2.at(s, 40, 1), p2.at(s, 40, 2)};
            float d = hue_of(got) - hue_of(bars[b]);
            d = std::fmod(d + 540.0f, 360.0f) - 180.0f;
            EXPECT_LT(std::fabs(d), 12.0f) << "w " << w << " bar " << b;
            EXPECT_GT(chroma_of(got), 0.5f * 1.25f * chroma_of(bars[b])) << "w " << w << " bar " << b;
        }
        // Luma stripes: false colour on composite.
        float worst = 0;
        for (int s = 20; s < SPP * w - 20; s += 17) {
            const float c[3] = {p2.at(s, 110, 0), p2.at(s, 110, 1), p2.at(s, 110, 2)};
            worst = std::fmax(worst, chroma_of(c));
        }
        EXPECT_GT(worst, 0.05f) << "composite, w " << w;
        for (int cable : {2, 3}) {
            ASSERT_EQ(run(w, dst, {cable, 0, -1}), 1);
            const Img q = read_pass(2);
            float most = 0;
            for (int s = 20; s < SPP * w - 20; s += 17) {
                const float c[3] = {q.at(s, 110, 0), q.at(s, 110, 1), q.at(s, 110, 2)};
                most = std::fmax(most, chroma_of(c));
            }
            EXPECT_LT(most, 0.02f) << "cable " << cable << ", w " << w;
        }
    }
}

TEST_F(Crt, GlowPassesEqualABlurInLinearLight) {
    SDL_Texture* dst = target(640, 480);
    for (int w : {320, 864}) {
        ASSERT_EQ(run(w, dst, {1, 0, -1}), 1) << logged;
        const Img p2 = read_pass(2), p3 = read_pass(3), p4 = read_pass(4);
        const float gamma = crt_param("CX_GAMMA"), size = crt_param("CX_GLOW_SIZE");
        for (int y : {0, 20, 39, 40, 56, 80, 111})
            for (int x : {0, 1, p3.w / 3, p3.w / 2 + 1, p3.w - 1}) {
                float m3[3], m4[3];
                model_glow_h(p2, p3.w, p3.h, x, y, gamma, size, m3);
                model_glow_v(p3, x, y, size, m4);
                for (int c = 0; c < 3; c++) {
                    EXPECT_NEAR(p3.at(x, y, c), m3[c], HALF_TOL * std::fmax(1.0f, m3[c])) << "pass 3 at " << x << "," << y;
                    EXPECT_NEAR(p4.at(x, y, c), m4[c], HALF_TOL * std::fmax(1.0f, m4[c])) << "pass 4 at " << x << "," << y;
                }
            }
    }
}

TEST_F(Crt, BeamPassMatchesTheSpotModel) {
    SDL_Texture* dst = target(640, 480);
    for (int w : {320, 864}) {
        ASSERT_EQ(run(w, dst, {1, 0, -1}), 1) << logged;
        const Img p2 = read_pass(2), p5 = read_pass(5);
        for (int r : {0, 41, 100, 115, 229})
            for (int s : {0, 3, p5.w / 8, p5.w / 2 - 1, p5.w / 2, p5.w * 3 / 4, p5.w - 1}) {
                float m[3];
                model_beam(p2, w, 224, p5.w, p5.h, s, r, m);
                for (int c = 0; c < 3; c++)
                    EXPECT_NEAR(p5.at(s, r, c), m[c], 4e-3f) << "w " << w << " sample " << s << " row " << r << " gun " << c;
            }
    }
}

// Width at half height of the beam around sample s of row r.
int half_width(const Img& p, int r, int s) {
    const float peak = p.at(s, r, 1) * p.at(s, r, 1);
    int n = 0;
    for (int x = s - 300; x <= s + 300; x++)
        if (x >= 0 && x < p.w && p.at(x, r, 1) * p.at(x, r, 1) >= 0.5f * peak) n++;
    return n;
}

TEST_F(Crt, TheSpotIsWiderOnWhiteThanOnDark) {
    // One white and one dark grey pixel on black, through the RGB cable
    // without colour or contrast changes, no misconvergence or afterglow.
    crt_override("CX_CONTRAST", 1);
    crt_override("CX_SAT", 1);
    crt_override("CX_CONV", 0);
    crt_override("CX_PERSIST", 0);
    // The finest grid, so that the spot's width shows in many samples.
    crt_set_beam_width(8192);
    std::vector<uint32_t> pic((size_t)320 * 224, 0xFF000000u);
    pic[(size_t)100 * 320 + 80] = 0xFFFFFFFFu;
    pic[(size_t)100 * 320 + 240] = 0xFF505050u;
    upload(scr.tex, pic, 320);
    SDL_Texture* dst = target(640, 480);
    const CrtSettings s{3, 0, 0};
    ASSERT_EQ(crt_render(scr.ren, scr.tex, 320, 224, dst, &s, 1), 1) << logged;
    const Img p2 = read_pass(2), p5 = read_pass(5);
    const int r = (int)((100 + 0.5) * p5.h / 224);
    const int white = (int)(80.5 * 8192 / 320), dark = (int)(240.5 * 8192 / 320);
    EXPECT_GT(half_width(p5, r, white), half_width(p5, r, dark) + 4);
    for (int s2 : {white - 30, white - 10, white, white + 12, dark - 8, dark, dark + 9}) {
        float m[3];
        model_beam(p2, 320, 224, p5.w, p5.h, s2, r, m);
        EXPECT_NEAR(p5.at(s2, r, 1), m[1], 4e-3f) << s2;
    }
}

// The beam grid that follows the picture against the fixed 8192-sample grid
// it replaced: the finished picture at the picture sizes of the usual
// windows (4:3 in 896 x 672, 1280 x 720 and 1920 x 1080, a widescreen frame
// filling 1920 x 1080), curved glass and composite cable, stays the same
// within a few levels. The widescreen frame is the hardest case: its decoded
// signal (two samples a console pixel) is almost as wide as the grid, so its
// narrowest spots span less than a grid step.
TEST_F(Crt, BeamGridOfThePictureWidthKeepsThePicture) {
    struct Size {
        int w, ow, oh;
    };
    const Size sizes[] = {{320, 896, 672}, {320, 960, 720}, {320, 1440, 1080}, {864, 1920, 1080}};
    for (const Size& z : sizes) {
        SDL_Texture* dst = target(z.ow, z.oh);
        crt_set_beam_width(8192);
        ASSERT_EQ(run(z.w, dst, {1, 1, -1}), 1) << logged;
        const Img fixed = read_target(dst);
        crt_set_beam_width(0);
        ASSERT_EQ(run(z.w, dst, {1, 1, -1}), 1) << logged;
        int bw = 0, bh = 0;
        crt_pass_size(5, &bw, &bh);
        EXPECT_LT(bw, 8192) << z.ow;
        const Img tied = read_target(dst);
        double sum = 0, worst = 0;
        for (size_t i = 0; i < fixed.px.size(); i++) {
            if (i % 4 == 3) continue;
            const double d = std::fabs(fixed.px[i] - tied.px[i]) * 255.0;
            sum += d;
            worst = std::fmax(worst, d);
        }
        const double mean = sum / ((double)fixed.px.size() * 0.75);
        std::printf("beam %d for %dx%d: mean %.3f worst %.1f levels\n", bw, z.ow, z.oh, mean, worst);
        EXPECT_LT(mean, 0.2) << z.ow << "x" << z.oh;
        EXPECT_LE(worst, 10.0) << z.ow << "x" << z.oh;
    }
}

TEST_F(Crt, TubePassGivesEachLineItsVerticalProfile) {
    // Flat glass, no mask, nothing added by the glass: only the beams.
    for (const char* n : {"CX_GLOW", "CX_VIGNETTE", "CX_REFLECT", "CX_MASK_TYPE"}) crt_override(n, 0);
    crt_override("CX_PHOS", 1);
    crt_override("CX_WHITE", 6500);
    const int cases[3][2] = {{320, 1080}, {864, 720}, {320, 480}};
    for (const auto& cs : cases) {
        const int w = cs[0];
        {
            const int oh = cs[1], ow = oh * 4 / 3;
            SDL_Texture* dst = target(ow, oh);
            ASSERT_EQ(run(w, dst, {1, 0, 0}), 1) << logged;
            const Img p5 = read_pass(5), p6 = read_pass(6);
            ASSERT_EQ(p6.w, ow);
            // Down one column of a bar (flat sideways) across the bar/stripe edge and in the ramp.
            const int x = ow * 5 / 16;
            int checked = 0;
            for (int y = 0; y < oh; y += oh / 60) {
                float m[3];
                model_tube(p5, 224, ow, oh, x, y, m);
                for (int c = 0; c < 3; c++)
                    EXPECT_NEAR(p6.at(x, y, c), m[c], 6e-3f * std::fmax(1.0f, m[c]))
                        << "w " << w << " out " << ow << "x" << oh << " at " << x << "," << y << " gun " << c;
                checked++;
            }
            EXPECT_GT(checked, 50);
        }
    }
}

TEST_F(Crt, BrightLinesMergeAndDarkLinesShowGaps) {
    for (const char* n : {"CX_GLOW", "CX_VIGNETTE", "CX_REFLECT", "CX_MASK_TYPE"}) crt_override(n, 0);
    crt_override("CX_FILL", 1);
    crt_override("CX_OVERSCAN", 0);
    std::vector<uint32_t> pic((size_t)320 * 224);
    for (int y = 0; y < 224; y++)
        for (int x = 0; x < 320; x++) pic[(size_t)y * 320 + x] = x < 160 ? 0xFFFFFFFFu : 0xFF303030u;
    upload(scr.tex, pic, 320);
    SDL_Texture* dst = target(1280, 2240);  // ten output rows a line
    const CrtSettings s{3, 0, 0};
    ASSERT_EQ(crt_render(scr.ren, scr.tex, 320, 224, dst, &s, 1), 1) << logged;
    const Img p6 = read_pass(6);
    auto dip = [&](int x) {  // between-lines minimum over the line centre
        float lo = 1e9f, hi = 0;
        for (int y = 1000; y < 1010; y++) {
            lo = std::fmin(lo, p6.at(x, y, 1));
            hi = std::fmax(hi, p6.at(x, y, 1));
        }
        return lo / hi;
    };
    EXPECT_GT(dip(320), 0.85f);  // white: the lines merge
    EXPECT_LT(dip(960), 0.35f);  // dark grey: gaps between lines
}

TEST_F(Crt, MasksPatternTheTubeAndTheGrilleHasItsDamperWires) {
    // A flat white field; across one row the mask shows as a repeating
    // pattern of the guns, or not at all.
    crt_override("CX_VIGNETTE", 0);
    crt_override("CX_GLOW", 0);
    std::vector<uint32_t> pic((size_t)320 * 224, 0xFFFFFFFFu);
    upload(scr.tex, pic, 320);
    SDL_Texture* dst = target(720, 540);  // 540 / 360 triads: 1.5 pixels a triad, so ask for 3
    crt_override("CX_MASK_PX", 3);
    // A phosphor mask lights one gun at a time; the projection screen's
    // ribs dim all three together, so its white stays white.
    struct Case {
        int type;
        bool patterned, guns_apart;
    };
    const Case cases[] = {{0, false, false}, {1, true, true}, {2, true, true}, {3, true, true}, {4, true, false}};
    for (const Case& c : cases) {
        const CrtSettings s{3, 0, c.type};
        ASSERT_EQ(crt_render(scr.ren, scr.tex, 320, 224, dst, &s, 1), 1) << logged;
        const Img p6 = read_pass(6);
        float lo = 1e9f, hi = 0, apart = 0;
        for (int x = 300; x < 330; x++) {
            lo = std::fmin(lo, p6.at(x, 200, 0));
            hi = std::fmax(hi, p6.at(x, 200, 0));
            apart = std::fmax(apart, std::fabs(p6.at(x, 200, 0) - p6.at(x, 200, 1)) / p6.at(x, 200, 1));
        }
        if (c.patterned) {
            EXPECT_LT(lo, 0.7f * hi) << "mask " << c.type;
            // The pattern repeats every two triads (the slot mask staggers its columns).
            EXPECT_NEAR(p6.at(300, 200, 0), p6.at(306, 200, 0), 0.02f * hi) << "mask " << c.type;
        } else {
            EXPECT_GT(lo, 0.97f * hi) << "mask " << c.type;
        }
        // Red against green: apart under a phosphor mask, within the white
        // point's own tint elsewhere.
        if (c.guns_apart) EXPECT_GT(apart, 1.0f) << "mask " << c.type;
        else EXPECT_LT(apart, 0.2f) << "mask " << c.type;
    }
    // The aperture grille's wires cross at a third and two thirds of the height.
    const CrtSettings grille{3, 0, 1};
    ASSERT_EQ(crt_render(scr.ren, scr.tex, 320, 224, dst, &grille, 1), 1);
    const Img with = read_pass(6);
    crt_override("CX_DAMPER", 0);
    ASSERT_EQ(crt_render(scr.ren, scr.tex, 320, 224, dst, &grille, 1), 1);
    const Img without = read_pass(6);
    auto row_sum = [](const Img& p, int y) {
        float s = 0;
        for (int x = 0; x < p.w; x++) s += p.at(x, y, 0) + p.at(x, y, 1) + p.at(x, y, 2);
        return s;
    };
    for (int y : {180, 359}) EXPECT_LT(row_sum(with, y), 0.6f * row_sum(without, y)) << y;
    EXPECT_NEAR(row_sum(with, 270), row_sum(without, 270), 1e-3f * row_sum(without, 270));
}

TEST_F(Crt, PresentPassIsTheDisplayEncodingWithinTheDither) {
    SDL_Texture* dst = target(800, 600);
    ASSERT_EQ(run(320, dst, {1, 1, -1}), 1) << logged;
    const Img p6 = read_pass(6), out = read_target(dst);
    int n = 0;
    for (int y = 0; y < 600; y += 13)
        for (int x = 0; x < 800; x += 17)
            for (int c = 0; c < 3; c++) {
                EXPECT_NEAR(out.at(x, y, c), srgb_encode(p6.at(x, y, c)), 1.6f / 255.0f) << x << "," << y;
                n++;
            }
    EXPECT_GT(n, 1000);
    EXPECT_FLOAT_EQ(out.at(400, 300, 3), 1.0f);
}

TEST_F(Crt, SteadyFramesRepeatAndNoiseMovesThem) {
    SDL_Texture* dst = target(640, 480);
    ASSERT_EQ(run(320, dst, {1, 1, -1}, 100), 1) << logged;
    const Img a = read_target(dst);
    ASSERT_EQ(run(320, dst, {1, 1, -1}, 101), 1);
    const Img b = read_target(dst);
    EXPECT_TRUE(a.px == b.px);
    crt_override("CX_CABLE", 0);
    crt_override("CX_NOISE", 0.1f);
    ASSERT_EQ(run(320, dst, {1, 1, -1}, 100), 1);
    const Img c = read_target(dst);
    ASSERT_EQ(run(320, dst, {1, 1, -1}, 101), 1);
    const Img d = read_target(dst);
    EXPECT_FALSE(c.px == d.px);
}

// ---- a context without GLSL 330 (run with Mesa's version overrides) ----

TEST(CrtOldGl, TheShaderFailsOnceAndThePictureFallsBack) {
    if (!std::getenv("CRT_EXPECT_OLD_GL")) GTEST_SKIP() << "needs the GL 2.1 / GLSL 1.20 overrides";
    Screen scr;
    ASSERT_TRUE(open_screen(&scr, "opengl")) << SDL_GetError();
    logged.clear();
    SDL_SetLogOutputFunction(capture_log, nullptr);
    crt_forget();
    upload(scr.tex, test_picture(320), 320);
    CrtTarget t{};
    const SDL_FRect rect{0, 0, 320, 240};
    const char* msg = nullptr;
    EXPECT_EQ(crt_present_picture(scr.ren, &t, scr.tex, 320, 1, 1, 1, &rect, &msg), 0);
    ASSERT_NE(msg, nullptr);
    EXPECT_STREQ(msg, "CRT: the shader couldn't run on this graphics card");
    EXPECT_NE(logged.find("crt: pass 0 failed"), std::string::npos) << logged;
    EXPECT_EQ(crt_state(), -1);
    const int looked = crt_lookup_count();
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(crt_present_picture(scr.ren, &t, scr.tex, 320, 1, 1, 2 + i, &rect, &msg), 0);
        EXPECT_EQ(msg, nullptr);
    }
    EXPECT_EQ(crt_lookup_count(), looked);
    SDL_SetLogOutputFunction(SDL_GetDefaultLogOutputFunction(), nullptr);
    if (t.tex) SDL_DestroyTexture(t.tex);
    close_screen(&scr);
    SDL_Quit();
}

}  // namespace
