// recomp: translates a 68000 cartridge dump into C++ routines at build time.
//
//   recomp --prefix sa --out DIR [--rom FILE] [--hints FILE]... [--config FILE]...
//          [--patches FILE]... [--files N] [--report FILE]
//
// Without --rom, or when the file does not exist, it writes an empty lookup
// and an empty digest so the program still links. Files are rewritten only
// when their text changes. Exit status 0 on success, 1 on any error.
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/files.h"
#include "tools/recomp/datafile.h"
#include "tools/recomp/discover.h"
#include "tools/recomp/emit.h"
#include "tools/recomp/partition.h"
#include "tools/recomp/sha1.h"

namespace {

bool write_if_changed(const std::string& path, const std::string& text) {
    std::ifstream in(path, std::ios::binary);
    if (in) {
        std::ostringstream ss;
        ss << in.rdbuf();
        if (ss.str() == text) return true;
    }
    // A failed or interrupted write must not leave a cut file that the next
    // build takes for up to date.
    return file_replace_bytes(path.c_str(), text.data(), text.size()) == 1;
}

int usage() {
    std::fprintf(stderr, "usage: recomp --prefix P --out DIR [--rom FILE] [--hints FILE]... [--config FILE]...\n"
                         "              [--patches FILE]... [--files N] [--report FILE]\n");
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    std::string rom, out, report;
    std::vector<std::string> hints, patches;
    recomp::EmitOptions opt;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (i + 1 >= argc) return usage();
        std::string v = argv[++i];
        if (a == "--rom") rom = v;
        else if (a == "--out") out = v;
        else if (a == "--prefix") opt.prefix = v;
        else if (a == "--hints" || a == "--config") hints.push_back(v);
        else if (a == "--patches") patches.push_back(v);
        else if (a == "--files") opt.files = std::max(1, std::atoi(v.c_str()));
        else if (a == "--report") report = v;
        else return usage();
    }
    if (out.empty() || opt.prefix.empty()) return usage();

    std::vector<recomp::OutFile> files;
    std::vector<uint8_t> image;
    bool have_rom = false;
    if (!rom.empty()) {
        std::ifstream f(rom, std::ios::binary);
        if (f) {
            image.assign(std::istreambuf_iterator<char>(f), {});
            have_rom = !image.empty();  // an empty slot file: no dump
        }
    }
    std::string log;
    if (!have_rom) {
        files = recomp::emit_empty(opt);
        log = "no dump: empty lookup\n";
    } else {
        recomp::Hints h;
        recomp::Patches pt;
        std::string err;
        for (const auto& path : hints)
            if (!recomp::load_hints(path, h, err)) { std::fprintf(stderr, "recomp: %s\n", err.c_str()); return 1; }
        for (const auto& path : patches)
            if (!recomp::load_patches(path, pt, err)) { std::fprintf(stderr, "recomp: %s\n", err.c_str()); return 1; }
        if (!recomp::check_patch_sites(pt, image.data(), image.size(), err)) {
            std::fprintf(stderr, "recomp: %s: %s; not translated\n", rom.c_str(), err.c_str());
            return 1;
        }
        opt.sha1 = recomp::sha1_hex(image.data(), image.size());
        recomp::Program p;
        p.img.data = image.data();
        p.img.size = (uint32_t)std::min<size_t>(image.size(), 0x400000);
        bool ok = recomp::discover(p, h, pt);
        for (const auto& n : p.notes) log += "note: " + n + "\n";
        if (!ok) {
            for (const auto& e : p.errors) std::fprintf(stderr, "recomp: %s: %s\n", rom.c_str(), e.c_str());
            return 1;
        }
        // A patch row on an address the translation never reached would be
        // lost without a trace; that dump needs hints first.
        for (const auto& [addr, row] : pt.rows)
            if (!p.insns.count(addr)) {
                std::fprintf(stderr, "recomp: %s: %s: patch site 0x%06X is not reached by the translated code\n",
                             rom.c_str(), pt.game.empty() ? "dump" : pt.game.c_str(), addr);
                return 1;
            }
        recomp::Partition part = recomp::partition(p);
        if (!recomp::emit(p, part, pt, opt, files, err)) {
            std::fprintf(stderr, "recomp: %s\n", err.c_str());
            return 1;
        }
        char b[160];
        std::snprintf(b, sizeof b, "%zu instructions, %zu routines, sha1 %s\n", part.owner.size(),
                      part.routines.size(), opt.sha1.c_str());
        log = b + recomp::table_report(p) + log;
    }
    for (const auto& f : files)
        if (!write_if_changed(out + "/" + f.name, f.text)) {
            std::fprintf(stderr, "recomp: cannot write %s/%s\n", out.c_str(), f.name.c_str());
            return 1;
        }
    if (!report.empty()) write_if_changed(report, log);
    return 0;
}
