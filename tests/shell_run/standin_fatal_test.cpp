// A jump into ROM bytes no 68000 could run, in the program running a
// stand-in cartridge: the interpreter that takes over untranslated code
// meets an undefined instruction, and the machine stops with its FATAL line
// and exit status 2, without a display (nobody could close the message
// box), recording nothing for the next build. Its own binary: it runs 3000
// frames.
#include "standin_fixture.h"

using standin_run::Standin;

TEST_F(Standin, JumpToUntranslatedCodeIsFatal) {
    // At frame 3000 SA_ROM_POKE points the level-6 vector at 0x1234, where
    // no code was translated and the image holds its 0xFF fill (line F); the
    // next interrupt stops the machine.
    // A small window with direct scaling keeps the 3000 frames quick.
    const fs::path pref = root / "data" / "SarnelVantorHD";
    fs::create_directories(pref);
    { std::ofstream(pref / "settings.ini") << "[settings]\nwindow_w = 320\nwindow_h = 224\nscaling = 3\n"; }
    vt::RunResult r = run({"--frames", "3100", rom}, {"SDL_VIDEO_DRIVER=offscreen", "SA_ROM_POKE=78:00001234"});
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_NE(r.err.find("FATAL: line F instruction at 001234 (frame 300"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(pref / "hints" / "sarnel.hints")) << "an address that only stopped is no code";
}
