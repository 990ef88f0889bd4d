// The fixture of the spent-keys runs: the program on the stand-in
// cartridge with scripted keys and gamepad buttons (--key), every emulated
// frame saved, the stand-in's pad rows read off a frame picture, and the
// Amiga disks some screens need. Skipped when the slots hold something else.
#pragma once
#include <cstdio>
#include <map>

#include "tests/amiga/kit/standard_set.h"
#include "tests/shell_run/standin_fixture.h"

namespace spent_keys {

using standin_run::Standin;

inline fs::path frames_dir(const fs::path& root) { return root / "frames"; }

// The rows of the stand-in's title scene that show the pad byte (cell row
// 10) and the flying flag (cell row 12), from one frame picture.
inline std::string pad_rows(const fs::path& bmp) {
    SDL_Surface* raw = SDL_LoadBMP(bmp.string().c_str());
    if (!raw) return "";
    SDL_Surface* s = SDL_ConvertSurface(raw, SDL_PIXELFORMAT_XRGB8888);
    SDL_DestroySurface(raw);
    std::string out;
    for (int y = 80; y < 104 && y < s->h; y++)
        out.append(static_cast<const char*>(s->pixels) + (size_t)y * (size_t)s->pitch, (size_t)s->w * 4);
    SDL_DestroySurface(s);
    return out;
}

// Every frame picture of a run, by frame number.
inline std::map<int, fs::path> frame_files(const fs::path& dir) {
    std::map<int, fs::path> files;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir, ec)) {
        int n = 0;
        if (std::sscanf(e.path().filename().string().c_str(), "frame_%d.bmp", &n) == 1) files[n] = e.path();
    }
    return files;
}

struct SpentKeys : Standin {
    using Bytes = kit::Bytes;
    std::vector<std::string> args;
    fs::path folder() const { return root / "data" / "SarnelVantorHD"; }
    void key(int t, const std::string& what) {
        args.push_back("--key");
        args.push_back(std::to_string(t) + ":" + what);
    }
    // A person's key press: down at t0, the key's repeats every other pass,
    // up at t1.
    void hold(int t0, int t1, const std::string& name) {
        key(t0, "+" + name);
        for (int t = t0 + 2; t < t1; t += 2) key(t, "*" + name);
        key(t1, "-" + name);
    }
    // A person's press of a button of the run's virtual gamepad, by its
    // SDL name: down at t0, up at t1.
    void button(int t0, int t1, const std::string& name) {
        key(t0, "+Pad " + name);
        key(t1, "-Pad " + name);
    }
    void shot(int t, const fs::path& p) {
        args.push_back("--screen-shot");
        args.push_back(std::to_string(t) + ":" + p.string());
    }
    // Runs with every emulated frame saved.
    vt::RunResult run_frames(int passes, bool with_rom, std::vector<std::string> env = {}) {
        fs::remove_all(frames_dir(root));
        fs::create_directories(frames_dir(root));
        std::vector<std::string> a = {"--frames", std::to_string(passes), "--shot-every", "1", frames_dir(root).string()};
        a.insert(a.end(), args.begin(), args.end());
        if (with_rom) a.push_back(rom);
        return run(a, env);
    }
    // The pad rows of every frame of the stand-in's title with nothing
    // pressed. The first frames still set the scene up; later ones all look
    // like the last.
    std::map<int, std::string> idle;
    void record_idle() {
        args.clear();
        ASSERT_EQ(run_frames(12, true).status, 0);
        idle.clear();
        for (const auto& [n, path] : frame_files(frames_dir(root))) idle[n] = pad_rows(path);
        ASSERT_GE(idle.size(), 10u);
    }
    std::string idle_at(int n) { return n < idle.rbegin()->first ? idle[n] : idle.rbegin()->second; }
    void write_disks() {
        Bytes code;
        ASSERT_TRUE(vt::read_file(std::string(AVM_BIN_DIR) + "/avm_movie.bin", code));
        const std::vector<Bytes> set = kit::standard_set(code, 0);
        fs::create_directories(folder() / "amiga");
        for (size_t i = 0; i < set.size(); i++)
            std::ofstream(folder() / "amiga" / ("disk" + std::to_string(i + 1) + ".adf"), std::ios::binary)
                .write(reinterpret_cast<const char*>(set[i].data()), (std::streamsize)set[i].size());
    }
};

}  // namespace spent_keys
