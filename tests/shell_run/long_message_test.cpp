// Messages that carry a long path, as the user sees them: the program run
// from a folder with a long path and no settings folder it can use, or
// named a bad ROM deep in a long folder. Each message's end (what went
// wrong, what follows from it) must reach the screen, on the launcher and in
// play; a long path gives up its middle instead. A refused ROM named on the
// command line with no settings folder is said first, then the warning.
//
// The screen is compared with what the same program draws for the same
// message from a short folder, where nothing needs shortening: the line's
// last words, found at its right end, must be the same pixels.
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "canvas_pixels.h"
#include "standin_fixture.h"

using namespace standin_run;

namespace {

// The message's colour where a letter's ink is solid, and anywhere near it
// (its edges, blended into what is behind).
bool ink(uint32_t v) {
    const int r = (int)(v >> 16) & 0xFF, g = (int)(v >> 8) & 0xFF, b = (int)v & 0xFF;
    return std::abs(r - 242) < 24 && std::abs(g - 178) < 24 && std::abs(b - 58) < 30;
}
bool amber(uint32_t v) {
    const int r = (int)(v >> 16) & 0xFF, g = (int)(v >> 8) & 0xFF, b = (int)v & 0xFF;
    return r > 90 && r - g > 30 && g - b > 40;
}

// A screenshot's pixels, 0xRRGGBB, with the UI canvas's place in it.
struct Shot {
    int w = 0, h = 0;
    float k = 1, ox = 0, oy = 0;
    std::vector<uint32_t> px;
    bool load(const fs::path& bmp) {
        SDL_Surface* raw = SDL_LoadBMP(bmp.string().c_str());
        if (!raw) return false;
        SDL_Surface* s = SDL_ConvertSurface(raw, SDL_PIXELFORMAT_XRGB8888);
        SDL_DestroySurface(raw);
        if (!s) return false;
        w = s->w, h = s->h;
        k = std::min((float)w / 1280.0f, (float)h / 720.0f);
        ox = ((float)w - 1280.0f * k) / 2, oy = ((float)h - 720.0f * k) / 2;
        px.resize((size_t)w * (size_t)h);
        for (int y = 0; y < h; y++)
            std::memcpy(&px[(size_t)y * (size_t)w], (const uint8_t*)s->pixels + y * s->pitch, (size_t)w * 4);
        SDL_DestroySurface(s);
        return true;
    }
    bool inked(int x, int y) const { return x >= 0 && y >= 0 && x < w && y < h && ink(px[(size_t)y * w + x]); }
    bool tinted(int x, int y) const { return x >= 0 && y >= 0 && x < w && y < h && amber(px[(size_t)y * w + x]); }
    int wx(float cx) const { return (int)(cx * k + ox); }
    int wy(float cy) const { return (int)(cy * k + oy); }
    // The rightmost tinted column between canvas x0 and x1 in the band (a
    // thin last letter may have no solid ink); -1 for none.
    int right_end(float x0, float x1, float y0, float y1) const {
        for (int x = wx(x1) - 1; x >= wx(x0); x--)
            for (int y = wy(y0); y < wy(y1); y++)
                if (tinted(x, y)) return x;
        return -1;
    }
};

// The share of p's ink in the `cols` columns left of its line's right end
// rp that is tinted in q (its ink or its edge) at the same place, q's line
// ending at rq.
double covered(const Shot& p, int rp, const Shot& q, int rq, int top, int bottom, int cols, int dx, int dy) {
    int inked = 0, met = 0;
    for (int y = top; y < bottom; y++)
        for (int c = 0; c < cols; c++) {
            if (!p.inked(rp - c, y)) continue;
            inked++;
            met += q.tinted(rq - c + dx, y + dy);
        }
    return inked ? (double)met / inked : 0;
}

// How alike the last `width` canvas units of the message line in the band
// are in two screenshots, each taken from its own line's right end: the
// share of each one's ink the other has too, the smaller of the two, at the
// best of a few pixels' shift. 0 when either has no line there.
double tail_match(const Shot& a, const Shot& b, float x0, float x1, float y0, float y1, float width) {
    const int ra = a.right_end(x0, x1, y0, y1), rb = b.right_end(x0, x1, y0, y1);
    if (ra < 0 || rb < 0 || a.w != b.w || a.h != b.h) return 0;
    const int cols = (int)(width * a.k), top = a.wy(y0), bottom = a.wy(y1);
    double best = 0;
    for (int dy = -2; dy <= 2; dy++)
        for (int dx = -2; dx <= 2; dx++)
            best = std::max(best, std::min(covered(a, ra, b, rb, top, bottom, cols, dx, dy),
                                           covered(b, rb, a, ra, top, bottom, cols, -dx, -dy)));
    return best;
}

struct LongMessage : Standin {
    fs::path long_bin, short_bin;
    void SetUp() override {
        Standin::SetUp();
        if (IsSkipped()) return;
        // The program's folder: about 230 bytes, and a short one to compare.
        long_bin = path_of_length(root.string() + "/programs", 230, 'p');
        short_bin = root / "short";
        for (const fs::path& d : {long_bin, short_bin}) {
            fs::create_directories(d);
            fs::copy_file(exe, d / "vantorium");
        }
        // No settings folder anywhere: the user's data folder and the name
        // beside each program are files.
        vt::spit((root / "home").string(), "a file");
        vt::spit((long_bin / "SarnelVantorHD").string(), "");
        vt::spit((short_bin / "SarnelVantorHD").string(), "");
    }
    // The program in bin, with no settings folder (or the usable one in
    // root/data), a screenshot at each tick.
    vt::RunResult start(const fs::path& bin, bool folder, int frames, std::vector<std::pair<int, std::string>> shots,
                        std::vector<std::string> args) {
        std::vector<std::string> argv = {(bin / "vantorium").string(), "--frames", std::to_string(frames)};
        for (const auto& s : shots) {
            argv.push_back("--screen-shot");
            argv.push_back(std::to_string(s.first) + ":" + (root / "shots" / s.second).string());
        }
        argv.insert(argv.end(), args.begin(), args.end());
        const std::string data = folder ? (root / "data").string() : (root / "home").string();
        return vt::run(argv, {"XDG_DATA_HOME=" + data, "HOME=" + data, "SDL_AUDIO_DRIVER=dummy"});
    }
    Shot shot(const char* name) {
        Shot s;
        EXPECT_TRUE(s.load(root / "shots" / name)) << name;
        return s;
    }
    static std::string none_warning(const fs::path& bin) {
        return "No settings folder could be made (not even " + (bin / "SarnelVantorHD").string() +
               "/): nothing will be saved";
    }
};

// The launcher's message line (the footer's whole line, for a long one) and
// the in-play message box (at the top left).
constexpr float launcher_line[4] = {40, 1230, 680, 708};
constexpr float play_box[4] = {20, 1270, 24, 60};

double launcher_tail(const Shot& a, const Shot& b, float width) {
    return tail_match(a, b, launcher_line[0], launcher_line[1], launcher_line[2], launcher_line[3], width);
}

}  // namespace

// From a program folder of about 230 bytes the warning that nothing will be
// saved runs over 300 bytes; the launcher and the game both show its end.
// With the folder beside the program taken instead, the launcher shows the
// end of its path.
TEST_F(LongMessage, TheSettingsFolderWarningKeepsItsEndOnScreen) {
    const std::string warning = none_warning(long_bin);
    ASSERT_GT(warning.size(), 300u);
    struct Run {
        const char* what;
        fs::path bin;
        bool beside;  // the folder beside the program can be made
        std::vector<std::string> args;
        const char* shot;
    } runs[] = {
        {"launcher, long folder", long_bin, false, {}, "launcher_long.bmp"},
        {"launcher, short folder", short_bin, false, {}, "launcher_short.bmp"},
        {"play, long folder", long_bin, false, {rom}, "play_long.bmp"},
        {"play, short folder", short_bin, false, {rom}, "play_short.bmp"},
        {"beside, long folder", long_bin, true, {}, "beside_long.bmp"},
        {"beside, short folder", short_bin, true, {}, "beside_short.bmp"},
    };
    for (const Run& r : runs) {
        SCOPED_TRACE(r.what);
        if (r.beside) fs::remove(r.bin / "SarnelVantorHD");
        const vt::RunResult got = start(r.bin, false, 40, {{30, r.shot}}, r.args);
        ASSERT_EQ(got.status, 0) << got.err;
        const std::string said = r.beside ? "No settings folder in your home: settings and saves go to " +
                                                (r.bin / "SarnelVantorHD").string() + "/"
                                          : none_warning(r.bin);
        EXPECT_NE(got.err.find(said), std::string::npos) << got.err;
        if (r.bin == long_bin) {
            EXPECT_GT(said.size(), 255u);
        }
    }
    // "/SarnelVantorHD/): nothing will be saved", the line's last 300 units.
    const double launcher = launcher_tail(shot("launcher_long.bmp"), shot("launcher_short.bmp"), 300);
    EXPECT_GT(launcher, 0.85) << "the launcher's line does not end as the warning does";
    const Shot a = shot("play_long.bmp"), b = shot("play_short.bmp");
    const double play = tail_match(a, b, play_box[0], play_box[1], play_box[2], play_box[3], 300);
    EXPECT_GT(play, 0.85) << "the message in play does not end as the warning does";
    // "SarnelVantorHD/", the folder's own name.
    EXPECT_GT(launcher_tail(shot("beside_long.bmp"), shot("beside_short.bmp"), 120), 0.85)
        << "the launcher's line does not end with the folder's name";
}

// A file that is no ROM, named from a folder whose path is over 200 bytes:
// the launcher shows why no game started, the long path losing its middle.
TEST_F(LongMessage, ABadRomInALongFolderKeepsItsReason) {
    const fs::path deep = path_of_length(root.string() + "/dumps", 220, 'd'), near = root / "dumps";
    fs::create_directories(deep);  // and near, above it
    vt::spit((deep / "bad.bin").string(), std::string(4096, 'x'));
    vt::spit((near / "bad.bin").string(), std::string(4096, 'x'));
    const std::string reason = " is not a supported ROM (a dump of one of the three games): no game started";
    vt::RunResult r = start(short_bin, true, 40, {{30, "bad_long.bmp"}}, {(deep / "bad.bin").string()});
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_NE(r.err.find((deep / "bad.bin").string() + reason), std::string::npos) << r.err;
    ASSERT_GT((deep / "bad.bin").string().size() + reason.size(), 300u);
    r = start(short_bin, true, 40, {{30, "bad_short.bmp"}}, {(near / "bad.bin").string()});
    ASSERT_EQ(r.status, 0) << r.err;
    // "/bad.bin is not a supported ROM (...): no game started"
    EXPECT_GT(launcher_tail(shot("bad_long.bmp"), shot("bad_short.bmp"), 560), 0.85)
        << "the reason is not on screen";
}

// A bad ROM named with no settings folder: the launcher first shows why no
// game started, and once that has had its time, the warning that nothing
// will be saved; neither covers the other.
TEST_F(LongMessage, ABadRomWithNoFolderShowsTheRefusalThenTheWarning) {
    const fs::path bad = root / "dumps" / "bad.bin";
    fs::create_directories(bad.parent_path());
    vt::spit(bad.string(), std::string(4096, 'x'));
    // What each looks like alone: the refusal with a settings folder, the
    // warning with no ROM named.
    vt::RunResult r = start(short_bin, true, 40, {{30, "refusal.bmp"}}, {bad.string()});
    ASSERT_EQ(r.status, 0) << r.err;
    r = start(short_bin, false, 40, {{30, "warning.bmp"}}, {});
    ASSERT_EQ(r.status, 0) << r.err;
    // The refusal shows for 8 s (480 passes of a scripted run).
    r = start(short_bin, false, 560, {{30, "first.bmp"}, {470, "still.bmp"}, {540, "then.bmp"}}, {bad.string()});
    ASSERT_EQ(r.status, 0) << r.err;
    const size_t refused = r.err.find(bad.string() + " is not a supported ROM");
    const size_t warned = r.err.find(none_warning(short_bin));
    ASSERT_NE(refused, std::string::npos) << r.err;
    ASSERT_NE(warned, std::string::npos) << r.err;
    EXPECT_LT(refused, warned) << r.err;
    EXPECT_EQ(r.err.find(none_warning(short_bin), warned + 1), std::string::npos) << "said twice";
    const Shot refusal = shot("refusal.bmp"), warning = shot("warning.bmp");
    const Shot first = shot("first.bmp"), still = shot("still.bmp"), then = shot("then.bmp");
    EXPECT_GT(launcher_tail(first, refusal, 600), 0.85) << "the refusal is not shown first";
    EXPECT_GT(launcher_tail(still, refusal, 600), 0.85) << "the refusal did not have its time";
    EXPECT_LT(launcher_tail(first, warning, 600), 0.6);
    EXPECT_GT(launcher_tail(then, warning, 600), 0.85) << "the warning did not follow";
}
