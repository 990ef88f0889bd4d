// The program with the stand-in cartridges in the game slots (a build
// configured with the stand-ins translated): a dump named on the command
// line starts at once, its frames are saved, pokes and keys reach it, and
// its dump is copied home once. Skipped when the slots hold something else.
#include "canvas_pixels.h"
#include "standin_fixture.h"

using standin_run::Standin;
using standin_run::slurp;

TEST_F(Standin, CommandLineDumpRunsAndSavesFrames) {
    const fs::path shots = root / "shots";
    vt::RunResult r = run({"--frames", "300", "--shot-every", "60", shots.string(), "--poke", "5:FF0100:BEEF",
                           "--key", "20:+Right", "--key", "80:-Right", "--screen-shot",
                           "299:" + (shots / "window.bmp").string(), rom});
    ASSERT_EQ(r.status, 0) << r.err;
    std::string prev;
    for (int f = 60; f <= 300; f += 60) {
        char name[32];
        std::snprintf(name, sizeof name, "frame_%06d.bmp", f);
        const std::string pic = slurp(shots / name);
        ASSERT_FALSE(pic.empty()) << name;
        EXPECT_NE(pic, prev) << name << ": the frame counter did not move the picture";
        prev = pic;
    }
    EXPECT_TRUE(fs::exists(shots / "window.bmp"));
    // The dump was copied home, whole.
    ASSERT_TRUE(fs::exists(home_copy()));
    EXPECT_EQ(slurp(home_copy()), slurp(rom));
    if (const char* keep = std::getenv("VANTOR_KEEP_SHOTS"))
        for (const auto& e : fs::directory_iterator(shots))
            fs::copy_file(e.path(), fs::path(keep) / e.path().filename(), fs::copy_options::overwrite_existing);
}

// In a --frames run a message's seconds are the run's passes, however fast
// the machine runs them: the two-second reminder about the Amiga disks
// said as play begins is on the window at pass 110 and gone at pass 125.
TEST_F(Standin, AMessageLastsItsSecondsOfPassesInAFramesRun) {
    const fs::path shots = root / "shots";
    vt::RunResult r = run({"--frames", "126", "--screen-shot", "110:" + (shots / "110.bmp").string(), "--screen-shot",
                           "125:" + (shots / "125.bmp").string(), rom});
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_NE(r.err.find("need your Amiga disks"), std::string::npos) << r.err;
    auto amber = [](int red, int g, int b) { return red > 200 && g > 140 && g < 200 && b < 90; };
    const int shown = canvas_pixels(shots / "110.bmp", 0, 0, 1280, 90, amber);
    const int gone = canvas_pixels(shots / "125.bmp", 0, 0, 1280, 90, amber);
    EXPECT_GT(shown, 200);
    EXPECT_LT(gone, shown / 10) << shown;
}

TEST_F(Standin, TheHomeCopyIsMadeOnceAndReused) {
    ASSERT_EQ(run({"--frames", "5", rom}).status, 0);
    ASSERT_TRUE(fs::exists(home_copy()));
    const auto stamp = fs::last_write_time(home_copy());
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    vt::RunResult r = run({"--frames", "5", home_copy().string()});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(fs::last_write_time(home_copy()), stamp);
    EXPECT_EQ(slurp(home_copy()), slurp(rom));
}

TEST_F(Standin, PickerStartsAFoundDumpWithoutCopyingIt) {
    // The dump already lives in the settings folder: the scan finds it, a
    // Return on the game picker starts it, and nothing is copied.
    fs::create_directories(home_copy().parent_path());
    fs::copy_file(rom, home_copy());
    const auto stamp = fs::last_write_time(home_copy());
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const fs::path shots = root / "shots";
    vt::RunResult r = run({"--frames", "100", "--key", "2:Return", "--shot-every", "60", shots.string()});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(fs::exists(shots / "frame_000060.bmp"));
    EXPECT_EQ(fs::last_write_time(home_copy()), stamp);
    EXPECT_FALSE(fs::exists(home_copy().string() + ".tmp"));
}

TEST_F(Standin, WithoutArgumentsTheBuildFindsItsStandIns) {
    // Nothing in the settings folder: the picker lists the build's own
    // stand-in dumps, and Return starts the first one.
    vt::RunResult r = run({"--frames", "30", "--key", "2:Return"});
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_TRUE(fs::exists(home_copy())) << r.err;
    EXPECT_EQ(slurp(home_copy()), slurp(rom));
}
