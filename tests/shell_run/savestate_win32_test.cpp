// Autosaves on Windows (run under Wine) while another program holds a file
// of the rotation open without delete sharing, as a virus scanner or the
// search indexer does with a file just written: a hold of a moment is
// waited out and the rotation ends whole with "Autosaved"; a hold that
// lasts says the autosave failed, and the next look finishes the rotation.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "machine/game.h"
#include "shell/callbacks.h"
#include "shell/machine_api.h"
#include "shell/savestate.h"
#include "shell/settings.h"
#include "shell/shell.h"

namespace fs = std::filesystem;

namespace {

constexpr size_t SNAP = 4096;
uint8_t machine[SNAP];  // the stand-in machine's whole state

uint64_t t_size(void) { return SNAP; }
void t_save(void* b) { std::memcpy(b, machine, SNAP); }
int t_load(const void* b) {
    std::memcpy(machine, b, SNAP);
    return 1;
}
const SnapshotIo test_io = {t_size, t_save, t_load};

GameInfo make_game(void) {
    GameInfo g{};
    g.id = "morvai";
    g.title = "Morvai Vantor";
    return g;
}
GameInfo game_a = make_game();

std::string slurp(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// The file to hold, the rotation's step after which it is taken, and for
// how long; the holder lets go from a thread of its own.
struct Hold {
    fs::path file;
    int at_step = -1;
    DWORD ms = 0;
    HANDLE h = INVALID_HANDLE_VALUE;
    std::thread release;
} hold;

void hold_at_step(int step) {
    if (step != hold.at_step) return;
    hold.h = CreateFileW(hold.file.wstring().c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, 0, nullptr);
    if (hold.h == INVALID_HANDLE_VALUE) return;
    hold.release = std::thread([] {
        Sleep(hold.ms);
        CloseHandle(hold.h);
    });
}

struct HeldAutosave : ::testing::Test {
    fs::path dir;
    void SetUp() override {
        dir = fs::temp_directory_path() /
              ("vantor_held_" + std::to_string(GetCurrentProcessId()) + "_" + std::to_string(GetTickCount64()));
        fs::create_directories(dir);
        shell_set_pref(dir.string().c_str());
        api_set_snapshot(&test_io);
        settings_defaults(&g_set);
        game = &game_a;
        frame_out.fb_w = 320;
        slot_cache_forget_all();
        osd[0] = 0;
    }
    void TearDown() override {
        autosave_set_step_hook(nullptr);
        api_set_snapshot(nullptr);
        game = nullptr;
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    fs::path file(const std::string& name) { return dir / "states" / name; }
    uint8_t autosave_byte(int n) {
        const std::string s = slurp(file("morvai_auto" + std::to_string(n) + ".state"));
        return s.size() > STATE_SNAP_OFF ? (uint8_t)s[STATE_SNAP_OFF] : 0;
    }
};

}  // namespace

// Three autosaves, then a fourth with one file held: each move and the
// removal of the rotation's note, from both of its ends where it has two.
TEST_F(HeldAutosave, AHoldOfAMomentIsWaitedOutAndOneThatLastsIsFinishedAtTheNextLook) {
    struct Case {
        const char* what;
        const char* file;
        int at_step;
        DWORD ms;
        bool saved;
    } cases[] = {
        {"the new autosave, as it takes the first place", "morvai_auto.next", 4, 30, true},
        {"the oldest autosave, as the second takes its place", "morvai_auto3.state", 2, 30, true},
        {"the rotation's note, as it is removed", "morvai_auto.turn", 5, 30, true},
        {"the new autosave, held throughout", "morvai_auto.next", 4, 1500, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::error_code ec;
        fs::remove_all(dir / "states", ec);
        slot_cache_forget_all();
        for (uint8_t k = 1; k <= 3; k++) {
            machine[0] = k;
            autosave("mission start");
            ASSERT_STREQ(osd, "Autosaved: mission start");
        }
        hold.file = file(c.file);
        hold.at_step = c.at_step;
        hold.ms = c.ms;
        autosave_set_step_hook(hold_at_step);
        machine[0] = 4;
        autosave("level complete");
        autosave_set_step_hook(nullptr);
        const bool held = hold.release.joinable();
        if (held) hold.release.join();
        ASSERT_TRUE(held) << "the file was not there to hold";
        if (c.saved) {
            EXPECT_STREQ(osd, "Autosaved: level complete");
        } else {
            EXPECT_STREQ(osd, "Autosave failed (level complete)");
            // The next look, once the holder has let go.
            autosave_recover();
        }
        EXPECT_EQ(autosave_byte(1), 4);
        EXPECT_EQ(autosave_byte(2), 3);
        EXPECT_EQ(autosave_byte(3), 2);
        // Nothing else is left: no new autosave, note or temporary file.
        int files = 0;
        for (const auto& e : fs::directory_iterator(dir / "states", ec)) files += e.is_regular_file() ? 1 : 0;
        EXPECT_EQ(files, 3);
    }
}
