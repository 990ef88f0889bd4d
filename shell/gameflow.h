// The per-game flow's decisions, kept apart from the screens that ask them
// so they can be checked without a window: which save of the running game
// is the newest, how play begins (straight in, the difficulty picker, or
// the continue prompt first), where each answer of the prompt leads, the
// picker's rows and the prompt's label. Nothing here draws, loads a state
// or changes a setting.
#pragma once
#include <cstddef>
#include <cstdint>

// The newest state file of the running game: a slot (0 quick, 1-8, 9-11
// the autosaves, 12 the resume state) or -1, and its modification time in
// seconds since the epoch. Only regular files count; a later time wins, and
// the resume state also wins a tie.
struct NewestState {
    int32_t slot;
    int64_t when;
};
NewestState newest_state(void);
// The same rule over the times of the thirteen candidates (-1: no file).
NewestState newest_of(const int64_t when[13]);

// How play begins.
enum BeginPlan {
    BEGIN_DIRECT,  // no prompt and no picker: straight to the title intro
    BEGIN_NEW,     // the difficulty picker, then the intro
    BEGIN_PROMPT,  // the continue prompt first
};
struct BeginInputs {
    int direct;           // named on the command line, or an HD pack request
    int sa_prompt;        // SA_PROMPT is set
    int have_save;        // newest_state found one
    int continue_prompt;  // the setting
    int use_script;       // an input script drives pad 1
    int frames_run;       // a --frames run
};
int begin_plan(const BeginInputs& in);

// The continue prompt's answers (the row codes), Back for Escape, East or quit.
enum PromptAnswer { ANSWER_BACK = -1, ANSWER_NEW = 0, ANSWER_CONTINUE = 1, ANSWER_LOAD = 2 };
extern const int32_t prompt_codes[3];
// Where an answer leads.
enum FlowNext {
    NEXT_LAUNCHER,   // back to the launcher, no game
    NEXT_PICKER,     // new game: the picker, then the intro
    NEXT_PLAY,       // play at once: no picker, no intro
    NEXT_LOAD_MENU,  // the menu on its load page, then play without picker or intro
};
// continued: the newest state was loaded (meaningful for Continue only).
int prompt_next(int answer, int continued);

// The picker: row 0 Remastered (1), row 1 Recruit (0), row 2 Original (2).
extern const int32_t pick_order[3];
// The row the picker starts on for the difficulty setting.
int picker_first_row(int difficulty);
// Whether the picker shows at all (an input script, or a --frames run
// without SA_PROMPT, skip it).
int picker_shows(int use_script, int frames_run, int sa_prompt);

// "Where you left off  17 Dec 2026  09:05" and its kin; empty when the time
// is zero or has no local calendar form.
void prompt_label(int slot, int64_t when, char* out, size_t size);
