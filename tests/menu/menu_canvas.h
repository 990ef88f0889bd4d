// The menu drawn on SDL's software renderer into a surface the tests read
// back: the canvas, pixel reading, PNG output and a fixture with a
// recording host.
#pragma once
#include <gtest/gtest.h>

#include <SDL3/SDL.h>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "shell/screens/menu.h"
#include "shell/ui.h"
#include "tests/menu/menu_fixture.h"

#include <stb_image_write.h>

namespace menutest {

struct Canvas {
    SDL_Surface* surface = nullptr;
    SDL_Renderer* ren = nullptr;
    int w, h;
    Canvas(int w_, int h_) : w(w_), h(h_) {
        surface = SDL_CreateSurface(w, h, SDL_PIXELFORMAT_RGBA32);
        ren = SDL_CreateSoftwareRenderer(surface);
        ui_init(ren);
    }
    ~Canvas() {
        ui_shutdown();
        SDL_DestroyRenderer(ren);
        SDL_DestroySurface(surface);
    }
    void draw() {
        SDL_SetRenderDrawColor(ren, 40, 70, 110, 255);
        SDL_RenderClear(ren);
        menu_draw(w, h);
        SDL_FlushRenderer(ren);
    }
    SDL_Color at(int x, int y) {
        SDL_Color c{};
        SDL_ReadSurfacePixel(surface, x, y, &c.r, &c.g, &c.b, &c.a);
        return c;
    }
    // Pixels clearly brighter than the dimmed background in a rectangle of
    // canvas units (1280x720 only).
    int ink(int x0, int y0, int x1, int y1) {
        SDL_Color bg = at(2, 2);
        int n = 0;
        for (int y = y0; y < y1; y++)
            for (int x = x0; x < x1; x++) {
                SDL_Color c = at(x, y);
                n += std::abs(c.r - bg.r) + std::abs(c.g - bg.g) + std::abs(c.b - bg.b) > 90;
            }
        return n;
    }
    void save(const std::string& name) {
        const char* dir = std::getenv("VANTOR_BINARY_DIR");
        std::filesystem::path p = std::filesystem::path(dir ? dir : ".") / "menu_shots";
        std::filesystem::create_directories(p);
        stbi_write_png((p / name).string().c_str(), surface->w, surface->h, 4, surface->pixels, surface->pitch);
    }
};

class MenuDraw : public ::testing::Test {
protected:
    MenuHost host;
    void SetUp() override {
        SDL_SetHint(SDL_HINT_VIDEO_DRIVER, "dummy");
        reset_world();
        host = full_host();
        menu_init(&host);
        MenuState* s = menu_state_rw();
        s->settings_tab = 0;
        s->ctl_scroll = 0;
        s->note[0] = 0;
    }
    void TearDown() override {
        menu_close();
        menu_init(nullptr);
        clock_set_source(nullptr);
    }
    const MenuState& S() { return *menu_state(); }
    std::vector<HitRegion> hits(int kind, int dir = 0) {
        std::vector<HitRegion> out;
        for (int i = 0; i < S().nhits; i++)
            if (S().hits[i].kind == kind && S().hits[i].dir == dir) out.push_back(S().hits[i]);
        return out;
    }
    void to_entry(int e) {
        menu_open();
        key(SDL_SCANCODE_DOWN, e);
    }
    void to_tab(int tab) {
        to_entry(ENTRY_SETTINGS);
        key(SDL_SCANCODE_RIGHT);
        key(SDL_SCANCODE_E, (tab - S().settings_tab + 4) % 4);
    }
};

}  // namespace menutest
