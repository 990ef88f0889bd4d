// The tile-row renderer against the per-pixel reference it replaced: random
// VDP states (both cell widths, interlace bits, windows, shadow/highlight,
// sprite overflow and masking, priorities, every scroll mode and plane size,
// extensions, world planes, HD bindings), drawn frame after frame so that a
// narrower frame follows a wider one and frames with and without layer
// records alternate. Pictures and records must match bit for bit.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "machine/vdp.h"
#include "tests/vdp/vdp_render_ref.h"
#include "tests/vdp/vdp_scene.h"

namespace {

struct Rng {
    uint64_t s;
    uint32_t next() {
        s ^= s << 13;
        s ^= s >> 7;
        s ^= s << 17;
        return (uint32_t)(s >> 16);
    }
    int below(int n) { return (int)(next() % (uint32_t)n); }
    bool one_in(int n) { return below(n) == 0; }
};

// Pattern rows of every kind the fast paths treat apart: empty, solid,
// sparse, and full of the operator colours 14 and 15.
void random_tiles(Rng& r) {
    for (int t = 0; t < VDP_TILES; t++) {
        uint8_t* p = g_vram + t * 32;
        const int kind = r.below(5);
        for (int i = 0; i < 32; i++) {
            uint8_t b = 0;
            for (int h = 0; h < 2; h++) {
                int c = 0;
                switch (kind) {
                case 0: c = 0; break;
                case 1: c = (t % 15) + 1; break;
                case 2: c = r.one_in(4) ? r.below(16) : 0; break;
                case 3: c = r.one_in(3) ? 0 : 14 + r.below(2); break;
                default: c = r.below(16); break;
                }
                b = (uint8_t)(b << 4 | c);
            }
            p[i] = (i / 4 == 3 && kind != 1) ? 0 : b;  // one empty row in most tiles
        }
    }
}

uint16_t random_name(Rng& r) { return (uint16_t)r.next(); }

void random_registers(Rng& r) {
    std::memset(g_vreg, 0, sizeof g_vreg);
    g_vreg[0] = 0x04;
    g_vreg[1] = r.one_in(12) ? 0x04 : 0x44;
    g_vreg[2] = (uint8_t)r.next();
    g_vreg[3] = (uint8_t)r.next();
    g_vreg[4] = (uint8_t)r.next();
    g_vreg[5] = (uint8_t)r.next();
    g_vreg[7] = (uint8_t)r.next();
    g_vreg[11] = (uint8_t)r.below(8);
    // Cell width, shadow/highlight and the interlace bits (not drawn).
    static const uint8_t r12[] = {0x00, 0x81, 0x08, 0x89, 0x01, 0x80, 0x0E, 0x87, 0x8F, 0x06};
    g_vreg[12] = r12[r.below(10)];
    g_vreg[13] = (uint8_t)r.next();
    static const uint8_t r16[] = {0x00, 0x01, 0x03, 0x10, 0x11, 0x30, 0x31, 0x33, 0x02, 0x13};
    g_vreg[16] = r16[r.below(10)];
    if (!r.one_in(3)) {
        g_vreg[17] = (uint8_t)(r.below(24) | (r.one_in(2) ? 0x80 : 0));
        g_vreg[18] = (uint8_t)(r.below(32) | (r.one_in(2) ? 0x80 : 0));
    }
}

// Name tables, scroll tables and the sprite table wherever the registers
// put them (they may overlap: the renderer must cope with that too).
void random_tables(Rng& r) {
    const uint32_t bases[3] = {(uint32_t)(g_vreg[2] & 0x38) << 10, (uint32_t)(g_vreg[4] & 7) << 13,
                               (uint32_t)(g_vreg[3] & 0x3E) << 10};
    for (uint32_t b : bases)
        for (uint32_t i = 0; i < 0x1000; i++) vdpt::poke16(b + i * 2, random_name(r));
    const uint32_t hs = (uint32_t)g_vreg[13] << 10;
    const int hs_range = r.one_in(4) ? 8 : 0x400;
    for (uint32_t i = 0; i < 224 * 2; i++) vdpt::poke16(hs + i * 2, (uint16_t)r.below(hs_range));
    for (int i = 0; i < 40; i++) g_vsram[i] = r.one_in(3) ? 0 : (uint16_t)r.next();
    for (int i = 0; i < 64; i++) g_cram[i] = (uint16_t)(r.next() & 0xEEE);

    const bool h40 = vdp_display_width() == 320;
    const uint32_t sat = h40 ? (uint32_t)(g_vreg[5] & 0x7E) << 9 : (uint32_t)g_vreg[5] << 9;
    const int entries = h40 ? 80 : 64;
    const int used = r.below(entries + 1);
    // Crowded lines (overflow), x = 0 masks, 9-bit and 16-bit positions.
    const int crowd = r.below(200);
    for (int i = 0; i < entries; i++) {
        uint8_t* e = g_vram + ((sat + (uint32_t)i * 8) & 0xFFF8);
        const int y = r.one_in(2) ? 128 + crowd + r.below(24) - 12 : 100 + r.below(280);
        int x;
        switch (r.below(8)) {
        case 0: x = 0; break;
        case 1: x = r.below(0x10000); break;
        case 2: x = 0x10000 - r.below(800); break;
        default: x = r.below(512); break;
        }
        const int link = i + 1 < used ? (r.one_in(30) ? r.below(entries + 8) : i + 1) : 0;
        e[0] = (uint8_t)(y >> 8);
        e[1] = (uint8_t)y;
        e[2] = (uint8_t)r.below(16);
        e[3] = (uint8_t)link;
        const uint16_t attr = random_name(r);
        e[4] = (uint8_t)(attr >> 8);
        e[5] = (uint8_t)attr;
        e[6] = (uint8_t)(x >> 8);
        e[7] = (uint8_t)x;
    }
}

// A world plane: a window of cells with holes, placed anywhere near.
struct World {
    std::vector<uint16_t> cells;
    WsPlane p{};
    void build(Rng& r) {
        p.w = 1 + r.below(140);
        p.h = 1 + r.below(40);
        cells.resize((size_t)(p.w * p.h));
        for (uint16_t& c : cells) c = r.one_in(8) ? 0xFFFF : random_name(r);
        p.cells = cells.data();
        p.x0 = r.below(40) - 20;
        p.y0 = r.below(20) - 10;
        p.xscroll = r.below(800) - 100;
        p.yscroll = r.below(200) - 50;
    }
};

struct Hd {
    std::vector<uint32_t> frame = std::vector<uint32_t>((size_t)4096 * 896);
    std::vector<uint32_t> pixels = std::vector<uint32_t>(16 * 16 * 4);
    HdTileArt art[4]{};
    HdTileBinding b{};
    void build(Rng& r) {
        for (uint32_t& p : pixels) p = r.next() | (r.one_in(3) ? 0 : 0x80000000u);
        for (int i = 0; i < 4; i++) {
            art[i].pixels = pixels.data() + i * 256;
            art[i].has_pal = i & 1;
            for (uint32_t& c : art[i].pal) c = 0xFF000000u | r.next();
        }
        b.scale = 2;
        b.pixels = frame.data();
        b.stride = 4096;
        for (auto& a : b.art) a = r.one_in(4) ? &art[r.below(4)] : nullptr;
    }
};

std::vector<uint32_t> fb_new(VDP_LINES * VDP_MAX_WIDTH), fb_ref(VDP_LINES * VDP_MAX_WIDTH);

// First difference of two rows, or -1.
template <typename T>
int first_diff(const T* a, const T* b, int n) {
    for (int i = 0; i < n; i++)
        if (a[i] != b[i]) return i;
    return -1;
}

}  // namespace

TEST(VdpTileRows, MatchesThePerPixelRendererOverRandomStates) {
    Rng r{0x9E3779B97F4A7C15ull};
    World wa, wb;
    static Hd hd;
    const int32_t exts[] = {0, 8, 56, 100, 352, 500, -4};
    for (int frame = 0; frame < 240; frame++) {
        vdpt::reset();
        random_tiles(r);
        random_registers(r);
        random_tables(r);
        RenderOpts o{};
        const RenderOpts* op = &o;
        if (r.one_in(8)) {
            op = nullptr;
        } else {
            o.ext_left = exts[r.below(7)];
            o.ext_right = exts[r.below(7)];
            o.sprite_limit = r.below(2);
            o.wide_sprite_x = r.below(2);
            o.no_layer_records = r.below(2);
            if (r.one_in(4)) {
                wa.build(r);
                wb.build(r);
                o.plane_a = &wa.p;
                o.plane_b = r.one_in(3) ? nullptr : &wb.p;
            }
            if (r.one_in(4)) {
                hd.build(r);
                o.hd_binding = &hd.b;
            }
        }
        std::fill(fb_new.begin(), fb_new.end(), 0x12345678u);
        std::fill(fb_ref.begin(), fb_ref.end(), 0x12345678u);
        vdp_render(fb_new.data(), VDP_MAX_WIDTH, op);
        vdpref::render(fb_ref.data(), VDP_MAX_WIDTH, op);
        SCOPED_TRACE(testing::Message() << "frame " << frame << " r1 " << std::hex << (int)g_vreg[1] << " r11 "
                                        << (int)g_vreg[11] << " r12 " << (int)g_vreg[12] << " r16 " << (int)g_vreg[16]
                                        << std::dec << " ext " << o.ext_left << "/" << o.ext_right);
        const bool records = !op || !o.no_layer_records || o.hd_binding;
        for (int l = 0; l < VDP_LINES; l++) {
            const int d = first_diff(&fb_new[(size_t)l * VDP_MAX_WIDTH], &fb_ref[(size_t)l * VDP_MAX_WIDTH], VDP_MAX_WIDTH);
            ASSERT_EQ(d, -1) << "picture, line " << l;
            for (int layer = 0; layer < 3; layer++) {
                const uint32_t* got = vdp_layer_row(layer, l);
                if (records) {
                    ASSERT_EQ(first_diff(got, vdpref::layer_row(layer, l), VDP_MAX_WIDTH), -1)
                        << "layer " << layer << ", line " << l;
                } else {
                    static const uint32_t none[VDP_MAX_WIDTH] = {};
                    ASSERT_EQ(first_diff(got, none, VDP_MAX_WIDTH), -1) << "layer " << layer << " kept, line " << l;
                }
            }
            if (records) {
                ASSERT_EQ(first_diff(vdp_level_row(l), vdpref::level_row(l), VDP_MAX_WIDTH), -1) << "level, line " << l;
            }
        }
        if (!records) {
            uint8_t mask[VDP_TILES] = {};
            vdp_render_used_tiles(mask, VDP_MAX_WIDTH);
            for (int t = 0; t < VDP_TILES; t++) ASSERT_EQ(mask[t], 0) << "tile " << t;
        }
    }
}

// The renderer keeps decoded name rows and world rows within a frame and
// its colours while colour RAM stays; a frame that follows with the same
// registers but a changed name, pattern row, colour or world cell must
// show the change, and so must one that only turns shadow/highlight on or
// off. Each frame is compared with the per-pixel renderer.
TEST(VdpTileRows, RedrawsWhatChangedBetweenFramesWithTheSameRegisters) {
    Rng r{0x2545F4914F6CDD1Dull};
    World wa, wb;
    for (int scene = 0; scene < 12; scene++) {
        vdpt::reset();
        random_tiles(r);
        random_registers(r);
        g_vreg[1] = 0x44;
        random_tables(r);
        RenderOpts o{};
        o.ext_left = o.ext_right = scene % 3 == 0 ? 352 : 8;
        o.no_layer_records = scene & 1;
        if (scene % 4 == 1) {
            wa.build(r);
            wb.build(r);
            o.plane_a = &wa.p;
            o.plane_b = &wb.p;
            if (scene > 4) {
                // Worlds a row or two high: a frame's first world row is
                // the one the frame before ended on.
                wa.p.h = 1;
                wb.p.h = 2;
                wa.p.y0 = wb.p.y0 = 0;
                wa.p.yscroll = -100;
                wb.p.yscroll = -96;
            }
        }
        const uint32_t base_a = (uint32_t)(g_vreg[2] & 0x38) << 10, base_b = (uint32_t)(g_vreg[4] & 7) << 13;
        for (int frame = 0; frame < 4; frame++) {
            if (frame == 3) {
                g_vreg[12] ^= 0x08;
            } else if (frame > 0) {
                // Names of both planes, pattern rows of tiles they may
                // show, a colour (not in frame 2), and world cells.
                if (frame == 1) g_cram[r.below(64)] = (uint16_t)(r.next() & 0xEEE);
                for (int k = 0; k < 64; k++) {
                    vdpt::poke16(base_a + (uint32_t)r.below(0x1000) * 2, random_name(r));
                    vdpt::poke16(base_b + (uint32_t)r.below(0x1000) * 2, random_name(r));
                    const int t = r.below(VDP_TILES);
                    std::memset(g_vram + t * 32 + r.below(8) * 4, r.one_in(2) ? 0 : 0x5A, 4);
                }
                for (int k = 0; k < 8 && o.plane_a; k++) {
                    wa.cells[(size_t)(r.below(wa.p.h) * wa.p.w + r.below(wa.p.w))] = random_name(r);
                    wb.cells[(size_t)(r.below(wb.p.h) * wb.p.w + r.below(wb.p.w))] = r.one_in(2) ? 0xFFFF : random_name(r);
                }
            }
            vdp_render(fb_new.data(), VDP_MAX_WIDTH, &o);
            vdpref::render(fb_ref.data(), VDP_MAX_WIDTH, &o);
            for (int l = 0; l < VDP_LINES; l++) {
                ASSERT_EQ(first_diff(&fb_new[(size_t)l * VDP_MAX_WIDTH], &fb_ref[(size_t)l * VDP_MAX_WIDTH], VDP_MAX_WIDTH), -1)
                    << "scene " << scene << ", frame " << frame << ", line " << l;
                if (o.no_layer_records) continue;
                for (int layer = 0; layer < 3; layer++) {
                    ASSERT_EQ(first_diff(vdp_layer_row(layer, l), vdpref::layer_row(layer, l), VDP_MAX_WIDTH), -1)
                        << "scene " << scene << ", frame " << frame << ", layer " << layer << ", line " << l;
                }
            }
        }
    }
}
