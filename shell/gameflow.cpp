/*
 * Settles what happens before play starts. newest_state reads the time of each state file and
 * leaves the choice to newest_of, which touches no files; begin_plan, prompt_next and the picker
 * functions then map settings and answers to the next screen. Apart from the file times and the
 * local time zone behind prompt_label, results depend on the arguments alone.
 */
#include "shell/gameflow.h"

#include <SDL3/SDL.h>

#include <chrono>
#include <cstdio>
#include <filesystem>

#include "shell/savestate.h"
#include "common/utf8_path.h"

namespace fs = std::filesystem;

const int32_t prompt_codes[3] = {ANSWER_CONTINUE, ANSWER_LOAD, ANSWER_NEW};
// Maps a row to its difficulty; picker_first_row is the inverse, so change both together.
const int32_t pick_order[3] = {1, 0, 2};

NewestState newest_of(const int64_t when[13]) {
    NewestState best{-1, 0};
    for (int s = 0; s < STATE_SLOTS; s++) {
        if (when[s] < 0) continue;
        const bool later = best.slot < 0 || when[s] > best.when;
        // Equal times otherwise keep the lower slot: 5 in slots 3 and 9 gives 3, but 5 in slot 12
        // as well gives 12.
        const bool tie_to_resume = s == STATE_RESUME && best.slot >= 0 && when[s] == best.when;
        if (later || tie_to_resume) best = NewestState{s, when[s]};
    }
    return best;
}

NewestState newest_state(void) {
    int64_t when[STATE_SLOTS];
    for (int s = 0; s < STATE_SLOTS; s++) {
        when[s] = -1;
        char path[1100];
        if (!state_path(path, sizeof path, s)) continue;
        std::error_code ec;
        const fs::path p = utf8_path(path);
        if (!fs::is_regular_file(fs::status(p, ec))) continue;
        const fs::file_time_type t = fs::last_write_time(p, ec);
        if (ec) continue;
        const auto sys = std::chrono::file_clock::to_sys(t);
        // Nanoseconds, so two saves within one second still come in order.
        const int64_t ns = std::chrono::duration_cast<std::chrono::nanoseconds>(sys.time_since_epoch()).count();
        // Times before the epoch become 0, since a negative value would read as no file.
        when[s] = ns < 0 ? 0 : ns;
    }
    NewestState n = newest_of(when);
    // Cut to seconds after the comparison, or saves within one second would tie.
    if (n.slot >= 0) n.when /= 1000000000;
    return n;
}

int begin_plan(const BeginInputs& in) {
    if (in.direct && !in.sa_prompt) return BEGIN_DIRECT;
    if (!in.have_save || !in.continue_prompt || in.use_script || (in.frames_run && !in.sa_prompt)) return BEGIN_NEW;
    return BEGIN_PROMPT;
}

int prompt_next(int answer, int continued) {
    switch (answer) {
    case ANSWER_CONTINUE: return continued ? NEXT_PLAY : NEXT_PICKER;
    case ANSWER_LOAD: return NEXT_LOAD_MENU;
    case ANSWER_NEW: return NEXT_PICKER;
    default: return NEXT_LAUNCHER;
    }
}

int picker_first_row(int difficulty) {
    if (difficulty == 0) return 1;
    if (difficulty == 2) return 2;
    return 0;
}

int picker_shows(int use_script, int frames_run, int sa_prompt) {
    if (use_script) return 0;
    return !(frames_run && !sa_prompt);
}

void prompt_label(int slot, int64_t when, char* out, size_t size) {
    static const char* const mon[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    if (size == 0) return;
    out[0] = 0;
    if (when == 0) return;
    // SDL's local time works alike on every platform (no localtime_r on Windows).
    SDL_DateTime dt{};
    // Checked before SDL_SECONDS_TO_NS, whose multiplication would overflow beyond about 9.2
    // billion seconds.
    if (when < -INT64_MAX / SDL_NS_PER_SECOND || when > INT64_MAX / SDL_NS_PER_SECOND) return;
    if (!SDL_TimeToDateTime(SDL_SECONDS_TO_NS(when), &dt, true) || dt.month < 1 || dt.month > 12) return;
    // The resume slot is tested first because 12 also passes the autosave test.
    const char* kind = slot == STATE_RESUME ? "Where you left off" : slot >= 9 ? "Latest autosave" : "Latest save";
    std::snprintf(out, size < 64 ? size : 64, "%s  %d %s %04d  %02d:%02d", kind, dt.day, mon[dt.month - 1], dt.year,
                  dt.hour, dt.minute);
}
