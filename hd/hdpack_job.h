// The HD pack job's own logic, apart from the shell that drives it: the
// passes of a graphics extraction over a game's tour (frames, pad schedule,
// progress fractions), the builder tool run as a child process (start, poll,
// progress.txt, cancel), the mapping of its exit status, and the starter-pack
// fallback.
//
// It does not run frames, draw panels or change settings itself: the host
// hands it those as callbacks, so the logic is the same under tests with
// scripted tours and stub builders. Results are plain numbers the host turns
// into its message.
#pragma once
#include <cstdint>
#include <filesystem>

// --- packs of a game ---

// Unloads the table and loads packs/<id>/ of the settings folder pref, then
// of the program's folder base (skipped when null or empty), so the settings
// folder's art wins. Returns the keys loaded.
int hdjob_load_game_packs(const char* pref, const char* base, const char* id);

// --- graphics extraction ---

enum {
    HDJOB_INTRO_FRAMES = 7000,
    HDJOB_CAMPAIGN_FRAMES = 60000,
};

// What an extraction asks of the host, for one game.
struct HdExtractHost {
    void* user;
    // Starts the game afresh (with the starting campaign set); 0 on failure.
    int (*start_game)(void* user, int start_campaign);
    // The game's tour (reset, in play), or null when the game has none.
    int (*tour)(void* user, int reset, int active);
    // Whether the game is in play this frame.
    int (*in_play)(void* user);
    // Runs one frame with pad 1 held at pad.
    void (*run_frame)(void* user, uint16_t pad);
    // Writes the world planes as context sheets when they are built.
    void (*dump_planes)(void* user);
    // Shows the progress panel; 0 when the user cancels.
    int (*progress)(void* user, const char* title, const char* text, float fraction);
    // One log line.
    void (*log)(void* user, const char* text);
};

struct HdExtractGame {
    const char* title;
    int campaigns;
};

enum {
    HDJOB_EXTRACT_CANCELLED = 0,
    HDJOB_EXTRACT_DONE = 1,
    HDJOB_EXTRACT_NO_START = 2,  // the game could not be started for a pass
};

// The pad of frame i of a campaign pass, from the tour's last answer and the
// nonzero answers counted before it.
uint16_t hdjob_extract_pad(int i, int last_answer, int tour_frames);

// One game's extraction: with campaign < 0 the intro pass and every
// campaign, else that campaign alone. Frame limits are parameters
// (HDJOB_INTRO_FRAMES and HDJOB_CAMPAIGN_FRAMES in the program).
int hdjob_extract(const HdExtractHost* host, const HdExtractGame* game, int campaign, int intro_frames,
                  int campaign_frames);

// --- builder and starter pack ---

// One reading of progress.txt: the panel text and the bar's fraction.
struct HdJobProgress {
    char text[160];
    float fraction;
};
// Reads "done total stage" (stage to the end of the line); 0 when it does not
// parse or total is not positive, leaving out unchanged.
// The graphics card is named only for an upscaler that uses one (on_card):
// the CPU upscaler that comes with the program does not.
int hdjob_parse_progress(const char* line, int ai_passed, HdJobProgress* out, int on_card = 1);

// The builder and the AI upscaler in the program's folder (base ends in a
// separator): written to out and 1 when the file is a regular executable
// file; 0 otherwise (also when base is null or empty).
int hdjob_builder_path(const char* base, char* out, int size);
int hdjob_upscaler_path(const char* base, char* out, int size);

enum {
    HDJOB_CANCELLED = 0,
    HDJOB_BUILT = 1,
    HDJOB_BUILT_XBRZ = 2,  // the AI pass gave up; the xBRZ pack stands
    HDJOB_FAILED = 3,
    HDJOB_BUILT_PARTIAL = 4,  // some files could not be written; the rest stands
    HDJOB_NEEDS_STARTER = -1,  // builder missing, not startable or failed
    HDJOB_BUILDER_IO = -2,     // the builder could not write everything: look at the pack
};

// The builder's own exit statuses that the job reads.
enum { HDJOB_STATUS_AI_FAILED = 3, HDJOB_STATUS_IO_FAILED = 4 };

// Why a pack is the starter pack instead of the builder's.
enum {
    HDJOB_STARTER_NOT = 0,      // the builder's pack
    HDJOB_STARTER_NO_BUILDER,   // no builder beside the program
    HDJOB_STARTER_NO_START,     // the builder could not be started
    HDJOB_STARTER_FAILED,       // the builder failed (status in builder_status)
};
// The AI upscaler's status when the builder did not say it.
enum { HDJOB_UPSCALER_STATUS_UNKNOWN = -100000 };

// What a pack step left behind, for the message and the log.
struct HdPackReport {
    int result;
    int unwritten;       // dump images with no fresh image in the pack (HDJOB_BUILT_PARTIAL)
    char first[1024];    // the first of them, as a pack path
    int starter;         // HDJOB_STARTER_*
    int builder_status;  // the builder's exit status (negative: the signal)
    int upscaler_status; // HDJOB_BUILT_XBRZ: the AI upscaler's exit status as the builder reported it
    int upscaler_signal; // HDJOB_BUILT_XBRZ: the signal that stopped it, 0 when none did
    int ai_lack;         // the AI style was chosen but its upscaler cannot run here (HDJOB_AI_*), so xBRZ ran
};

// Why the AI style's upscaler cannot run on this machine (the check of
// hdjob_upscaler_usable).
enum {
    HDJOB_AI_RUNS = 0,
    HDJOB_AI_NO_UPSCALER,  // none in the ai folder
    HDJOB_AI_NO_NODE,      // the CPU upscaler's Node.js is not there
};
// The words for a lack, as the panel's note and the end message say it
// ("no AI upscaler in the ai folder"); empty for HDJOB_AI_RUNS.
const char* hdjob_lack_text(int lack);

// The AI upscaler's exit status from the builder's last progress line
// ("... could not run (exit N) ..."), else HDJOB_UPSCALER_STATUS_UNKNOWN.
int hdjob_upscaler_status(const char* line);
// The signal that stopped the AI upscaler, from that line ("... stopped
// (signal N) ..."); 0 when it names none.
int hdjob_upscaler_signal(const char* line);

// 1 when the AI upscaler in the program's folder can run on this machine:
// present, and when it is the CPU upscaler (a launcher beside upscale.js),
// the Node.js the launcher runs is there: the one a line node="<path>" of
// the launcher names (the Linux launcher runs the Node.js the build found)
// as an executable file, else one on the PATH (the Windows launcher runs
// the PATH's). The help, the panel and the pack step all ask this.
int hdjob_upscaler_usable(const char* base);

// What the builder run asks of the host.
struct HdBuildHost {
    void* user;
    int (*progress)(void* user, const char* title, const char* text, float fraction);  // 0: cancel
    void (*sleep_ms)(void* user, int ms);
};

// The result of a builder exit status (a negative status is a signal).
int hdjob_status_result(int status);

// Runs the builder on dump into pack, "--ai" upscaler when given (may be
// null), polling every 30 ms until it ends or is cancelled (then killed and
// reaped). HDJOB_BUILT, HDJOB_BUILT_XBRZ, HDJOB_CANCELLED, HDJOB_BUILDER_IO
// or HDJOB_NEEDS_STARTER; report (when given) gets why and the statuses.
int hdjob_run_builder(const char* builder, const char* dump, const char* pack, const char* upscaler,
                      const HdBuildHost* host, HdPackReport* report = nullptr);

// After the builder reported that it could not write everything: counts the
// dump's images (the top level's regular files ending in .png, any case)
// that have no image of the same name in the pack written at or after
// since (a little slack allowed for coarse file times). Returns the images
// that were written; report gets the count missing and the first of them.
int hdjob_pack_census(const char* dump, const char* pack, std::filesystem::file_time_type since,
                      HdPackReport* report);

// The whole pack step after an extraction: builder from the program's folder
// (base, null when unknown) with the AI upscaler when ai_style is set and it
// can run (hdjob_upscaler_usable), else or on failure the starter pack. A
// builder that wrote some images but not all keeps its pack
// (HDJOB_BUILT_PARTIAL, counted in report when given); only a builder that
// wrote none falls back to the starter pack. Never HDJOB_NEEDS_STARTER: a
// starter pack that writes nothing is HDJOB_FAILED.
int hdjob_make_pack(const char* base, const char* dump, const char* pack, int ai_style, const HdBuildHost* host,
                    HdPackReport* report = nullptr);

// The progress panel's note before the pack step: when the AI style was
// chosen but only the builder (no upscaler) is there, it says that xBRZ
// runs instead; otherwise empty (without the builder the starter pack's
// own panel line says what runs).
// An upscaler that is there but cannot run (upscaler_runs 0) says what it
// lacks, in the words of hdjob_lack_text.
const char* hdjob_fallback_note(int ai_style, int have_builder, int have_upscaler, int upscaler_runs = 1);

// The message of a job result.
const char* hdjob_message(int result);
// The message of a whole report: a partial pack says how many graphics
// are missing, a starter pack why the builder's is not there, an xBRZ pack
// why the AI upscaler did not run (also when it was never passed to the
// builder because it cannot run here: ai_lack).
void hdjob_report_message(const HdPackReport* report, char* out, int size);
