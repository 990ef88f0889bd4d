// The per-game flow's decisions without a window: the newest save over real
// files dated by the file system, the way play begins over every flag that
// bears on it, where each answer of the continue prompt leads, the
// picker's rows and the prompt's label.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>

#include "machine/game.h"
#include "shell/gameflow.h"
#include "shell/savestate.h"
#include "shell/shell.h"

namespace fs = std::filesystem;

namespace {

struct NewestFiles : ::testing::Test {
    fs::path dir;
    GameInfo g{};
    fs::file_time_type base;
    void SetUp() override {
        dir = fs::temp_directory_path() / ("vantor_flow_" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir / "states");
        shell_set_pref(dir.string().c_str());
        g.id = "flowg";
        g.title = "Flow";
        game = &g;
        base = fs::file_time_type::clock::now() - std::chrono::hours(24);
    }
    void TearDown() override {
        game = nullptr;
        fs::remove_all(dir);
    }
    fs::path file(const char* name) const { return dir / "states" / (std::string("flowg_") + name + ".state"); }
    // A file dated minutes after the base time.
    void put(const char* name, int minutes) {
        std::ofstream(file(name)) << "x";
        fs::last_write_time(file(name), base + std::chrono::minutes(minutes));
    }
};

}  // namespace

TEST_F(NewestFiles, TheLatestRegularFileWinsAndTheResumeStateWinsATie) {
    EXPECT_EQ(newest_state().slot, -1) << "no saves at all";

    put("slot3", 10);
    put("quick", 20);
    put("auto2", 15);
    EXPECT_EQ(newest_state().slot, 0) << "the quick save is the newest";

    put("auto3", 30);
    EXPECT_EQ(newest_state().slot, 11) << "the third autosave is the newest";

    // A tie among the others goes to the earlier candidate (slot 8 comes
    // before the autosaves); a resume state as old as the newest file takes
    // its place.
    put("slot8", 30);
    EXPECT_EQ(newest_state().slot, 8);
    put("resume", 30);
    const NewestState n = newest_state();
    EXPECT_EQ(n.slot, 12);
    const int64_t want = std::chrono::duration_cast<std::chrono::seconds>(
                             std::chrono::file_clock::to_sys(base + std::chrono::minutes(30)).time_since_epoch())
                             .count();
    EXPECT_EQ(n.when, want);
    char label[64];
    prompt_label(n.slot, n.when, label, sizeof label);
    EXPECT_EQ(std::strncmp(label, "Where you left off  ", 20), 0) << label;

    // A folder named like a slot, newer than every file, is no save.
    fs::create_directories(file("slot5"));
    fs::last_write_time(file("slot5"), base + std::chrono::minutes(90));
    EXPECT_EQ(newest_state().slot, 12);
    // Another game's saves do not count.
    std::ofstream(dir / "states" / "other_quick.state") << "x";
    fs::last_write_time(dir / "states" / "other_quick.state", base + std::chrono::minutes(99));
    EXPECT_EQ(newest_state().slot, 12);
}

TEST(Newest, OverTheThirteenTimes) {
    struct Row {
        int64_t when[13];
        int slot;
    };
    const Row rows[] = {
        {{-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1}, -1},
        {{5, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1}, 0},
        {{5, 7, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 6}, 1},
        {{5, 7, -1, -1, -1, -1, -1, -1, 7, -1, -1, -1, -1}, 1},  // a tie keeps the earlier slot
        {{9, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 9}, 12},
        {{0, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 0}, 12},  // time zero still counts
        {{-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 4, -1}, 11},
    };
    for (const Row& r : rows) EXPECT_EQ(newest_of(r.when).slot, r.slot);
}

TEST(BeginPlan, OverTheFlags) {
    struct Row {
        BeginInputs in;  // direct, sa_prompt, have_save, continue_prompt, use_script, frames_run
        int plan;
    };
    const Row rows[] = {
        {{1, 0, 1, 1, 0, 0}, BEGIN_DIRECT},   // named on the command line
        {{1, 0, 0, 1, 1, 1}, BEGIN_DIRECT},
        {{1, 1, 1, 1, 0, 0}, BEGIN_PROMPT},   // SA_PROMPT brings the prompt to a direct start
        {{1, 1, 0, 1, 0, 0}, BEGIN_NEW},
        {{0, 0, 1, 1, 0, 0}, BEGIN_PROMPT},   // from the launcher with a save
        {{0, 0, 0, 1, 0, 0}, BEGIN_NEW},      // no save: the picker
        {{0, 0, 1, 0, 0, 0}, BEGIN_NEW},      // the prompt turned off
        {{0, 0, 1, 1, 1, 0}, BEGIN_NEW},      // an input script
        {{0, 1, 1, 1, 1, 0}, BEGIN_NEW},      // ... even with SA_PROMPT
        {{0, 0, 1, 1, 0, 1}, BEGIN_NEW},      // a --frames run
        {{0, 1, 1, 1, 0, 1}, BEGIN_PROMPT},   // ... unless SA_PROMPT
    };
    for (size_t i = 0; i < sizeof rows / sizeof rows[0]; i++) EXPECT_EQ(begin_plan(rows[i].in), rows[i].plan) << "row " << i;
}

TEST(PromptAnswers, LeadWhereThePlayerAsked) {
    EXPECT_EQ(prompt_codes[0], ANSWER_CONTINUE);
    EXPECT_EQ(prompt_codes[1], ANSWER_LOAD);
    EXPECT_EQ(prompt_codes[2], ANSWER_NEW);
    EXPECT_EQ(prompt_next(ANSWER_CONTINUE, 1), NEXT_PLAY);     // loaded: no picker, no intro
    EXPECT_EQ(prompt_next(ANSWER_CONTINUE, 0), NEXT_PICKER);   // refused: a new game
    EXPECT_EQ(prompt_next(ANSWER_LOAD, 0), NEXT_LOAD_MENU);
    EXPECT_EQ(prompt_next(ANSWER_NEW, 0), NEXT_PICKER);
    EXPECT_EQ(prompt_next(ANSWER_BACK, 1), NEXT_LAUNCHER);
}

TEST(Picker, RowsAndWhenItShows) {
    EXPECT_EQ(pick_order[0], 1);
    EXPECT_EQ(pick_order[1], 0);
    EXPECT_EQ(pick_order[2], 2);
    const int first[][2] = {{0, 1}, {1, 0}, {2, 2}, {-1, 0}, {3, 0}};
    for (const auto& r : first) EXPECT_EQ(picker_first_row(r[0]), r[1]) << r[0];
    EXPECT_EQ(picker_shows(0, 0, 0), 1);
    EXPECT_EQ(picker_shows(0, 1, 0), 0);
    EXPECT_EQ(picker_shows(0, 1, 1), 1);
    EXPECT_EQ(picker_shows(1, 0, 1), 0);
}

TEST(PromptLabel, KindsDatesAndTheEmptyCases) {
    std::tm tm{};
    tm.tm_year = 2026 - 1900;
    tm.tm_mon = 2;
    tm.tm_mday = 7;
    tm.tm_hour = 9;
    tm.tm_min = 5;
    tm.tm_isdst = -1;
    const int64_t when = (int64_t)std::mktime(&tm);
    char out[64];
    prompt_label(3, when, out, sizeof out);
    EXPECT_STREQ(out, "Latest save  7 Mar 2026  09:05");
    prompt_label(0, when, out, sizeof out);
    EXPECT_STREQ(out, "Latest save  7 Mar 2026  09:05");
    prompt_label(9, when, out, sizeof out);
    EXPECT_STREQ(out, "Latest autosave  7 Mar 2026  09:05");
    prompt_label(11, when, out, sizeof out);
    EXPECT_STREQ(out, "Latest autosave  7 Mar 2026  09:05");
    prompt_label(12, when, out, sizeof out);
    EXPECT_STREQ(out, "Where you left off  7 Mar 2026  09:05");
    prompt_label(12, 0, out, sizeof out);
    EXPECT_STREQ(out, "");
    // A label is cut to the buffer, never past it.
    char small[8];
    prompt_label(12, when, small, sizeof small);
    EXPECT_STREQ(small, "Where y");
}
