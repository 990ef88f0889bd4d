// The three callbacks the console machine makes into the host: vertical
// blank (decides whether the game is in play, fills the render options and
// draws the frame), frame start (hands over pad 1, applies cheats, ends the
// frame) and the fatal stop (reports it). Also the frame output they draw
// into and the pad word they hand over. What the game adapters and HD packs
// contribute is theirs; the callbacks never read the frame loop's state.
#pragma once
#include <csetjmp>
#include <cstdint>

#include "machine/vdp_render.h"

enum { FB_W = 1024, FB_H = 224 };

// What vertical blank produced: the picture, how it was drawn and whether
// the game was in play. Presentation, screenshots and save-state pictures
// read it; only the callbacks write it.
struct FrameOutput {
    uint32_t fb[FB_W * FB_H];      // 1x frame buffer, rows of 1024 pixels
    int32_t fb_w;                  // visible width; 320 before the first frame
    RenderOpts ropts;
    WsPlane ws_planes[2];
    int32_t hud_ok;                // in play
};
extern FrameOutput frame_out;

extern int32_t pad_now;            // pad 1 as the frame loop built it this pass
extern int32_t settle;
extern int32_t ws_planes_ok;
extern uint8_t hd_on;              // this frame was drawn with HD art
extern uint64_t render_frames, render_ns;
extern uint8_t att_on;             // a launcher preview runs (launcher issue)
extern uint8_t sandbox;            // a minimap capture runs its hidden frames
extern uint16_t sandbox_pad;       // pad 1 during those frames
extern std::jmp_buf sandbox_jmp;   // where a fatal stop in them returns to
extern uint8_t extracting;         // a graphics extraction runs

void on_vblank(void);
void on_frame(void);
void on_fatal(void);

// A game paused behind the menu keeps its last picture; when its width no
// longer matches the widescreen extension (the setting was stepped), the
// picture is stale: redraw_picture draws the machine as it stands again,
// with the extension's world and side columns, as the next frame of play
// will, without running any game code.
int picture_stale(void);
void redraw_picture(void);

// One step of the play decision (pure, for tests): active = flight view,
// built = world windows made. Updates settle and the inactive count.
int vblank_play_step(int active, int built, int32_t* settle_io, int32_t* inactive_io);

// The fatal stop's text, formatted into out (256 characters).
void fatal_text(char* out, int size, uint32_t pc, uint64_t frame);
