// A stand-in for the outside AI upscaler with its command line
// (-i in -o out -m models -n name -s 4 -f png). The name picks the
// behaviour: "ok" writes each input 4x with its colours inverted, "x2" at 2x,
// "fail-files" like ok but exits 1, "fail-empty" exits 1 writing nothing,
// "hang" sleeps until killed, "killed" dies by a signal writing nothing.
// With STANDIN_UPSCALER_LOG set it appends its pid, argv and the pack's
// progress.txt there; with STANDIN_UPSCALER_KEEP set it copies each input
// into that folder. Builds for Windows too (the AI pass's Win32 test), where
// "killed" ends it abnormally instead.
#ifdef _WIN32
#include <process.h>
#define getpid _getpid
#else
#include <unistd.h>
#endif
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <stb_image.h>
#include <stb_image_write.h>

#include "common/files.h"
#include "common/os.h"

namespace fs = std::filesystem;

namespace {

fs::path upath(const std::string& s) { return fs::path(std::u8string(s.begin(), s.end())); }

std::string utf8(const fs::path& p) {
    const std::u8string s = p.u8string();
    return std::string(s.begin(), s.end());
}

void append(void* ctx, void* data, int size) {
    auto* out = static_cast<std::vector<unsigned char>*>(ctx);
    out->insert(out->end(), (unsigned char*)data, (unsigned char*)data + size);
}

}  // namespace

int main(int argc, char** argv) {
    os_utf8_args(&argc, &argv);
    std::string in, out, name;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "-i")) in = argv[i + 1];
        if (!std::strcmp(argv[i], "-o")) out = argv[i + 1];
        if (!std::strcmp(argv[i], "-n")) name = argv[i + 1];
    }
    if (const char* log = std::getenv("STANDIN_UPSCALER_LOG")) {
        std::ostringstream s;
        s << "run " << getpid() << "\n";
        std::ifstream pf(upath(in).parent_path().parent_path() / "progress.txt");
        std::string line;
        std::getline(pf, line);
        s << "progress " << line << "\n";
        for (int i = 1; i < argc; i++) s << "arg " << argv[i] << "\n";
        s << "end\n";
        std::ofstream(log, std::ios::app) << s.str();
    }
    if (name == "hang")
        for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
    if (name == "fail-empty") return 1;
#ifdef _WIN32
    if (name == "killed") std::abort();
#else
    if (name == "killed") raise(SIGKILL);
#endif
    const int factor = name == "x2" ? 2 : 4;

    std::vector<fs::path> inputs;
    for (const auto& e : fs::directory_iterator(upath(in))) inputs.push_back(e.path());
    for (const auto& p : inputs) {
        if (const char* keep = std::getenv("STANDIN_UPSCALER_KEEP"))
            fs::copy_file(p, fs::path(keep) / p.filename(), fs::copy_options::overwrite_existing);
        int w = 0, h = 0, c = 0;
        uint8_t* file = nullptr;
        uint64_t size = 0;
        if (file_read_all(utf8(p).c_str(), 0, 64u << 20, &file, &size) != FILE_OK) continue;
        unsigned char* px = stbi_load_from_memory(file, (int)size, &w, &h, &c, 3);
        std::free(file);
        if (!px) continue;
        const int ow = w * factor, oh = h * factor;
        std::vector<unsigned char> o((size_t)ow * oh * 3);
        for (int y = 0; y < oh; y++)
            for (int x = 0; x < ow; x++)
                for (int k = 0; k < 3; k++)
                    o[((size_t)y * ow + x) * 3 + k] = (unsigned char)(255 - px[((size_t)(y / factor) * w + x / factor) * 3 + k]);
        stbi_image_free(px);
        std::vector<unsigned char> png;
        stbi_write_png_to_func(append, &png, ow, oh, 3, o.data(), ow * 3);
        file_replace_bytes(utf8(upath(out) / p.filename()).c_str(), png.data(), png.size());
    }
    return name == "fail-files" ? 1 : 0;
}
