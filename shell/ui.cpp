#include "shell/ui.h"

#include <SDL3/SDL.h>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "shell/font_data.h"

// Private copies of the packer and rasteriser: static, so no other part of
// the program can clash with them.
#define STB_RECT_PACK_IMPLEMENTATION
#define STBRP_STATIC
#include <stb_rect_pack.h>
#define STB_TRUETYPE_IMPLEMENTATION
#define STBTT_STATIC
#include <stb_truetype.h>

namespace {

// Design sizes of the slots in canvas units.
const float font_px[UI_FONT_SLOTS] = {18.0f, 25.0f, 33.0f, 58.0f};
const int font_bold[UI_FONT_SLOTS] = {0, 0, 0, 1};
const float line_factor = 1.15f;
const int min_px = 8;
const int first_glyph = 32;
const int glyph_count = 96;
const int atlas_start = 256;
const int atlas_area_per_px2 = 140;
// Beyond this an atlas costs far more memory than the text gains.
const int atlas_limit = 4096;
const float border_w = 2.0f;

const unsigned char* const font_body = font_chakra_semibold;
const unsigned char* const font_title = font_chakra_bold;

struct FontSlot {
    SDL_Texture* atlas;
    int side;
    float px;        // the size text is drawn at
    float baked_px;  // the size the atlas holds
    float baseline;  // ascent at px
    stbtt_packedchar glyphs[glyph_count];
};

SDL_Renderer* ren;
FontSlot fonts[UI_FONT_SLOTS];
float out_w, out_h, S = 1.0f, OX, OY;
std::vector<SDL_Vertex> verts;
std::vector<int> indices;

void destroy_slot(FontSlot& f) {
    if (f.atlas) SDL_DestroyTexture(f.atlas);
    std::memset(&f, 0, sizeof f);
}

int renderer_texture_limit(void) {
    int lim = ren ? (int)SDL_GetNumberProperty(SDL_GetRendererProperties(ren), SDL_PROP_RENDERER_MAX_TEXTURE_SIZE_NUMBER, 0) : 0;
    if (lim <= 0 || lim > atlas_limit) lim = atlas_limit;
    return lim;
}

bool pack(const unsigned char* face, int side, float px, std::vector<unsigned char>& cover, stbtt_packedchar* out) {
    cover.assign((size_t)side * side, 0);
    stbtt_pack_context pc;
    if (!stbtt_PackBegin(&pc, cover.data(), side, side, 0, 1, nullptr)) return false;
    stbtt_PackSetOversampling(&pc, 2, 1);
    int ok = stbtt_PackFontRange(&pc, face, 0, px, first_glyph, glyph_count, out);
    stbtt_PackEnd(&pc);
    return ok != 0;
}

// Bakes the slot at px. The atlas side follows the glyph area; when the
// renderer (or the memory limit) cannot hold that side, the glyphs are baked
// smaller into the largest atlas allowed and drawn scaled up, so text never
// disappears.
void bake(int slot, int px) {
    FontSlot& f = fonts[slot];
    destroy_slot(f);
    const unsigned char* face = font_bold[slot] ? font_title : font_body;
    stbtt_fontinfo info;
    stbtt_InitFont(&info, face, stbtt_GetFontOffsetForIndex(face, 0));
    int ascent = 0, descent = 0, gap = 0;
    stbtt_GetFontVMetrics(&info, &ascent, &descent, &gap);

    int limit = renderer_texture_limit();
    int side = atlas_start;
    while ((long long)side * side < (long long)atlas_area_per_px2 * px * px && side < limit) side *= 2;
    if (side > limit) side = limit;
    float bake_px = (float)px;
    std::vector<unsigned char> cover;
    std::vector<Uint32> argb;
    for (;;) {
        while (!pack(face, side, bake_px, cover, f.glyphs)) {
            if (side < limit)
                side *= 2;
            else if (bake_px > min_px)
                bake_px = std::floor(bake_px * 0.9f) < min_px ? (float)min_px : std::floor(bake_px * 0.9f);
            else
                break;
        }
        argb.resize((size_t)side * side);
        for (size_t i = 0; i < argb.size(); i++) argb[i] = 0x00FFFFFFu | (Uint32)cover[i] << 24;
        f.atlas = SDL_CreateTexture(ren, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, side, side);
        if (f.atlas || side <= atlas_start) break;
        // The renderer refused the size: retry one step down.
        limit = side / 2;
        side = limit;
    }
    if (f.atlas) {
        SDL_UpdateTexture(f.atlas, nullptr, argb.data(), side * 4);
        SDL_SetTextureBlendMode(f.atlas, SDL_BLENDMODE_BLEND);
        SDL_SetTextureScaleMode(f.atlas, SDL_SCALEMODE_LINEAR);
    }
    f.side = side;
    f.px = (float)px;
    f.baked_px = bake_px;
    f.baseline = (float)ascent * stbtt_ScaleForPixelHeight(&info, (float)px);
}

const stbtt_packedchar& glyph(const FontSlot& f, unsigned char ch) {
    int c = ch >= first_glyph && ch < first_glyph + glyph_count ? ch : '?';
    return f.glyphs[c - first_glyph];
}

bool valid_slot(int slot) { return slot >= 0 && slot < UI_FONT_SLOTS; }

// The width of the first n bytes of text (all of it when shorter), measured
// in place, so a text of any length is measured.
float prefix_w(int slot, const char* text, int n) {
    if (!valid_slot(slot) || !text) return 0.0f;
    const FontSlot& f = fonts[slot];
    if (f.baked_px <= 0) return 0.0f;
    float k = f.px / f.baked_px, w = 0.0f;
    for (int i = 0; i < n && text[i]; i++) w += glyph(f, (unsigned char)text[i]).xadvance * k;
    return w / S;
}

SDL_FPoint map(float x, float y) { return {x * S + OX, y * S + OY}; }

void push_vertex(SDL_FPoint p, const SDL_FColor* c, float u = 0.0f, float v = 0.0f) {
    verts.push_back({p, *c, {u, v}});
}

void draw_geometry(SDL_Texture* tex) {
    if (!verts.empty())
        SDL_RenderGeometry(ren, tex, verts.data(), (int)verts.size(), indices.empty() ? nullptr : indices.data(),
                           (int)indices.size());
    verts.clear();
    indices.clear();
}

void push_quad(SDL_FPoint a, SDL_FPoint b, SDL_FPoint c, SDL_FPoint d, const SDL_FColor* col) {
    int base = (int)verts.size();
    push_vertex(a, col);
    push_vertex(b, col);
    push_vertex(c, col);
    push_vertex(d, col);
    const int idx[6] = {0, 1, 2, 0, 2, 3};
    for (int i : idx) indices.push_back(base + i);
}

void fill_rect_px(float x, float y, float w, float h, const SDL_FColor* c) {
    SDL_SetRenderDrawColorFloat(ren, c->r, c->g, c->b, c->a);
    SDL_FRect r = {x, y, w, h};
    SDL_RenderFillRect(ren, &r);
}

}  // namespace

void ui_init(SDL_Renderer* renderer) { ren = renderer; }

void ui_shutdown(void) {
    for (FontSlot& f : fonts) destroy_slot(f);
}

void ui_begin(int w, int h) {
    out_w = (float)w;
    out_h = (float)h;
    float sx = out_w / UI_CANVAS_W, sy = out_h / UI_CANVAS_H;
    S = sx < sy ? sx : sy;
    OX = (out_w - UI_CANVAS_W * S) / 2.0f;
    OY = (out_h - UI_CANVAS_H * S) / 2.0f;
    for (int i = 0; i < UI_FONT_SLOTS; i++) {
        int px = (int)std::floor(font_px[i] * S + 0.5f);
        if (px < min_px) px = min_px;
        if (!fonts[i].atlas || fonts[i].px != (float)px) bake(i, px);
    }
    SDL_SetRenderDrawBlendMode(ren, SDL_BLENDMODE_BLEND);
}

void ui_to_virtual(float x, float y, float* vx, float* vy) {
    *vx = (x - OX) / S;
    *vy = (y - OY) / S;
}

void ui_virtual_rect(float x, float y, float w, float h, float out[4]) {
    out[0] = x * S + OX;
    out[1] = y * S + OY;
    out[2] = w * S;
    out[3] = h * S;
}

float ui_text_w(int slot, const char* text) { return prefix_w(slot, text, INT_MAX); }

float ui_line_h(int slot) { return valid_slot(slot) ? font_px[slot] * line_factor : 0.0f; }

float ui_text(int slot, float x, float y, const SDL_FColor* c, const char* text) {
    if (!valid_slot(slot) || !text || !*text) return 0.0f;
    const FontSlot& f = fonts[slot];
    if (!f.atlas) return 0.0f;
    float k = f.px / f.baked_px, inv = 1.0f / (float)f.side;
    float pen = std::floor(x * S + OX);
    float base = std::floor(y * S + OY + f.baseline);
    float start = pen;
    for (const char* p = text; *p; p++) {
        const stbtt_packedchar& g = glyph(f, (unsigned char)*p);
        float x0 = pen + g.xoff * k, y0 = base + g.yoff * k, x1 = pen + g.xoff2 * k, y1 = base + g.yoff2 * k;
        float u0 = g.x0 * inv, v0 = g.y0 * inv, u1 = g.x1 * inv, v1 = g.y1 * inv;
        int b = (int)verts.size();
        push_vertex({x0, y0}, c, u0, v0);
        push_vertex({x1, y0}, c, u1, v0);
        push_vertex({x1, y1}, c, u1, v1);
        push_vertex({x0, y1}, c, u0, v1);
        const int idx[6] = {0, 1, 2, 0, 2, 3};
        for (int i : idx) indices.push_back(b + i);
        pen += g.xadvance * k;
    }
    draw_geometry(f.atlas);
    return (pen - start) / S;
}

void ui_text_center(int slot, float x, float y, const SDL_FColor* c, const char* text) {
    ui_text(slot, x - ui_text_w(slot, text) / 2.0f, y, c, text);
}

void ui_text_right(int slot, float x, float y, const SDL_FColor* c, const char* text) {
    ui_text(slot, x - ui_text_w(slot, text), y, c, text);
}

namespace {

const char* const ellipsis = "...";

bool dangling(char ch) { return ch == ' ' || ch == '-' || ch == ',' || ch == ':' || ch == ';' || ch == '|' || ch == '('; }

}  // namespace

const char* ui_fit(int slot, const char* text, float w, char* out, int size) {
    if (!out || size <= 0) return out;
    out[0] = 0;
    if (!text) return out;
    const int full = (int)std::strlen(text);
    const int len = full > UI_LINE_CHARS - 1 ? UI_LINE_CHARS - 1 : full;
    if (full == len && len < size && prefix_w(slot, text, len) <= w) {
        std::memcpy(out, text, (size_t)len);
        out[len] = 0;
        return out;
    }
    const float room = w - ui_text_w(slot, ellipsis);
    // The longest run of whole words (ending where a space follows) that
    // leaves room for the ellipsis.
    int cut = 0;
    for (int i = 1; i <= len; i++) {
        if (i < len && text[i] != ' ') continue;
        int end = i;
        while (end > 0 && dangling(text[end - 1])) end--;
        if (end == 0) continue;
        if (end + 4 > size || prefix_w(slot, text, end) > room) break;
        cut = end;
    }
    if (cut == 0) {
        // One word wider than the whole room: the only cut inside a word.
        while (cut < len && text[cut] != ' ' && cut + 4 < size && prefix_w(slot, text, cut + 1) <= room) cut++;
    }
    std::memcpy(out, text, (size_t)cut);
    std::memcpy(out + cut, ellipsis, 4);
    return out;
}

namespace {

bool is_sep(char ch) { return ch == '/' || ch == '\\'; }

// Where a path begins in text: the first word (after a space, an opening
// bracket or a quote) that holds a separator before the next space; -1 for
// none.
int path_start(const char* text, int len) {
    for (int i = 0; i < len; i++) {
        if (i > 0 && text[i - 1] != ' ' && text[i - 1] != '(' && text[i - 1] != '"' && text[i - 1] != '\'') continue;
        for (int j = i; j < len && text[j] != ' '; j++)
            if (is_sep(text[j])) return i;
    }
    return -1;
}

// Where the path's last name begins, at the separator before it: the last
// separator in text, or the one before that when the last one ends a
// folder's path ("/roms/ and press", "/SarnelVantorHD/):"). -1 for none
// after start.
int last_name(const char* text, int start, int len) {
    int last = -1;
    for (int i = start; i < len; i++)
        if (is_sep(text[i])) last = i;
    if (last < 0) return -1;
    const char after = text[last + 1];
    if (after == 0 || after == ' ' || after == ')' || after == ':' || after == ',' || after == '"' ||
        after == '\'') {
        int prev = -1;
        for (int i = start; i < last; i++)
            if (is_sep(text[i])) prev = i;
        last = prev;
    }
    return last > start ? last : -1;
}

}  // namespace

const char* ui_fit_path(int slot, const char* text, float w, char* out, int size) {
    if (!out || size <= 0) return out;
    out[0] = 0;
    if (!text) return out;
    const int len = (int)std::strlen(text);
    if (len < UI_LINE_CHARS && len < size && ui_text_w(slot, text) <= w) return ui_fit(slot, text, w, out, size);
    // A message may be longer than any line: its path still gives way first,
    // so the words after it are drawn.
    const int start = path_start(text, len);
    const int tail = start >= 0 ? last_name(text, start, len) : -1;
    if (tail < 0) return ui_fit(slot, text, w, out, size);
    // The head keeps the path's first byte at least and grows while the
    // whole fits; a cut never splits a UTF-8 sequence.
    const int rest = len - tail;
    const float fixed = ui_text_w(slot, ellipsis) + ui_text_w(slot, text + tail);
    int head = start + 1;
    while (head < tail && (text[head] & 0xC0) == 0x80) head++;
    // Widths add up byte by byte (no kerning), so the head grows by sums.
    float head_w = prefix_w(slot, text, head), grown = head_w;
    for (int next = head + 1; next <= tail; next++) {
        const char one[2] = {text[next - 1], 0};
        grown += ui_text_w(slot, one);
        if (next < tail && (text[next] & 0xC0) == 0x80) continue;
        if (grown + fixed > w || next + 3 + rest >= size) break;
        head = next;
        head_w = grown;
    }
    char cut[UI_LINE_CHARS];
    if (head + 3 + rest >= (int)sizeof cut) return ui_fit(slot, text, w, out, size);
    std::memcpy(cut, text, (size_t)head);
    std::memcpy(cut + head, ellipsis, 3);
    std::memcpy(cut + head + 3, text + tail, (size_t)rest + 1);
    // (The sums above may round apart from the whole's width.)
    if (head_w + fixed <= w + 0.01f && ui_text_w(slot, cut) <= w && head + 3 + rest < size) {
        std::memcpy(out, cut, (size_t)head + 3 + (size_t)rest + 1);
        return out;
    }
    // Too wide even so: the end goes, in whole words.
    return ui_fit(slot, cut, w, out, size);
}

int ui_wrap(int slot, const char* text, float w, char (*lines)[UI_LINE_CHARS], int max) {
    if (!text || !lines || max <= 0) return 0;
    int n = 0;
    const char* p = text;
    while (*p && n < max) {
        while (*p == ' ') p++;
        if (!*p) break;
        // Whole words while they fit; a first word too wide stands alone.
        const char* end = p;
        const char* q = p;
        while (*q) {
            const char* word_end = q;
            while (*word_end && *word_end != ' ') word_end++;
            const int span = (int)(word_end - p);
            if (span >= UI_LINE_CHARS || (end != p && prefix_w(slot, p, span) > w)) break;
            end = word_end;
            q = word_end;
            while (*q == ' ') q++;
        }
        if (end == p) {  // a single word longer than a line's bytes
            end = p;
            while (*end && *end != ' ' && end - p < UI_LINE_CHARS - 1) end++;
        }
        const char* rest = end;
        while (*rest == ' ') rest++;
        const int span = (int)(end - p);
        char line[UI_LINE_CHARS];
        std::memcpy(line, p, (size_t)span);
        line[span] = 0;
        if (n == max - 1 && *rest) {
            // Text left over: the last line says so, cut where a word ends.
            ui_fit(slot, p, w, lines[n++], UI_LINE_CHARS);
            break;
        }
        if (prefix_w(slot, line, span) > w) ui_fit(slot, line, w, lines[n], UI_LINE_CHARS);
        else std::memcpy(lines[n], line, (size_t)span + 1);
        n++;
        p = rest;
    }
    return n;
}

void ui_text_fit(int slot, float x, float y, float w, UiAlign align, const SDL_FColor* c, const char* text) {
    char fitted[UI_LINE_CHARS];
    ui_fit(slot, text, w, fitted, (int)sizeof fitted);
    if (align == UI_CENTER) ui_text_center(slot, x, y, c, fitted);
    else if (align == UI_RIGHT) ui_text_right(slot, x, y, c, fitted);
    else ui_text(slot, x, y, c, fitted);
}

void ui_rect(float x, float y, float w, float h, const SDL_FColor* c) {
    fill_rect_px(x * S + OX, y * S + OY, w * S, h * S, c);
}

void ui_frame(float x, float y, float w, float h, float t, const SDL_FColor* c) {
    ui_rect(x, y, w, t, c);
    ui_rect(x, y + h - t, w, t, c);
    ui_rect(x, y + t, t, h - 2 * t, c);
    ui_rect(x + w - t, y + t, t, h - 2 * t, c);
}

void ui_triangle(float x1, float y1, float x2, float y2, float x3, float y3, const SDL_FColor* c) {
    push_vertex(map(x1, y1), c);
    push_vertex(map(x2, y2), c);
    push_vertex(map(x3, y3), c);
    draw_geometry(nullptr);
}

void ui_panel(float x, float y, float w, float h, float ch, const SDL_FColor* fill, const SDL_FColor* border) {
    const float px[6] = {x + ch, x + w, x + w, x + w - ch, x, x};
    const float py[6] = {y, y, y + h - ch, y + h, y + h, y + ch};
    for (int i = 0; i < 6; i++) push_vertex(map(px[i], py[i]), fill);
    for (int t = 1; t <= 4; t++) {
        indices.push_back(0);
        indices.push_back(t);
        indices.push_back(t + 1);
    }
    draw_geometry(nullptr);
    if (!border || border->a <= 0.0f) return;
    for (int i = 0; i < 6; i++) {
        int j = (i + 1) % 6;
        float dx = px[j] - px[i], dy = py[j] - py[i];
        float len = std::sqrt(dx * dx + dy * dy);
        if (len <= 0.0f) continue;
        float nx = -dy / len * (border_w / 2), ny = dx / len * (border_w / 2);
        push_quad(map(px[i] + nx, py[i] + ny), map(px[j] + nx, py[j] + ny), map(px[j] - nx, py[j] - ny),
                  map(px[i] - nx, py[i] - ny), border);
    }
    draw_geometry(nullptr);
}

void ui_image(SDL_Texture* tex, float x, float y, float w, float h) {
    SDL_FRect r = {x * S + OX, y * S + OY, w * S, h * S};
    SDL_RenderTexture(ren, tex, nullptr, &r);
}

void ui_dim(float alpha) {
    SDL_FColor black = {0.0f, 0.0f, 0.0f, alpha};
    fill_rect_px(0.0f, 0.0f, out_w, out_h, &black);
}

float ui_scale(void) { return S; }

void ui_offset(float* ox, float* oy) {
    *ox = OX;
    *oy = OY;
}

int ui_font_px(int slot) { return valid_slot(slot) ? (int)fonts[slot].px : 0; }
int ui_font_baked_px(int slot) { return valid_slot(slot) ? (int)fonts[slot].baked_px : 0; }
int ui_font_atlas_side(int slot) { return valid_slot(slot) ? fonts[slot].side : 0; }
