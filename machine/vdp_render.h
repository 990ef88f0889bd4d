// The VDP frame renderer: draws all 224 lines of one frame in a single call at
// vertical blank from video RAM, colour RAM, vertical-scroll RAM and the
// registers as they stand, widened by extension columns on both sides (the
// VDP planes wrap into them, or the host's world planes replace planes A and
// B there), and records per pixel what each layer drew for the HD composition
// and the graphics dump.
//
// Each line is drawn a pattern row (eight dots) at a time into one byte per
// dot and layer, and the visible layer is chosen sixteen dots at a time; the
// per-pixel layer records are written only for frames that keep them.
//
// Frames are drawn whole: mid-frame raster effects, interlace and the mode
// bits other than the cell width and shadow/highlight are not modelled. The
// renderer only reads the VDP memories; it never changes machine state.
#pragma once
#include <cstdint>

// A window of a level's cells in name-table format, drawn in place of a VDP
// plane (built by the widescreen world builder into storage of the host).
struct WsPlane {
    const uint16_t* cells;  // w x h name-table words, row by row; 0xFFFF empty
    int32_t x0, y0;         // plane column and row of the first cell
    int32_t w, h;           // size in cells
    int32_t xscroll;        // pixels added to the console x
    int32_t yscroll;        // pixels added to the line
};

// One tile's replacement art, in the tile's unflipped orientation.
struct HdTileArt {
    uint32_t* pixels;  // (scale * 8) squared 0xAARRGGBB words, row by row
    int32_t has_pal;
    uint32_t pal[16];  // 0xFFRRGGBB colours of the line it was drawn against
    int32_t pal_missing;
};

enum { VDP_TILES = 2048 };

// HD art bound to video RAM for one frame, and the HD frame buffer.
struct HdTileBinding {
    int32_t scale;       // 1-4
    uint32_t* pixels;    // HD frame buffer (4096 x 896)
    int32_t stride;      // its row stride in pixels
    const HdTileArt* art[VDP_TILES];  // art of each VRAM tile, or null
};

// A job over rows first..end-1; may run on several threads at once for
// disjoint bands.
typedef void (*RowJob)(void* user, int first, int end);
// Runs a RowJob over rows 0..rows-1 (split in bands) and returns when all
// bands are done.
typedef void (*RowRunner)(RowJob job, void* user, int rows);

struct RenderOpts {
    int32_t ext_left;       // extension columns left of the console picture
    int32_t ext_right;      // extension columns right of it
    int32_t sprite_limit;   // nonzero: per-line sprite and dot limits apply
    const WsPlane* plane_a; // drawn in place of VDP plane A, or null
    const WsPlane* plane_b; // drawn in place of VDP plane B, or null
    int32_t wide_sprite_x;  // nonzero: sprite x is a signed 16-bit word
    const HdTileBinding* hd_binding;  // HD art of this frame, or null
    RowRunner run_rows;     // parallel runner for the HD composition, or null
    uint32_t* out;          // filled by the renderer in its own copy
    int32_t pitch;          // likewise
    int32_t no_layer_records;  // nonzero: nothing reads the layer buffers of
                               // this frame; they are left empty unless the
                               // HD composition needs them
};

// One byte per VRAM tile: bit n set when the last frame drew the tile with
// palette line n.
typedef uint8_t TileUseMask[VDP_TILES];

// Output rows and layer buffers.
enum {
    VDP_LINES = 224,
    VDP_MAX_WIDTH = 1024,
    VDP_MAX_EXT = 352,  // widest extension per side
};

// LayerPixel: what one layer put at one pixel (0: nothing drawn).
enum : uint32_t {
    LP_TILE_MASK = 0x7FF,   // bits 0-10 tile number
    LP_PX_SHIFT = 11,       // bits 11-13 x within the tile after flipping
    LP_PY_SHIFT = 14,       // bits 14-16 y within the tile after flipping
    LP_HFLIP = 1u << 17,
    LP_VFLIP = 1u << 18,
    LP_COLOR_SHIFT = 19,    // bits 19-22 colour index (0 transparent)
    LP_PAL_SHIFT = 23,      // bits 23-24 palette line
    LP_PRIORITY = 1u << 25,
    LP_VALID = 1u << 26,    // set for every pixel a layer produced
};

enum { VDP_LAYER_A = 0, VDP_LAYER_B = 1, VDP_LAYER_S = 2 };

// Colour levels per 3-bit CRAM component: normal, shadowed, highlighted.
extern const uint8_t lv_norm[8];
extern const uint8_t lv_shad[8];
extern const uint8_t lv_high[8];

// Draws the frame into out (224 rows, pitch in pixels). opts may be null:
// then the console picture alone is drawn with the sprite limits on; an
// all-zero record draws it with the limits off.
void vdp_render(uint32_t* out, int pitch, const RenderOpts* opts);

// 320 in 40-cell mode, else 256.
int vdp_display_width(void);

// 0xFFRRGGBB of a CRAM word at normal levels.
uint32_t vdp_color(uint16_t w);

// Sets bit (palette line) of mask[tile] for every valid layer pixel of the
// last frame in columns below min(width, 1024). The caller clears mask.
void vdp_render_used_tiles(uint8_t* mask, int width);

// The layer buffers of the last call (VDP_LAYER_A: plane A and window,
// VDP_LAYER_B: plane B, VDP_LAYER_S: sprites), 1024 LayerPixels per line,
// and the level row (0 normal, 1 highlighted, -1 shadowed).
const uint32_t* vdp_layer_row(int layer, int line);
const int8_t* vdp_level_row(int line);

// What every band of the HD composition reads, built by vdp_render on its
// stack for the frame.
struct ComposeBand {
    RenderOpts opts;        // the frame's options with out and pitch filled in
    int32_t width;          // row width in 1x pixels
    uint32_t palette[64];   // the frame's normal colours
    int32_t backdrop;       // backdrop colour index
    int32_t shadow_highlight;
};

// The HD composition of 1x lines first..end-1 (a RowJob over a ComposeBand).
// It runs only when a binding with an HD frame buffer was given.
void compose_hd_lines(void* band, int first, int end);
