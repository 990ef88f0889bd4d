// The pause menu in a whole run of the program on the stand-in cartridge,
// driven by scripted keys: the menu action opens it and the game stands
// still under it, Resume lets the game run on, a save into Slot 1 shows up
// as a card on Load State, and Quit with Yes ends the program cleanly with
// its settings and controls written. Skipped when the slots hold something
// else.
#include "standin_fixture.h"
#include "shell/ui.h"

using standin_run::Standin;
using standin_run::slurp;

namespace {

struct Shot {
    SDL_Surface* s = nullptr;
    explicit Shot(const fs::path& p) {
        SDL_Surface* raw = SDL_LoadBMP(p.string().c_str());
        if (raw) {
            s = SDL_ConvertSurface(raw, SDL_PIXELFORMAT_XRGB8888);
            SDL_DestroySurface(raw);
        }
    }
    ~Shot() { SDL_DestroySurface(s); }
    Shot(const Shot&) = delete;
    Shot& operator=(const Shot&) = delete;

    // The pixels under a rectangle of the 1280x720 menu canvas, mapped the
    // way the canvas is fitted into the window.
    std::string area(float x, float y, float w, float h) const {
        if (!s) return "";
        const float k = std::min(s->w / UI_CANVAS_W, s->h / UI_CANVAS_H);
        const float ox = (s->w - UI_CANVAS_W * k) / 2, oy = (s->h - UI_CANVAS_H * k) / 2;
        const int x0 = std::max(0, (int)(ox + x * k)), x1 = std::min(s->w, (int)(ox + (x + w) * k));
        const int y0 = std::max(0, (int)(oy + y * k)), y1 = std::min(s->h, (int)(oy + (y + h) * k));
        std::string out;
        for (int row = y0; row < y1; row++)
            out.append(static_cast<const char*>(s->pixels) + (size_t)row * (size_t)s->pitch + (size_t)x0 * 4,
                       (size_t)(x1 - x0) * 4);
        return out;
    }
    // Everything but the on-screen message's places (the top line in play,
    // the band under the menu's footer while it is open), where it comes
    // and goes by the wall clock while scripted passes run as fast as they
    // can.
    std::string below_messages() const { return area(0, 80, UI_CANVAS_W, 580); }
};

// Slot cards on the load grid: three columns from (512, 200), 237 by 103
// apart, 222 x 97 each.
std::string card(const Shot& s, int slot) {
    return s.area(512.0f + 237.0f * (float)(slot % 3), 200.0f + 103.0f * (float)(slot / 3), 222, 97);
}

}  // namespace

TEST_F(Standin, PauseMenuHoldsTheGameSavesLoadsAndQuits) {
    const fs::path shots = root / "shots";
    const fs::path folder = root / "data" / "SarnelVantorHD";
    // Partial files the start-up reads as they are (it rewrites only missing
    // ones); a quit through the menu writes them whole.
    fs::create_directories(folder);
    { std::ofstream(folder / "settings.ini") << "[settings]\nvolume = 55\n"; }
    { std::ofstream(folder / "controls.ini") << "[keyboard]\nmenu = Escape\n"; }

    std::vector<std::string> args = {"--frames", "2000"};
    auto key = [&](int t, const char* what) {
        args.push_back("--key");
        args.push_back(std::to_string(t) + ":" + what);
    };
    auto shot = [&](int t, const char* name) {
        args.push_back("--screen-shot");
        args.push_back(std::to_string(t) + ":" + (shots / name).string());
    };
    // The menu action is tap-or-hold: a short tap opens the menu.
    key(30, "+Escape");
    key(32, "-Escape");
    shot(40, "open_a.bmp");
    shot(70, "open_b.bmp");
    // Load State before anything was saved.
    key(80, "Down");
    key(82, "Down");
    key(84, "Right");
    shot(90, "load_before.bmp");
    // Save State, Slot 1 (the second card), confirm.
    key(95, "Escape");
    key(97, "Up");
    key(99, "Right");
    key(101, "Right");
    key(103, "Return");
    // Back on Load State.
    key(110, "Escape");
    key(112, "Down");
    key(114, "Right");
    shot(120, "load_after.bmp");
    // Out of the grid, up to Resume.
    key(125, "Escape");
    key(127, "Up");
    key(129, "Up");
    key(131, "Return");
    shot(140, "resumed_a.bmp");
    shot(170, "resumed_b.bmp");
    // Open again; Quit is one up from Resume; the dialog starts on No.
    key(180, "+Escape");
    key(182, "-Escape");
    key(190, "Up");
    key(192, "Return");
    key(194, "Left");
    key(196, "Return");
    shot(1500, "never.bmp");
    args.push_back(rom);

    vt::RunResult r = run(args);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_FALSE(fs::exists(shots / "never.bmp")) << "the run went on after Quit and Yes";

    const Shot open_a(shots / "open_a.bmp"), open_b(shots / "open_b.bmp");
    ASSERT_TRUE(open_a.s && open_b.s) << r.err;
    // Compared whole: a failure must not print (or diff) the pixels.
    EXPECT_TRUE(open_a.below_messages() == open_b.below_messages()) << "the game ran under the open menu";

    const Shot before(shots / "load_before.bmp"), after(shots / "load_after.bmp");
    ASSERT_TRUE(before.s && after.s);
    EXPECT_TRUE(card(before, 1) != card(after, 1)) << "Slot 1's card did not change after the save";
    EXPECT_TRUE(card(before, 2) == card(after, 2)) << "a slot nobody saved to changed";
    EXPECT_TRUE(fs::exists(folder / "states" / "sarnel_slot1.state"));

    const Shot run_a(shots / "resumed_a.bmp"), run_b(shots / "resumed_b.bmp");
    ASSERT_TRUE(run_a.s && run_b.s);
    EXPECT_TRUE(run_a.below_messages() != run_b.below_messages()) << "the game did not run on after Resume";
    EXPECT_TRUE(run_a.below_messages() != open_a.below_messages()) << "the menu still showed after Resume";

    const std::string settings = slurp(folder / "settings.ini"), controls = slurp(folder / "controls.ini");
    EXPECT_NE(settings.find("volume = 55"), std::string::npos) << settings;
    EXPECT_NE(settings.find("window_mode = "), std::string::npos) << settings;
    EXPECT_NE(controls.find("[gamepad]"), std::string::npos) << controls;
    EXPECT_NE(controls.find("menu = Escape"), std::string::npos) << controls;
    EXPECT_FALSE(fs::exists(folder / "settings.ini.tmp"));
    EXPECT_FALSE(fs::exists(folder / "controls.ini.tmp"));
}
