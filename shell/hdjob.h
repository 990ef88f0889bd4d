// The HD pack job as the program runs it: the graphics extraction of one
// game or of every found game (frames run directly, in place of the frame
// loop), the pack builder behind a progress panel, and the reboot and pack
// reload after it.
//
// The passes, the builder process and the starter pack are hd/'s logic; this
// module only lends them the running program: starting games, running
// frames, drawing the panel and reading the cancel keys.
#pragma once

// The --extract job over every game whose ROM was found; the result is that
// of restoring the settings.
int run_extract(void);
// One game's extraction (campaign < 0: the intro and every campaign); 0
// when the user cancelled, else 1.
int extract_game(int game, int campaign);
// "Build HD Pack" for the running game: extraction, builder or starter pack,
// reboot, reload, and the outcome's message.
void make_hd_pack(void);
// Draws the progress panel and reads events; 0 when the user cancels
// (Escape, the pad's B, or quitting). During Build HD Pack the panel also
// names the game above it and, when the AI style was chosen but cannot
// run here, says that xBRZ is used instead.
int job_progress(const char* title, const char* text, float fraction);
// Why no HD pack job can run now (there is no settings folder to hold its
// dump and pack, or the folder takes no new file), or null when one can.
// The folder is asked on each call.
const char* hd_job_refusal(void);
// For --extract and --make-hd-pack: 0 when the job can run; otherwise logs
// the refusal, shows it under title until the user dismisses it (or for a
// few seconds), and returns 1.
int hd_job_refuse_at_start(const char* title);
// What Build HD Pack can use on this machine: the starter pack's Scale2x
// alone, the builder beside the program, or the builder and an AI upscaler
// that can run (the menu's MENU_HD_* values).
enum { HD_TOOLS_SCALE2X = 0, HD_TOOLS_XBRZ = 1, HD_TOOLS_AI = 2 };
int hd_pack_tools(void);
