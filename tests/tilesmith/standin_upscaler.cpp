// A stand-in for the outside AI upscaler with its command line
// (-i in -o out -m models -n name -s 4 -f png). The name picks the
// behaviour: "ok" writes each input 4x with its colours inverted, "x2" at 2x,
// "fail-files" like ok but exits 1, "fail-empty" exits 1 writing nothing,
// "hang" sleeps until killed, "killed" dies by a signal writing nothing.
// With STANDIN_UPSCALER_LOG set it appends its pid, argv and the pack's
// progress.txt there; with STANDIN_UPSCALER_KEEP set it copies each input
// into that folder.
#include <unistd.h>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <stb_image.h>
#include <stb_image_write.h>

namespace fs = std::filesystem;

int main(int argc, char** argv) {
    std::string in, out, name;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "-i")) in = argv[i + 1];
        if (!std::strcmp(argv[i], "-o")) out = argv[i + 1];
        if (!std::strcmp(argv[i], "-n")) name = argv[i + 1];
    }
    if (const char* log = std::getenv("STANDIN_UPSCALER_LOG")) {
        std::ostringstream s;
        s << "run " << getpid() << "\n";
        std::ifstream pf(fs::path(in).parent_path().parent_path() / "progress.txt");
        std::string line;
        std::getline(pf, line);
        s << "progress " << line << "\n";
        for (int i = 1; i < argc; i++) s << "arg " << argv[i] << "\n";
        s << "end\n";
        std::ofstream(log, std::ios::app) << s.str();
    }
    if (name == "hang")
        for (;;) pause();
    if (name == "fail-empty") return 1;
    if (name == "killed") raise(SIGKILL);
    const int factor = name == "x2" ? 2 : 4;

    std::vector<fs::path> inputs;
    for (const auto& e : fs::directory_iterator(in)) inputs.push_back(e.path());
    for (const auto& p : inputs) {
        if (const char* keep = std::getenv("STANDIN_UPSCALER_KEEP"))
            fs::copy_file(p, fs::path(keep) / p.filename(), fs::copy_options::overwrite_existing);
        int w = 0, h = 0, c = 0;
        unsigned char* px = stbi_load(p.c_str(), &w, &h, &c, 3);
        if (!px) continue;
        const int ow = w * factor, oh = h * factor;
        std::vector<unsigned char> o((size_t)ow * oh * 3);
        for (int y = 0; y < oh; y++)
            for (int x = 0; x < ow; x++)
                for (int k = 0; k < 3; k++)
                    o[((size_t)y * ow + x) * 3 + k] = (unsigned char)(255 - px[((size_t)(y / factor) * w + x / factor) * 3 + k]);
        stbi_image_free(px);
        stbi_write_png((fs::path(out) / p.filename()).c_str(), ow, oh, 3, o.data(), ow * 3);
    }
    return name == "fail-files" ? 1 : 0;
}
