// The menu drawn on SDL's software renderer: the hit regions a draw at
// 1280x720 records (entry, item, arrow, controls, card and dialog
// geometry), clicks through them at other window shapes, the help text
// kept inside the pane and slider drawing at and beyond its ends.
#include <gtest/gtest.h>

#include <SDL3/SDL.h>
#include <cmath>
#include <string>
#include <vector>

#include "shell/screens/menu.h"
#include "shell/ui.h"
#include "tests/menu/menu_canvas.h"

using namespace menutest;

TEST_F(MenuDraw, EntryPitch) {
    Canvas c(1280, 720);
    struct Case {
        bool launcher;
        size_t n;
        float pitch, h;
    } cases[] = {{false, 10, 44.6f, 44.1f}, {true, 3, 50.5f, 50.0f}};
    for (const Case& k : cases) {
        if (k.launcher)
            menu_open_launcher();
        else
            menu_open();
        c.draw();
        std::vector<HitRegion> e = hits(HIT_ENTRY);
        ASSERT_EQ(e.size(), k.n);
        for (size_t i = 0; i < e.size(); i++) {
            EXPECT_FLOAT_EQ(e[i].x, 74);
            EXPECT_FLOAT_EQ(e[i].w, 372);
            EXPECT_NEAR(e[i].y, 162 + i * k.pitch, 1e-3);
            EXPECT_NEAR(e[i].h, k.h, 1e-4);
            EXPECT_EQ(e[i].index, S().vis[i]);
        }
    }
}

TEST_F(MenuDraw, ItemPitchAndClippedArrows) {
    Canvas c(1280, 720);
    struct Case {
        int page;  // settings tab, or 4 for the cheats page
        size_t n;
        float pitch;
    } cases[] = {{0, 5, 62}, {1, 15, 348.0f / 15}, {2, 17, 348.0f / 17}, {3, 17, 348.0f / 17}, {4, 6, 58}};
    for (const Case& k : cases) {
        if (k.page == 4) {
            to_entry(ENTRY_CHEATS);
            key(SDL_SCANCODE_RIGHT);
        } else {
            to_tab(k.page);
        }
        c.draw();
        std::vector<HitRegion> rows = hits(HIT_ITEM, 0), left = hits(HIT_ITEM, -1), right = hits(HIT_ITEM, 1);
        ASSERT_EQ(rows.size(), k.n) << k.page;
        const float m = k.pitch - 8;
        for (size_t i = 0; i < rows.size(); i++) {
            const float t = 220 + i * k.pitch;
            EXPECT_NEAR(rows[i].y, t, 1e-3);
            EXPECT_NEAR(rows[i].h, m, 1e-3);
            EXPECT_FLOAT_EQ(rows[i].x, 504);
            EXPECT_FLOAT_EQ(rows[i].w, 702);
        }
        // Arrows: 52 high, centred on the row, clipped to it where the row
        // is lower; never overlapping a neighbour.
        for (const std::vector<HitRegion>* side : {&left, &right}) {
            for (const HitRegion& a : *side) {
                const float t = 220 + a.index * k.pitch;
                const float e = t + (m - 52) / 2;
                EXPECT_NEAR(a.y, std::fmax(e, t), 1e-3) << k.page << " row " << a.index;
                EXPECT_NEAR(a.y + a.h, std::fmin(e + 52, t + m), 1e-3) << k.page << " row " << a.index;
                EXPECT_FLOAT_EQ(a.w, 40);
                EXPECT_FLOAT_EQ(a.x, side == &left ? 904 : 1164);
            }
        }
        const MenuTab* t = k.page == 4 ? menu_tab(4) : menu_tab(k.page);
        size_t actions = 0;
        for (int i = 0; i < t->count; i++) actions += t->items[i].kind == ITEM_ACTION;
        EXPECT_EQ(left.size(), k.n - actions);
        EXPECT_EQ(right.size(), k.n - actions);
    }
}

TEST_F(MenuDraw, ControlsScrollFollowsTheRow) {
    Canvas c(1280, 720);
    to_entry(ENTRY_CONTROLS);
    key(SDL_SCANCODE_RIGHT);
    key(SDL_SCANCODE_DOWN, 15);
    c.draw();
    EXPECT_EQ(S().ctl_scroll, 3);
    std::vector<HitRegion> cells = hits(HIT_ITEM);
    ASSERT_FALSE(cells.empty());
    EXPECT_EQ(cells.front().index, 3 * 4);  // the first row shown is row 3
    EXPECT_FLOAT_EQ(cells.front().y, 198);
    EXPECT_EQ(cells.back().index, 15 * 4 + 3);
    key(SDL_SCANCODE_UP, 13);
    c.draw();
    EXPECT_EQ(S().ctl_row, 2);
    EXPECT_EQ(S().ctl_scroll, 2);
    // The layout row's two buttons.
    key(SDL_SCANCODE_UP, 3);
    c.draw();
    EXPECT_EQ(S().ctl_scroll, 7);
    std::vector<HitRegion> all = hits(HIT_ITEM);
    ASSERT_GE(all.size(), 2u);
    EXPECT_EQ(all[all.size() - 2].index, 76);
    EXPECT_EQ(all.back().index, 78);
    EXPECT_FLOAT_EQ(all.back().x, 824);
    EXPECT_FLOAT_EQ(all.back().w, 300);
}

TEST_F(MenuDraw, CardsAndDialogButtons) {
    Canvas c(1280, 720);
    to_entry(ENTRY_SAVE);
    c.draw();
    std::vector<HitRegion> cards = hits(HIT_ITEM);
    ASSERT_EQ(cards.size(), 12u);
    for (int i = 0; i < 12; i++) {
        EXPECT_FLOAT_EQ(cards[i].x, 512 + 237 * (i % 3));
        EXPECT_FLOAT_EQ(cards[i].y, 200 + 103 * (i / 3));
        EXPECT_FLOAT_EQ(cards[i].w, 222);
        EXPECT_FLOAT_EQ(cards[i].h, 97);
        EXPECT_EQ(cards[i].index, i);
    }
    to_entry(ENTRY_QUIT);
    key(SDL_SCANCODE_RETURN);
    c.draw();
    std::vector<HitRegion> b = hits(HIT_DIALOG);
    ASSERT_EQ(b.size(), 2u);
    EXPECT_FLOAT_EQ(b[0].x, 490);
    EXPECT_FLOAT_EQ(b[1].x, 650);
    for (const HitRegion& r : b) {
        EXPECT_FLOAT_EQ(r.y, 385);
        EXPECT_FLOAT_EQ(r.w, 140);
        EXPECT_FLOAT_EQ(r.h, 48);
    }
    EXPECT_EQ(b[0].index, 0);
    EXPECT_EQ(b[1].index, 1);
}

// Control labels too long for their column ("Previous Objective
// (minimap)") end in whole words and dots before the first cell: nothing
// of them in the gap left of it (the old drawing ran them under the cell).
TEST_F(MenuDraw, ControlLabelsStopBeforeTheirCells) {
    Canvas c(1280, 720);
    to_entry(ENTRY_CONTROLS);
    key(SDL_SCANCODE_RIGHT);
    key(SDL_SCANCODE_DOWN, MENU_CTL_ROWS - 1);
    c.draw();
    c.save("controls_last_rows.png");
    ASSERT_EQ(S().ctl_scroll, MENU_CTL_ROWS - MENU_CTL_SHOWN);
    // Each action row's text band (the rule between the two groups of
    // actions crosses the gap on purpose).
    for (int i = 0; i < MENU_CTL_SHOWN - 1; i++) {
        const int r = 196 + 30 * i;
        EXPECT_EQ(c.ink(697, r + 3, 704, r + 27), 0) << "row " << S().ctl_scroll + i;
        EXPECT_GT(c.ink(514, r + 3, 697, r + 27), 40) << "row " << S().ctl_scroll + i;
    }
}

// The picture box of a card: its thumbnail, or "Empty" whenever there is
// none to draw, a saved state without a thumbnail included.
TEST_F(MenuDraw, ASlotWithoutAThumbnailSaysEmpty) {
    Canvas c(1280, 720);
    SDL_Texture* t = SDL_CreateTexture(c.ren, SDL_PIXELFORMAT_XRGB8888, SDL_TEXTUREACCESS_STATIC, 160, 112);
    std::vector<uint32_t> px(160 * 112, 0x00E0E0E0u);
    SDL_UpdateTexture(t, nullptr, px.data(), 160 * 4);
    rec.labels[0] = "2026-03-01 14:00";
    rec.thumbs[0] = t;
    rec.labels[1] = "2026-03-02 15:00|Original";  // a state, no thumbnail
    struct Case {
        int slot;
        int min_ink, max_ink;
    } cases[] = {
        {0, 1500, 100000},  // the light thumbnail fills the box
        {1, 20, 1500},      // "Empty" (the old drawing left the box blank)
        {2, 20, 1500},      // no state at all
    };
    to_entry(ENTRY_LOAD);
    c.draw();
    c.save("slot_without_thumbnail.png");
    for (const Case& k : cases) {
        const int x = 512 + 237 * (k.slot % 3), y = 200;
        const int n = c.ink(x + 10, y + 34, x + 122, y + 62);
        EXPECT_GE(n, k.min_ink) << "slot " << k.slot;
        EXPECT_LE(n, k.max_ink) << "slot " << k.slot;
    }
    SDL_DestroyTexture(t);
}

// Clicks in output pixels at three window shapes: the canvas is centred and
// scaled, the regions stay in canvas units.
TEST_F(MenuDraw, MouseThroughTheRegions) {
    struct Shape {
        int w, h;
    } shapes[] = {{1280, 720}, {1920, 1080}, {2560, 1080}};
    for (const Shape& sh : shapes) {
        SetUp();
        Canvas c(sh.w, sh.h);
        const float s = std::fmin(sh.w / 1280.0f, sh.h / 720.0f);
        const float ox = (sh.w - 1280 * s) / 2, oy = (sh.h - 720 * s) / 2;
        auto px = [&](float vx) { return ox + vx * s; };
        auto py = [&](float vy) { return oy + vy * s; };

        // Quit dialog: outside any region nothing happens; "Yes" quits.
        to_entry(ENTRY_QUIT);
        key(SDL_SCANCODE_RETURN);
        c.draw();
        mouse_click(px(1000), py(100));  // no region here
        mouse_click(px(300), py(240));   // an entry, dead while the dialog is up
        EXPECT_TRUE(rec.calls.empty());
        EXPECT_EQ(S().confirm_kind, ENTRY_QUIT);
        EXPECT_EQ(S().main_focus, ENTRY_QUIT);
        mouse_move(px(720), py(409));
        EXPECT_EQ(S().confirm_yes, 1);
        mouse_move(px(560), py(409));
        EXPECT_EQ(S().confirm_yes, 0);
        mouse_click(px(720), py(409));
        EXPECT_EQ(rec.calls, std::vector<std::string>{"quit_game"}) << sh.w;

        // System tab: a click on a row's right arrow changes that row only.
        rec.calls.clear();
        to_tab(3);
        c.draw();
        const float o = 348.0f / 17, m = o - 8;
        const int speed = 5;  // Game Speed, above Fast-Forward Speed
        ASSERT_STREQ(menu_tab(3)->items[speed].label, "Game Speed");
        const int ff = g_set.ff_speed;
        mouse_click(px(1180), py(220 + speed * o + m * 0.8f));
        EXPECT_EQ(g_set.authentic_speed, 1) << sh.w;
        EXPECT_EQ(g_set.ff_speed, ff) << sh.w;
        EXPECT_EQ(S().sub_focus, speed);
        mouse_click(px(910), py(220 + (speed + 1) * o + 1));
        EXPECT_EQ(g_set.ff_speed, ff - 1) << sh.w;
        // A click on the row itself (not an arrow) steps it forward.
        mouse_click(px(600), py(220 + speed * o + 2));
        EXPECT_EQ(g_set.authentic_speed, 0);

        // Tabs take clicks; an entry click activates it.
        c.draw();
        std::vector<HitRegion> tabs = hits(HIT_TAB);
        ASSERT_EQ(tabs.size(), 4u);
        mouse_click(px(tabs[1].x + 5), py(tabs[1].y + 5));
        EXPECT_EQ(S().settings_tab, 1);
        EXPECT_EQ(S().sub_focus, 0);
        c.draw();
        mouse_click(px(100), py(162 + 10));  // "Resume"
        EXPECT_FALSE(menu_is_open());
    }
}

TEST_F(MenuDraw, SliderDrawingStaysOnItsTrack) {
    Canvas c(1280, 720);
    // Display tab has no slider; the Picture tab's HUD Size is row 9 of 15.
    struct Case {
        int value;
        int knob_x;  // left edge of the 8-unit knob
    } cases[] = {{50, 936}, {200, 1096}, {125, 1016}, {3, 936}, {900, 1096}};
    for (const Case& k : cases) {
        g_set.hud_scale = k.value;
        to_tab(1);
        c.draw();
        const float o = 348.0f / 15, m = o - 8;
        const float e = 220 + 9 * o + (m - 52) / 2;
        const int ky = (int)(e + 26);
        // The knob is light; the track beside it never runs left of 936.
        EXPECT_EQ(c.ink(k.knob_x + 1, ky, k.knob_x + 7, ky + 2), 12) << k.value;
        EXPECT_EQ(c.ink(926, ky - 6, 935, ky + 6), 0) << k.value;
        EXPECT_EQ(c.ink(1105, ky - 6, 1109, ky + 6), 0) << k.value;
    }
}

// Every help text wraps inside the pane: nothing right of it, nothing below
// its bottom border (where the footer runs).
TEST_F(MenuDraw, HelpWrapsInsideThePane) {
    Canvas c(1280, 720);
    int longest = 0;
    for (int t = 0; t < 5; t++) {
        const MenuTab* tab = menu_tab(t);
        for (int i = 0; i < tab->count; i++) {
            if (t == 4) {
                to_entry(ENTRY_CHEATS);
                key(SDL_SCANCODE_RIGHT);
            } else {
                to_tab(t);
            }
            key(SDL_SCANCODE_DOWN, i);
            c.draw();
            const char* help = tab->items[i].help;
            const int w = (int)ui_text_w(0, help);
            if (w > longest) longest = w;
            EXPECT_EQ(c.ink(1224, 560, 1280, 720), 0) << help;
            EXPECT_EQ(c.ink(514, 623, 900, 700), 0) << help;  // below the pane's border
            if (*help) {
                EXPECT_GT(c.ink(514, 562, 1196, 618), 20) << help;
            }
        }
    }
    EXPECT_GT(longest, 1300) << "the long help texts wrap over several lines";
}

TEST_F(MenuDraw, NullHostDrawsEveryPage) {
    Canvas c(1280, 720);
    MenuHost empty{};
    menu_init(&empty);
    for (int e = 0; e < MENU_ENTRIES; e++) {
        to_entry(e);
        key(SDL_SCANCODE_RIGHT);
        c.draw();
        EXPECT_GT(S().nhits, 0);
    }
    for (int t = 0; t < 4; t++) {
        to_tab(t);
        c.draw();
    }
    menu_open_launcher();
    c.draw();
    menu_init(nullptr);
    to_entry(ENTRY_LOAD);
    c.draw();
    to_entry(ENTRY_STATS);
    c.draw();
}
