// Pictures of every menu page at 1280x720, and of the pages whose layout
// a larger or wider window could upset at 1920x1080 and 21:9, left in
// menu_shots/ of the build tree to look at.
#include <gtest/gtest.h>

#include "tests/menu/menu_canvas.h"

using namespace menutest;

// Runs one fixed tour of the menu per window shape. The steps share the open menu, rec and g_set,
// so a page shows whatever the steps before it left behind, and moving a shot can change its
// picture.
TEST_F(MenuDraw, Pictures) {
    stbi_write_png_compression_level = 1;  // pictures to look at, not to keep
    struct Shape {
        int w, h;
        const char* name;
    } shapes[] = {{1280, 720, "720p"}, {1920, 1080, "1080p"}, {2560, 1080, "21x9"}};
    for (const Shape& sh : shapes) {
        // gtest calls SetUp once per test, not once per shape, and each pass ends with values such
        // as rec.modes at 3 and rec.campaigns at 4.
        SetUp();
        Canvas c(sh.w, sh.h);
        // Synthetic thumbnails: a gradient per slot.
        std::vector<SDL_Texture*> made;
        // Only even slots get a thumbnail, so filled and empty cells sit side by side in the
        // grids.
        for (int i = 0; i < 12; i += 2) {
            SDL_Texture* t = SDL_CreateTexture(c.ren, SDL_PIXELFORMAT_XRGB8888, SDL_TEXTUREACCESS_STATIC, 160, 112);
            std::vector<uint32_t> px(160 * 112);
            // Red grows to the right and green downwards, while blue tells the slots apart. It
            // peaks at 10 * 20 = 200, so it stays within its byte.
            for (int y = 0; y < 112; y++)
                for (int x = 0; x < 160; x++)
                    px[y * 160 + x] = (uint32_t)((x * 255 / 160) << 16 | (y * 255 / 112) << 8 | (i * 20));
            SDL_UpdateTexture(t, nullptr, px.data(), 160 * 4);
            made.push_back(t);
            rec.thumbs[i] = t;
            // Slots 0, 4 and 8 get the label with a second part after the bar; slot 4 reads
            // "2026-03-03 14:02|Remastered".
            rec.labels[i] = i % 4 == 0 ? "2026-03-0" + std::to_string(i / 2 + 1) + " 14:0" + std::to_string(i / 2) +
                                             "|Remastered"
                                       : "2025-11-21 09:45";
        }
        rec.labels[5] = "2026-12-24 23:59|Original";  // a state without a thumbnail
        // Every page at 720p; the larger shapes repeat the pages whose layout
        // they could upset.
        const bool every = sh.w == 1280;
        auto shot = [&](const std::string& what) {
            static const char* const wide_set[] = {"entry0", "load_grid", "tab_picture", "tab_audio", "cheats",
                                                   "controls_capturing", "stats", "dialog9", "launcher_back"};
            bool keep = every;
            for (const char* n : wide_set) keep = keep || what == n;
            // Drawn even when no picture is kept, so each shape still runs the drawing code of
            // every page.
            c.draw();
            if (keep) c.save(std::string(sh.name) + "_" + what + ".png");
        };
        for (int e = 0; e < MENU_ENTRIES; e++) {
            to_entry(e);
            shot("entry" + std::to_string(e));
        }
        // Counting from slot 0 in rows of three, Down and Right lead to slot 4, which has both a
        // thumbnail and a two-part label.
        to_entry(ENTRY_LOAD);
        key(SDL_SCANCODE_RIGHT);
        key(SDL_SCANCODE_DOWN);
        key(SDL_SCANCODE_RIGHT);
        shot("load_grid");
        const char* tab_names[4] = {"display", "picture", "audio", "system"};
        const int help_rows[4] = {0, 4, 13, 0};  // CRT, Amiga Extras, Difficulty
        for (int t = 0; t < 4; t++) {
            to_tab(t);
            key(SDL_SCANCODE_DOWN, help_rows[t]);
            shot(std::string("tab_") + tab_names[t]);
        }
        rec.modes = 3;
        g_set.fullscreen_mode = 1;
        g_set.minimap_size = 3;
        to_tab(1);
        key(SDL_SCANCODE_DOWN, 11);
        shot("tab_picture_low_slider");
        rec.campaigns = 4;
        to_entry(ENTRY_CHEATS);
        key(SDL_SCANCODE_RIGHT);
        key(SDL_SCANCODE_DOWN, 4);
        shot("cheats");
        to_entry(ENTRY_CONTROLS);
        key(SDL_SCANCODE_RIGHT);
        key(SDL_SCANCODE_DOWN, 3);
        key(SDL_SCANCODE_RIGHT, 2);
        key(SDL_SCANCODE_RETURN);
        shot("controls_capturing");
        // Ends the capture that Return began, so that it does not carry over into the next pages.
        input_capture_cancel();
        menu_close();
        rec.nstats = 0;
        to_entry(ENTRY_STATS);
        shot("stats_empty");
        // The page stays open and only the count changes between the two shots.
        rec.nstats = 10;
        shot("stats");
        for (int d = ENTRY_RESTART; d <= ENTRY_QUIT; d++) {
            to_entry(d);
            key(SDL_SCANCODE_RETURN);
            key(SDL_SCANCODE_RIGHT);
            shot("dialog" + std::to_string(d));
        }
        menu_open_launcher();
        shot("launcher_settings");
        key(SDL_SCANCODE_DOWN);
        shot("launcher_controls");
        key(SDL_SCANCODE_DOWN);
        shot("launcher_back");
        to_entry(ENTRY_SAVE);
        key(SDL_SCANCODE_RIGHT);
        key(SDL_SCANCODE_DOWN, 3);
        key(SDL_SCANCODE_RETURN);
        shot("save_autosave_note");
        menu_close();
        // Destroying a renderer also frees its textures, so these go while c is still alive.
        for (SDL_Texture* t : made) SDL_DestroyTexture(t);
    }
    SUCCEED();
}

