// The program on each translated stand-in, flying from an input script:
// the SA_WS_LOG lines show play from the 7th vertical blank in which the
// flight view is up, and the saved frames show the flight view (HUD in the
// window rows, the helicopter, the ground scrolled with the camera). Each
// run leaves its pictures in the build folder (flight_<id>_<frame>.png)
// for a look.
#include <SDL3/SDL.h>
#include <stb_image_write.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>
#include <gtest/gtest.h>

#include "machine/game.h"
#include "machine/vdp_render.h"
#include "tests/game/standin.h"
#include "tests/support/testdata.h"

namespace fs = std::filesystem;

namespace {

// One parsed "ws play" line. Only the values the tests check are kept; frame places the line on
// the timeline of the input script.
struct LogLine {
    int play, mapfail, active;
    unsigned long long frame;
};

// Collects the lines in the order they were printed, which the tests rely on to find the first
// active and the first played frame. Other log lines are passed over, so several logs can be on in
// the same run.
std::vector<LogLine> ws_lines(const std::string& err) {
    std::vector<LogLine> out;
    std::istringstream in(err);
    std::string line;
    while (std::getline(in, line)) {
        const size_t at = line.find("ws play ");
        if (at == std::string::npos) continue;
        LogLine l{};
        int settle = 0;
        unsigned long long flight = 0;
        // All six numbers must convert, so a line that is cut short or worded differently is
        // dropped instead of giving half-filled values. settle and flight are read only to get
        // past them to frame.
        if (std::sscanf(line.c_str() + at, "ws play %d mapfail %d active %d settle %d flight %llu frame %llu", &l.play,
                        &l.mapfail, &l.active, &settle, &flight, &l.frame) == 6)
            out.push_back(l);
    }
    return out;
}

// The 1x frame saved by --shot-every, as 0xRRGGBB pixels.
bool load_frame(const fs::path& p, int& w, int& h, std::vector<uint32_t>& px) {
    SDL_Surface* s = SDL_LoadBMP(p.string().c_str());
    if (!s) return false;
    // A BMP can load in another pixel layout, so it is converted to a 32-bit one first; reading
    // the pixels as uint32_t below depends on that.
    SDL_Surface* c = SDL_ConvertSurface(s, SDL_PIXELFORMAT_XRGB8888);
    SDL_DestroySurface(s);
    if (!c) return false;
    w = c->w;
    h = c->h;
    px.resize((size_t)w * h);
    // Rows are stepped by pitch, since a surface may pad them, while px is packed at w pixels a
    // row. The mask clears the unused top byte so that pixels compare equal to the values from
    // rgb().
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) px[(size_t)y * w + x] = ((uint32_t*)((uint8_t*)c->pixels + y * c->pitch))[x] & 0xFFFFFF;
    SDL_DestroySurface(c);
    return true;
}

void keep_png(const std::string& name, int w, int h, const std::vector<uint32_t>& px) {
    if (vt::binary_dir().empty()) return;
    std::vector<uint8_t> rgba((size_t)w * h * 4);
    for (size_t i = 0; i < px.size(); i++) {
        rgba[i * 4] = (uint8_t)(px[i] >> 16);
        rgba[i * 4 + 1] = (uint8_t)(px[i] >> 8);
        rgba[i * 4 + 2] = (uint8_t)px[i];
        rgba[i * 4 + 3] = 255;
    }
    stbi_write_png((vt::binary_dir() + "/" + name).c_str(), w, h, 4, rgba.data(), w * 4);
}

// Uses the renderer's own colour conversion, so the expected shades and the drawn ones come from
// the same rule. The mask matches the one in load_frame.
uint32_t rgb(uint16_t bgr) { return vdp_color(bgr) & 0xFFFFFF; }

// Counts exact matches over the full width, from row y0 up to but not including y1. The caller
// keeps y1 within the picture height.
int count(const std::vector<uint32_t>& px, int w, int y0, int y1, uint32_t colour) {
    int n = 0;
    for (int y = y0; y < y1; y++)
        for (int x = 0; x < w; x++) n += px[(size_t)y * w + x] == colour;
    return n;
}

}  // namespace

TEST(FlightRun, PlayFromTheSeventhActiveFrameAndTheFlightViewShows) {
    const std::string exe = vt::binary_dir() + "/shell/vantorium";
    for (int i = 0; i < g_game_count; i++) {
        const GameInfo* g = g_games[i];
        SCOPED_TRACE(g->id);
        REQUIRE_STANDIN(g);
        vt::TempDir tmp;
        ASSERT_FALSE(tmp.path.empty());
        fs::create_directories(tmp / "data");
        fs::create_directories(tmp / "shots");
        // Take off at 30, fly right and down, fire each weapon once, land at 400.
        vt::spit(tmp / "fly.txt",
                 "# take off, fly, fire, land\n0\n30 S\n32\n40 RD\n80 R\n150 RA\n151 R\n160 RB\n161 R\n"
                 "170 RC\n171 R\n200 L\n260\n400 S\n402\n");
        // The data home inside the temporary folder keeps the user's own settings out of the run,
        // and the dummy audio driver lets it work on a machine without sound. With a picture every
        // 100 frames, 200 and 300 are among those saved.
        const vt::RunResult r =
            vt::run({exe, "--frames", "460", "--inputs", tmp / "fly.txt", "--shot-every", "100", tmp / "shots",
                     standin::image_path(g->id)},
                    {"XDG_DATA_HOME=" + (tmp / "data"), "SDL_AUDIO_DRIVER=dummy", "SA_WS_LOG=1", "SA_POS_LOG=1"});
        ASSERT_EQ(r.status, 0) << r.err;
        // The player's position while in play, as the minimap reads it:
        // flying right and down from (400, 300), then left.
        {
            std::istringstream in(r.err);
            std::string line;
            int n = 0, x0 = 0, y0 = 0, xmax = 0;
            unsigned long long f = 0;
            while (std::getline(in, line)) {
                const size_t at = line.find("pos ");
                int x = 0, y = 0;
                if (at == std::string::npos || std::sscanf(line.c_str() + at, "pos %d %d frame %llu", &x, &y, &f) != 3)
                    continue;
                // The first position logged is the starting point. x needs its maximum and not its
                // last value, because the script turns back left at frame 200.
                if (n++ == 0) x0 = x, y0 = y;
                xmax = std::max(xmax, x);
            }
            // The script is in the air from about frame 30 to 400, some 370 frames, so asking for
            // more than 200 positions leaves room for the take-off and the wait for play.
            EXPECT_GT(n, 200);
            EXPECT_GE(x0, 400);
            EXPECT_GE(y0, 300);
            EXPECT_GT(xmax, x0 + 100);
        }
        const std::vector<LogLine> lines = ws_lines(r.err);
        ASSERT_FALSE(lines.empty()) << r.err;
        unsigned long long first_active = 0, first_play = 0, left = 0;
        // Zero stands for "not seen yet" in all three. left is taken only once play has begun, so
        // the inactive frames before take-off do not count as the landing.
        for (const LogLine& l : lines) {
            EXPECT_EQ(l.mapfail, 0);
            if (l.active && !first_active) first_active = l.frame;
            if (l.play && !first_play) first_play = l.frame;
            if (first_play && !l.active && !left) left = l.frame;
        }
        ASSERT_NE(first_active, 0u);
        EXPECT_GE(first_active, 30u);
        // The first active frame is itself one of the seven, hence 6 and not 7: active from frame
        // 40 would mean play from frame 46.
        EXPECT_EQ(first_play, first_active + 6);
        // The landing button goes down at frame 400, so the view must hold until then and be gone
        // by frame 404.
        EXPECT_GE(left, 400u);  // out of play once landed
        EXPECT_LE(left, 404u);

        // In flight (frame 200, 300) and after landing (frame 400 is still
        // the last flight frame's picture, 460 not saved).
        const uint32_t white = rgb(0x0EEE), body = rgb(0x0E60), red = rgb(0x004E), ground = rgb(0x00EE);
        for (int f : {200, 300}) {
            char name[32];
            std::snprintf(name, sizeof name, "frame_%06d.bmp", f);
            int w = 0, h = 0;
            std::vector<uint32_t> px;
            ASSERT_TRUE(load_frame(fs::path(tmp / "shots") / name, w, h, px)) << name;
            ASSERT_EQ(h, 224);
            keep_png(std::string("flight_") + g->id + "_" + std::to_string(f) + ".png", w, h, px);
            EXPECT_GT(count(px, w, 0, 16, white), 200) << name << ": HUD rows";
            EXPECT_GT(count(px, w, 16, 224, body) + count(px, w, 16, 224, red), 20) << name << ": helicopter";
            EXPECT_GT(count(px, w, 16, 224, ground) + count(px, w, 16, 224, body), 100) << name << ": terrain";
        }
    }
}

// Widescreen 3 (120 columns a side): black sides before play, the level's
// terrain in them while flying.
TEST(FlightRun, WidescreenSidesFromTheLevelInPlay) {
    const std::string exe = vt::binary_dir() + "/shell/vantorium";
    for (int i = 0; i < g_game_count; i++) {
        const GameInfo* g = g_games[i];
        SCOPED_TRACE(g->id);
        REQUIRE_STANDIN(g);
        vt::TempDir tmp;
        ASSERT_FALSE(tmp.path.empty());
        // The settings file must be in place before the program starts, in the folder it uses
        // under XDG_DATA_HOME; elsewhere the widescreen setting would not be picked up.
        const fs::path home = fs::path(tmp / "data") / "SarnelVantorHD" / "SarnelVantorHD";
        fs::create_directories(home);
        fs::create_directories(tmp / "shots");
        vt::spit((home / "settings.ini").string(), "[settings]\nwidescreen = 3\n");
        // Start is pressed at frame 30, so picture 20 falls before play, and picture 180 comes
        // well into the flight. Both are multiples of the picture interval of 20.
        vt::spit(tmp / "fly.txt", "0\n30 S\n32\n100 RD\n140 R\n");
        const vt::RunResult r =
            vt::run({exe, "--frames", "200", "--inputs", tmp / "fly.txt", "--shot-every", "20", tmp / "shots",
                     standin::image_path(g->id)},
                    {"XDG_DATA_HOME=" + (tmp / "data"), "SDL_AUDIO_DRIVER=dummy", "SA_WS_LOG=1"});
        ASSERT_EQ(r.status, 0) << r.err;
        for (const LogLine& l : ws_lines(r.err)) EXPECT_EQ(l.mapfail, 0) << "frame " << l.frame;
        for (int f : {20, 180}) {
            char name[32];
            std::snprintf(name, sizeof name, "frame_%06d.bmp", f);
            int w = 0, h = 0;
            std::vector<uint32_t> px;
            ASSERT_TRUE(load_frame(fs::path(tmp / "shots") / name, w, h, px)) << name;
            ASSERT_EQ(w, 320 + 2 * 120) << name;
            keep_png(std::string("wide_") + g->id + "_" + std::to_string(f) + ".png", w, h, px);
            int lit = 0;
            // Each step looks at one column on the left and its mirror on the right, 0 with 559 up
            // to 119 with 440, and adds one if either is not black. A count of zero therefore
            // proves both sides black. The top 16 rows are skipped because the HUD is there.
            for (int y = 16; y < h; y++)
                for (int x = 0; x < 120; x++) lit += px[(size_t)y * w + x] != 0 || px[(size_t)y * w + w - 1 - x] != 0;
            if (f == 20) EXPECT_EQ(lit, 0) << "black sides before play";
            else EXPECT_GT(lit, 1000) << "terrain in the sides in play";
        }
    }
}

// The stand-in's debug switch stops its terrain streaming while flying:
// the SA_WS_LOG lines show the map failing (and play ending), and the side
// columns go black.
TEST(FlightRun, StoppedStreamingShowsMapfailAndBlackSides) {
    const std::string exe = vt::binary_dir() + "/shell/vantorium";
    for (int i = 0; i < g_game_count; i++) {
        const GameInfo* g = g_games[i];
        SCOPED_TRACE(g->id);
        REQUIRE_STANDIN(g);
        vt::TempDir tmp;
        ASSERT_FALSE(tmp.path.empty());
        const fs::path home = fs::path(tmp / "data") / "SarnelVantorHD" / "SarnelVantorHD";
        fs::create_directories(home);
        fs::create_directories(tmp / "shots");
        vt::spit((home / "settings.ini").string(), "[settings]\nwidescreen = 3\n");
        vt::spit(tmp / "fly.txt", "0\n30 S\n32\n100 RD\n");
        // The poke at frame 100 stops the streaming in mid-flight, so one run gives a picture from
        // before it (80) and one from after it (200).
        const vt::RunResult r =
            vt::run({exe, "--frames", "200", "--inputs", tmp / "fly.txt", "--poke", "100:FF0170:1", "--shot-every",
                     "40", tmp / "shots", standin::image_path(g->id)},
                    {"XDG_DATA_HOME=" + (tmp / "data"), "SDL_AUDIO_DRIVER=dummy", "SA_WS_LOG=1"});
        ASSERT_EQ(r.status, 0) << r.err;
        bool played = false, failed = false;
        for (const LogLine& l : ws_lines(r.err)) {
            // No failure is allowed before the poke. Frames 100 to 180 are not judged on it, since
            // the map need not fail at once when the streaming stops.
            if (l.frame < 100) {
                EXPECT_EQ(l.mapfail, 0) << "frame " << l.frame;
            }
            // Play must have been seen before the poke, or its absence afterwards would prove
            // nothing.
            played |= l.play && l.frame < 100;
            if (l.frame > 180) {
                EXPECT_EQ(l.play, 0) << "frame " << l.frame;
                failed |= l.mapfail == 1;
            }
        }
        EXPECT_TRUE(played);
        EXPECT_TRUE(failed) << r.err;
        for (int f : {80, 200}) {
            char name[32];
            std::snprintf(name, sizeof name, "frame_%06d.bmp", f);
            int w = 0, h = 0;
            std::vector<uint32_t> px;
            ASSERT_TRUE(load_frame(fs::path(tmp / "shots") / name, w, h, px)) << name;
            ASSERT_EQ(w, 320 + 2 * 120) << name;
            int lit = 0;
            for (int y = 16; y < h; y++)
                for (int x = 0; x < 120; x++) lit += px[(size_t)y * w + x] != 0 || px[(size_t)y * w + w - 1 - x] != 0;
            if (f == 80) EXPECT_GT(lit, 1000) << "terrain in the sides while streaming";
            else EXPECT_EQ(lit, 0) << "black sides once the map fails";
        }
    }
}
