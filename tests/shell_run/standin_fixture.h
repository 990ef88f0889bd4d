// The stand-in fixture shared by the program tests that run vantorium on
// the stand-in cartridges: a throw-away settings folder, the program and
// the first slot's stand-in dump (tests skip when the slot holds another).
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <SDL3/SDL.h>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "machine/game.h"
#include "shell/machine_api.h"
#include "shell/roms.h"
#include "tests/support/testdata.h"

namespace fs = std::filesystem;

namespace standin_run {

inline std::string standin(const char* id) {
#ifdef STANDIN_DIR
    return std::string(STANDIN_DIR) + "/" + id + ".bin";
#else
    (void)id;
    return "";
#endif
}

// A folder path of exactly n bytes under base: names of at most 200 bytes
// of fill, so that each is one the file system takes.
inline std::string path_of_length(const std::string& base, size_t n, char fill = 'd') {
    std::string p = base;
    while (p.size() + 1 < n) {
        const size_t rem = n - p.size() - 1;
        size_t part = rem > 200 ? 200 : rem;
        if (rem - part == 1) part--;  // never leave one byte: "/" alone is no name
        p += '/';
        p.append(part, fill);
    }
    return p;
}

inline std::string slurp(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// The names in a folder, sorted; none when it cannot be listed.
inline std::vector<std::string> names_in(const fs::path& dir) {
    std::vector<std::string> v;
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
        v.push_back(it->path().filename().string());
    std::sort(v.begin(), v.end());
    return v;
}

// The colour at a point of a screenshot (fractions of its size), 0xRRGGBB;
// all ones when the picture cannot be read.
inline uint32_t pixel_at(const fs::path& bmp, float fx, float fy) {
    SDL_Surface* raw = SDL_LoadBMP(bmp.string().c_str());
    if (!raw) return 0xFFFFFFFFu;
    SDL_Surface* s = SDL_ConvertSurface(raw, SDL_PIXELFORMAT_XRGB8888);
    SDL_DestroySurface(raw);
    const int x = (int)(fx * (float)s->w), y = (int)(fy * (float)s->h);
    const uint32_t v = ((const uint32_t*)((const uint8_t*)s->pixels + y * s->pitch))[x] & 0xFFFFFF;
    SDL_DestroySurface(s);
    return v;
}

struct Standin : ::testing::Test {
    fs::path root;
    std::string exe, rom;
    void SetUp() override {
        rom = standin("sarnel");
        const GameInfo* g = rom.empty() ? nullptr : identify_file(rom.c_str());
        if (!g) GTEST_SKIP() << "the first slot does not hold the stand-in cartridge";
        root = fs::temp_directory_path() /
               ("vantor_standin_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root);
        fs::create_directories(root / "data");
        fs::create_directories(root / "shots");
        exe = vt::binary_dir() + "/shell/vantorium";
    }
    void TearDown() override {
        if (!root.empty() && !std::getenv("VANTOR_KEEP_SHOTS")) fs::remove_all(root);
    }
    vt::RunResult run(std::vector<std::string> args, std::vector<std::string> env = {}) {
        args.insert(args.begin(), exe);
        env.push_back("XDG_DATA_HOME=" + (root / "data").string());
        env.push_back("SDL_AUDIO_DRIVER=dummy");
        return vt::run(args, env);
    }
    fs::path home_copy() const { return root / "data" / "SarnelVantorHD" / "roms" / "sarnel.bin"; }
};

}  // namespace standin_run
