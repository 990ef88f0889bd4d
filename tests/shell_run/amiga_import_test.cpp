// The disk import: SDL's zenity dialog driver runs a stand-in zenity from
// PATH that answers with a list of paths (or fails), and the chosen files
// are copied into the amiga folder and the catalogue rebuilt from it.
#include <gtest/gtest.h>

#include <cstdio>
#include <sys/stat.h>

#include <SDL3/SDL.h>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "amiga/catalogue.h"
#include "common/os.h"
#include "shell/screens/amiga_screens.h"
#include "shell/shell.h"
#include "tests/amiga/kit/sample_disk.h"
#include "tests/support/testdata.h"

namespace fs = std::filesystem;

namespace {

// "a<n>b" without a literal-plus-temporary string, which GCC 12's -O3
// restrict warning misreads.
std::string numbered(const char* a, int n, const char* b) {
    char buf[96];
    std::snprintf(buf, sizeof buf, "%s%d%s", a, n, b);
    return buf;
}

void put(const fs::path& p, const std::string& bytes) {
    std::ofstream(p, std::ios::binary).write(bytes.data(), (std::streamsize)bytes.size());
}

struct Import : ::testing::Test {
    vt::TempDir tmp;
    fs::path bin, src, amiga, list;
    void SetUp() override {
        ASSERT_FALSE(tmp.path.empty());
        bin = fs::path(tmp.path) / "bin";
        src = fs::path(tmp.path) / "chosen";
        list = fs::path(tmp.path) / "answer.txt";
        fs::create_directories(bin);
        fs::create_directories(src);
        shell_set_pref((tmp.path + "/pref/").c_str());
        fs::create_directories(tmp.path + "/pref");
        amiga = amiga_dir;
        const std::string path = bin.string() + ":" + (std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin");
        setenv("PATH", path.c_str(), 1);
        setenv("SDL_FILE_DIALOG_DRIVER", "zenity", 1);
        setenv("FAKE_ZENITY_ANSWER", list.c_str(), 1);
        ASSERT_TRUE(SDL_Init(SDL_INIT_VIDEO)) << SDL_GetError();
        osd[0] = 0;
        running = 0;
    }
    void TearDown() override {
        amiga_catalogue_clear();
        SDL_Quit();
    }
    // The stand-in zenity: answers --version, then prints the answer file
    // (or fails without a word when `fails`).
    void fake_zenity(bool fails) {
        const fs::path z = bin / "zenity";
        put(z, std::string("#!/bin/sh\nif [ \"$1\" = --version ]; then echo 3.44.0; exit 0; fi\n") +
                   (fails ? "exit 5\n" : "cat \"$FAKE_ZENITY_ANSWER\"\n"));
        fs::permissions(z, fs::perms::owner_all);
    }
};

TEST_F(Import, CopiesTheFirstEightByBareNameAndLeavesTheFoldersOwnDisk) {
    const kit::SampleDisk disk;
    const std::string image(disk.image.begin(), disk.image.end());
    fs::create_directories(amiga);
    put(amiga / "own.adf", image);
    // Nine answers: the disk with samples, six small files, one named with
    // backslashes and a drive letter, then one more that is past the eight.
    std::string answer;
    put(src / "samples.adf", image);
    answer += (src / "samples.adf").string() + "\n";
    for (int i = 0; i < 5; i++) {
        const fs::path p = src / numbered("d", i, ".adf");
        put(p, numbered("disk ", i, ""));
        answer += p.string() + "\n";
    }
    const fs::path backslashed = src / "C:\\disks\\bs.adf";
    put(backslashed, "backslashed");
    answer += backslashed.string() + "\n";
    // The folder's own disk, spelt through a detour.
    answer += (amiga / ".." / "amiga" / "own.adf").string() + "\n";
    put(src / "ninth.adf", "ninth");
    answer += (src / "ninth.adf").string() + "\n";
    put(list, answer);
    fake_zenity(false);

    add_amiga_disks();

    EXPECT_EQ(vt::slurp((amiga / "samples.adf").string()), image);
    for (int i = 0; i < 5; i++)
        EXPECT_EQ(vt::slurp((amiga / numbered("d", i, ".adf")).string()), numbered("disk ", i, ""));
    EXPECT_EQ(vt::slurp((amiga / "bs.adf").string()), "backslashed");
    EXPECT_EQ(vt::slurp((amiga / "own.adf").string()), image) << "the folder's own disk is left whole";
    EXPECT_FALSE(fs::exists(amiga / "ninth.adf")) << "only eight files are taken";
    int files = 0;
    for (const auto& e : fs::directory_iterator(amiga)) files += e.is_regular_file();
    EXPECT_EQ(files, 8) << "no temporary files are left behind";
    EXPECT_GT(amiga_sample_count(), 0);
    char want[128];
    std::snprintf(want, sizeof want, "Amiga disks: %d sound samples, %d songs found", amiga_sample_count(),
                  amiga_module_count());
    EXPECT_STREQ(osd, want);
}

// A disk that cannot be copied (writes failing as on a full disk, or a
// chosen file that cannot be read) fails the import: it says so and the
// catalogue in use is kept, not rebuilt from what did arrive.
TEST_F(Import, AFailedCopyFailsTheImportAndKeepsTheCatalogue) {
    const kit::SampleDisk disk;
    put(src / "samples.adf", std::string(disk.image.begin(), disk.image.end()));
    put(list, (src / "samples.adf").string() + "\n");
    fake_zenity(false);
    add_amiga_disks();
    const int samples = amiga_sample_count(), songs = amiga_module_count();
    ASSERT_GT(samples, 0);

    put(src / "junk.adf", "not a disk");
    ASSERT_EQ(mkfifo((src / "pipe.adf").c_str(), 0600), 0);
    struct Case {
        const char* what;
        std::string answer;
        bool fail_writes;
        const char* said;
    } cases[] = {
        {"disk full", (src / "junk.adf").string() + "\n", true,
         "Amiga disks: the import failed, junk.adf could not be copied (is the disk full?)"},
        {"unreadable", (src / "junk.adf").string() + "\n" + (src / "pipe.adf").string() + "\n", false,
         "Amiga disks: the import failed, pipe.adf could not be read"},
    };
    for (const Case& c : cases) {
        put(list, c.answer);
        // 0 when the message and the catalogue are right.
        const int r = vt::in_child([&] {
            add_amiga_disks();
            if (std::strcmp(osd, c.said) != 0) {
                std::fprintf(stderr, "said: %s\n", osd);
                return 1;
            }
            return amiga_sample_count() == samples && amiga_module_count() == songs ? 0 : 2;
        }, 30, c.fail_writes);
        EXPECT_EQ(r, 0) << c.what;
    }
    for (const auto& e : fs::directory_iterator(amiga))
        EXPECT_EQ(e.path().extension(), ".adf") << "no temporary file is left: " << e.path();
}

TEST_F(Import, NoSamplesSaysSo) {
    put(src / "junk.adf", "not a disk");
    put(list, (src / "junk.adf").string() + "\n");
    fake_zenity(false);
    add_amiga_disks();
    EXPECT_EQ(vt::slurp((amiga / "junk.adf").string()), "not a disk");
    EXPECT_STREQ(osd, "No Amiga Sarnel Vantor samples found on those disks");
}

// A dialog that fails is no dialog: nothing is copied, and the folder the
// disks go in is named as when none can be shown at all.
TEST_F(Import, AFailingDialogCopiesNothingAndNamesTheFolder) {
    put(src / "samples.adf", "x");
    put(list, (src / "samples.adf").string() + "\n");
    fake_zenity(true);
    add_amiga_disks();
    EXPECT_FALSE(fs::exists(amiga / "samples.adf"));
    EXPECT_EQ(std::string(osd), "Put the Amiga disk images (.adf) in " + amiga.string() + "/ and press Enter again");
    EXPECT_EQ(running, 0);
}

// Where no dialog can be shown (no zenity at all), the action names the
// folder the disks go in, makes it, and each press looks in it again.
TEST_F(Import, WithoutADialogTheFolderIsNamedAndLookedInAgain) {
    const std::string path = std::getenv("PATH");
    setenv("PATH", bin.string().c_str(), 1);
    ASSERT_FALSE(fs::exists(amiga));
    add_amiga_disks();
    EXPECT_TRUE(fs::is_directory(amiga));
    EXPECT_EQ(std::string(osd), "Put the Amiga disk images (.adf) in " + amiga.string() + "/ and press Enter again");
    const kit::SampleDisk disk;
    put(amiga / "disk1.adf", std::string(disk.image.begin(), disk.image.end()));
    add_amiga_disks();
    setenv("PATH", path.c_str(), 1);
    EXPECT_GT(amiga_sample_count(), 0);
    char want[96];
    std::snprintf(want, sizeof want, "Amiga disks: %d sound samples, %d songs found", amiga_sample_count(),
                  amiga_module_count());
    EXPECT_STREQ(osd, want);
    EXPECT_EQ(running, 0);
}

// With no settings folder there is nowhere to copy disks to: the action
// says so before any dialog, and whatever a dialog would have answered,
// nothing is copied and no folder is named.
TEST_F(Import, WithoutASettingsFolderNoDialogShowsAndNothingIsCopied) {
    const kit::SampleDisk disk;
    put(src / "samples.adf", std::string(disk.image.begin(), disk.image.end()));
    put(list, (src / "samples.adf").string() + "\n");
    fake_zenity(false);
    // The stand-in zenity leaves a mark when it is asked for a dialog.
    const fs::path mark = fs::path(tmp.path) / "asked";
    put(bin / "zenity", "#!/bin/sh\nif [ \"$1\" = --version ]; then echo 3.44.0; exit 0; fi\ntouch \"" + mark.string() +
                            "\"\ncat \"$FAKE_ZENITY_ANSWER\"\n");
    shell_set_pref((std::string(os_nowhere()) + "SarnelVantorHD/").c_str());
    pref_none = 1;
    add_amiga_disks();
    pref_none = 0;
    EXPECT_STREQ(osd, "There is no settings folder to copy Amiga disks into: none can be added");
    EXPECT_FALSE(fs::exists(mark)) << "a dialog was shown";
    EXPECT_EQ(amiga_sample_count(), 0);
    EXPECT_EQ(running, 0);
}

}  // namespace
