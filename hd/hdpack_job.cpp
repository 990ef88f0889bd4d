#include "hd/hdpack_job.h"

#include <SDL3/SDL.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/files.h"
#include "common/os.h"
#include "hd/hdpack.h"
#include "hd/hdpack_file.h"
#include "common/utf8_path.h"

namespace {

#ifdef _WIN32
const char* const BUILDER_NAME = "tilesmith.exe";
// The Vulkan upscaler first; else the CPU one, whose launcher is a script.
const char* const UPSCALER_NAMES[] = {"ai\\realesrgan-ncnn-vulkan.exe", "ai\\realesrgan-ncnn-vulkan.cmd"};
#else
const char* const BUILDER_NAME = "tilesmith";
const char* const UPSCALER_NAMES[] = {"ai/realesrgan-ncnn-vulkan"};
#endif
// What runs our CPU upscaler's script when its launcher names no Node.js of
// its own: the one the PATH gives (the Windows launcher runs it so).
const char* const NODE_NAME = "node";
// The line by which a launcher names the Node.js it runs, the path in
// double quotes (the Linux launcher runs the one the build found).
const char NODE_LINE[] = "node=\"";
// A launcher is a few lines; anything longer is no launcher of ours.
constexpr uint64_t LAUNCHER_MAX_BYTES = 64 * 1024;

// Tour frames a campaign pass is expected to need, for the progress bar.
constexpr float TOUR_FRAMES_EXPECTED = 18000.0f;
constexpr int BUILDER_POLL_MS = 30;
constexpr int PROGRESS_EVERY = 10;  // polls between progress.txt reads

// A regular file the program may run, at base + name.
int program_in(const char* base, const char* name, char* out, int size) {
    if (!base || !*base) return 0;
    const int n = std::snprintf(out, (size_t)size, "%s%s", base, name);
    if (n < 0 || n >= size) return 0;
    return os_runnable(out);
}

// Our CPU upscaler is a launcher beside its script, which Node.js runs; any
// other upscaler is a program that runs on its own.
bool cpu_upscaler(const char* upscaler) {
    const std::string script = path_utf8(utf8_path(upscaler).parent_path() / "upscale.js");
    FILE* f = file_open_read(script.c_str(), UINT64_MAX, nullptr);
    if (!f) return false;
    std::fclose(f);
    return true;
}

// The Node.js the launcher at upscaler names on its node= line; false when
// it names none (it then runs the one on the PATH) or cannot be read.
bool launcher_node(const char* upscaler, std::string* node) {
    uint64_t n = 0;
    uint8_t* bytes = nullptr;
    if (file_read_all(upscaler, 0, LAUNCHER_MAX_BYTES, &bytes, &n) != FILE_OK) return false;
    const char* p = (const char*)bytes;
    const char* const end = p + n;
    bool found = false;
    const size_t tag = sizeof NODE_LINE - 1;
    while (p < end && !found) {
        const char* nl = (const char*)std::memchr(p, '\n', (size_t)(end - p));
        const char* e = nl ? nl : end;
        if (e > p && e[-1] == '\r') e--;
        if ((size_t)(e - p) > tag + 1 && std::memcmp(p, NODE_LINE, tag) == 0 && e[-1] == '"') {
            node->assign(p + tag, (size_t)(e - 1 - (p + tag)));
            found = true;
        }
        p = nl ? nl + 1 : end;
    }
    std::free(bytes);
    return found;
}

// What keeps the AI upscaler of the program's folder from running on this
// machine (HDJOB_AI_RUNS when nothing does): it must be present, and for our
// CPU upscaler the Node.js its launcher runs must be there (the one it
// names, else one on the PATH). out gets its path when it is present.
int upscaler_lack(const char* base, char* out, int size) {
    if (!hdjob_upscaler_path(base, out, size)) return HDJOB_AI_NO_UPSCALER;
    if (!cpu_upscaler(out)) return HDJOB_AI_RUNS;
    std::string node;
    const bool runs = launcher_node(out, &node) ? os_runnable(node.c_str()) != 0 : os_on_path(NODE_NAME) != 0;
    return runs ? HDJOB_AI_RUNS : HDJOB_AI_NO_NODE;
}

// The AI upscaler when it can run here, its path in out.
bool upscaler_that_runs(const char* base, char* out, int size) {
    return upscaler_lack(base, out, size) == HDJOB_AI_RUNS;
}

// The number in "(<word> N)" of a progress line, else fallback.
int number_in(const char* line, const char* open, int fallback) {
    const char* p = line ? std::strstr(line, open) : nullptr;
    if (!p) return fallback;
    p += std::strlen(open);
    char* end = nullptr;
    const long v = std::strtol(p, &end, 10);
    if (end == p || *end != ')' || v < INT32_MIN || v > INT32_MAX) return fallback;
    return (int)v;
}

// The builder's progress file as text; false when there is none to read.
bool read_progress(const std::string& path, std::string* line) {
    uint64_t n = 0;
    uint8_t* text = nullptr;
    if (file_read_all(path.c_str(), 0, 4096, &text, &n) != FILE_OK) return false;
    line->assign((const char*)text, (size_t)n);
    std::free(text);
    return true;
}

}  // namespace

int hdjob_load_game_packs(const char* pref, const char* base, const char* id) {
    hdpack_unload();
    const std::string sub = std::string("packs/") + id + "/";
    int count = hdpack_load((std::string(pref ? pref : "") + sub).c_str());
    if (base && *base) count += hdpack_load((std::string(base) + sub).c_str());
    return count;
}

uint16_t hdjob_extract_pad(int i, int last_answer, int tour_frames) {
    if (last_answer == 0) {
        if (i % 240 >= 8) return 0;
        return (i / 240) % 4 == 3 ? 0x20 : 0x80;  // C every fourth burst, else Start
    }
    return tour_frames < 120 ? 0x01 : 0;  // Up while the tour settles in
}

int hdjob_extract(const HdExtractHost* host, const HdExtractGame* game, int campaign, int intro_frames,
                  int campaign_frames) {
    int n = 1, passes = 1;
    if (campaign < 0) {
        n = game->campaigns < 2 ? 1 : game->campaigns;
        passes = n + 1;
    }
    for (int pass = 0; pass < passes; pass++) {
        const bool intro = campaign < 0 && pass == 0;
        const int start_campaign = campaign >= 0 ? campaign : intro ? 0 : pass - 1;
        if (!host->start_game(host->user, start_campaign)) return HDJOB_EXTRACT_NO_START;
        if (host->tour) host->tour(host->user, 1, 0);
        char text[160];
        if (intro) std::snprintf(text, sizeof text, "%s: intro and menus", game->title);
        else std::snprintf(text, sizeof text, "%s: campaign %d of %d", game->title, start_campaign + 1, n);
        char line[256];
        std::snprintf(line, sizeof line, "extract %s", text);
        host->log(host->user, line);

        const int limit = intro ? intro_frames : campaign_frames;
        int last = 0, tour_frames = 0;
        unsigned long long frames = 0;
        const char* result = nullptr;
        for (int i = 0; i < limit; i++) {
            uint16_t pad = 0;
            int h = 0;
            if (!intro) {
                pad = hdjob_extract_pad(i, last, tour_frames);
                if (!host->tour) {
                    result = "complete";
                    break;
                }
                h = host->tour(host->user, 0, host->in_play(host->user));
                if (h == 2) {
                    result = "complete";
                    break;
                }
                if (h) tour_frames++;
                last = h;
            }
            host->run_frame(host->user, pad);
            frames++;
            if (h == 1 && i % 8 == 0) host->dump_planes(host->user);
            if (i % 256 == 0) {
                float x;
                if (intro) x = (float)i / (float)(intro_frames > 0 ? intro_frames : 1);
                else if (tour_frames == 0) x = 0.1f;
                else x = 0.15f + 0.85f * (float)tour_frames / TOUR_FRAMES_EXPECTED;
                const float overall = (std::min(x, 0.99f) + (float)pass) / (float)passes;
                if (!host->progress(host->user, "Extracting graphics", text, overall)) return HDJOB_EXTRACT_CANCELLED;
            }
        }
        if (!result) result = last ? "incomplete" : "never reached the map";
        std::snprintf(line, sizeof line, "  %s: %llu frames, tour %s", text, frames, result);
        host->log(host->user, line);
    }
    return HDJOB_EXTRACT_DONE;
}

int hdjob_parse_progress(const char* line, int ai_passed, HdJobProgress* out, int on_card) {
    char* end = nullptr;
    const long done_l = std::strtol(line, &end, 10);
    if (end == line) return 0;
    const char* p = end;
    const long total_l = std::strtol(p, &end, 10);
    if (end == p || total_l <= 0 || total_l > INT32_MAX || done_l < INT32_MIN || done_l > INT32_MAX) return 0;
    const int done = (int)done_l, total = (int)total_l;
    p = end;
    while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n') p++;
    char stage[96];
    int k = 0;
    for (; *p && *p != '\n' && *p != '\r' && k < (int)sizeof stage - 1; p++) stage[k++] = *p;
    stage[k] = 0;
    const bool ai = std::strstr(stage, "AI") != nullptr;
    // The builder's fallback stage names the AI upscaler too, but xBRZ is
    // what runs then.
    const bool card = on_card && ai && std::strstr(stage, "xBRZ") == nullptr;
    std::snprintf(out->text, sizeof out->text, "%s: %d of %d%s", stage, done, total,
                  card ? " (uses your graphics card)" : "");
    const float f = (float)done / (float)total;
    out->fraction = !ai_passed ? f : ai ? 0.3f + 0.7f * f : 0.3f * f;
    return 1;
}

int hdjob_builder_path(const char* base, char* out, int size) { return program_in(base, BUILDER_NAME, out, size); }
int hdjob_upscaler_path(const char* base, char* out, int size) {
    for (const char* name : UPSCALER_NAMES)
        if (program_in(base, name, out, size)) return 1;
    return 0;
}

int hdjob_status_result(int status) {
    if (status == 0) return HDJOB_BUILT;
    if (status == HDJOB_STATUS_AI_FAILED) return HDJOB_BUILT_XBRZ;
    if (status == HDJOB_STATUS_IO_FAILED) return HDJOB_BUILDER_IO;
    return HDJOB_NEEDS_STARTER;  // other statuses, signals (negative) and unknown ends
}

int hdjob_pack_census(const char* dump, const char* pack, std::filesystem::file_time_type since,
                      HdPackReport* report) {
    namespace fs = std::filesystem;
    // File systems that keep times in whole (or even two) seconds round a
    // fresh write below the moment the builder started.
    const fs::file_time_type fresh = since - std::chrono::seconds(2);
    int written = 0, missing = 0;
    std::string first;
    std::error_code ec;
    for (fs::directory_iterator it(utf8_path(dump), ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code e2;
        if (!it->is_regular_file(e2)) continue;
        std::string ext = it->path().extension().string();
        for (char& c : ext) c = (char)std::tolower((unsigned char)c);
        if (ext != ".png") continue;
        const fs::path out = utf8_path(pack) / it->path().filename();
        const bool is_file = fs::is_regular_file(out, e2);
        const fs::file_time_type when = is_file ? fs::last_write_time(out, e2) : fs::file_time_type::min();
        if (is_file && !e2 && when >= fresh) {
            written++;
        } else {
            if (first.empty()) first = out.string();
            missing++;
        }
    }
    if (report) {
        report->unwritten = missing;
        std::snprintf(report->first, sizeof report->first, "%s", first.c_str());
    }
    return written;
}

int hdjob_upscaler_status(const char* line) { return number_in(line, "(exit ", HDJOB_UPSCALER_STATUS_UNKNOWN); }

int hdjob_upscaler_signal(const char* line) {
    const int v = number_in(line, "(signal ", 0);
    return v > 0 ? v : 0;
}

int hdjob_upscaler_usable(const char* base) {
    char path[1024];
    return upscaler_that_runs(base, path, (int)sizeof path) ? 1 : 0;
}

const char* hdjob_lack_text(int lack) {
    switch (lack) {
    case HDJOB_AI_NO_UPSCALER: return "no AI upscaler in the ai folder";
    case HDJOB_AI_NO_NODE: return "the AI upscaler needs Node.js, which was not found";
    default: return "";
    }
}

int hdjob_run_builder(const char* builder, const char* dump, const char* pack, const char* upscaler,
                      const HdBuildHost* host, HdPackReport* report) {
    HdPackReport local{};
    if (!report) report = &local;
    const std::string progress_path = std::string(pack) + "progress.txt";
    SDL_RemovePath(progress_path.c_str());  // UTF-8 on every platform; absent is fine

    const char* args[6] = {builder, dump, pack, nullptr, nullptr, nullptr};
    if (upscaler) {
        args[3] = "--ai";
        args[4] = upscaler;
    }
    // The CPU upscaler uses no graphics card, so the progress text names none.
    const bool on_card = !(upscaler && cpu_upscaler(upscaler));
    char why[256] = "";
    const intptr_t child = os_child_start(args, why, (int)sizeof why);
    if (!child) {
        SDL_Log("hd: the pack builder %s could not be started: %s", builder, why);
        report->starter = HDJOB_STARTER_NO_START;
        return HDJOB_NEEDS_STARTER;
    }

    HdJobProgress shown;
    std::snprintf(shown.text, sizeof shown.text, "Upscaling...");
    shown.fraction = 0.0f;
    for (int poll = 0;; poll++) {
        int code = 0;
        if (os_child_poll(child, &code)) {
            report->builder_status = code;
            const int r = hdjob_status_result(code);
            if (r == HDJOB_NEEDS_STARTER) {
                SDL_Log("hd: the pack builder ended with status %d", code);
                report->starter = HDJOB_STARTER_FAILED;
            } else if (r == HDJOB_BUILT_XBRZ) {
                std::string line;
                const bool read = read_progress(progress_path, &line);
                report->upscaler_status = read ? hdjob_upscaler_status(line.c_str()) : HDJOB_UPSCALER_STATUS_UNKNOWN;
                report->upscaler_signal = read ? hdjob_upscaler_signal(line.c_str()) : 0;
                if (report->upscaler_signal)
                    SDL_Log("hd: the AI upscaler %s was stopped by signal %d; the pack is xBRZ's",
                            upscaler ? upscaler : "", report->upscaler_signal);
                else
                    SDL_Log("hd: the AI upscaler %s did not run (status %d); the pack is xBRZ's",
                            upscaler ? upscaler : "", report->upscaler_status);
            }
            return r;
        }
        if (poll % PROGRESS_EVERY == 0) {
            std::string line;
            if (read_progress(progress_path, &line))
                hdjob_parse_progress(line.c_str(), upscaler != nullptr, &shown, on_card);
        }
        if (!host->progress(host->user, "Building HD pack", shown.text, std::min(shown.fraction, 0.99f))) {
            os_child_kill(child);
            return HDJOB_CANCELLED;
        }
        host->sleep_ms(host->user, BUILDER_POLL_MS);
    }
}

int hdjob_make_pack(const char* base, const char* dump, const char* pack, int ai_style, const HdBuildHost* host,
                    HdPackReport* report) {
    HdPackReport local{};
    if (!report) report = &local;
    *report = HdPackReport{};
    report->upscaler_status = HDJOB_UPSCALER_STATUS_UNKNOWN;
    hdpack_make_folder(pack);
    char builder[1024], upscaler[1024];
    if (hdjob_builder_path(base, builder, sizeof builder)) {
        // The same check as the help and the panel: an upscaler that cannot
        // run is not passed, so the pack is made the way they said.
        const int lack = ai_style ? upscaler_lack(base, upscaler, (int)sizeof upscaler) : HDJOB_AI_RUNS;
        const bool ai = ai_style && lack == HDJOB_AI_RUNS;
        report->ai_lack = lack;
        const std::filesystem::file_time_type started = std::filesystem::file_time_type::clock::now();
        const int r = hdjob_run_builder(builder, dump, pack, ai ? upscaler : nullptr, host, report);
        if (r == HDJOB_BUILDER_IO) {
            // A pack with a few graphics missing is still a pack; the
            // starter pack would write over the builder's better images.
            if (hdjob_pack_census(dump, pack, started, report) > 0) {
                if (report->unwritten > 0)
                    SDL_Log("hd: %d graphics could not be written, the first: %s", report->unwritten, report->first);
                return report->result = HDJOB_BUILT_PARTIAL;
            }
            SDL_Log("hd: the pack builder wrote no graphics; making the starter pack");
            report->starter = HDJOB_STARTER_FAILED;
        } else if (r != HDJOB_NEEDS_STARTER) {
            return report->result = r;
        }
    } else {
        SDL_Log("hd: no pack builder (%s) in the program's folder %s; making the starter pack", BUILDER_NAME,
                base && *base ? base : "(unknown)");
        report->starter = HDJOB_STARTER_NO_BUILDER;
    }
    // The panel is only shown: the starter pack is quick and not cancellable.
    host->progress(host->user, "Building HD pack", "Upscaling (Scale2x)...", 0.5f);
    return report->result = hdpack_make_starter(dump, pack) > 0 ? HDJOB_BUILT : HDJOB_FAILED;
}

const char* hdjob_fallback_note(int ai_style, int have_builder, int have_upscaler, int upscaler_runs) {
    if (!ai_style || !have_builder) return "";
    const int lack = !have_upscaler ? HDJOB_AI_NO_UPSCALER : !upscaler_runs ? HDJOB_AI_NO_NODE : HDJOB_AI_RUNS;
    if (lack == HDJOB_AI_RUNS) return "";
    static char note[160];
    std::snprintf(note, sizeof note, "%s: xBRZ is used instead", hdjob_lack_text(lack));
    note[0] = (char)std::toupper((unsigned char)note[0]);
    return note;
}

const char* hdjob_message(int result) {
    switch (result) {
    case HDJOB_BUILT_XBRZ: return "HD pack built with xBRZ: the AI upscaler could not run";
    case HDJOB_BUILT: return "HD pack built";
    case HDJOB_CANCELLED: return "HD pack build cancelled";
    case HDJOB_BUILT_PARTIAL: return "HD pack built; some files could not be written";
    default: return "HD pack build failed";
    }
}

void hdjob_report_message(const HdPackReport* report, char* out, int size) {
    if (!out || size <= 0) return;
    const int result = report ? report->result : HDJOB_FAILED;
    if (result == HDJOB_BUILT_PARTIAL && report->unwritten > 0) {
        std::snprintf(out, (size_t)size, "HD pack built; %d graphic%s could not be written", report->unwritten,
                      report->unwritten == 1 ? "" : "s");
    } else if (result == HDJOB_BUILT && report->starter != HDJOB_STARTER_NOT) {
        const char* why = report->starter == HDJOB_STARTER_NO_BUILDER ? "the pack builder is missing"
                          : report->starter == HDJOB_STARTER_NO_START ? "the pack builder could not be started"
                                                                      : "the pack builder failed";
        std::snprintf(out, (size_t)size, "HD pack built with Scale2x: %s", why);
    } else if (result == HDJOB_BUILT && report->ai_lack != HDJOB_AI_RUNS) {
        // The builder ran without the AI pass, as the panel said it would.
        std::snprintf(out, (size_t)size, "HD pack built with xBRZ: %s", hdjob_lack_text(report->ai_lack));
    } else if (result == HDJOB_BUILT_XBRZ) {
        const int st = report->upscaler_status;
        // 9009 is the Windows command interpreter's "not found", 127 the
        // POSIX shell's: the launcher found no Node.js to run the upscaler.
        // A signal (the out-of-memory killer on a large sheet, say) stopped
        // an upscaler that did start.
        if (report->upscaler_signal > 0)
            std::snprintf(out, (size_t)size, "HD pack built with xBRZ: the AI upscaler stopped (signal %d)",
                          report->upscaler_signal);
        else if (st == 9009 || st == 127)
            std::snprintf(out, (size_t)size, "HD pack built with xBRZ: the AI upscaler needs Node.js, which was not found");
        else if (st == -1)
            std::snprintf(out, (size_t)size, "HD pack built with xBRZ: the AI upscaler could not be started");
        else if (st == HDJOB_UPSCALER_STATUS_UNKNOWN)
            std::snprintf(out, (size_t)size, "%s", hdjob_message(result));
        else if (st == 0)
            std::snprintf(out, (size_t)size, "HD pack built with xBRZ: the AI upscaler gave no usable pictures");
        else
            std::snprintf(out, (size_t)size, "HD pack built with xBRZ: the AI upscaler failed (status %d)", st);
    } else {
        std::snprintf(out, (size_t)size, "%s", hdjob_message(result));
    }
}
