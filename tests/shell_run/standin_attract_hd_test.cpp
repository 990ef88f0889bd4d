// HD packs over the stand-in's attract show, through the whole program:
// the extraction's intro pass (nothing pressed) reaches the show and dumps
// its multi-cell sprites as sheets whose cells are the tiles they list, and
// the campaign passes dump the world planes as context sheets; tilesmith
// packs that dump at 3x and 4x; with every other tile's art removed (the
// other half at the other scale) and the rest replaced by the tile itself
// enlarged with a 1-pixel marker ring, the
// HD frame pictures equal the 1x picture enlarged everywhere but on those
// rings, and the rings show. With tilesmith and an upscaler beside the
// program and the AI style chosen, "Build HD Pack" runs both.
#include <stb_image.h>
#include <stb_image_write.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <set>
#include <vector>

#include "standin_fixture.h"

using standin_run::Standin;
using standin_run::slurp;

namespace {

// The work-RAM word that starts the show at once (the stand-in's own).
const char* const kShowNow = "1:FF0174:1";
const uint32_t kMarker = 0xFFFF00FFu;  // opaque magenta, in no palette

struct Image {
    int w = 0, h = 0;
    std::vector<uint32_t> px;  // 0xAARRGGBB
    uint32_t at(int x, int y) const { return px[(size_t)y * w + x]; }
};

Image load_png(const fs::path& p) {
    Image im;
    int c = 0;
    unsigned char* d = stbi_load(p.c_str(), &im.w, &im.h, &c, 4);
    if (!d) return Image{};
    im.px.resize((size_t)im.w * im.h);
    for (size_t i = 0; i < im.px.size(); i++)
        im.px[i] = (uint32_t)d[i * 4 + 3] << 24 | (uint32_t)d[i * 4] << 16 | (uint32_t)d[i * 4 + 1] << 8 | d[i * 4 + 2];
    stbi_image_free(d);
    return im;
}

bool save_png(const fs::path& p, const Image& im) {
    std::vector<unsigned char> d(im.px.size() * 4);
    for (size_t i = 0; i < im.px.size(); i++) {
        d[i * 4] = (unsigned char)(im.px[i] >> 16);
        d[i * 4 + 1] = (unsigned char)(im.px[i] >> 8);
        d[i * 4 + 2] = (unsigned char)im.px[i];
        d[i * 4 + 3] = (unsigned char)(im.px[i] >> 24);
    }
    return stbi_write_png(p.c_str(), im.w, im.h, 4, d.data(), im.w * 4) != 0;
}

// A frame picture the program saved, as 0xFFRRGGBB.
Image load_bmp(const fs::path& p) {
    Image im;
    SDL_Surface* s = SDL_LoadBMP(p.c_str());
    if (!s) return im;
    SDL_Surface* x = SDL_ConvertSurface(s, SDL_PIXELFORMAT_XRGB8888);
    SDL_DestroySurface(s);
    if (!x) return im;
    im.w = x->w;
    im.h = x->h;
    im.px.resize((size_t)im.w * im.h);
    for (int y = 0; y < im.h; y++) {
        const uint32_t* row = (const uint32_t*)((const uint8_t*)x->pixels + (size_t)y * x->pitch);
        for (int i = 0; i < im.w; i++) im.px[(size_t)y * im.w + i] = row[i] | 0xFF000000u;
    }
    SDL_DestroySurface(x);
    return im;
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream s(text);
    for (std::string l; std::getline(s, l);) out.push_back(l);
    return out;
}

std::vector<std::string> words(const std::string& line) {
    std::vector<std::string> out;
    std::istringstream s(line);
    for (std::string w; s >> w;) out.push_back(w);
    return out;
}

bool is_key(const std::string& s) {
    return s.size() == 16 && std::all_of(s.begin(), s.end(), [](char c) { return std::isxdigit((unsigned char)c) && !std::islower((unsigned char)c); });
}

bool is_tile_name(const std::string& name) { return name.size() == 20 && is_key(name.substr(0, 16)) && name.substr(16) == ".png"; }

std::vector<fs::path> files_starting(const fs::path& dir, const std::string& prefix, const std::string& ext) {
    std::vector<fs::path> out;
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string n = it->path().filename().string();
        if (n.rfind(prefix, 0) == 0 && it->path().extension() == ext) out.push_back(it->path());
    }
    std::sort(out.begin(), out.end());
    return out;
}

std::vector<fs::path> tile_files(const fs::path& dir) {
    std::vector<fs::path> out;
    for (const fs::path& p : files_starting(dir, "", ".png"))
        if (is_tile_name(p.filename().string())) out.push_back(p);
    return out;
}

// The 8x8 tile enlarged s times, its outer ring of HD pixels the marker.
Image marked(const Image& tile, int s) {
    Image o;
    o.w = o.h = 8 * s;
    o.px.resize((size_t)o.w * o.h);
    for (int y = 0; y < o.h; y++)
        for (int x = 0; x < o.w; x++) {
            const bool ring = x == 0 || y == 0 || x == o.w - 1 || y == o.h - 1;
            o.px[(size_t)y * o.w + x] = ring ? kMarker : tile.at(x / s, y / s);
        }
    return o;
}

}  // namespace

TEST_F(Standin, AttractShowIsDumpedAndPacksAt3xAnd4xDrawArtExactlyWhereKeysMatch) {
    const fs::path home = root / "data" / "SarnelVantorHD";
    const fs::path dump = home / "hd_dump" / "sarnel", pack = home / "packs" / "sarnel";
    // The intro pass has to outlast the idle wait and both screens of the show.
    vt::RunResult r = run({"--make-hd-pack", "--frames", "30", rom}, {"SA_EXTRACT_FRAMES=1600"});
    ASSERT_EQ(r.status, 0) << r.err;

    // Sprite sheets: the 2x3 and the 4x4 sprite and the two 2x2 operators,
    // each cell the tile its token names (tokens run down each column).
    std::multiset<std::pair<int, int>> sizes;
    int cells_checked = 0;
    for (const fs::path& txt : files_starting(dump, "spr_", ".txt")) {
        const std::vector<std::string> ls = lines_of(slurp(txt));
        ASSERT_GE(ls.size(), 2u) << txt;
        int w = 0, h = 0;
        ASSERT_EQ(std::sscanf(ls[0].c_str(), "%d %d", &w, &h), 2) << txt;
        sizes.insert({w, h});
        ASSERT_EQ(ls.size(), (size_t)h + 2) << txt;
        const std::vector<std::string> pal = words(ls[(size_t)h + 1]);
        ASSERT_EQ(pal.size(), 17u);
        EXPECT_EQ(pal[0], "pal");
        fs::path png = txt;
        png.replace_extension(".png");
        const Image sheet = load_png(png);
        ASSERT_EQ(sheet.w, w * 8) << png;
        ASSERT_EQ(sheet.h, h * 8) << png;
        for (int row = 0; row < h; row++) {
            const std::vector<std::string> toks = words(ls[(size_t)row + 1]);
            ASSERT_EQ(toks.size(), (size_t)w) << txt;
            for (int col = 0; col < w; col++) {
                ASSERT_TRUE(is_key(toks[col])) << toks[col];
                const Image tile = load_png(dump / (toks[col] + ".png"));
                ASSERT_EQ(tile.w, 8) << "no tile " << toks[col] << " for " << txt;
                for (int y = 0; y < 8; y++)
                    for (int x = 0; x < 8; x++)
                        ASSERT_EQ(sheet.at(col * 8 + x, row * 8 + y), tile.at(x, y)) << txt << " cell " << row << "," << col;
                cells_checked++;
            }
        }
    }
    EXPECT_EQ(sizes.count({2, 3}), 1u);
    EXPECT_EQ(sizes.count({4, 4}), 1u);
    EXPECT_GE(sizes.count({2, 2}), 2u);
    EXPECT_GE(cells_checked, 6 + 16 + 4 + 4);

    // One palette line per dumped tile, each key once.
    const std::vector<fs::path> tiles = tile_files(dump);
    std::set<std::string> keys;
    std::map<std::string, std::vector<std::string>> colours_of;
    for (const std::string& l : lines_of(slurp(dump / "palettes.txt"))) {
        const std::vector<std::string> w = words(l);
        ASSERT_EQ(w.size(), 17u) << l;
        colours_of[w[0]].assign(w.begin() + 1, w.end());
        EXPECT_TRUE(keys.insert(w[0]).second) << "twice: " << w[0];
        EXPECT_TRUE(fs::exists(dump / (w[0] + ".png"))) << w[0];
    }
    EXPECT_EQ(keys.size(), tiles.size());

    // Context sheets from the campaign passes' world planes. A cell whose
    // tile was also dumped on its own, against the same colours, is that
    // tile with the cell's flips; an empty cell is transparent.
    const std::vector<fs::path> ctx = files_starting(dump, "ctx_", ".txt");
    ASSERT_FALSE(ctx.empty());
    int same = 0, flipped = 0;
    for (const fs::path& txt : ctx) {
        const std::vector<std::string> ls = lines_of(slurp(txt));
        int cols = 0, rows = 0;
        ASSERT_EQ(std::sscanf(ls.at(0).c_str(), "%d %d", &cols, &rows), 2);
        ASSERT_TRUE(cols >= 1 && cols <= 64 && rows >= 1) << ls[0];
        ASSERT_EQ(ls.size(), (size_t)rows + 5) << txt;
        std::vector<std::string> pals[4];
        for (int p = 0; p < 4; p++) {
            const std::vector<std::string> w = words(ls[(size_t)rows + 1 + p]);
            ASSERT_EQ(w.size(), 17u);
            EXPECT_EQ(w[0], "pal" + std::to_string(p));
            pals[p].assign(w.begin() + 1, w.end());
        }
        fs::path png = txt;
        png.replace_extension(".png");
        const Image sheet = load_png(png);
        ASSERT_EQ(sheet.w, cols * 8);
        ASSERT_EQ(sheet.h, rows * 8);
        int filled = 0;
        for (int row = 0; row < rows; row++) {
            const std::vector<std::string> toks = words(ls[(size_t)row + 1]);
            ASSERT_EQ(toks.size(), (size_t)cols);
            for (int col = 0; col < cols; col++) {
                const std::string& t = toks[col];
                if (t == "-") {
                    for (int y = 0; y < 8; y++)
                        for (int x = 0; x < 8; x++) ASSERT_EQ(sheet.at(col * 8 + x, row * 8 + y) >> 24, 0u) << txt;
                    continue;
                }
                filled++;
                const std::string key = t.substr(0, 16);
                std::string rest = t.substr(16);
                ASSERT_TRUE(is_key(key)) << t;
                const bool h = rest.rfind(":h", 0) == 0;
                if (h) rest = rest.substr(2);
                const bool v = rest.rfind(":v", 0) == 0;
                if (v) rest = rest.substr(2);
                ASSERT_TRUE(rest.size() == 3 && rest[0] == ':' && rest[1] == 'p' && rest[2] >= '0' && rest[2] <= '3') << t;
                const auto c = colours_of.find(key);
                if (c == colours_of.end() || c->second != pals[rest[2] - '0']) continue;
                const Image tile = load_png(dump / (key + ".png"));
                ASSERT_EQ(tile.w, 8) << key;
                for (int y = 0; y < 8; y++)
                    for (int x = 0; x < 8; x++)
                        ASSERT_EQ(sheet.at(col * 8 + x, row * 8 + y), tile.at(h ? 7 - x : x, v ? 7 - y : y)) << txt << " " << t;
                same++;
                flipped += h || v;
            }
        }
        EXPECT_GT(filled, 3);
    }
    EXPECT_GT(same, 0);
    EXPECT_GT(flipped, 0);

    // The 1x picture of the show's sprite screen, without packs.
    fs::remove_all(home / "packs");
    const auto shots = [&](const std::string& name, int frames) {
        const fs::path d = root / "shots" / name;
        fs::create_directories(d);
        return run({"--frames", std::to_string(frames), "--poke", kShowNow, "--shot-every", "40", d.string(), rom});
    };
    r = shots("1x", 50);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ((r.out + r.err).find("HD pack:"), std::string::npos);
    const Image plain = load_bmp(root / "shots" / "1x" / "frame_000040.bmp");
    ASSERT_GT(plain.w, 0);
    ASSERT_EQ(plain.h, 224);

    for (const int s : {3, 4}) {
        SCOPED_TRACE("scale " + std::to_string(s));
        fs::remove_all(pack);
        vt::RunResult t = vt::run({vt::binary_dir() + "/tools/tilesmith/tilesmith", dump.string() + "/",
                                   pack.string() + "/", "-s", std::to_string(s)});
        ASSERT_EQ(t.status, 0) << t.err;
        const std::vector<fs::path> art = tile_files(pack);
        ASSERT_EQ(art.size(), tiles.size());
        for (const fs::path& p : files_starting(pack, "spr_", ".png")) fs::remove(p);
        for (const fs::path& p : files_starting(pack, "ctx_", ".png")) fs::remove(p);
        // 3x keeps the even tiles of the sorted list, 4x the odd ones, so
        // each of the show's tiles (flips, two palettes, the changing
        // colour) is drawn from art at one of the two scales.
        int kept = 0;
        for (size_t i = 0; i < art.size(); i++) {
            if (i % 2 == (s == 3 ? 1u : 0u)) {
                fs::remove(art[i]);
                continue;
            }
            EXPECT_EQ(load_png(art[i]).w, 8 * s) << art[i];
            const Image tile = load_png(dump / art[i].filename());
            ASSERT_EQ(tile.w, 8);
            ASSERT_TRUE(save_png(art[i], marked(tile, s)));
            kept++;
        }

        const std::string name = std::to_string(s) + "x";
        r = shots(name, 50);
        ASSERT_EQ(r.status, 0) << r.err;
        char want[64];
        std::snprintf(want, sizeof want, "HD pack: %d graphics at %dx", kept, s);
        EXPECT_NE((r.out + r.err).find(want), std::string::npos) << r.out + r.err;

        const Image hd = load_bmp(root / "shots" / name / "frame_000040.bmp");
        ASSERT_EQ(hd.w, plain.w * s);
        ASSERT_EQ(hd.h, plain.h * s);
        long markers = 0, marked_blocks = 0, wrong = 0;
        for (int y = 0; y < plain.h; y++)
            for (int x = 0; x < plain.w; x++) {
                const uint32_t want_px = plain.at(x, y);
                bool ring_differs = false;
                for (int ky = 0; ky < s; ky++)
                    for (int kx = 0; kx < s; kx++) {
                        const uint32_t got = hd.at(x * s + kx, y * s + ky);
                        markers += got == kMarker;
                        const bool centre = kx > 0 && ky > 0 && kx < s - 1 && ky < s - 1;
                        if (got == want_px) continue;
                        if (centre && wrong++ < 5)
                            ADD_FAILURE() << "HD pixel " << x * s + kx << "," << y * s + ky << " is " << std::hex << got
                                          << ", the 1x pixel " << want_px;
                        ring_differs = true;
                    }
                marked_blocks += ring_differs;
            }
        EXPECT_EQ(wrong, 0);
        // Art is drawn (its rings show) and leaves most of the picture as it was.
        EXPECT_GT(markers, 200);
        EXPECT_GT(marked_blocks, 100);
        EXPECT_LT(marked_blocks, (long)plain.w * plain.h / 4);
    }
}

TEST_F(Standin, BuildHdPackWithTheAiStyleRunsTilesmithAndTheUpscalerBesideTheProgram) {
    // The program's folder is where its own binary lies: a copy of it with
    // the builder and the upscaler's stand-in beside it.
    const fs::path prog = root / "prog";
    fs::create_directories(prog / "ai");
    fs::copy_file(exe, prog / "vantorium");
    fs::copy_file(vt::binary_dir() + "/tools/tilesmith/tilesmith", prog / "tilesmith");
    fs::copy_file(vt::binary_dir() + "/tests/tilesmith/standin_upscaler", prog / "ai" / "realesrgan-ncnn-vulkan");
    const fs::path home = root / "data" / "SarnelVantorHD";
    fs::create_directories(home);
    std::ofstream(home / "settings.ini") << "[settings]\nhd_style = 1\n";
    const fs::path up_log = root / "upscaler.log";

    exe = (prog / "vantorium").string();
    vt::RunResult r = run({"--make-hd-pack", "--frames", "30", rom},
                          {"SA_EXTRACT_FRAMES=300", "STANDIN_UPSCALER_LOG=" + up_log.string()});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string log = r.out + r.err;
    EXPECT_NE(log.find("HD pack built\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("Scale2x"), std::string::npos) << log;
    const std::string ran = slurp(up_log);
    EXPECT_NE(ran.find("arg -i"), std::string::npos) << ran;
    const fs::path pack = home / "packs" / "sarnel";
    const std::vector<fs::path> art = tile_files(pack);
    ASSERT_FALSE(art.empty());
    EXPECT_NE(log.find("HD pack: "), std::string::npos) << log;
    const Image big = load_png(art[0]);
    EXPECT_GE(big.w, 16);
    EXPECT_EQ(big.w, big.h);
}
