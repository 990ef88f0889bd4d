// Save states against a small stand-in machine (a test snapshot of a few
// known bytes): the file layout, the round trip, every refusal with its
// message and an untouched running game, autosave rotation, a blocked
// states folder and slot labels.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <SDL3/SDL.h>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "machine/game.h"
#include "shell/callbacks.h"
#include "shell/machine_api.h"
#include "shell/rewind.h"
#include "shell/savestate.h"
#include "shell/settings.h"
#include "shell/shell.h"
#include "tests/support/testdata.h"

namespace fs = std::filesystem;

namespace {

constexpr size_t SNAP = 148020;
std::vector<uint8_t> machine(SNAP);  // the stand-in machine's whole state
bool refuse_next;                    // the next load is refused after scribbling

uint64_t t_size(void) { return SNAP; }
void t_save(void* b) { std::memcpy(b, machine.data(), SNAP); }
// A refused load overwrites the first 64 bytes before returning 0, so the caller has to restore
// them itself. The flag clears on use: the refusal hits one load, and the load that puts the
// running game back is accepted.
int t_load(const void* b) {
    if (refuse_next) {
        refuse_next = false;
        std::memset(machine.data(), 0xEE, 64);  // a loader that gave up half-way
        return 0;
    }
    std::memcpy(machine.data(), b, SNAP);
    return 1;
}
const SnapshotIo test_io = {t_size, t_save, t_load};

// The id names the state files ("morvai_quick.state") and is stored inside them. With its
// terminator it takes 7 bytes, which the hand-made files below depend on.
GameInfo make_game(void) {
    GameInfo g{};
    g.id = "morvai";
    g.title = "Morvai Vantor";
    return g;
}
GameInfo game_a = make_game();

std::string slurp(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// Byte i becomes v + 7i modulo 256, so byte 0 is v itself and identifies a whole state. For v = 50
// the state begins 50, 57, 64. Several tests compare just that first byte to tell which state a
// file or the machine holds.
void set_machine(uint8_t v) {
    for (size_t i = 0; i < SNAP; i++) machine[i] = (uint8_t)(v + i * 7);
}

struct SaveStates : ::testing::Test {
    fs::path dir;
    void SetUp() override {
        dir = fs::temp_directory_path() / ("vantor_states_" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        shell_set_pref(dir.string().c_str());
        api_set_snapshot(&test_io);
        settings_defaults(&g_set);
        game = &game_a;
        g_difficulty = difficulty_set = 1;
        frame_out.fb_w = 320;
        // Pixels carry their own index, so a thumbnail taken with the wrong stride or from the
        // wrong rows would not match.
        for (int i = 0; i < FB_W * FB_H; i++) frame_out.fb[i] = 0xFF000000u | (uint32_t)i;
        // 0x3000000 bytes is 48 MiB. Starting the history again here also drops entries pushed by
        // an earlier test.
        rw_init(SNAP, 0x3000000);
        // Slot details remembered from an earlier test would refer to files at these same paths
        // that are now gone.
        slot_cache_forget_all();
        osd[0] = 0;
        set_machine(1);
    }
    void TearDown() override {
        // The snapshot table and the game pointer are global, so they are detached before another
        // test can use them.
        api_set_snapshot(nullptr);
        game = nullptr;
        fs::remove_all(dir);
    }
    fs::path slot_file(const char* name) { return dir / "states" / name; }
};

}  // namespace

// Pins the bytes on disk: magic at 0, game id at 8, difficulty at 15, time at 16, then the
// thumbnail at STATE_HEADER and the snapshot at STATE_SNAP_OFF. A change to any of these makes
// existing state files unreadable, so it needs a new magic and a loader for the old form.
TEST_F(SaveStates, FileLayoutIsExact) {
    g_difficulty = 2;
    SDL_Time before = 0;
    // Read before the write, so the stored time cannot be earlier unless the clock steps back.
    SDL_GetCurrentTime(&before);
    ASSERT_EQ(write_state(0), 1);
    const std::string f = slurp(slot_file("morvai_quick.state"));
    // An ASSERT, because the reads at fixed offsets below need the full length.
    ASSERT_EQ(f.size(), (size_t)STATE_SNAP_OFF + SNAP);
    EXPECT_EQ(f.substr(0, 8), "SAHDST02");
    EXPECT_EQ(std::string(f.data() + 8), "morvai");
    EXPECT_EQ(f[14], 0);
    // Difficulty is stored plus one, so 2 becomes 3 and the valid bytes are 1 to 3. Zero is left
    // to mean that none was recorded.
    EXPECT_EQ((uint8_t)f[15], 3);  // Original + 1
    int64_t t;
    std::memcpy(&t, f.data() + 16, 8);
    EXPECT_GE(t, (int64_t)before);
    // SDL_Time counts nanoseconds, so this allows one minute between the clock reading and the
    // save.
    EXPECT_LT(t - (int64_t)before, 60000000000ll);
    static uint32_t thumb[STATE_THUMB_W * STATE_THUMB_H];
    // The expected thumbnail is computed from the same picture, with FB_W as the stride and the
    // 320 pixels set in SetUp as the width.
    state_thumbnail(frame_out.fb, FB_W, 320, thumb);
    EXPECT_EQ(std::memcmp(f.data() + STATE_HEADER, thumb, sizeof thumb), 0);
    EXPECT_EQ(std::memcmp(f.data() + STATE_SNAP_OFF, machine.data(), SNAP), 0);
    EXPECT_FALSE(fs::exists(slot_file("morvai_quick.state.tmp")));

    // Slot names.
    ASSERT_EQ(write_state(3), 1);
    // Autosaves use slots 9 to 11 as auto1 to auto3, so slot 10 is auto2. Slot 12 is the resume
    // state.
    ASSERT_EQ(write_state(10), 1);
    ASSERT_EQ(write_state(12), 1);
    EXPECT_TRUE(fs::exists(slot_file("morvai_slot3.state")));
    EXPECT_TRUE(fs::exists(slot_file("morvai_auto2.state")));
    EXPECT_TRUE(fs::exists(slot_file("morvai_resume.state")));
}

// Everything a load should change is first set to a different value, so a load that skipped one of
// them would show up.
TEST_F(SaveStates, RoundTripRestoresMachineClearsRewindKeepsDifficulty) {
    g_difficulty = 0;
    ASSERT_EQ(write_state(0), 1);
    const std::vector<uint8_t> saved = machine;
    set_machine(9);
    // The load has to set both variables back to the 0 stored in the file, not just the one in
    // use.
    g_difficulty = difficulty_set = 2;
    rw_push(machine.data());
    rw_push(machine.data());
    // Two pushes of the same snapshot onto an empty history count as one entry. The ASSERT makes
    // sure there is something for the load to clear.
    ASSERT_EQ(rw_count(), 1);
    watch_reset = 1;
    load_fresh = 0;
    ASSERT_EQ(load_slot(0), 1);
    EXPECT_EQ(machine, saved);
    EXPECT_EQ(rw_count(), 0);
    EXPECT_EQ(g_difficulty, 0);
    EXPECT_EQ(difficulty_set, 0);
    EXPECT_EQ(watch_reset, 0);
    EXPECT_EQ(load_fresh, 1);
    EXPECT_STREQ(osd, "Quick state loaded");
    // The message depends on the slot: quick, resume and numbered slots each have their own.
    ASSERT_EQ(write_state(12), 1);
    ASSERT_EQ(load_slot(12), 1);
    EXPECT_STREQ(osd, "Welcome back");
    ASSERT_EQ(write_state(4), 1);
    ASSERT_EQ(load_slot(4), 1);
    EXPECT_STREQ(osd, "State loaded");
}

// Slot 1 supplies a valid file, which is damaged in a different way for each case and placed in
// slot 2. After every refusal the machine, the rewind history and the difficulty must be as they
// were.
TEST_F(SaveStates, RefusalsLeaveTheGameAsItWas) {
    ASSERT_EQ(write_state(1), 1);
    const std::string good = slurp(slot_file("morvai_slot1.state"));
    // The running machine now differs from the saved one, so a load that went through by mistake
    // could not pass unnoticed.
    set_machine(42);
    const std::vector<uint8_t> running_machine = machine;
    g_difficulty = difficulty_set = 1;

    struct Case {
        const char* name;
        std::string file;  // empty: no file
        bool refuse;       // the snapshot loader refuses the block
        const char* msg;
    };
    std::string wrong_magic = good;
    // Byte 7 is the last of the magic, so "SAHDST02" becomes "SAHDST01".
    wrong_magic[7] = '1';
    std::string other_game = good;
    // Six bytes cover "morvai" with "ruvol" and its terminator, leaving the file's length and the
    // rest of the header alone.
    std::memcpy(other_game.data() + 8, "ruvol\0", 6);
    // The older layout is a 9-byte magic, the 7-byte id and then the snapshot, with no time,
    // difficulty or thumbnail. The explicit length 7 keeps the terminator in the string. This one
    // is 3 bytes short.
    std::string old_bad = std::string("SAHDSTATE") + std::string("morvai\0", 7) + std::string(SNAP - 3, '\0');
    std::string old_good = std::string("SAHDSTATE") + std::string("morvai\0", 7) + std::string(SNAP, '\0');
    // Byte 14, the id's terminator, becomes 'X'. The length and the difficulty byte at 15 stay the
    // same, so only the id check can refuse it.
    std::string old_newer_id = good.substr(0, 8) + std::string("morvaiX") + good.substr(15);
    const Case cases[] = {
        {"missing", "", false, "That slot is empty"},
        {"truncated", good.substr(0, good.size() - 1), false, "That state is from another version"},
        {"one byte long", good + '\0', false, "That state is from another version"},
        {"a whole state followed by another", good + good, false, "That state is from another version"},
        {"older layout, one byte long", old_good + '\0', false, "That state is from another version"},
        {"empty file", std::string(), false, "That slot is empty"},
        {"wrong magic", wrong_magic, false, "That state is from another version"},
        {"another game's state", other_game, false, "That state is from another version"},
        {"older layout, wrong size", old_bad, false, "That state is from another version"},
        {"unterminated id", old_newer_id, false, "That state is from another version"},
        {"snapshot refused (version, FM length)", good, true, "That state is from another version"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(slot_file("morvai_slot2.state"));
        // An empty string stands for no file, so the case with a zero-length file has to be told
        // apart by its name.
        if (!c.file.empty() || std::strcmp(c.name, "empty file") == 0) {
            std::ofstream f(slot_file("morvai_slot2.state"), std::ios::binary);
            f << c.file;
        }
        refuse_next = c.refuse;
        rw_push(machine.data());
        rw_push(machine.data());
        // Counted after the pushes, since refused loads leave the history in place and it carries
        // over from case to case.
        const int before_count = rw_count();
        EXPECT_EQ(load_slot(2), 0);
        // A file of zero bytes still counts as a file, so it gets the version message and not the
        // empty-slot one.
        EXPECT_STREQ(osd, std::strcmp(c.name, "empty file") == 0 ? "That state is from another version" : c.msg);
        EXPECT_EQ(machine, running_machine);
        EXPECT_EQ(rw_count(), before_count);
        EXPECT_EQ(g_difficulty, 1);
    }
}

TEST_F(SaveStates, OlderLayoutAndBadDifficultyByteLoad) {
    const std::vector<uint8_t> want = machine;
    std::string old = std::string("SAHDSTATE") + std::string("morvai\0", 7) +
                      std::string((const char*)want.data(), SNAP);
    // Nothing has been saved in this test yet, so the folder must exist before the file can be
    // written by hand.
    fs::create_directories(dir / "states");
    { std::ofstream(slot_file("morvai_slot5.state"), std::ios::binary) << old; }
    set_machine(3);
    g_difficulty = 2;
    ASSERT_EQ(load_slot(5), 1);  // creates the states folder on the way
    EXPECT_EQ(machine, want);
    // The older layout stores no difficulty, so the current one stays.
    EXPECT_EQ(g_difficulty, 2);

    ASSERT_EQ(write_state(6), 1);
    std::string f = slurp(slot_file("morvai_slot6.state"));
    // These lie outside the stored range 1 to 3. The state still loads, and the difficulty in use
    // is kept.
    for (uint8_t b : {0, 4, 255}) {
        f[15] = (char)b;
        { std::ofstream(slot_file("morvai_slot6.state"), std::ios::binary) << f; }
        g_difficulty = difficulty_set = 1;
        ASSERT_EQ(load_slot(6), 1);
        EXPECT_EQ(g_difficulty, 1);
    }
}

TEST_F(SaveStates, AutosavesRotate) {
    for (uint8_t k = 1; k <= 3; k++) {
        set_machine(k);
        autosave("mission start");
        EXPECT_STREQ(osd, "Autosaved: mission start");
    }
    // The first byte of the stored snapshot equals the value given to set_machine, so it tells
    // which autosave a file holds.
    auto snap_byte = [&](const char* name) { return (uint8_t)slurp(slot_file(name))[STATE_SNAP_OFF]; };
    EXPECT_EQ(snap_byte("morvai_auto1.state"), 3);
    EXPECT_EQ(snap_byte("morvai_auto2.state"), 2);
    EXPECT_EQ(snap_byte("morvai_auto3.state"), 1);
    // With the setting off, autosave must leave the files alone: auto1 still holds 3, not 4.
    g_set.autosave = 0;
    set_machine(4);
    autosave("x");
    EXPECT_EQ(snap_byte("morvai_auto1.state"), 3);
}

// The new autosave is written whole before the older ones move along: a
// kill at its first write or writes refused as on a full disk leave every
// earlier autosave where it was.
TEST_F(SaveStates, AutosaveThatCannotBeWrittenKeepsEveryEarlierOne) {
    for (uint8_t k = 1; k <= 3; k++) {
        set_machine(k);
        autosave("mission start");
    }
    const char* names[3] = {"morvai_auto1.state", "morvai_auto2.state", "morvai_auto3.state"};
    std::string before[3];
    for (int i = 0; i < 3; i++) before[i] = slurp(slot_file(names[i]));
    set_machine(50);

    // Killed by the file size limit at the first byte written.
    const int killed = vt::in_child([] {
        // The default action ends the process. If the signal were ignored, the write would just
        // fail and the kill would not be tested. The limit is set in the child, so the test
        // process can still write.
        signal(SIGXFSZ, SIG_DFL);
        const rlimit none{0, 0};
        setrlimit(RLIMIT_FSIZE, &none);
        autosave("killed");
        return 0;
    }, 20);
    // in_child reports death by a signal as 128 plus its number.
    EXPECT_EQ(killed, 128 + SIGXFSZ);
    for (int i = 0; i < 3; i++) EXPECT_EQ(slurp(slot_file(names[i])), before[i]) << "after a kill: " << names[i];

    // Three autosaves refused in a row.
    const int refused = vt::in_child([] {
        int said = 0;
        for (int k = 0; k < 3; k++) {
            autosave("level complete");
            said += std::strcmp(osd, "Autosave failed (level complete)") == 0;
        }
        // The child's copy of osd is lost when it ends, so the count of expected messages travels
        // back as its exit status.
        return said;
    }, 20, true);
    EXPECT_EQ(refused, 3);
    for (int i = 0; i < 3; i++) EXPECT_EQ(slurp(slot_file(names[i])), before[i]) << "after full disk: " << names[i];
    for (const char* left : {"morvai_auto.next", "morvai_auto.next.tmp", "morvai_auto.turn", "morvai_auto.turn.tmp"})
        EXPECT_FALSE(fs::exists(slot_file(left))) << left;

    // The next autosave that can be written rotates as usual.
    autosave("mission start");
    // The parent's machine still holds pattern 50 from before the children ran. The older two
    // files move along one place, and the oldest, before[2], is dropped.
    EXPECT_EQ((uint8_t)slurp(slot_file(names[0]))[STATE_SNAP_OFF], 50);
    EXPECT_EQ(slurp(slot_file(names[1])), before[0]);
    EXPECT_EQ(slurp(slot_file(names[2])), before[1]);
}

namespace {

// A global because the hook is a plain function pointer and cannot capture. The child inherits the
// value set just before it starts, and -1 matches no step.
int kill_at = -1;
void kill_at_step(int step) {
    // SIGKILL cannot be caught, so no cleanup code runs and the files stay exactly as that step
    // left them.
    if (step == kill_at) raise(SIGKILL);
}

}  // namespace

// A kill after each step of an autosave (before the new file, after it,
// after the note, after each of the three moves, after the note goes),
// from every number of earlier autosaves: the autosaves the game then
// shows and loads are the three of before or the three of after, nothing
// is left behind, and the next autosave rotates as usual.
TEST_F(SaveStates, AKillAtAnyStepOfAnAutosaveLeavesTheOldThreeOrTheNewThree) {
    const char* names[3] = {"morvai_auto1.state", "morvai_auto2.state", "morvai_auto3.state"};
    for (int earlier = 0; earlier <= 3; earlier++)
        for (int step = 0; step <= 6; step++) {
            SCOPED_TRACE("earlier autosaves " + std::to_string(earlier) + ", kill after step " + std::to_string(step));
            // Each of the 28 rounds starts from an empty folder, so files from one kill cannot
            // affect the next.
            fs::remove_all(dir / "states");
            slot_cache_forget_all();
            for (int k = 1; k <= earlier; k++) {
                set_machine((uint8_t)k);
                autosave("mission start");
            }
            // What slots 9, 10, 11 hold, by the machine's first byte (0: none).
            int old_three[3] = {0, 0, 0};
            // The newest comes first: with two earlier autosaves this gives {2, 1, 0}, and
            // new_three becomes {50, 2, 1}.
            for (int i = 0; i < earlier; i++) old_three[i] = earlier - i;
            const int new_three[3] = {50, old_three[0], old_three[1]};
            std::string before[3];
            for (int i = 0; i < 3; i++) before[i] = old_three[i] ? slurp(slot_file(names[i])) : "";

            kill_at = step;
            const int killed = vt::in_child([] {
                // Installed in the child alone, so the parent's own autosaves run to the end.
                autosave_set_step_hook(kill_at_step);
                set_machine(50);
                autosave("killed");
                return 0;
            }, 20);
            ASSERT_EQ(killed, 128 + SIGKILL);

            // The next run: a game start, then the slot grid and loads.
            slot_cache_forget_all();
            // The child changed the files behind this process's back, so the cached slots are
            // dropped first. Recovery then either discards the unfinished autosave or completes
            // its moves.
            autosave_recover();
            // The note is what commits the rotation. Up to step 1 it does not exist and the old
            // three stand; from step 2 on, recovery must finish the job.
            const int* want = step <= 1 ? old_three : new_three;
            for (int i = 0; i < 3; i++) {
                char label[64];
                EXPECT_EQ(slot_info(9 + i, label, sizeof label, nullptr), want[i] ? 1 : 0) << names[i];
                // Pattern 99 is used by no autosave here, so finding it afterwards proves that an
                // empty slot left the machine alone.
                set_machine(99);
                osd[0] = 0;
                EXPECT_EQ(load_slot(9 + i), want[i] ? 1 : 0) << names[i] << ": " << osd;
                EXPECT_EQ(machine[0], want[i] ? want[i] : 99) << names[i];
            }
            // The older files whole, where they belong.
            for (int i = 0; i < 3; i++) {
                if (step <= 1) {
                    EXPECT_TRUE((old_three[i] ? slurp(slot_file(names[i])) : "") == before[i]) << names[i];
                } else if (i > 0) {
                    EXPECT_TRUE((new_three[i] ? slurp(slot_file(names[i])) : "") == before[i - 1]) << names[i];
                }
            }
            int files = 0;
            for (const auto& e : fs::directory_iterator(dir / "states")) {
                const std::string n = e.path().filename().string();
                // "morvai_auto1.state" has 18 characters, while "morvai_auto.next" and
                // "morvai_auto.turn" have 16 and their .tmp forms 20, so the length alone rules
                // those out.
                EXPECT_TRUE(n.size() == 18 && n.rfind("morvai_auto", 0) == 0) << "left behind: " << n;
                files++;
            }
            // Autosaves fill the slots from the first without gaps, so the count ends at the first
            // zero in want.
            EXPECT_EQ(files, want[0] ? (want[1] ? (want[2] ? 3 : 2) : 1) : 0);

            set_machine(60);
            autosave("level complete");
            EXPECT_STREQ(osd, "Autosaved: level complete");
            for (int i = 0; i < 3; i++) {
                // Slot 9 holds the new state, and slots 10 and 11 take what slots 9 and 10 held.
                const int expect = i == 0 ? 60 : want[i - 1];
                set_machine(99);
                EXPECT_EQ(load_slot(9 + i), expect ? 1 : 0) << names[i];
                EXPECT_EQ(machine[0], expect ? expect : 99) << "after the next autosave: " << names[i];
            }
        }
}

// What a kill or another program may leave at the rotation's own names:
// a note that is not one, a FIFO there, a new autosave never completed.
// None blocks, none moves an older autosave, and the autosave goes on.
TEST_F(SaveStates, StrayFilesAtTheRotationsNamesAreCleared) {
    struct Case {
        const char* what;
        bool fifo_note;
        const char* note;  // null: none
        bool stray_next;
    };
    const Case cases[] = {
        {"garbage note", false, "not a note", false},
        {"note out of range", false, "rotating 2 1\n", true},
        {"FIFO as the note", true, nullptr, true},
        {"new file without a note", false, nullptr, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(dir / "states");
        slot_cache_forget_all();
        for (uint8_t k = 1; k <= 2; k++) {
            set_machine(k);
            autosave("mission start");
        }
        if (c.fifo_note) {
            ASSERT_EQ(mkfifo(slot_file("morvai_auto.turn").c_str(), 0600), 0);
        }
        // The FIFO case has no note text, because opening a FIFO for writing would block here
        // until something read from it.
        if (c.note) std::ofstream(slot_file("morvai_auto.turn")) << c.note;
        if (c.stray_next) std::ofstream(slot_file("morvai_auto.next")) << "half a state";
        const int r = vt::in_child([] {
            set_machine(3);
            autosave("mission start");
            return std::strcmp(osd, "Autosaved: mission start") == 0 ? 0 : 1;
        }, 10);
        EXPECT_EQ(r, 0);
        for (int i = 0; i < 3; i++)
            EXPECT_EQ((uint8_t)slurp(slot_file(("morvai_auto" + std::to_string(i + 1) + ".state").c_str()))[STATE_SNAP_OFF],
                      3 - i);
        EXPECT_FALSE(fs::exists(slot_file("morvai_auto.turn")));
        EXPECT_FALSE(fs::exists(slot_file("morvai_auto.next")));
    }
}

TEST_F(SaveStates, FailedWritesKeepThePreviousFile) {
    ASSERT_EQ(write_state(0), 1);
    const std::string before = slurp(slot_file("morvai_quick.state"));
    // The temporary file cannot be made: the slot keeps its old contents.
    fs::create_directories(slot_file("morvai_quick.state.tmp"));
    set_machine(77);
    save_slot(0);
    EXPECT_STREQ(osd, "Could not save state (File exists)");
    EXPECT_EQ(slurp(slot_file("morvai_quick.state")), before);
    fs::remove_all(slot_file("morvai_quick.state.tmp"));
    // A plain file where the states folder should be.
    fs::remove_all(dir / "states");
    { std::ofstream(dir / "states") << "x"; }
    save_slot(1);
    EXPECT_STREQ(osd, "Could not save state (Not a directory)");
    autosave("mission start");
    EXPECT_STREQ(osd, "Autosave failed (mission start)");
    // The file in the folder's place may be the user's, so it must be neither replaced nor
    // changed.
    EXPECT_EQ(slurp(dir / "states"), "x");
}

TEST_F(SaveStates, WritesRefusedAsOnAFullDiskKeepTheOldState) {
    ASSERT_EQ(write_state(3), 1);
    const std::string before = slurp(slot_file("morvai_slot3.state"));
    set_machine(91);
    // The message is checked inside the child, as its osd is not shared with the parent.
    const int r = vt::in_child([] {
        save_slot(3);
        return std::strcmp(osd, "Could not save state (File too large)") == 0 ? 0 : 1;
    }, 20, true);
    EXPECT_EQ(r, 0);
    EXPECT_EQ(slurp(slot_file("morvai_slot3.state")), before);
    EXPECT_FALSE(fs::exists(slot_file("morvai_slot3.state.tmp")));
}

// Opening a FIFO without a writer would normally wait, and reading /dev/zero never reaches an end,
// so a slot must be recognised as a regular file before it is read.
TEST_F(SaveStates, SpecialFilesInASlotAreRefusedWithoutBlocking) {
    fs::create_directories(dir / "states");
    ASSERT_EQ(mkfifo(slot_file("morvai_slot4.state").c_str(), 0600), 0);
    ASSERT_EQ(symlink("/dev/zero", slot_file("morvai_slot5.state").c_str()), 0);
    for (int slot : {4, 5}) {
        const int r = vt::in_child([slot] {
            char label[64];
            const int info = slot_info(slot, label, sizeof label, nullptr);
            const int loaded = load_slot(slot);
            // For slot_info it is enough that it returns without an error value; the load must
            // refuse the slot and call it empty.
            return loaded == 0 && std::strcmp(osd, "That slot is empty") == 0 && info >= 0 ? 0 : 1;
        }, 10);
        EXPECT_EQ(r, 0) << "slot " << slot;
    }
}

TEST_F(SaveStates, SlotInfoLabels) {
    char label[64];
    EXPECT_EQ(slot_info(1, label, sizeof label, nullptr), 0);
    EXPECT_STREQ(label, "");
    g_difficulty = 2;
    ASSERT_EQ(write_state(1), 1);
    ASSERT_EQ(slot_info(1, label, sizeof label, nullptr), 1);
    // The time varies, so the date part is checked by its 16 characters; the bar and "Original"
    // add 9, 25 in all.
    EXPECT_EQ(std::strlen(label), 16u + 9u);  // "YYYY-MM-DD HH:MM|Original"
    EXPECT_STREQ(label + 16, "|Original");
    // A cut label keeps the terminator within the buffer.
    char small[5];
    slot_info(1, small, sizeof small, nullptr);
    EXPECT_EQ(std::strlen(small), 4u);
}
