// Immediate-mode drawing for every overlay and screen of the shell: a fixed
// 1280 x 720 virtual canvas mapped uniformly (and centred) into the output,
// four font slots baked from the built-in faces at the pixel size the
// mapping needs, and text, rectangles, outlines, triangles, chamfered
// panels, images and a full-output dim. Nothing is retained between frames
// but the mapping and the baked fonts; there are no widgets here.
#pragma once

struct SDL_Renderer;
struct SDL_Texture;
struct SDL_FColor;

// Font slots: 0, 1, 2 the SemiBold face at 18, 25 and 33 canvas units,
// 3 the Bold face at 58.
enum { UI_FONT_SLOTS = 4 };
constexpr float UI_CANVAS_W = 1280.0f;
constexpr float UI_CANVAS_H = 720.0f;

void ui_init(SDL_Renderer* renderer);
void ui_shutdown(void);
// Updates the mapping for an output of w x h pixels and rebakes any font
// slot whose pixel size changed. Call before drawing each frame.
void ui_begin(int out_w, int out_h);

void ui_to_virtual(float x, float y, float* vx, float* vy);
void ui_virtual_rect(float x, float y, float w, float h, float out[4]);

float ui_text_w(int slot, const char* text);
float ui_line_h(int slot);
// Draws with the top-left at (x, y); returns the width drawn.
float ui_text(int slot, float x, float y, const SDL_FColor* c, const char* text);
void ui_text_center(int slot, float x, float y, const SDL_FColor* c, const char* text);
void ui_text_right(int slot, float x, float y, const SDL_FColor* c, const char* text);

// Text that must stay inside a width: never cut in the middle of a word.
// Lines are at most UI_LINE_CHARS - 1 bytes.
enum { UI_LINE_CHARS = 256 };
enum UiAlign { UI_LEFT, UI_CENTER, UI_RIGHT };
// The text whole when it fits in w, else as many whole words as fit with
// "..." after them (separators left dangling at the cut are dropped). Only
// a first word wider than w by itself is cut inside, with "..." too.
// Returns out.
const char* ui_fit(int slot, const char* text, float w, char* out, int size);
// ui_fit for a message that may hold a file's or folder's path: when the
// text is too wide, the path loses its middle to "..." first, so its start,
// its last name and every word after it stay. A text without a path, or
// one still too wide with the path at its shortest, is cut as ui_fit cuts.
const char* ui_fit_path(int slot, const char* text, float w, char* out, int size);
// Breaks text at spaces into at most max lines no wider than w; when text
// is left over, the last line ends in "..." as ui_fit does. Returns the
// number of lines.
int ui_wrap(int slot, const char* text, float w, char (*lines)[UI_LINE_CHARS], int max);
// ui_fit, then drawn with x as the left end, the centre or the right end.
void ui_text_fit(int slot, float x, float y, float w, UiAlign align, const SDL_FColor* c, const char* text);

void ui_rect(float x, float y, float w, float h, const SDL_FColor* c);
void ui_frame(float x, float y, float w, float h, float t, const SDL_FColor* c);
void ui_triangle(float x1, float y1, float x2, float y2, float x3, float y3, const SDL_FColor* c);
// A filled hexagon: the rectangle with its top-left and bottom-right corners
// cut at 45 degrees by chamfer; a border 2 units wide when its alpha is > 0.
void ui_panel(float x, float y, float w, float h, float chamfer, const SDL_FColor* fill, const SDL_FColor* border);
void ui_image(SDL_Texture* tex, float x, float y, float w, float h);
// Black at this alpha over the whole output, bars included.
void ui_dim(float alpha);

// The current mapping and fonts, for callers that place output pixels.
float ui_scale(void);
void ui_offset(float* ox, float* oy);
// The pixel size the slot's text is drawn at, the size its atlas holds
// (smaller only when the renderer's texture limit forced it) and the
// atlas side.
int ui_font_px(int slot);
int ui_font_baked_px(int slot);
int ui_font_atlas_side(int slot);
