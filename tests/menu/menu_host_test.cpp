// The program's side of the menu: restart and campaign restart on a test
// game table, the display-mode names, the campaign count, the career lines,
// the settings-folder URL through an injected opener, and settings.ini and
// controls.ini replaced whole (a failed write keeps the old file).
#include <gtest/gtest.h>

#include <SDL3/SDL.h>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "common/files.h"
#include "machine/game.h"
#include "machine/hostvars.h"
#include "shell/clock.h"
#include "shell/input.h"
#include "shell/machine_api.h"
#include "shell/menu_glue.h"
#include "shell/present.h"
#include "shell/rewind.h"
#include "shell/savestate.h"
#include "shell/screens/menu.h"
#include "shell/screens/menu_host.h"
#include "shell/settings.h"
#include "shell/shell.h"
#include "shell/stats.h"
#include "tests/support/testdata.h"

namespace {

int boots = 0;
const GameInfo* booted = nullptr;
void count_boot(const GameInfo* g) {
    boots++;
    booted = g;
}

GameInfo make_game(const char* id, int campaigns) {
    GameInfo g{};
    g.id = id;
    g.title = "Test Game";
    g.campaigns = campaigns;
    return g;
}

class Host : public ::testing::Test {
protected:
    GameInfo g = make_game("hosttest", 4);
    const GameInfo* table[1] = {&g};
    void SetUp() override {
        api_set_game_table(table, 1, count_boot);
        boots = 0;
        booted = nullptr;
        game = nullptr;
        osd[0] = 0;
        running = 0;
        switch_requested = 0;
        std::memset(g_cheat, 0, sizeof g_cheat);
        g_start_campaign = 0;
    }
    void TearDown() override {
        game = nullptr;
        api_set_game_table(nullptr, 0, nullptr);
        menu_host_set_opener(nullptr);
        menu_close();
    }
};

std::string opened;
bool record_open(const char* url) {
    opened = url;
    return true;
}
bool refuse_open(const char*) { return false; }

}  // namespace

TEST_F(Host, RestartBootsClearsRewindAndSays) {
    restart_game();  // no game: nothing
    EXPECT_EQ(boots, 0);
    EXPECT_STREQ(osd, "");

    game = &g;
    rw_init(256, 1 << 20);
    uint8_t snap[256] = {};
    for (int i = 0; i < 4; i++) {
        snap[i] = (uint8_t)(i + 1);
        rw_push(snap);
    }
    ASSERT_GT(rw_count(), 0);
    restart_game();
    EXPECT_EQ(boots, 1);
    EXPECT_EQ(booted, &g);
    EXPECT_EQ(rw_count(), 0);
    EXPECT_STREQ(osd, "Game restarted");
}

TEST_F(Host, RestartCampaignSetsTheStartAndClosesTheMenu) {
    g_cheat[4] = 2;
    restart_campaign();  // no game: nothing
    EXPECT_EQ(g_start_campaign, 0);
    EXPECT_EQ(boots, 0);

    game = &g;
    menu_open();
    restart_campaign();
    EXPECT_EQ(g_start_campaign, 2);
    EXPECT_EQ(boots, 1);
    EXPECT_FALSE(menu_is_open());
    EXPECT_STREQ(osd, "New game starts at campaign 3: press Start");
}

TEST_F(Host, SwitchQuitModesCampaigns) {
    switch_game();
    EXPECT_EQ(switch_requested, 1);
    quit_game();
    EXPECT_EQ(running, 1);

    nmodes = 2;
    std::snprintf(mode_names[0], sizeof mode_names[0], "2560x1440 @ 144");
    std::snprintf(mode_names[1], sizeof mode_names[1], "1920x1080 @ 60");
    EXPECT_EQ(mode_count(), 2);
    EXPECT_STREQ(mode_name(0), "2560x1440 @ 144");
    EXPECT_STREQ(mode_name(1), "1920x1080 @ 60");
    EXPECT_STREQ(mode_name(2), "Desktop");
    EXPECT_STREQ(mode_name(-1), "Desktop");
    nmodes = 0;
    EXPECT_STREQ(mode_name(0), "Desktop");

    EXPECT_EQ(menu_campaigns(), 1);  // no game
    game = &g;
    EXPECT_EQ(menu_campaigns(), 4);
    GameInfo none = make_game("none", 0);
    game = &none;
    EXPECT_EQ(menu_campaigns(), 1);
}

TEST_F(Host, StatsLines) {
    char lines[16][MENU_LINE];
    EXPECT_EQ(stats_lines(lines, 16), 0);  // no game
    game = &g;
    CareerStats* s = stats_for(g.id);
    ASSERT_NE(s, nullptr);
    *s = CareerStats{};
    s->missions = 7;
    s->best_campaign = 3;
    s->objectives = 21;
    s->delivered = 40;
    s->picked_up = 44;
    s->shots_guns = 1234;
    s->shots_hydras = 56;
    s->shots_hellfires = 7;
    s->damage = 890;
    s->lives_lost = 2;
    EXPECT_EQ(stats_lines(lines, 9), 0);
    struct Case {
        double secs;
        const char* want;
    } cases[] = {{0, "Time flying\t0m 00s"},     {59.9, "Time flying\t0m 59s"},
                 {3599, "Time flying\t59m 59s"}, {3600, "Time flying\t1h 00m"},
                 {3661, "Time flying\t1h 01m"},  {360000 + 59 * 60, "Time flying\t100h 59m"}};
    for (const Case& c : cases) {
        s->play_seconds = c.secs;
        ASSERT_EQ(stats_lines(lines, 10), 10);
        EXPECT_STREQ(lines[0], c.want) << c.secs;
    }
    const char* rest[9] = {"Missions started\t7",      "Furthest campaign\t3",
                           "Objectives completed\t21", "Rescued / unloaded\t40",
                           "Winched aboard\t44",       "Gun rounds fired\t1234",
                           "Hydras / Hellfires fired\t56 / 7", "Armor lost\t890",
                           "Lives lost\t2"};
    for (int i = 0; i < 9; i++) EXPECT_STREQ(lines[i + 1], rest[i]);
}

TEST_F(Host, SettingsFolderUrl) {
    struct Case {
        const char* path;
        const char* url;
    } cases[] = {
        {"/home/a b/x/", "file:///home/a%20b/x/"},
        {"C:\\Users\\x\\", "file:///C:/Users/x/"},
        {"/srv/#1/100%/what?/", "file:///srv/%231/100%25/what%3F/"},
        {"C:\\Users\\Zo\xC3\xAB\\", "file:///C:/Users/Zo%C3%AB/"},
        {"./", "file:///./"},
    };
    char url[1200];
    for (const Case& c : cases) {
        EXPECT_EQ(settings_folder_url(c.path, url, sizeof url), 1) << c.path;
        EXPECT_STREQ(url, c.url);
    }
    // The limit is 1199 characters: a path that fits exactly, and one byte more.
    std::string p = "/" + std::string(1199 - 8, 'a');
    EXPECT_EQ(settings_folder_url(p.c_str(), url, sizeof url), 1);
    EXPECT_EQ(std::strlen(url), 1199u);
    p += "a";
    EXPECT_EQ(settings_folder_url(p.c_str(), url, sizeof url), 0);
    EXPECT_STREQ(url, "");
    // An escape that would straddle the end is not cut in half.
    p = "/" + std::string(1199 - 10, 'a') + " ";
    EXPECT_EQ(settings_folder_url(p.c_str(), url, sizeof url), 0);

    menu_host_set_opener(record_open);
    shell_set_pref("/home/a b/.local/share/SarnelVantorHD/");
    opened.clear();
    open_settings_folder();
    EXPECT_EQ(opened, "file:///home/a%20b/.local/share/SarnelVantorHD/");
    EXPECT_STREQ(osd, "");
    menu_host_set_opener(refuse_open);
    open_settings_folder();
    EXPECT_STREQ(osd, "Could not open the settings folder /home/a b/.local/share/SarnelVantorHD/");
    // Without a settings folder there is none to show, and the place the
    // paths name instead is not opened.
    menu_host_set_opener(record_open);
    opened.clear();
    pref_none = 1;
    open_settings_folder();
    pref_none = 0;
    EXPECT_EQ(opened, "");
    EXPECT_STREQ(osd, "There is no settings folder: nothing is saved");
}

TEST_F(Host, FillLeavesOtherScreensFieldsAlone) {
    MenuHost mh{};
    mh.title = "kept";
    menu_host_fill(&mh);
    EXPECT_STREQ(mh.title, "kept");
    EXPECT_NE(mh.save_slot, nullptr);
    EXPECT_NE(mh.load_slot, nullptr);
    EXPECT_NE(mh.slot_info, nullptr);
    EXPECT_NE(mh.apply_settings, nullptr);
    EXPECT_NE(mh.save_controls, nullptr);
    EXPECT_NE(mh.stats_lines, nullptr);
    EXPECT_EQ(mh.make_hd_pack, nullptr);
    EXPECT_EQ(mh.amiga_movies, nullptr);
    EXPECT_EQ(mh.add_amiga_disks, nullptr);
}

// The quit and switch dialogs promise a kept mission only when leaving
// will write the resume state that Continue offers.
TEST_F(Host, ProgressIsKeptOnlyInPlayWithTheContinuePrompt) {
    struct Case {
        bool running_game;
        int worthy, prompt, no_folder, kept;
    } cases[] = {
        {false, 1, 1, 0, PROGRESS_LOST},  // the launcher: nothing to keep
        {true, 0, 1, 0, PROGRESS_LOST},   // started but never in play: no resume state
        {true, 1, 0, 0, PROGRESS_LOST},   // written, but Continue is not offered
        {true, 1, 1, 0, PROGRESS_KEPT},
        {true, 1, 1, 1, PROGRESS_NOWHERE},  // no settings folder to write it in
        {true, 0, 1, 1, PROGRESS_NOWHERE},
    };
    settings_defaults(&g_set);
    for (const Case& c : cases) {
        game = c.running_game ? &g : nullptr;
        resume_worthy = c.worthy;
        g_set.continue_prompt = c.prompt;
        pref_none = c.no_folder;
        EXPECT_EQ(progress_kept(), c.kept) << c.running_game << c.worthy << c.prompt << c.no_folder;
    }
    resume_worthy = 0;
    pref_none = 0;
    MenuHost mh{};
    menu_host_fill(&mh);
    EXPECT_EQ(mh.progress_kept, progress_kept);
}

// A state deleted behind the grid's back: the failed load says so and the
// card is read again, so it no longer shows the old date.
TEST_F(Host, AFailedLoadRefreshesTheSlotCards) {
    vt::TempDir dir;
    shell_set_pref((dir.path + "/").c_str());
    game = &g;
    slot_cache_forget_all();
    char path[SHELL_PATH];
    ASSERT_TRUE(state_path(path, sizeof path, 3));
    std::string st(STATE_SNAP_OFF + 16, '\0');
    st.replace(0, 8, "SAHDST02");
    const int64_t when = 1700000000LL * 1000000000LL;  // November 2023, in nanoseconds
    std::memcpy(&st[16], &when, 8);
    { std::ofstream(path, std::ios::binary) << st; }
    MenuHost mh{};
    menu_host_fill(&mh);
    char label[64] = "";
    SDL_Texture* thumb = nullptr;
    ASSERT_EQ(mh.slot_info(3, label, (int)sizeof label, &thumb), 1);
    EXPECT_EQ(std::string(label).substr(0, 4), "2023");
    std::filesystem::remove(path);
    EXPECT_EQ(mh.slot_info(3, label, (int)sizeof label, &thumb), 1) << "cached until something says otherwise";
    EXPECT_EQ(mh.load_slot(3), 0);
    EXPECT_STREQ(osd, "That slot is empty");
    EXPECT_EQ(mh.slot_info(3, label, (int)sizeof label, &thumb), 0);
    EXPECT_STREQ(label, "");
    slot_cache_forget_all();
}

// settings.ini and controls.ini are replaced whole: when the new file
// cannot be written the old one stays as it was and the result says so.
TEST(SafeWrite, FilesAreReplacedWholeOrNotAtAll) {
    vt::TempDir dir;
    const std::string s = dir / "settings.ini", c = dir / "controls.ini";
    settings_defaults(&g_set);
    g_set.volume = 40;
    ASSERT_EQ(settings_save(s.c_str()), 1);
    input_defaults(&g_bind);
    ASSERT_EQ(input_save(c.c_str()), 1);
    const std::string old_s = vt::slurp(s), old_c = vt::slurp(c);
    ASSERT_NE(old_s.find("volume = 40"), std::string::npos);

    // The temporary name is taken by a folder: nothing can be written.
    std::filesystem::create_directory(s + ".tmp");
    std::filesystem::create_directory(c + ".tmp");
    g_set.volume = 90;
    g_bind.key[ACT_PAUSE][0] = SDL_SCANCODE_O;
    EXPECT_EQ(settings_save(s.c_str()), 0);
    EXPECT_EQ(input_save(c.c_str()), 0);
    EXPECT_EQ(vt::slurp(s), old_s);
    EXPECT_EQ(vt::slurp(c), old_c);
    std::filesystem::remove(s + ".tmp");
    std::filesystem::remove(c + ".tmp");

    // Written, and no temporary left behind.
    EXPECT_EQ(settings_save(s.c_str()), 1);
    EXPECT_EQ(input_save(c.c_str()), 1);
    EXPECT_NE(vt::slurp(s).find("volume = 90"), std::string::npos);
    EXPECT_NE(vt::slurp(c).find("pause = O"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(s + ".tmp"));

    // A fill that fails halfway leaves the old file and no temporary.
    const std::string before = vt::slurp(s);
    auto half = [](FILE* f, void*) -> int {
        std::fputs("[settings]\nvolume = 1\n", f);
        return 0;
    };
    EXPECT_EQ(file_replace(s.c_str(), half, nullptr), 0);
    EXPECT_EQ(vt::slurp(s), before);
    EXPECT_FALSE(std::filesystem::exists(s + ".tmp"));
    // A missing folder: nothing written, nothing created.
    const std::string nowhere = dir / "no/such/settings.ini";
    EXPECT_EQ(settings_save(nowhere.c_str()), 0);
    EXPECT_EQ(file_replace_bytes(nowhere.c_str(), "x", 1), 0);
}
