// Paints the open menu on the 1280 x 720 canvas and records the hit regions
// its mouse handling tests. It reads the menu state and the values behind
// the items; it changes only the hits, the controls scroll and the cheats
// page's campaign count.
#include <SDL3/SDL.h>
#include <cstdio>
#include <cstring>

#include "shell/input.h"
#include "shell/screens/menu.h"
#include "shell/ui.h"

namespace {

// --- colours --------------------------------------------------------------
constexpr SDL_FColor rgba(int r, int g, int b, int a = 255) {
    // Channels come in as 0 to 255 and leave as 0 to 1 floats, so an alpha of 46 becomes about
    // 0.18.
    return SDL_FColor{r / 255.0f, g / 255.0f, b / 255.0f, a / 255.0f};
}
const SDL_FColor amber = rgba(242, 178, 58);
const SDL_FColor light = rgba(232, 226, 210);
const SDL_FColor grey = rgba(150, 148, 132);
const SDL_FColor panel = rgba(14, 17, 12, 236);
const SDL_FColor panel_dim = rgba(14, 17, 12, 150);
const SDL_FColor field = rgba(22, 27, 19, 240);
const SDL_FColor tan = rgba(196, 164, 98);
const SDL_FColor tan_dim = rgba(196, 164, 98, 90);
const SDL_FColor highlight = rgba(242, 178, 58, 46);
const SDL_FColor highlight_soft = rgba(242, 178, 58, 20);
const SDL_FColor box = rgba(8, 9, 7);
const SDL_FColor band = rgba(10, 12, 9, 190);

// --- layout -----------------------------------------------------------------
const float list_x = 60, list_y = 150, list_w = 400, list_h = 470, chamfer = 18;
// Ten visible entries get 446 / 10 = 44.6 units each; eight would get 55.75 and are held to 50.5,
// so a short list keeps its rows together at the top.
const float entry_x = 74, entry_w = 372, entry_top = 162, entry_span = 446, entry_pitch_max = 50.5f;
const float pane_x = 490, pane_y = 150, pane_w = 730, pane_h = 470;
// Eight items get 348 / 8 = 43.5 units each and five are held at 62. The span ends at 568, and the
// 8 unit gap under each row puts the last row's bottom at 560.
const float item_x = 504, item_w = 702, item_top = 220, item_span = 348, item_pitch_max = 62;
const float arrow_h = 52;
const float track_x = 940, track_w = 160;
const float help_x = 514, help_y = 580, help_w = 682;
// Wrapped help stays inside the pane (its border runs at 620, the footer
// below it) and clear of the last item row (560 on the longest tabs), so
// its lines sit closer than the font's own line height.
const float help_line = 18, help_bottom = 617, help_top_min = 562;
// The four cells run from 704 to 1208. The first pair is centred on 828 and the second on 1084,
// which is where draw_controls puts its two column headings, so these numbers move together.
const float ctl_top = 196, ctl_pitch = 30, cell_x0 = 704, cell_pitch = 128, cell_w = 120, cell_h = 26;
const float card_x0 = 512, card_y0 = 200, card_dx = 237, card_dy = 103, card_w = 222, card_h = 97;
// The thumbnail keeps a 64:45 shape, about 121 by 85. With 6 units above and below, it fills the
// 97 unit height of a card.
const float thumb_w = 85.0f * 64.0f / 45.0f, thumb_h = 85;

// Indexed by entry id, so the order must follow the ENTRY_ values. An id added without a label
// here would leave a null pointer for ui_text.
const char* const main_labels[MENU_ENTRIES] = {
    "Resume", "Save State", "Load State", "Settings", "Controls", "Cheats", "Stats", "Restart Game",
    "Switch Game", "Quit to Desktop",
};
const char* const months[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Set by menu_draw before any helper runs. The helpers read through this const pointer; a helper
// that has to write, such as draw_controls, is handed the writable state as a parameter.
const MenuState* S;

// Works on a copy, so the shared colour constants stay as they are. The alpha is on the 0 to 255
// scale.
SDL_FColor with_alpha(SDL_FColor c, int a) {
    c.a = a / 255.0f;
    return c;
}

// c is the top edge, not the middle: the shape is 14.4 high and its tip lies 9 to the right of x
// at c + 7.2.
void triangle_right(float x, float c, const SDL_FColor* col) {
    ui_triangle(x, c, x, c + 14.4f, x + 9, c + 7.2f, col);
}

// --- wrapped help -----------------------------------------------------------

enum { HELP_LINES = 3 };

// The text starts at 580 and moves up only when its last line would pass 617. Two lines end at 580
// + 36 = 616 and stay; three would end at 634, so they start at 617 - 54 = 563 instead.
void draw_help(const char* help) {
    if (!help || !*help) return;
    char lines[HELP_LINES][UI_LINE_CHARS];
    const int n = ui_wrap(0, help, help_w, lines, HELP_LINES);
    const float lh = help_line;
    float y = help_y;
    if (y + n * lh > help_bottom) y = help_bottom - n * lh;
    // Applied last, so staying clear of the item rows wins over the bottom limit. Three lines
    // start at 563 and do not reach this floor; a fourth would.
    if (y < help_top_min) y = help_top_min;
    for (int i = 0; i < n; i++) ui_text(0, help_x, y + i * lh, &grey, lines[i]);
}

// --- entries ----------------------------------------------------------------

void draw_entries(void) {
    // Keyboard focus is either in this list or in the pane. The list's border dims when the pane
    // has it, and the chosen entry keeps a fainter bar so the open page can still be traced to its
    // entry.
    const bool list_focus = !S->pane;
    const SDL_FColor border = with_alpha(tan, list_focus ? 255 : 90);
    ui_panel(list_x, list_y, list_w, list_h, chamfer, &panel, &border);
    // The test for zero entries comes first because it guards the division.
    const float g = S->nvis > 0 && entry_span / S->nvis < entry_pitch_max ? entry_span / S->nvis : entry_pitch_max;
    const float h = g - 0.5f;
    for (int i = 0; i < S->nvis; i++) {
        // vis turns a row on screen into an entry id. Focus, label and hit region all use the id,
        // so hiding an entry moves the rows without changing what a click means.
        const int e = S->vis[i];
        const float y = entry_top + i * g;
        const bool focused = e == S->main_focus;
        if (focused) {
            ui_rect(entry_x, y, entry_w, h, list_focus ? &highlight : &highlight_soft);
            ui_rect(entry_x, y, 5, h, list_focus ? &amber : &grey);
        }
        const char* label = e == ENTRY_RESUME && S->launcher_mode ? "Back" : main_labels[e];
        // The 6 unit offset suits a row 50 high. Shorter rows pull the text up by half the lost
        // height: with ten entries h is 44.1 and the offset about 3.
        ui_text(2, 96, y + 6 - (50 - h) / 2, focused && list_focus ? &amber : &light, label);
        // The range test relies on the ids from ENTRY_SAVE to ENTRY_CHEATS being consecutive.
        // Stats lies outside it and gets no arrow; its page records no hit regions.
        if (e >= ENTRY_SAVE && e <= ENTRY_CHEATS) triangle_right(420, y + h / 2 - 8, focused ? &amber : &grey);
        menu_hit_add(entry_x, y, entry_w, h, HIT_ENTRY, e, 0);
    }
}

// --- pages --------------------------------------------------------------------

void pane_panel(void) {
    // The opposite of the border rule in draw_entries, so one of the two panels is bright at a
    // time.
    const SDL_FColor border = with_alpha(tan, S->pane ? 255 : 90);
    ui_panel(pane_x, pane_y, pane_w, pane_h, chamfer, &panel, &border);
}

// Stands in for a page when the focused entry has none, with a dimmer panel and no hit regions. An
// entry not named in the switch gets an empty line.
void draw_info(void) {
    ui_panel(pane_x, pane_y, pane_w, pane_h, chamfer, &panel_dim, &tan_dim);
    const char* text = "";
    switch (S->main_focus) {
    case ENTRY_RESUME: text = S->launcher_mode ? "Back to the game picker." : "Back to the mission."; break;
    case ENTRY_RESTART: text = "Start again from the Orvel logo."; break;
    case ENTRY_SWITCH: text = "Back to the collection to pick another game."; break;
    case ENTRY_QUIT: text = "Close Vantor Collection HD."; break;
    default: break;
    }
    ui_text(1, 520, 180, &grey, text);
    if (!S->launcher_mode) ui_text(0, 520, 230, &grey, "F5 / F7 quick save and load also work in game.");
}

void draw_tab_strip(void) {
    float x = 514;
    for (int j = 0; j < MENU_TABS; j++) {
        const MenuTab* t = menu_tab(j);
        // Tabs are as wide as their names plus 17 units on either side, so each position depends
        // on the tabs before it. The hit region reuses the same x and w, which keeps clicks in
        // step with the picture.
        const float w = ui_text_w(1, t->name) + 34;
        const bool cur = j == S->settings_tab;
        ui_rect(x, 164, w, 40, cur ? &highlight : &field);
        if (cur) ui_rect(x, 200, w, 4, &amber);
        ui_text_center(1, x + w / 2, 170, cur ? &amber : &grey, t->name);
        menu_hit_add(x, 164, w, 40, HIT_TAB, j, 0);
        x += w + 8;
    }
    char hint[64];
    menu_tab_hint(hint, sizeof hint);
    ui_text_right(0, 1196, 176, &grey, hint);
}

// Shared by the settings tabs and the cheats page. Each row is a label, a control chosen by the
// item's kind, and arrows, all placed from one row pitch that shrinks as the item count grows.
void draw_items(const MenuTab* t) {
    const MenuHost* H = S->H;
    const int n = t->count;
    if (n <= 0) return;
    const float o = item_span / n < item_pitch_max ? item_span / n : item_pitch_max;
    const float m = o - 8;
    for (int i = 0; i < n; i++) {
        const MenuItem& it = t->items[i];
        const float top = item_top + i * o;
        // Top of a 52 unit band centred on the row, from which text, track and arrows are
        // measured. A 54 unit row gives top + 1; with eight items the row is 35.5 high and the
        // band starts 8.25 above it.
        const float e = top + (m - arrow_h) / 2;
        const bool focused = S->pane && i == S->sub_focus;
        if (focused) {
            ui_rect(item_x, top, item_w, m, &highlight);
            ui_rect(item_x, top, 5, m, &amber);
        }
        ui_text(1, 526, e + 12, focused ? &amber : &light, it.label);
        // Covers the whole row with a step of 0. The arrow regions recorded further down overlap
        // it with steps of -1 and +1, so the row comes before its arrows in the hit list.
        menu_hit_add(item_x, top, item_w, m, HIT_ITEM, i, 0);

        // An item without a value pointer is treated as 0.
        const int32_t v = it.value ? *it.value : 0;
        char text[64] = "";
        if (it.kind == ITEM_DISPLAY_MODE) {
            // A negative value, a host without the callback and a null name all end up as
            // "Desktop".
            const char* name = v >= 0 && H && H->mode_name ? H->mode_name(v) : nullptr;
            std::snprintf(text, sizeof text, "%s", name ? name : "Desktop");
            ui_text_center(1, 1050, e + 12, &light, text);
        } else if (it.kind == ITEM_SLIDER) {
            // Prints the stored value before any clamping, so an out-of-range setting shows its
            // real number while the bar stops at the end of the track.
            std::snprintf(text, sizeof text, "%d%s", (int)v, it.suffix ? it.suffix : "");
            // A value outside the range (an old settings file) must not draw
            // the fill backwards or the knob off the track.
            float frac = it.max > it.min ? (float)(v - it.min) / (float)(it.max - it.min) : 0.0f;
            // For a range of 0 to 100, a value of 150 gives 1.5 and is cut to 1, a fill of 160
            // units. An empty range was already given 0 to avoid dividing by zero.
            frac = frac < 0 ? 0 : frac > 1 ? 1 : frac;
            const float fill = frac * track_w;
            ui_rect(track_x, e + 23, track_w, 6, &field);
            if (fill > 0) ui_rect(track_x, e + 23, fill, 6, focused ? &amber : &tan);
            // The knob is 8 wide and centred on the end of the fill, so it overhangs the track by
            // 4 units at either extreme.
            ui_rect(track_x + fill - 4, e + 16, 8, 20, &light);
            ui_text_right(1, 1166, e + 12, &light, text);
        } else if (it.kind == ITEM_CHOICE) {
            // The index is checked against the option count, so a stale setting draws a blank
            // rather than reading outside the array.
            const char* opt = it.options && v >= 0 && v < it.count ? it.options[v] : "";
            ui_text_center(1, 1050, e + 12, &light, opt);
        }
        const SDL_FColor* ac = focused ? &amber : &grey;
        // Arrow regions are taller than the rows on the crowded tabs; clipped
        // to their own row, a click never reaches the neighbour's value.
        const float ry0 = e > top ? e : top;
        // In a 54 unit row the region keeps its full 52 units. In a 35.5 unit row the band would
        // run from -8.25 to 43.75, and is cut to the row's 0 to 35.5.
        const float ry1 = e + arrow_h < top + m ? e + arrow_h : top + m;
        if (it.kind != ITEM_ACTION) {
            ui_triangle(924, e + 18, 924, e + 30.8f, 916, e + 24.4f, ac);
            menu_hit_add(904, ry0, 40, ry1 - ry0, HIT_ITEM, i, -1);
        }
        // An action has no value to step, so it shows this arrow alone and records no region for
        // it; a click there falls on the row's own region.
        ui_triangle(1184, e + 18, 1184, e + 30.8f, 1192, e + 24.4f, ac);
        if (it.kind != ITEM_ACTION) menu_hit_add(1164, ry0, 40, ry1 - ry0, HIT_ITEM, i, +1);
    }
    // Help follows the keyboard focus, and the bounds check keeps an index left from a longer page
    // from reading past this one's items.
    if (S->pane && S->sub_focus >= 0 && S->sub_focus < n) draw_help(menu_item_help(&t->items[S->sub_focus]));
}

void draw_settings(void) {
    pane_panel();
    draw_tab_strip();
    draw_items(menu_tab(S->settings_tab));
}

void draw_cheats(void) {
    pane_panel();
    // Runs before the items are drawn so that the campaign row shows the current count.
    menu_refresh_campaigns();
    ui_text(1, 520, 170, &amber, "Cheats");
    if (S->H && S->H->title) ui_text_right(0, 1196, 176, &grey, S->H->title);
    ui_rect(514, 204, 682, 2, &tan_dim);
    // The index one past the last settings tab selects the cheats items. draw_tab_strip stops
    // before it, so the cheats never appear as a tab.
    draw_items(menu_tab(MENU_TABS));
}

void draw_controls(MenuState* ms) {
    pane_panel();
    ui_text(0, 514, 164, &grey, "ACTION");
    ui_text_center(0, 828, 164, &grey, "KEYBOARD");
    ui_text_center(0, 1084, 164, &grey, "GAMEPAD");
    ui_rect(504, 188, 702, 1, &tan_dim);
    // The window moves just far enough to hold the chosen row. If ten rows were shown from 0,
    // choosing row 12 would scroll to 12 - 9 = 3.
    if (ms->ctl_row < ms->ctl_scroll) ms->ctl_scroll = ms->ctl_row;
    if (ms->ctl_row >= ms->ctl_scroll + MENU_CTL_SHOWN) ms->ctl_scroll = ms->ctl_row - (MENU_CTL_SHOWN - 1);
    if (ms->ctl_scroll < 0) ms->ctl_scroll = 0;
    // Stops the window at the last full page. This counts on there being at least as many rows as
    // are shown; otherwise the scroll would go negative and index the bindings below 0.
    if (ms->ctl_scroll > MENU_CTL_ROWS - MENU_CTL_SHOWN) ms->ctl_scroll = MENU_CTL_ROWS - MENU_CTL_SHOWN;
    for (int row = ms->ctl_scroll; row < ms->ctl_scroll + MENU_CTL_SHOWN && row < MENU_CTL_ROWS; row++) {
        const float r = ctl_top + (row - ms->ctl_scroll) * ctl_pitch;
        if (row == ACT_SAVE_STATE) ui_rect(504, r - 2, 702, 1, &tan_dim);
        if (row < INPUT_ACTIONS) {
            ui_text_fit(0, 514, r + 5, cell_x0 - 514 - 8, UI_LEFT, &light, action_label(row));
            for (int j = 0; j < 4; j++) {
                const float x = cell_x0 + cell_pitch * j;
                const bool focused = S->pane && row == S->ctl_row && j == S->ctl_col;
                // Columns 0 and 1 are the two keyboard slots, 2 and 3 the two gamepad slots, so
                // the low bit is the slot in either table.
                const int slot = j & 1;
                const char* text;
                bool empty;
                if (j < 2) {
                    const int32_t sc = g_bind.key[row][slot];
                    empty = sc <= 0;
                    text = empty ? "-" : input_key_name(sc);
                } else {
                    const int32_t code = g_bind.pad[row][slot];
                    // Unlike a key, where 0 also means unbound, a gamepad code of 0 is a real
                    // binding; only negative codes are empty.
                    empty = code < 0;
                    text = empty ? "-" : input_pad_name(code);
                }
                if (focused) {
                    ui_rect(x, r + 2, cell_w, cell_h, &highlight);
                    ui_frame(x, r + 2, cell_w, cell_h, 2, &amber);
                    // Replaces the text of the cell being rebound while the old binding stays in
                    // place until a new one is captured.
                    if (S->capturing) text = "...";
                } else {
                    ui_rect(x, r + 2, cell_w, cell_h, &field);
                }
                ui_text_center(0, x + 60, r + 5, focused ? &amber : empty ? &grey : &light, text);
                // Row and column are packed into one id: row 5, column 2 becomes 22, which splits
                // back as 22 / 4 and 22 % 4. The row is the absolute one, so scrolling does not
                // change the id.
                menu_hit_add(x, r + 2, cell_w, cell_h, HIT_ITEM, row * 4 + j, 0);
            }
        } else {
            // Rows past the actions hold two wide buttons instead of four cells. Either column of
            // a pair lights its button, and the hits use columns 0 and 2 to stay within the same
            // numbering.
            const bool classic = S->pane && row == S->ctl_row && S->ctl_col < 2;
            const bool modern = S->pane && row == S->ctl_row && S->ctl_col >= 2;
            ui_rect(504, r + 2, 300, 26, classic ? &highlight : &field);
            ui_text(0, 514, r + 5, classic ? &amber : &light, "Classic Layout (defaults)");
            ui_rect(824, r + 2, 300, 26, modern ? &highlight : &field);
            ui_text(0, 834, r + 5, modern ? &amber : &light, "Modern Layout (triggers fire)");
            menu_hit_add(504, r + 2, 300, 26, HIT_ITEM, row * 4, 0);
            menu_hit_add(824, r + 2, 300, 26, HIT_ITEM, row * 4 + 2, 0);
        }
    }
    if (S->capturing)
        ui_text(0, 514, 586, &amber,
                S->ctl_col >= 2 ? "Press a gamepad button, trigger or stick direction.  Esc cancels."
                                : "Press a key.  Esc cancels, Delete clears.");
    else
        ui_text(0, 514, 586, &grey, "Select a box to rebind it. Delete / Backspace while waiting clears it.");
}

void draw_stats(void) {
    pane_panel();
    ui_text(1, 520, 168, &amber, "Career");
    if (S->H && S->H->title) ui_text_right(0, 1190, 174, &grey, S->H->title);
    ui_rect(514, 206, 682, 2, &tan_dim);
    char lines[16][MENU_LINE];
    int n = S->H && S->H->stats_lines ? S->H->stats_lines(lines, 16) : 0;
    // The host's count is forced into 0 to 16 because it drives both the division for the pitch
    // and the indexing of lines.
    if (n < 0) n = 0;
    if (n > 16) n = 16;
    if (n == 0) {
        ui_text(1, 526, 222, &grey, "No flying recorded yet.");
        return;
    }
    // Ten lines would get 38 units each and are held to 36; sixteen get 23.75, which puts the last
    // at about 578.
    const float pitch = 380.0f / n < 36 ? 380.0f / n : 36;
    for (int k = 0; k < n; k++) {
        // Terminates the line before strchr scans it, whatever the host left in the buffer.
        lines[k][MENU_LINE - 1] = 0;
        // Splits the line in place: the part before the tab goes left and the rest goes right. A
        // line without a tab is all label.
        char* tab = std::strchr(lines[k], '\t');
        const char* value = "";
        if (tab) {
            *tab = 0;
            value = tab + 1;
        }
        const float y = 222 + k * pitch;
        ui_text(1, 526, y, &grey, lines[k]);
        ui_text_right(1, 1184, y, &light, value);
    }
}

// Saving and loading share the grid, differing in the heading alone. Cards run left to right, then
// down, and a card's index is also its slot number for slot_info and for the hit region.
void draw_slots(bool saving) {
    pane_panel();
    ui_text(1, 514, 164, &grey, saving ? "Choose a slot to save into" : "Choose a state to load");
    const MenuHost* H = S->H;
    for (int i = 0; i < MENU_SLOT_COLS * MENU_SLOT_ROWS; i++) {
        const float x = card_x0 + card_dx * (i % MENU_SLOT_COLS);
        const float y = card_y0 + card_dy * (i / MENU_SLOT_COLS);
        const bool focused = S->pane && i == S->slot_focus;
        ui_rect(x, y, card_w, card_h, focused ? &highlight : &field);
        char label[64] = "";
        SDL_Texture* thumb = nullptr;
        // Without a host callback every card counts as empty. The label is terminated afterwards,
        // since the parsing below depends on it.
        const int has = H && H->slot_info ? H->slot_info(i, label, (int)sizeof label, &thumb) : 0;
        label[sizeof label - 1] = 0;
        ui_rect(x + 6, y + 6, thumb_w, thumb_h, &box);
        // A state whose thumbnail could not be made still gets a word in
        // its box rather than a blank one.
        if (has && thumb)
            ui_image(thumb, x + 6, y + 6, thumb_w, thumb_h);
        else
            ui_text_center(0, x + 6 + thumb_w / 2, y + 38.5f, &grey, "Empty");
        char name[24];
        // Slot 0 is the quick save, 1 to 8 are numbered slots and later ones count from 1 again,
        // so index 10 is "Auto 2".
        if (i == 0)
            std::snprintf(name, sizeof name, "Quick");
        else if (i <= 8)
            std::snprintf(name, sizeof name, "Slot %d", i);
        else
            std::snprintf(name, sizeof name, "Auto %d", i - 8);
        const float nx = x + 6 + thumb_w + 10;
        ui_text(1, nx, y + 8, focused ? &amber : &light, name);
        if (has && label[0]) {
            int yy = 0, mo = 0, d = 0, hh = 0, mi = 0;
            // Expects year-month-day hour:minute and needs all five numbers. Month 3, day 7 at
            // 9:05 gives "Mar 7" over "09:05"; the year is read but not drawn.
            if (std::sscanf(label, "%d-%d-%d %d:%d", &yy, &mo, &d, &hh, &mi) == 5) {
                char line[32];
                std::snprintf(line, sizeof line, "%s %d", mo >= 1 && mo <= 12 ? months[mo - 1] : "?", d);
                ui_text(0, nx, y + 38, &grey, line);
                std::snprintf(line, sizeof line, "%02d:%02d", hh, mi);
                ui_text(0, nx, y + 60, &grey, line);
            }
            // Text after a bar is an optional caption, looked for whether or not the date was
            // readable. Its band covers the thumbnail's bottom 24 units, from y + 67 to y + 91.
            const char* bar = std::strchr(label, '|');
            if (bar) {
                ui_rect(x + 6, y + 67, thumb_w, 24, &band);
                ui_text_center(0, x + 6 + thumb_w / 2, y + 68, &light, bar + 1);
            }
        }
        // Drawn after the thumbnail and the caption so that neither can cover the focus frame.
        if (focused) ui_frame(x, y, card_w, card_h, 2, &amber);
        menu_hit_add(x, y, card_w, card_h, HIT_ITEM, i, 0);
    }
}

void draw_footer(void) {
    char text[256];
    menu_footer_text(text, sizeof text);
    ui_text_right(0, 1220, 640, &grey, text);
    if (const char* note = menu_note_now()) ui_text(0, 60, 640, &amber, note);
}

// Drawn over the finished page. The page's hit regions stay in the list, and the two buttons are
// added after them.
void draw_dialog(void) {
    ui_dim(0.45f);
    ui_panel(360, 255, 560, 210, chamfer, &field, &tan);
    const char* title = S->confirm_kind == ENTRY_QUIT     ? "Quit to desktop?"
                        : S->confirm_kind == ENTRY_SWITCH ? "Switch to another game?"
                                                          : "Restart the game?";
    ui_text_center(2, 640, 283, &light, title);
    // A line that names a cause may not fit the panel: it takes two lines
    // about the one line's place, above the buttons.
    char lines[2][UI_LINE_CHARS];
    const int n = ui_wrap(0, S->confirm_text, 520, lines, 2);
    const float lh = ui_line_h(0);
    // Centres the block on 331: one line sits there exactly, and two lines of height 20 would sit
    // at 321 and 341.
    for (int i = 0; i < n; i++) ui_text_center(0, 640, 331 - (float)(n - 1) * lh / 2 + (float)i * lh, &grey, lines[i]);
    const float bx[2] = {490, 650};
    const char* labels[2] = {"No", "Yes"};
    for (int i = 0; i < 2; i++) {
        // The button index doubles as the answer: 0 is No and 1 is Yes, both here and in the hit
        // region.
        const bool sel = S->confirm_yes == i;
        ui_rect(bx[i], 385, 140, 48, sel ? &highlight : &panel);
        ui_frame(bx[i], 385, 140, 48, 2, sel ? &amber : &tan_dim);
        ui_text_center(1, bx[i] + 70, 395, sel ? &amber : &light, labels[i]);
        menu_hit_add(bx[i], 385, 140, 48, HIT_DIALOG, i, 0);
    }
}

}  // namespace

// Picks its wording by whether a gamepad is connected at this moment, so the footer follows
// plugging and unplugging from frame to frame. Text longer than size is cut.
void menu_footer_text(char* out, int size) {
    if (!out || size <= 0) return;
    if (input_pad_connected())
        std::snprintf(out, (size_t)size, "%s  Select      %s  Back      %s  Resume", input_pad_confirm_label(),
                      input_pad_back_label(), input_pad_name(4));
    else
        std::snprintf(out, (size_t)size, "Enter  Select      Esc  Back      Arrows  Move");
}

void menu_tab_hint(char* out, int size) {
    if (!out || size <= 0) return;
    if (input_pad_connected())
        std::snprintf(out, (size_t)size, "%s / %s", input_pad_name(9), input_pad_name(10));
    else
        std::snprintf(out, (size_t)size, "Q / E");
}

void menu_draw(int out_w, int out_h) {
    MenuState* ms = menu_state_rw();
    S = ms;
    if (!ms->is_open) return;
    // Emptied before anything is drawn, because each helper appends its own regions; without this,
    // the previous frame's regions would pile up. A closed menu returns earlier and leaves the
    // list alone.
    ms->nhits = 0;
    ui_begin(out_w, out_h);
    ui_dim(0.62f);
    ui_text(3, 58, 52, &light, ms->launcher_mode ? "SETTINGS" : "PAUSED");
    ui_rect(60, 120, 1160, 2, &tan_dim);
    if (!ms->launcher_mode && ms->H && ms->H->title) ui_text_right(1, 1220, 82, &grey, ms->H->title);
    draw_entries();
    // The page follows the focused entry even while the keyboard is still in the list, so moving
    // through the list previews each page.
    switch (ms->main_focus) {
    case ENTRY_SAVE: draw_slots(true); break;
    case ENTRY_LOAD: draw_slots(false); break;
    case ENTRY_SETTINGS: draw_settings(); break;
    case ENTRY_CONTROLS: draw_controls(ms); break;
    case ENTRY_CHEATS: draw_cheats(); break;
    case ENTRY_STATS: draw_stats(); break;
    default: draw_info(); break;
    }
    draw_footer();
    // A negative kind means no question is open. The dialog comes last so that it dims and covers
    // everything else.
    if (ms->confirm_kind >= 0) draw_dialog();
}
