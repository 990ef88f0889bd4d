// A jump to code that was never translated, in the program running a
// stand-in cartridge: the machine's FATAL line and exit status 2, without a
// display (nobody could close the message box). Its own binary: it runs
// 3000 frames.
#include "standin_fixture.h"

using standin_run::Standin;

TEST_F(Standin, JumpToUntranslatedCodeIsFatal) {
    // At frame 3000 SA_ROM_POKE points the level-6 vector at 0x1234, where
    // no code was translated; the next interrupt stops the machine.
    // A small window with direct scaling keeps the 3000 frames quick.
    const fs::path pref = root / "data" / "SarnelVantorHD";
    fs::create_directories(pref);
    { std::ofstream(pref / "settings.ini") << "[settings]\nwindow_w = 320\nwindow_h = 224\nscaling = 3\n"; }
    vt::RunResult r = run({"--frames", "3100", rom}, {"SDL_VIDEO_DRIVER=offscreen", "SA_ROM_POKE=78:00001234"});
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_NE(r.err.find("FATAL: no recompiled code for address at 001234 (frame 300"), std::string::npos) << r.err;
}
