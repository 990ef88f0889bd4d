// The UI layer on SDL's software renderer: the canvas mapping, font baking
// at each output size, text measuring, and shapes read back at 1280x720 and
// 3840x2160. Each drawing case also leaves a PNG in the build tree to look at.
#include <gtest/gtest.h>

#include <SDL3/SDL.h>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "shell/shell.h"
#include "shell/ui.h"

#include <stb_image_write.h>

namespace {

struct Canvas {
    SDL_Surface* surface = nullptr;
    SDL_Renderer* ren = nullptr;
    Canvas(int w, int h) {
        surface = SDL_CreateSurface(w, h, SDL_PIXELFORMAT_RGBA32);
        ren = SDL_CreateSoftwareRenderer(surface);
        ui_init(ren);
    }
    ~Canvas() {
        ui_shutdown();
        SDL_DestroyRenderer(ren);
        SDL_DestroySurface(surface);
    }
    void clear(Uint8 r, Uint8 g, Uint8 b) {
        SDL_SetRenderDrawColor(ren, r, g, b, 255);
        SDL_RenderClear(ren);
    }
    SDL_Color at(int x, int y) {
        SDL_FlushRenderer(ren);
        SDL_Color c{};
        SDL_ReadSurfacePixel(surface, x, y, &c.r, &c.g, &c.b, &c.a);
        return c;
    }
    // Pixels differing from the background inside an output rectangle.
    int ink(int x0, int y0, int x1, int y1, SDL_Color bg) {
        SDL_FlushRenderer(ren);
        int n = 0;
        for (int y = y0; y < y1; y++)
            for (int x = x0; x < x1; x++) {
                SDL_Color c{};
                SDL_ReadSurfacePixel(surface, x, y, &c.r, &c.g, &c.b, &c.a);
                n += std::abs(c.r - bg.r) + std::abs(c.g - bg.g) + std::abs(c.b - bg.b) > 60;
            }
        return n;
    }
    void save(const std::string& name) {
        SDL_FlushRenderer(ren);
        const char* dir = std::getenv("VANTOR_BINARY_DIR");
        std::filesystem::path p = std::filesystem::path(dir ? dir : ".") / "ui_shots";
        std::filesystem::create_directories(p);
        stbi_write_png((p / name).string().c_str(), surface->w, surface->h, 4, surface->pixels, surface->pitch);
    }
};

bool near(SDL_Color c, int r, int g, int b, int tol = 8) {
    return std::abs(c.r - r) <= tol && std::abs(c.g - g) <= tol && std::abs(c.b - b) <= tol;
}

::testing::AssertionResult is(SDL_Color c, int r, int g, int b) {
    if (near(c, r, g, b)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "pixel " << (int)c.r << "," << (int)c.g << "," << (int)c.b << " want "
                                         << r << "," << g << "," << b;
}

const SDL_FColor white = {1, 1, 1, 1};
const SDL_FColor red = {1, 0, 0, 1};
const SDL_FColor green = {0, 1, 0, 1};
const SDL_FColor blue = {0, 0, 1, 1};
const SDL_FColor yellow = {1, 1, 0, 1};
const SDL_FColor none = {0, 0, 0, 0};
const SDL_Color bg = {16, 24, 40, 255};

}  // namespace

TEST(Ui, MappingAndFontSizes) {
    struct Case {
        int w, h;
        float s, ox, oy;
        int px[4], side[4];
    } cases[] = {
        {1280, 720, 1.0f, 0, 0, {18, 25, 33, 58}, {256, 512, 512, 1024}},
        {1920, 1080, 1.5f, 0, 0, {27, 38, 50, 87}, {512, 512, 1024, 2048}},
        {1280, 1024, 1.0f, 0, 152, {18, 25, 33, 58}, {256, 512, 512, 1024}},
        {2560, 720, 1.0f, 640, 0, {18, 25, 33, 58}, {256, 512, 512, 1024}},
        {64, 36, 0.05f, 0, 0, {8, 8, 8, 8}, {256, 256, 256, 256}},
    };
    for (const Case& c : cases) {
        Canvas cv(c.w, c.h);
        ui_begin(c.w, c.h);
        float ox, oy;
        ui_offset(&ox, &oy);
        EXPECT_FLOAT_EQ(ui_scale(), c.s) << c.w << "x" << c.h;
        EXPECT_FLOAT_EQ(ox, c.ox);
        EXPECT_FLOAT_EQ(oy, c.oy);
        for (int i = 0; i < 4; i++) {
            EXPECT_EQ(ui_font_px(i), c.px[i]) << c.w << "x" << c.h << " slot " << i;
            EXPECT_EQ(ui_font_baked_px(i), c.px[i]);
            EXPECT_EQ(ui_font_atlas_side(i), c.side[i]) << c.w << "x" << c.h << " slot " << i;
        }
        float r[4];
        ui_virtual_rect(100, 50, 10, 20, r);
        EXPECT_FLOAT_EQ(r[0], 100 * c.s + c.ox);
        EXPECT_FLOAT_EQ(r[1], 50 * c.s + c.oy);
        EXPECT_FLOAT_EQ(r[3], 20 * c.s);
        float vx, vy;
        ui_to_virtual(r[0], r[1], &vx, &vy);
        EXPECT_NEAR(vx, 100, 1e-3);
        EXPECT_NEAR(vy, 50, 1e-3);
    }
}

TEST(Ui, TextMeasuresWhatItDraws) {
    Canvas cv(1280, 720);
    ui_begin(1280, 720);
    cv.clear(bg.r, bg.g, bg.b);
    EXPECT_EQ(ui_text(1, 10, 10, &white, ""), 0.0f);
    EXPECT_EQ(cv.ink(0, 0, 200, 60, bg), 0);
    EXPECT_FLOAT_EQ(ui_line_h(2), 33 * 1.15f);
    for (int slot = 0; slot < 4; slot++) {
        float w = ui_text_w(slot, "Vantor 1995");
        EXPECT_GT(w, 40.0f);
        EXPECT_FLOAT_EQ(ui_text(slot, 20, 20 + 80.0f * slot, &white, "Vantor 1995"), w);
    }
    // A tab and a byte of 200 stand for the question mark.
    EXPECT_FLOAT_EQ(ui_text_w(2, "a\tb\xC8"), ui_text_w(2, "a?b?"));
    EXPECT_GT(ui_text_w(3, "M"), ui_text_w(0, "M"));
    // The glyphs land inside the measured box.
    cv.clear(bg.r, bg.g, bg.b);
    float w = ui_text(2, 100, 300, &white, "HELIX");
    EXPECT_GT(cv.ink(100, 300, (int)(100 + w) + 1, 300 + 38, bg), 200);
    EXPECT_EQ(cv.ink(0, 250, 98, 360, bg), 0);
    EXPECT_EQ(cv.ink((int)(100 + w) + 3, 250, 1280, 360, bg), 0);
    // Centred and right-aligned text.
    cv.clear(bg.r, bg.g, bg.b);
    ui_text_center(2, 640, 400, &white, "MID");
    float mw = ui_text_w(2, "MID");
    EXPECT_GT(cv.ink((int)(640 - mw / 2), 400, 640, 440, bg), 50);
    EXPECT_GT(cv.ink(640, 400, (int)(640 + mw / 2) + 1, 440, bg), 50);
    EXPECT_EQ(cv.ink(0, 390, (int)(640 - mw / 2) - 2, 450, bg), 0);
    cv.clear(bg.r, bg.g, bg.b);
    ui_text_right(2, 1200, 400, &white, "END");
    EXPECT_GT(cv.ink(1100, 400, 1200, 440, bg), 50);
    EXPECT_EQ(cv.ink(1202, 390, 1280, 450, bg), 0);
}

// Text kept to a width: whole when it fits (proven at the exact width), else
// whole words and "...", never a word cut unless one word alone is wider
// than the room, never a separator left hanging before the dots.
TEST(Ui, FittedTextEndsWhereAWordEnds) {
    Canvas cv(1280, 720);
    ui_begin(1280, 720);
    const char* const texts[] = {
        "Previous Objective (minimap)",
        "1h 02m flown  -  campaign 3  -  57 objectives",
        "Any button: back to the list",
    };
    for (const char* t : texts) {
        SCOPED_TRACE(t);
        const float full = ui_text_w(0, t);
        char out[UI_LINE_CHARS];
        EXPECT_STREQ(ui_fit(0, t, full, out, (int)sizeof out), t) << "exactly as wide as the room";
        for (float w = full - 0.5f; w > 40; w -= 7) {
            ui_fit(0, t, w, out, (int)sizeof out);
            const std::string o = out;
            EXPECT_LE(ui_text_w(0, out), w) << o;
            ASSERT_GE(o.size(), 3u);
            ASSERT_EQ(o.substr(o.size() - 3), "...") << o;
            const std::string kept = o.substr(0, o.size() - 3);
            EXPECT_EQ(std::string(t).rfind(kept, 0), 0u) << o;
            if (kept.empty()) continue;
            // The original goes on with a space or a separator: no word cut,
            // unless the first word alone cannot fit.
            const char next = t[kept.size()];
            const std::string first_word = std::string(t).substr(0, std::string(t).find(' '));
            if (!(next == ' ' || next == '-' || next == ')' || next == ':')) {
                EXPECT_EQ(kept.find(' '), std::string::npos) << o;
                EXPECT_GT(ui_text_w(0, (first_word + "...").c_str()), w) << o;
            }
            EXPECT_NE(kept.back(), ' ') << o;
            EXPECT_NE(kept.back(), '-') << o;
        }
    }
    // One word wider than the room: the only cut inside a word.
    char out[UI_LINE_CHARS];
    ui_fit(1, "Kestramar", ui_text_w(1, "Kes...") + 0.01f, out, (int)sizeof out);
    EXPECT_STREQ(out, "Kes...");
    ui_fit(1, "Kestramar", 1.0f, out, (int)sizeof out);
    EXPECT_STREQ(out, "...");
    // The buffer's size is respected.
    ui_fit(0, "a long line of words", 2000, out, 8);
    EXPECT_LT(std::strlen(out), 8u);

    // Wrapped: every line inside the width; a text longer than the lines
    // allowed ends its last line with the dots.
    const char* help = "Amiga sounds where the Genesis is silent: the objective-complete jingle and the computer "
                       "voice's warning for low fuel and low armour, a scream for a lost life, and the rescue calls.";
    char lines[4][UI_LINE_CHARS];
    const int n = ui_wrap(0, help, 200, lines, 4);
    ASSERT_EQ(n, 4);
    std::string joined;
    for (int i = 0; i < n; i++) {
        EXPECT_LE(ui_text_w(0, lines[i]), 200.0f) << lines[i];
        if (i) joined += ' ';
        joined += lines[i];
    }
    EXPECT_EQ(joined.substr(joined.size() - 3), "...");
    EXPECT_EQ(std::string(help).rfind(joined.substr(0, joined.size() - 3), 0), 0u) << joined;
    char wide[8][UI_LINE_CHARS];
    const int m = ui_wrap(0, help, 700, wide, 8);
    joined.clear();
    for (int i = 0; i < m; i++) {
        if (i) joined += ' ';
        joined += wide[i];
    }
    EXPECT_EQ(joined, help) << "room enough: every word, no dots";

    // Drawn: nothing right of the room.
    cv.clear(bg.r, bg.g, bg.b);
    ui_text_fit(1, 100, 100, 160, UI_LEFT, &white, "Previous Objective (minimap)");
    EXPECT_GT(cv.ink(100, 100, 260, 140, bg), 50);
    EXPECT_EQ(cv.ink(262, 90, 1280, 150, bg), 0);
    cv.save("fitted_text.png");
}

// A message holding a path: too wide, the path loses its middle and keeps
// its start, its last name and every word after it; at its exact width, or
// without a path, it is as ui_fit leaves it.
TEST(Ui, APathLosesItsMiddleFirst) {
    Canvas cv(1280, 720);
    ui_begin(1280, 720);
    const std::string deep = "/home/someone/a folder/with many/levels/of/folders/inside/it";
    struct Case {
        std::string text, head, tail;
    } cases[] = {
        {deep + "/Sarnel Vantor (USA).bin cannot be opened: no game started", "/home/",
         "/Sarnel Vantor (USA).bin cannot be opened: no game started"},
        {"No settings folder could be made (not even " + deep + "/SarnelVantorHD/): nothing will be saved",
         "No settings folder could be made (not even /", "/SarnelVantorHD/): nothing will be saved"},
        {"Put the dump in C:\\Users\\Somebody\\AppData\\Roaming\\Many\\More\\SarnelVantorHD\\roms\\ and press Enter",
         "Put the dump in C:\\", "\\roms\\ and press Enter"},
        {"Could not open the settings folder " + deep + "/", "Could not open the settings folder /", "/it/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        char out[UI_LINE_CHARS];
        const float full = ui_text_w(0, c.text.c_str());
        EXPECT_EQ(ui_fit_path(0, c.text.c_str(), full, out, (int)sizeof out), c.text) << "exactly as wide as the room";
        const float shortest = ui_text_w(0, (c.head + "..." + c.tail).c_str());
        int kept_before = 1 << 30;
        for (float w = full - 0.5f; w >= shortest; w -= 9) {
            ui_fit_path(0, c.text.c_str(), w, out, (int)sizeof out);
            const std::string o = out;
            EXPECT_LE(ui_text_w(0, out), w) << o;
            const size_t dots = o.find("...");
            ASSERT_NE(dots, std::string::npos) << o;
            const std::string head = o.substr(0, dots), tail = o.substr(dots + 3);
            EXPECT_EQ(c.text.rfind(head, 0), 0u) << o;
            EXPECT_EQ(head.rfind(c.head, 0), 0u) << o;
            EXPECT_EQ(tail, c.tail) << o;
            // The room goes to the head: one more letter would not fit.
            EXPECT_GT(ui_text_w(0, (c.text.substr(0, head.size() + 1) + "..." + tail).c_str()), w) << o;
            EXPECT_LE((int)head.size(), kept_before);
            kept_before = (int)head.size();
        }
        // Narrower than the path at its shortest: the end goes in words.
        const float narrow = ui_text_w(0, c.tail.c_str());
        ui_fit_path(0, c.text.c_str(), narrow, out, (int)sizeof out);
        EXPECT_LE(ui_text_w(0, out), narrow) << out;
        EXPECT_EQ(std::string(out).substr(std::strlen(out) - 3), "...") << out;
    }
    // No path: ui_fit's cut at a word's end.
    const char* words = "Amiga sounds, music and intro need your Amiga disks: Settings > Audio > Add Amiga Disks";
    char a[UI_LINE_CHARS], b[UI_LINE_CHARS];
    for (float w : {200.0f, 500.0f, 700.0f}) {
        ui_fit(0, words, w, a, (int)sizeof a);
        EXPECT_STREQ(ui_fit_path(0, words, w, b, (int)sizeof b), a);
    }
    // A cut never splits a letter of more than one byte.
    std::string wide = "/h\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9";
    wide += wide.substr(1) + wide.substr(1) + "/name.bin is not a supported ROM";
    const float ww = ui_text_w(0, wide.c_str());
    for (float w = ww - 1; w > ww - 200; w -= 3) {
        ui_fit_path(0, wide.c_str(), w, a, (int)sizeof a);
        const std::string o = a;
        const size_t dots = o.find("...");
        ASSERT_NE(dots, std::string::npos) << o;
        EXPECT_NE((unsigned char)o[dots - 1], 0xC3u) << "a lead byte without its follower";
        EXPECT_EQ(o.substr(dots + 3), "/name.bin is not a supported ROM");
    }
    // The buffer's size is respected.
    ui_fit_path(0, cases[0].text.c_str(), 300, a, 24);
    EXPECT_LT(std::strlen(a), 24u);

    // Drawn: the file's name inside the room.
    cv.clear(bg.r, bg.g, bg.b);
    ui_fit_path(0, cases[0].text.c_str(), 600, a, (int)sizeof a);
    ui_text(0, 100, 100, &white, a);
    EXPECT_GT(cv.ink(600, 100, 700, 130, bg), 30);
    EXPECT_EQ(cv.ink(702, 90, 1280, 140, bg), 0);
    cv.save("fitted_path.png");
}

// A message is kept whole however long its path, up to the room the
// longest one needs, and only its drawing shortens it: the path's middle
// goes, the words after it stay. A text longer still loses its end at a
// whole letter, never inside one.
TEST(Ui, AMessageOverALineIsKeptWholeAndFittedWhereDrawn) {
    Canvas cv(1280, 720);
    ui_begin(1280, 720);
    std::string folder = "/home/p";
    while (folder.size() < 1010) folder += "/a folder with a long name";
    folder.resize(1010);
    const std::string tail = "/SarnelVantorHD/): nothing will be saved";
    const std::string text = "No settings folder could be made (not even " + folder + tail;
    ASSERT_GT(text.size(), (size_t)UI_LINE_CHARS * 4);
    say_long(text.c_str());
    EXPECT_EQ(std::string(osd), text);
    char out[UI_LINE_CHARS];
    for (float w : {1204.0f, 1160.0f, 900.0f}) {
        SCOPED_TRACE(w);
        ui_fit_path(0, osd, w, out, (int)sizeof out);
        const std::string o = out;
        EXPECT_LE(ui_text_w(0, out), w) << o;
        EXPECT_EQ(o.rfind("No settings folder could be made (not even /home/", 0), 0u) << o;
        ASSERT_GE(o.size(), tail.size() + 3) << o;
        EXPECT_EQ(o.substr(o.size() - tail.size() - 3), "..." + tail) << o;
    }
    // The message's room, from both sides: the longest text it holds is
    // kept to its last byte; one longer loses its end, and a letter of two
    // bytes that straddles the end goes whole.
    const size_t room = sizeof osd - 1;
    std::string fits(room, 'x');
    say(fits.c_str());
    EXPECT_EQ(std::string(osd), fits);
    std::string over(room - 1, 'x');
    over += "\xc3\xa9 and more";
    say(over.c_str());
    EXPECT_EQ(std::string(osd), std::string(room - 1, 'x'));
    sayf("%s", over.c_str());
    EXPECT_EQ(std::string(osd), std::string(room - 1, 'x'));
    // One byte later the letter starts just past the room: all of it goes,
    // and the room is full.
    // (Built by appending: GCC's -O3 flags an insert's copy as overlapping.)
    std::string later = "y";
    later += over;
    sayf("%s", later.c_str());
    std::string kept = "y";
    kept.append(room - 1, 'x');
    EXPECT_EQ(std::string(osd), kept);
}

// The same scene at two output sizes: every probe is given in canvas units
// and must land on the same colour at both.
TEST(Ui, ShapesAndTextReadBackAtHdAnd4k) {
    struct Size {
        int w, h;
        const char* png;
    } sizes[] = {{1280, 720, "ui_1280x720.png"}, {3840, 2160, "ui_3840x2160.png"}};
    for (const Size& sz : sizes) {
        Canvas cv(sz.w, sz.h);
        ui_begin(sz.w, sz.h);
        float S = ui_scale();
        cv.clear(bg.r, bg.g, bg.b);
        ui_panel(100, 100, 400, 240, 40, &blue, &yellow);
        ui_rect(600, 100, 200, 100, &red);
        ui_frame(600, 250, 200, 100, 6, &green);
        ui_triangle(900, 100, 1100, 100, 1000, 300, &white);
        const char* lines[4] = {"Small print 0123", "Labels and values", "Menu Entry", "VANTOR"};
        float tw[4];
        for (int i = 0; i < 4; i++) tw[i] = ui_text(i, 120, 400 + 70.0f * i, &white, lines[i]);
        ui_text(2, 140, 200, &white, "Inside a panel");
        cv.save(sz.png);

        auto px = [&](float x, float y) { return cv.at((int)(x * S), (int)(y * S)); };
        EXPECT_TRUE(is(px(300, 150), 0, 0, 255)) << sz.png << " panel fill";
        EXPECT_TRUE(is(px(105, 105), bg.r, bg.g, bg.b)) << sz.png << " cut top-left corner";
        EXPECT_TRUE(is(px(495, 335), bg.r, bg.g, bg.b)) << sz.png << " cut bottom-right corner";
        EXPECT_TRUE(is(px(495, 105), 0, 0, 255) || is(px(495, 105), 255, 255, 0)) << sz.png << " kept corner";
        EXPECT_TRUE(is(px(300, 100.5f), 255, 255, 0)) << sz.png << " top border";
        EXPECT_TRUE(is(px(100.5f, 200), 255, 255, 0)) << sz.png << " left border";
        EXPECT_TRUE(is(px(300, 98), bg.r, bg.g, bg.b)) << sz.png << " outside the border";
        EXPECT_TRUE(is(px(700, 150), 255, 0, 0)) << sz.png << " rect";
        EXPECT_TRUE(is(px(599, 150), bg.r, bg.g, bg.b)) << sz.png << " left of rect";
        EXPECT_TRUE(is(px(700, 252), 0, 255, 0)) << sz.png << " frame top";
        EXPECT_TRUE(is(px(797, 300), 0, 255, 0)) << sz.png << " frame right";
        EXPECT_TRUE(is(px(700, 300), bg.r, bg.g, bg.b)) << sz.png << " frame inside";
        EXPECT_TRUE(is(px(1000, 200), 255, 255, 255)) << sz.png << " triangle";
        EXPECT_TRUE(is(px(920, 250), bg.r, bg.g, bg.b)) << sz.png << " beside triangle";
        for (int i = 0; i < 4; i++) {
            float y = 400 + 70.0f * i, h = ui_line_h(i);
            int x0 = (int)(120 * S), y0 = (int)(y * S), x1 = (int)((120 + tw[i]) * S), y1 = (int)((y + h) * S);
            int area = (x1 - x0) * (y1 - y0);
            int ink = cv.ink(x0, y0, x1, y1, bg);
            EXPECT_GT(ink, area / 20) << sz.png << " slot " << i;
            EXPECT_LT(ink, area / 2) << sz.png << " slot " << i;
        }
    }
}

TEST(Ui, DimCoversTheBars) {
    Canvas cv(1280, 1024);
    ui_begin(1280, 1024);
    cv.clear(255, 255, 255);
    ui_dim(0.5f);
    EXPECT_TRUE(is(cv.at(10, 10), 127, 127, 127));       // bar above the canvas
    EXPECT_TRUE(is(cv.at(640, 512), 127, 127, 127));     // canvas
    EXPECT_TRUE(is(cv.at(1270, 1015), 127, 127, 127));   // bar below
    ui_rect(0, 0, 10, 10, &red);                         // canvas origin sits below the bar
    EXPECT_TRUE(is(cv.at(5, 157), 255, 0, 0));
    EXPECT_FALSE(is(cv.at(5, 150), 255, 0, 0));
}

TEST(Ui, ImageStretchesIntoItsRectangle) {
    Canvas cv(2560, 1440);
    ui_begin(2560, 1440);
    cv.clear(bg.r, bg.g, bg.b);
    SDL_Texture* t = SDL_CreateTexture(cv.ren, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STATIC, 2, 1);
    const Uint8 pix[8] = {255, 0, 0, 255, 0, 0, 255, 255};
    SDL_UpdateTexture(t, nullptr, pix, 8);
    SDL_SetTextureScaleMode(t, SDL_SCALEMODE_NEAREST);
    ui_image(t, 100, 100, 200, 50);
    EXPECT_TRUE(is(cv.at(2 * 150, 2 * 125), 255, 0, 0));
    EXPECT_TRUE(is(cv.at(2 * 250, 2 * 125), 0, 0, 255));
    EXPECT_TRUE(is(cv.at(2 * 310, 2 * 125), bg.r, bg.g, bg.b));
    SDL_DestroyTexture(t);
}

// A renderer whose textures are small still draws every string at its full
// size: the atlas shrinks, the glyphs are scaled up.
TEST(Ui, TextSurvivesASmallTextureLimit) {
    float full_w;
    {
        Canvas cv(3840, 2160);
        ui_begin(3840, 2160);
        EXPECT_EQ(ui_font_px(3), 174);
        EXPECT_EQ(ui_font_atlas_side(3), 4096);
        full_w = ui_text_w(3, "VANTOR COLLECTION");
    }
    Canvas cv(3840, 2160);
    SDL_SetNumberProperty(SDL_GetRendererProperties(cv.ren), SDL_PROP_RENDERER_MAX_TEXTURE_SIZE_NUMBER, 1024);
    ui_begin(3840, 2160);
    EXPECT_EQ(ui_font_px(3), 174);
    EXPECT_LE(ui_font_atlas_side(3), 1024);
    EXPECT_LT(ui_font_baked_px(3), 174);
    EXPECT_GE(ui_font_baked_px(3), 60);
    EXPECT_NEAR(ui_text_w(3, "VANTOR COLLECTION"), full_w, full_w * 0.03f);
    cv.clear(bg.r, bg.g, bg.b);
    float w = ui_text(3, 100, 300, &white, "VANTOR COLLECTION");
    cv.save("ui_3840x2160_capped.png");
    int ink = cv.ink(300, 900, (int)((100 + w) * 3), (int)((300 + ui_line_h(3)) * 3), bg);
    EXPECT_GT(ink, 20000);
}
