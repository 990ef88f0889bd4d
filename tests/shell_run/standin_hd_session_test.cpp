// HD pack jobs on the stand-ins inside one session, chosen from the pause
// menu as a player does. A second game's pack, built after another game's,
// holds every graphic that game's own extraction dumps (the stand-ins share
// all their art, so a dump that left out what the first game's dump holds
// would be all but empty). A pack rebuilt after its dump and pack folders
// were deleted is the same pack. And the extraction runs at the game's own
// strafe speed whatever the user chose: the first stand-in's strafe sites,
// asked through its mailbox, read the values its translated code is given,
// in play and during the job.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "machine/bus.h"
#include "machine/cpu.h"
#include "machine/game.h"
#include "shell/callbacks.h"
#include "shell/cmdline.h"
#include "shell/frame_run.h"
#include "shell/machine_api.h"
#include "shell/roms.h"
#include "shell/screens/menu.h"
#include "shell/menu_glue.h"
#include "shell/settings.h"
#include "shell/shell.h"
#include "standin_fixture.h"

namespace fs = std::filesystem;

namespace {

using standin_run::names_in;

// The stand-in's mailbox (its main loop runs the site routine at MB_CMD
// with the registers at MB_IN and leaves them at MB_OUT).
constexpr uint32_t MB_CMD = 0xFF0400, MB_DONE = 0xFF0404, MB_IN = 0xFF0408, MB_IN_SR = 0xFF0444, MB_OUT = 0xFF0448;
// The first game's strafe sites: the sidestep speed, and the factor's
// multiply (D0 = 1 in, the factor out).
constexpr uint32_t SITE_SPEED = 0xCA4E, SITE_FACTOR = 0xC74C;

uint32_t ram32(uint32_t a) {
    uint32_t v = 0;
    for (uint32_t i = 0; i < 4; i++) v = v << 8 | g_ram[(a + i) & 0xFFFF];
    return v;
}
void poke32(uint32_t a, uint32_t v) {
    for (uint32_t i = 0; i < 4; i++) g_ram[(a + i) & 0xFFFF] = (uint8_t)(v >> (24 - 8 * i));
}

// Asks the two strafe sites in turn, one request in flight at a time, from
// the vertical-blank callback; what they answered is kept per site. A
// reboot clears the mailbox and the request is made again.
struct Prober {
    bool on = false;
    uint32_t site = 0, done_at = 0;
    std::vector<int32_t> speed, factor;
} probe;

void probe_vblank(void) {
    on_vblank();
    if (!probe.on || ram32(MB_CMD) != 0) return;
    const uint32_t done = ram32(MB_DONE) >> 16;
    if (probe.site && done == ((probe.done_at + 1) & 0xFFFF)) {
        const int32_t d0 = (int32_t)ram32(MB_OUT);
        (probe.site == SITE_SPEED ? probe.speed : probe.factor).push_back(d0);
    }
    probe.site = probe.site == SITE_SPEED ? SITE_FACTOR : SITE_SPEED;
    probe.done_at = done;
    for (uint32_t r = 0; r < 15; r++) poke32(MB_IN + 4 * r, 0);
    poke32(MB_IN, probe.site == SITE_FACTOR ? 1 : 0);
    g_ram[MB_IN_SR & 0xFFFF] = 0x27;
    g_ram[(MB_IN_SR + 1) & 0xFFFF] = 0x00;
    poke32(MB_CMD, probe.site);
}

int slot_of(const char* id) {
    for (int i = 0; i < api_game_count(); i++)
        if (api_game_at(i) && std::strcmp(api_game_at(i)->id, id) == 0) return i;
    return -1;
}

struct Session : ::testing::Test {
    fs::path root;
    void SetUp() override {
#ifdef STANDIN_DIR
        for (const char* id : {"sarnel", "morvai"}) {
            const int n = slot_of(id);
            const std::string rom = std::string(STANDIN_DIR) + "/" + id + ".bin";
            if (n < 0 || identify_file(rom.c_str()) != api_game_at(n))
                GTEST_SKIP() << id << ": the slot does not hold the stand-in cartridge";
            std::snprintf(rom_path_of[n], SHELL_PATH, "%s", rom.c_str());
        }
#else
        GTEST_SKIP() << "built without the stand-in cartridges";
#endif
        root = fs::temp_directory_path() /
               ("vantor_session_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root);
        gen_vblank_cb = probe_vblank;
        gen_frame_cb = on_frame;
        cpu_fatal_hook = on_fatal;
        opt.dbg.extract_frames = 300;
        menu_setup();
    }
    void TearDown() override {
        probe.on = false;
        game = nullptr;
        opt.dbg.extract_frames = 0;
        if (!root.empty() && !std::getenv("VANTOR_KEEP_SHOTS")) fs::remove_all(root);
    }
    // A fresh settings folder, as another session's would be.
    fs::path use_pref(const char* name) {
        const fs::path p = root / name;
        fs::create_directories(p);
        shell_set_pref(p.string().c_str());
        settings_defaults(&g_set);
        settings_set_path(settings_path);
        return p;
    }
    // Starts the game, then "Build HD Pack" from its pause menu.
    void build_from_menu(const char* id) {
        ASSERT_EQ(start_game(slot_of(id)), 1) << id;
        menu_open();
        ASSERT_NE(menu_state()->H, nullptr);
        menu_state()->H->make_hd_pack();
        // This test program has no builder beside it: the starter pack is
        // made, and the message says so after "HD pack built".
        EXPECT_EQ(std::string(osd).rfind("HD pack built", 0), 0u) << id << ": " << osd;
    }
};

TEST_F(Session, APackBuiltAfterAnotherGamesPackIsWhole) {
    const fs::path alone = use_pref("alone");
    build_from_menu("morvai");
    const std::vector<std::string> own = names_in(alone / "hd_dump" / "morvai");
    const size_t packed = names_in(alone / "packs" / "morvai").size();
    ASSERT_GT(own.size(), 20u);

    const fs::path both = use_pref("both");
    build_from_menu("sarnel");
    ASSERT_GT(names_in(both / "hd_dump" / "sarnel").size(), 20u);
    build_from_menu("morvai");
    EXPECT_EQ(names_in(both / "hd_dump" / "morvai"), own);
    EXPECT_EQ(names_in(both / "packs" / "morvai").size(), packed);
}

// The files of a folder by name, each with its bytes.
std::vector<std::pair<std::string, std::string>> files_in(const fs::path& dir) {
    std::vector<std::pair<std::string, std::string>> v;
    for (const std::string& name : names_in(dir)) v.emplace_back(name, standin_run::slurp(dir / name));
    return v;
}

// A pack that looked wrong is rebuilt as a user does: its dump and pack
// folders deleted, Build HD Pack again in the same session. The second job
// dumps the whole set again and makes the same pack, file for file.
TEST_F(Session, APackRebuiltAfterItsFoldersWereDeletedIsTheSamePack) {
    const fs::path home = use_pref("rebuilt");
    const fs::path dump = home / "hd_dump" / "sarnel", pack = home / "packs" / "sarnel";
    build_from_menu("sarnel");
    const auto dumped = files_in(dump), packed = files_in(pack);
    ASSERT_GT(dumped.size(), 20u);
    ASSERT_GT(packed.size(), 20u);

    fs::remove_all(dump);
    fs::remove_all(pack);
    build_from_menu("sarnel");
    EXPECT_EQ(std::string(osd).find("failed"), std::string::npos) << osd;
    EXPECT_TRUE(files_in(dump) == dumped) << names_in(dump).size() << " dump files against " << dumped.size();
    EXPECT_TRUE(files_in(pack) == packed) << names_in(pack).size() << " pack files against " << packed.size();
}

TEST_F(Session, ExtractionStrafesAtTheGamesOwnSpeedWhateverTheSetting) {
    use_pref("strafe");
    g_set.strafe_speed = 2;  // "Faster (2x)"
    ASSERT_EQ(start_game(slot_of("sarnel")), 1);
    probe = Prober{};
    probe.on = true;
    // Play first, through the frames every runner shares: the sites see the
    // user's speed, and it is what the job finds set.
    for (int i = 0; i < 40; i++) frame_run();
    ASSERT_FALSE(probe.speed.empty());
    ASSERT_FALSE(probe.factor.empty());
    EXPECT_EQ(probe.speed.back(), 6144);
    EXPECT_EQ(probe.factor.back(), 256);

    probe.speed.clear();
    probe.factor.clear();
    menu_open();
    menu_state()->H->make_hd_pack();
    probe.on = false;
    // Many answers across the intro and campaign passes, every one the
    // game's own.
    ASSERT_GT(probe.speed.size(), 50u);
    ASSERT_GT(probe.factor.size(), 50u);
    EXPECT_EQ(std::count(probe.speed.begin(), probe.speed.end(), 3072), (long)probe.speed.size());
    EXPECT_EQ(std::count(probe.factor.begin(), probe.factor.end(), 128), (long)probe.factor.size());
    EXPECT_EQ(g_set.strafe_speed, 2);
}

}  // namespace
