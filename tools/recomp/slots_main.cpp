// recomp_slots: which dump goes into which game slot. The build runs it over
// the dump folder at every build (cmake/VantorRoms.cmake says what it
// writes); it is a program rather than CMake list code because a folder can
// hold any name (";", an unbalanced "[", a newline) and any kind of entry
// (a FIFO, a dangling link, a link to a device), and none of them may stop
// the build or cost the good dump beside it.
//
//   recomp_slots --dir FOLDER --out FOLDER --slot PREFIX=PATCHFILE...
//
// Every entry that is not a readable regular file of dump size is skipped
// and reported once with its reason; only two dumps for one game, or one
// dump that fits two games, stop the build (exit status 1), as do patch
// files without expect rows and outputs that cannot be written. It reads
// each entry once through the safe whole-file reader, and what it read is
// what lands in the slot: the entry cannot be swapped in between.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "common/files.h"
#include "common/os.h"
#include "common/utf8_path.h"
#include "tools/recomp/datafile.h"

namespace fs = std::filesystem;

namespace {

// A dump's size range, as the program accepts dumps (shell/roms.h).
constexpr uint64_t kDumpMin = 131072, kDumpMax = 4194304;
// Hints are one row per address the interpreter ever ran; the program
// keeps its own hints file under the same limit.
constexpr uint64_t kHintsMax = 1u << 20;

struct Slot {
    std::string prefix;          // file names in the output folder: <prefix>.bin, <prefix>.hints
    std::string game;            // the patch file's name without extension: <game>.hints
    recomp::Patches patches;
    std::vector<uint8_t> dump;   // the dump taken for this slot (empty: none)
    std::string dump_path;
    std::vector<uint8_t> hints;
};

std::vector<Slot> slots;
// What the build did with each entry: every line for roms.txt (scripts/run.sh
// shows it), the skipped would-be dumps for skipped.txt (the launcher says
// that a file was skipped).
std::string report, skipped;

void say(const std::string& line, bool is_skipped) {
    std::fprintf(stderr, "roms: %s\n", line.c_str());
    report += line + "\n";
    if (is_skipped) skipped += line + "\n";
}

// A name as one line of the report: control characters (a newline in a
// name would read as two entries) are written as \xNN.
std::string shown(const std::string& name) {
    std::string s;
    for (unsigned char c : name) {
        if (c < 0x20 || c == 0x7F) {
            char b[8];
            std::snprintf(b, sizeof b, "\\x%02X", c);
            s += b;
        } else {
            s += (char)c;
        }
    }
    return s;
}

std::string kind_of(fs::file_type t) {
    switch (t) {
    case fs::file_type::directory: return "a folder";
    case fs::file_type::fifo: return "a FIFO";
    case fs::file_type::block:
    case fs::file_type::character: return "a device";
    case fs::file_type::socket: return "a socket";
    default: return "not a regular file";
    }
}

// Why the reader refused an entry, in a few words for the report; *folder
// is set for a folder (or a link to one).
std::string refusal(const std::string& path, int status, int open_errno, bool* folder) {
    *folder = false;
    const fs::path p = utf8_path(path);
    std::error_code lec, ec;
    const bool link = fs::symlink_status(p, lec).type() == fs::file_type::symlink;
    const fs::file_status st = fs::status(p, ec);
    const std::string to = link ? "a link to " : "";
    if (status == FILE_NOT_REGULAR) {
        *folder = !ec && st.type() == fs::file_type::directory;
        return ec ? "not a regular file" : to + kind_of(st.type());
    }
    if (status == FILE_BAD_SIZE) {
        const uintmax_t n = fs::file_size(p, ec);
        return ec ? "its size cannot be read" : std::to_string(n) + " bytes";
    }
    if (status == FILE_MISSING) {
        if (link && ec == std::errc::too_many_symbolic_link_levels) return "a link loop";
        if (link && ec == std::errc::no_such_file_or_directory) return "a link to nothing";
        return open_errno ? std::generic_category().message(open_errno) : "it cannot be opened";
    }
    return "a read failed";
}

// The entries of the folder, sorted by their bytes; false when it cannot be
// listed (why in *err; no such folder leaves *err empty).
bool list_folder(const std::string& dir, std::vector<std::string>& names, std::string* err) {
    std::error_code ec;
    const fs::path d = utf8_path(dir);
    if (!fs::is_directory(d, ec)) {
        err->clear();
        if (fs::exists(fs::symlink_status(d, ec))) *err = "not a folder";
        return false;
    }
    fs::directory_iterator it(d, ec), end;
    for (; !ec && it != end; it.increment(ec)) names.push_back(path_utf8(it->path().filename()));
    if (ec) {
        *err = ec.message();
        return false;
    }
    std::sort(names.begin(), names.end());
    return true;
}

bool ends_with(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// A game's hints, taken only from a readable regular file.
void take_hints(Slot& s, const std::string& path, const std::string& name) {
    uint8_t* data = nullptr;
    uint64_t n = 0;
    errno = 0;
    const int st = file_read_all(path.c_str(), 0, kHintsMax, &data, &n);
    const int open_errno = errno;
    if (st == FILE_OK) {
        s.hints.assign(data, data + n);
        std::free(data);
        return;
    }
    bool folder = false;
    std::string why = refusal(path, st, open_errno, &folder);
    if (st == FILE_BAD_SIZE) why += ", hints are at most " + std::to_string(kHintsMax);
    say(shown(name) + ": not used as hints (" + why + ")", false);
}

// 0 when the entry was taken or skipped, 1 when it stops the build.
int take_dump(const std::string& path, const std::string& name) {
    uint8_t* data = nullptr;
    uint64_t n = 0;
    errno = 0;
    const int st = file_read_all(path.c_str(), kDumpMin, kDumpMax, &data, &n);
    const int open_errno = errno;
    if (st != FILE_OK) {
        bool folder = false;
        const std::string why = refusal(path, st, open_errno, &folder);
        if (st == FILE_BAD_SIZE)
            say(shown(name) + ": not a dump of a supported game, skipped (" + why + ", a dump is " +
                    std::to_string(kDumpMin) + " to " + std::to_string(kDumpMax) + ")",
                true);
        else if (st == FILE_NOT_REGULAR)
            // A folder is no would-be dump: reported, not counted as a skipped file.
            say(shown(name) + ": not a regular file, skipped (" + why + ")", !folder);
        else
            say(shown(name) + ": cannot be read, skipped (" + why + ")", true);
        return 0;
    }
    std::vector<Slot*> hits;
    std::string unused;
    for (Slot& s : slots)
        if (recomp::check_patch_sites(s.patches, data, (size_t)n, unused)) hits.push_back(&s);
    if (hits.empty()) {
        std::free(data);
        say(shown(name) + ": not a dump of a supported game, skipped (no game's code at its patch sites)", true);
        return 0;
    }
    if (hits.size() > 1) {
        std::free(data);
        std::string games;
        for (const Slot* s : hits) games += (games.empty() ? "" : ", ") + s->game;
        std::fprintf(stderr, "roms: %s fits more than one game (%s)\n", shown(name).c_str(), games.c_str());
        return 1;
    }
    Slot& s = *hits[0];
    if (!s.dump_path.empty()) {
        std::free(data);
        std::fprintf(stderr, "roms: two dumps for one game: %s and %s\n", shown(s.dump_path).c_str(),
                     shown(path).c_str());
        return 1;
    }
    s.dump.assign(data, data + n);
    s.dump_path = path;
    std::free(data);
    say(shown(name) + ": taken for " + s.game, false);
    return 0;
}

// Rewritten only when the bytes change, so nothing downstream rebuilds
// otherwise; whole or not at all.
bool write_if_changed(const std::string& path, const void* bytes, size_t size) {
    uint8_t* old = nullptr;
    uint64_t n = 0;
    if (file_read_all(path.c_str(), 0, std::max<uint64_t>(kDumpMax, size), &old, &n) == FILE_OK) {
        const bool same = n == size && (size == 0 || std::memcmp(old, bytes, size) == 0);
        std::free(old);
        if (same) return true;
    }
    if (file_replace_bytes(path.c_str(), bytes, size) == 1) return true;
    std::fprintf(stderr, "roms: cannot write %s\n", path.c_str());
    return false;
}

int usage() {
    std::fprintf(stderr, "usage: recomp_slots --dir FOLDER --out FOLDER --slot PREFIX=PATCHFILE...\n");
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    os_utf8_args(&argc, &argv);
    std::string dir, out;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (i + 1 >= argc) return usage();
        const std::string v = argv[++i];
        if (a == "--dir") dir = v;
        else if (a == "--out") out = v;
        else if (a == "--slot") {
            const size_t eq = v.find('=');
            if (eq == 0 || eq == std::string::npos) return usage();
            Slot s;
            s.prefix = v.substr(0, eq);
            const std::string file = v.substr(eq + 1);
            s.game = path_utf8(utf8_path(file).stem());
            std::string err;
            if (!recomp::load_patches(file, s.patches, err)) {
                std::fprintf(stderr, "roms: %s\n", err.c_str());
                return 1;
            }
            if (s.patches.expects.empty()) {
                std::fprintf(stderr, "roms: %s: no expect rows, so no dump could be recognised\n", file.c_str());
                return 1;
            }
            slots.push_back(std::move(s));
        } else return usage();
    }
    if (dir.empty() || out.empty() || slots.empty()) return usage();

    std::vector<std::string> names;
    std::string err;
    int candidates = 0;
    if (list_folder(dir, names, &err)) {
        for (const std::string& name : names) {
            const std::string path = path_utf8(utf8_path(dir) / utf8_path(name));
            if (ends_with(name, ".hints")) {
                // Never a dump; the games' own hints files feed their translation.
                for (Slot& s : slots)
                    if (name == s.game + ".hints") take_hints(s, path, name);
                continue;
            }
            if (name[0] == '.') continue;
            ++candidates;
            if (take_dump(path, name) != 0) return 1;
        }
    } else if (!err.empty()) {
        say("the dump folder " + shown(dir) + " cannot be read (" + err + "): every game is built without its dump",
            false);
    }
    if (candidates == 0 && err.empty())
        say("no files in " + shown(dir) + ": every game is built without its dump", false);
    for (const Slot& s : slots)
        if (s.dump_path.empty()) report += s.game + ": no dump\n";

    std::error_code ec;
    fs::create_directories(utf8_path(out), ec);
    for (const Slot& s : slots) {
        const std::string base = path_utf8(utf8_path(out) / utf8_path(s.prefix));
        if (!write_if_changed(base + ".bin", s.dump.data(), s.dump.size()) ||
            !write_if_changed(base + ".hints", s.hints.data(), s.hints.size()))
            return 1;
    }
    const std::string o = path_utf8(utf8_path(out));
    if (!write_if_changed(o + "/roms.txt", report.data(), report.size()) ||
        !write_if_changed(o + "/skipped.txt", skipped.data(), skipped.size()))
        return 1;
    return 0;
}
