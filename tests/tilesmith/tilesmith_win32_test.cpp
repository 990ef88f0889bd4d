// The builder as Windows runs it (under Wine): folders whose names hold
// letters outside the ANSI code page, as a user's profile folder may, get
// every image and the progress file, whatever the letters.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <stb_image_write.h>

#include "common/files.h"
#include "common/utf8_path.h"

namespace fs = std::filesystem;

namespace {

// A leading slash is put on drive Z:, where Wine shows the Unix root, so "/a/b" becomes "Z:\a\b";
// other paths only have their slashes turned.
std::wstring win_path(std::string p) {
    if (!p.empty() && p[0] == '/') p = "Z:" + p;
    for (char& c : p)
        if (c == '/') c = '\\';
    return utf8_path(p).wstring();
}

// Encodes the picture in memory and saves it through the UTF-8 file helper, so the test's own
// input does not depend on the code page. A failed save ends only this helper; the calling test
// goes on.
void write_png(const fs::path& p, int w, int h) {
    std::vector<unsigned char> px((size_t)w * h * 4), png;
    for (int i = 0; i < w * h; i++) {
        const bool on = (i % w) > (i / w);
        px[(size_t)i * 4 + 0] = on ? 200 : 20;
        px[(size_t)i * 4 + 1] = 60;
        px[(size_t)i * 4 + 2] = on ? 40 : 180;
        px[(size_t)i * 4 + 3] = 255;
    }
    stbi_write_png_to_func(
        [](void* ctx, void* data, int size) {
            auto* out = static_cast<std::vector<unsigned char>*>(ctx);
            out->insert(out->end(), (unsigned char*)data, (unsigned char*)data + size);
        },
        &png, w, h, 4, px.data(), w * 4);
    ASSERT_EQ(file_replace_bytes(path_utf8(p).c_str(), png.data(), png.size()), 1);
}

DWORD run_tool(const fs::path& dump, const fs::path& pack) {
    // Each folder ends in two backslashes before its closing quote: Windows argument parsing reads
    // the pair as one backslash and lets the quote close. A single one would escape the quote and
    // run both folders together.
    std::wstring cmd = L"\"" + win_path(TILESMITH_EXE) + L"\" \"" + dump.wstring() + L"\\\\\" \"" + pack.wstring() +
                       L"\\\\\"";
    STARTUPINFOW si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi = {};
    if (!CreateProcessW(nullptr, &cmd[0], nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr, &si, &pi))
        return 0xFFFFFFFFu;
    WaitForSingleObject(pi.hProcess, 120000);
    // Stays if the exit code cannot be read, apart from 0xFFFFFFFF for a tool that never started.
    // A tool still running after the two minutes gives STILL_ACTIVE (259), so none of these passes
    // for success.
    DWORD code = 0xFFFFFFFEu;
    GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return code;
}

}  // namespace

TEST(TilesmithWin32, FoldersWithLettersOutsideTheCodePageGetEveryImage) {
    // Process id and tick count keep this folder apart from other runs; the folder count below
    // relies on it starting empty.
    const fs::path base =
        fs::temp_directory_path() / ("vantor_ts_" + std::to_string(GetCurrentProcessId()) + "_" +
                                     std::to_string(GetTickCount64()));
    struct Case {
        const char* name;
        // A hex digit typed right after an escape would be read as part of it.
        const char* folder;  // UTF-8
    } cases[] = {
        {"Latin-1", "Ren\xC3\xA9 M\xC3\xBCller"},
        {"Greek", "\xCE\x95\xCE\xBB\xCE\xAD\xCE\xBD\xCE\xB7"},
        {"Japanese", "\xE3\x83\xA6\xE3\x83\xBC\xE3\x82\xB6\xE3\x83\xBC"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path user = base / utf8_path(c.folder);
        const fs::path dump = user / "hd_dump" / "sarnel", pack = user / "packs" / "sarnel";
        fs::create_directories(dump);
        write_png(dump / "0123456789ABCDEF.png", 8, 8);
        write_png(dump / "spr_0001.png", 16, 8);
        ASSERT_EQ(file_replace_bytes(path_utf8(dump / "palettes.txt").c_str(), "0\n", 2), 1);
        EXPECT_EQ(run_tool(dump, pack), 0u);
        for (const char* f : {"0123456789ABCDEF.png", "spr_0001.png", "palettes.txt"})
            EXPECT_TRUE(fs::is_regular_file(pack / f)) << f;
        EXPECT_EQ(fs::file_size(pack / "0123456789ABCDEF.png") > 8, true);
        uint8_t* text = nullptr;
        uint64_t n = 0;
        ASSERT_EQ(file_read_all(path_utf8(pack / "progress.txt").c_str(), 0, 4096, &text, &n), FILE_OK);
        EXPECT_EQ(std::string((const char*)text, (size_t)n), "1 1 done\n");
        std::free(text);
        // Nothing under a mangled name beside the real folder.
        int entries = 0;
        for (const auto& e : fs::directory_iterator(base)) entries += e.is_directory();
        // Earlier cases' folders stay, so the third case expects 3. The index comes from the
        // element's address, so c must remain a reference.
        EXPECT_EQ(entries, (int)(&c - cases) + 1);
    }
    std::error_code ec;
    // With an error code given, failed cleanup does not throw.
    fs::remove_all(base, ec);
}
