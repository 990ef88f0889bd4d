// The continue prompt and the difficulty picker: the two small modal
// screens between the launcher and play.
#include <SDL3/SDL.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/files.h"
#include "machine/game.h"
#include "shell/cmdline.h"
#include "shell/gameflow.h"
#include "shell/hooks.h"
#include "shell/input.h"
#include "shell/savestate.h"
#include "shell/screens/launcher.h"
#include "shell/settings.h"
#include "shell/shell.h"
#include "shell/testhooks.h"
#include "shell/ui.h"

namespace {

// Turns 0-255 channels into the 0-1 floats SDL_FColor holds: 196 becomes about 0.77. Values
// outside that range are not clamped.
SDL_FColor col(int r, int g, int b, int a = 255) {
    return SDL_FColor{(float)r / 255.0f, (float)g / 255.0f, (float)b / 255.0f, (float)a / 255.0f};
}

// What one pass of either screen gathered from the events.
struct RowInput {
    // Indexes the on-screen rows, and after the loop prompt_codes or pick_order, so those tables
    // must keep the order in which the rows are drawn.
    int32_t row;    // the selected row, 0-2
    // Lives across passes, so a stick held down moves one row and then waits until it is centred
    // or pushed the other way.
    int32_t stick;  // the left stick's last vertical direction
    bool chosen, back;
};

// The extra + 3 keeps the result in 0-2 when the remainder is negative: from row 0 with d = -1, -1
// % 3 is -1, plus 3 gives 2, the last row.
void move(RowInput* in, int d) { in->row = ((in->row + d) % 3 + 3) % 3; }

// The keys, mouse and pad both screens share. rows_y: the three rows'
// tops, rows_h their height, x0..x1 their horizontal span. alt_return: the
// prompt's fullscreen toggle (the picker has none). owner: the screen the
// presses are spent for.
void row_events(RowInput* in, float x0, float x1, const float rows_y[3], float rows_h, bool alt_return, int owner) {
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        if (!input_take(&e, owner)) continue;
        switch (e.type) {
        case SDL_EVENT_QUIT:
            // A nonzero running is the signal to stop, whatever its name suggests: both screens
            // loop while it is 0. Setting back as well makes the screen answer as backed out.
            running = 1;
            in->back = true;
            break;
        case SDL_EVENT_KEY_DOWN: {
            const SDL_Scancode sc = e.key.scancode;
            // Held arrow keys may step on, but a held Enter or Escape counts once, so a key still
            // down from the screen before does not answer this one by repeating. W and S do not
            // repeat either.
            if (e.key.repeat && sc != SDL_SCANCODE_UP && sc != SDL_SCANCODE_DOWN) break;
            if (sc == SDL_SCANCODE_DOWN || sc == SDL_SCANCODE_S) move(in, 1);
            else if (sc == SDL_SCANCODE_UP || sc == SDL_SCANCODE_W) move(in, -1);
            else if (sc == SDL_SCANCODE_RETURN && alt_return && (e.key.mod & SDL_KMOD_ALT)) {
                // Tested before plain Return, otherwise Alt+Return would also choose the row. In
                // the picker alt_return is false, so there the same keys fall through and choose.
                launcher_toggle_fullscreen();
            } else if (sc == SDL_SCANCODE_RETURN || sc == SDL_SCANCODE_SPACE || sc == SDL_SCANCODE_KP_ENTER) {
                in->chosen = true;
            } else if (sc == SDL_SCANCODE_ESCAPE || sc == SDL_SCANCODE_BACKSPACE) {
                in->back = true;
            }
            break;
        }
        case SDL_EVENT_MOUSE_MOTION:
        case SDL_EVENT_MOUSE_BUTTON_DOWN: {
            const bool press = e.type == SDL_EVENT_MOUSE_BUTTON_DOWN;
            float vx = 0, vy = 0;
            // Motion and button events keep their coordinates in different members of the
            // SDL_Event union, so the one matching the type must be read. The result is in canvas
            // units, like rows_y.
            ui_to_virtual(press ? e.button.x : e.motion.x, press ? e.button.y : e.motion.y, &vx, &vy);
            if (vx < x0 || vx >= x1) break;
            for (int r = 0; r < 3; r++)
                if (vy >= rows_y[r] && vy < rows_y[r] + rows_h) {
                    // Hovering already selects the row, so a left click chooses the one under the
                    // pointer. Another button moves the selection without choosing.
                    in->row = r;
                    if (press && e.button.button == SDL_BUTTON_LEFT) in->chosen = true;
                }
            break;
        }
        case SDL_EVENT_GAMEPAD_AXIS_MOTION:
            if (e.gaxis.axis == SDL_GAMEPAD_AXIS_LEFTY) {
                // The threshold is about half of the axis range. With the stick at rest, 20000
                // gives d = 1 and one step, 25000 keeps d = 1 and moves nothing, and 3000 gives 0,
                // which readies the next step.
                const int d = e.gaxis.value > 16000 ? 1 : e.gaxis.value < -16000 ? -1 : 0;
                if (d != 0 && d != in->stick) move(in, d);
                in->stick = d;
            }
            break;
        case SDL_EVENT_GAMEPAD_BUTTON_DOWN:
            switch (e.gbutton.button) {
            case SDL_GAMEPAD_BUTTON_SOUTH:
            case SDL_GAMEPAD_BUTTON_START: in->chosen = true; break;
            case SDL_GAMEPAD_BUTTON_EAST: in->back = true; break;
            case SDL_GAMEPAD_BUTTON_DPAD_UP: move(in, -1); break;
            case SDL_GAMEPAD_BUTTON_DPAD_DOWN: move(in, 1); break;
            default: break;
            }
            break;
        default: break;
        }
    }
}

// The end of every pass of both screens.
void finish_pass(void) {
    // Screenshots come before the present, because SDL does not promise what the back buffer holds
    // after it.
    take_screenshots();
    if (ren) SDL_RenderPresent(ren);
    tick++;
    // A max_ticks of 0 means no limit. Reaching the limit ends the calling loop through running,
    // with no row chosen.
    if (opt.max_ticks != 0 && tick >= opt.max_ticks) running = 1;
    // Keeps the loop from spinning when presenting does not wait for the display: at most about
    // 125 passes a second.
    SDL_Delay(8);
}

void begin_canvas(void) {
    // The size used when there is no renderer, so the canvas is still set up and the loops can run
    // without a picture.
    int W = 1280, H = 720;
    if (ren) {
        SDL_GetCurrentRenderOutputSize(ren, &W, &H);
        SDL_SetRenderDrawColor(ren, 8, 9, 7, 255);
        SDL_RenderClear(ren);
    }
    ui_begin(W, H);
}

void row_panel(float x, float y, float w, float h, bool sel) {
    const SDL_FColor fill = sel ? col(60, 52, 30, 230) : col(20, 22, 17, 220);
    const SDL_FColor border = col(196, 164, 98, sel ? 255 : 90);
    ui_panel(x, y, w, h, 8, &fill, &border);
}

void back_hint(void) {
    const SDL_FColor grey = col(150, 148, 132);
    ui_text_right(0, 1220, 684, &grey, input_pad_connected() ? "A  Select      B  Back" : "Enter  Select      Esc  Back");
}

const char* game_title(void) { return game ? game->title : ""; }

// The state file's picture: the thumbnail of a current-layout file, read
// from its first STATE_SNAP_OFF bytes only.
SDL_Texture* state_picture(int slot) {
    char path[SHELL_PATH];
    // Null is an ordinary answer here: no renderer, no path, no readable file or another layout
    // just leaves the prompt without a picture. The caller owns a texture that is returned and
    // must destroy it.
    if (!ren || !state_path(path, sizeof path, slot)) return nullptr;
    int st = 0;
    FILE* f = file_open_read(path, UINT64_MAX, &st);
    if (!f) return nullptr;
    uint8_t* head = (uint8_t*)std::malloc(STATE_SNAP_OFF);
    // A failed allocation counts as nothing read, so the size check below rejects it before head
    // is looked at.
    const size_t got = head ? std::fread(head, 1, STATE_SNAP_OFF, f) : 0;
    std::fclose(f);
    SDL_Texture* t = nullptr;
    if (got == STATE_SNAP_OFF && std::memcmp(head, "SAHDST02", 8) == 0) {
        t = SDL_CreateTexture(ren, SDL_PIXELFORMAT_XRGB8888, SDL_TEXTUREACCESS_STATIC, STATE_THUMB_W, STATE_THUMB_H);
        if (t) {
            // The pitch is four bytes per XRGB8888 pixel. SDL copies the pixels during the call,
            // which is why head can be freed while the texture lives on.
            SDL_UpdateTexture(t, nullptr, head + STATE_HEADER, STATE_THUMB_W * 4);
            SDL_SetTextureScaleMode(t, SDL_SCALEMODE_LINEAR);
        }
    }
    std::free(head);
    return t;
}

}  // namespace

int continue_prompt(int slot, int64_t when) {
    SDL_Texture* pic = state_picture(slot);
    char label[64];
    prompt_label(slot, when, label, sizeof label);
    if (win) SDL_SetWindowTitle(win, game_title());
    static const char* const names[3] = {"Continue", "Load Game", "New Game"};
    static const float rows_y[3] = {480, 542, 604};
    // Continue is selected at first, so a plain Enter resumes.
    RowInput in{0, 0, false, false};
    while (!in.chosen && !in.back && !running) {
        inject_test_input();
        row_events(&in, 470, 810, rows_y, 52, true, OWNER_PROMPT);
        begin_canvas();
        const SDL_FColor gold = col(196, 164, 98), grey = col(150, 148, 132);
        ui_text_center(3, 640, 60, &gold, game_title());
        if (pic) {
            const SDL_FColor frame = col(196, 164, 98, 160);
            // The frame leaves a margin of 3 units round the picture: 440 - 3 = 437, and 400 + 6 =
            // 406.
            ui_frame(437, 127, 406, 286, 2, &frame);
            ui_image(pic, 440, 130, 400, 280);
        }
        ui_text_center(0, 640, pic ? 422.0f : 300.0f, &grey, label);
        for (int r = 0; r < 3; r++) {
            row_panel(470, rows_y[r], 340, 52, in.row == r);
            const SDL_FColor c = in.row == r ? col(255, 214, 72) : col(232, 226, 210);
            ui_text_center(2, 640, rows_y[r] + 10, &c, names[r]);
        }
        back_hint();
        finish_pass();
    }
    if (pic) SDL_DestroyTexture(pic);
    input_clear_pressed();
    // Back wins when both flags were set in one pass. A loop ended by running alone has no choice
    // either and also answers ANSWER_BACK.
    if (in.back || !in.chosen) return ANSWER_BACK;
    return prompt_codes[in.row];
}

int pick_difficulty(void) {
    // A skipped picker counts as consent to play and leaves the difficulty settings as they are.
    if (!picker_shows(use_script, opt.max_ticks != 0, opt.dbg.prompt)) return 1;
    if (running) {
        input_clear_pressed();
        return 0;
    }
    // Row order, which differs from the difficulty numbers (0 Recruit, 1 Remastered, 2 Original).
    // The names, their lines and pick_order must be rearranged together, or a row would set
    // another row's difficulty.
    static const char* const names[3] = {"Remastered  (recommended)", "Recruit", "Original"};
    static const char* const lines[3][2] = {
        {"Full speed and full chaos, tuned to be tough but fair:",
         "bullets sting less, and a crossfire can't kill you in an instant."},
        {"New to the Vantor games? Enemy fire is much gentler,", "and a crossfire wears you down slowly."},
        {"Exactly as the Genesis shipped it: the original damage", "and the console's slowdown in busy fights."},
    };
    static const float rows_y[3] = {190, 316, 442};
    // The folder is asked once, as the picker opens: whether the choice
    // will be kept, and why not.
    char line[320];
    // Null means the choice can be kept. Otherwise pref_none separates having no folder at all
    // from a folder that refuses, whose reason goes into the line.
    const char* no = pref_refusal();
    if (!no)
        std::snprintf(line, sizeof line,
                      "Choose your difficulty. It's kept with your saves; change it any time in Settings > System.");
    else if (pref_none)
        std::snprintf(line, sizeof line,
                      "Choose your difficulty. With no settings folder it is not kept; change it any time in "
                      "Settings > System.");
    else
        std::snprintf(line, sizeof line,
                      "Choose your difficulty. %s: it is not kept; change it any time in Settings > System.", no);
    RowInput in{picker_first_row(g_set.difficulty), 0, false, false};
    while (!in.chosen && !in.back && !running) {
        inject_test_input();
        row_events(&in, 310, 970, rows_y, 110, false, OWNER_PICKER);
        begin_canvas();
        const SDL_FColor gold = col(196, 164, 98), grey = col(150, 148, 132), light = col(232, 226, 210);
        ui_text_center(3, 640, 60, &gold, game_title());
        // A refusal can make the line long, so font 1 is used only if the text fits in 1240 units.
        // Otherwise font 0 is used, with ui_text_fit given the same width.
        ui_text_fit(ui_text_w(1, line) <= 1240 ? 1 : 0, 640, 130, 1240, UI_CENTER, &grey, line);
        for (int r = 0; r < 3; r++) {
            const bool sel = in.row == r;
            row_panel(310, rows_y[r], 660, 110, sel);
            const SDL_FColor c = sel ? col(255, 214, 72) : light;
            ui_text_center(2, 640, rows_y[r] + 10, &c, names[r]);
            // The two lines sit 56 and 80 units below the row's top, inside its 110: for the first
            // row at 190, that is 246 and 270.
            for (int k = 0; k < 2; k++) ui_text_center(0, 640, rows_y[r] + 56 + 24 * k, sel ? &light : &grey, lines[r][k]);
        }
        back_hint();
        finish_pass();
    }
    input_clear_pressed();
    if (in.back || !in.chosen) return 0;
    const int d = pick_order[in.row];
    // The setting keeps the number as picked, while the running game's copies are held to 0-2.
    g_set.difficulty = d;
    g_difficulty = difficulty_set = d < 0 ? 0 : d > 2 ? 2 : d;
    clear_damage_window();
    // Original also brings the console's slowdown. The other two switch it off, even if the player
    // had turned it on in the menu before.
    g_set.authentic_speed = d == 2 ? 1 : 0;
    // Applying writes settings.ini too.
    apply_settings();
    return 1;
}
