// Custom music: finding a song's file by number or name, decoding Ogg Vorbis
// and WAV (fixtures made here by sox from synthetic tones) to stereo at the
// output rate with their pitch and sides kept, mixing with volume, loops and
// the end of a song, and the refusal of damaged files.
#include <gtest/gtest.h>
#include <pthread.h>
#include <unistd.h>

#include <SDL3/SDL.h>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "amiga/musicpack.h"
#include "tests/amiga/musicpack_fixture.h"
#include "tests/support/testdata.h"

namespace fs = std::filesystem;
using namespace mpfix;

namespace {

constexpr int RATE = 53267;

void touch(const std::string& p) { std::ofstream(p) << "x"; }

struct FindCase {
    std::vector<const char*> files;
    int song;
    const char* name;
    const char* want;   // nullptr: no match
};

TEST(MusicpackFind, NumberAndNameTable) {
    const FindCase cases[] = {
        {{"3.ogg"}, 3, "bunker", "3.ogg"},
        {{"03 Bunker.wav"}, 3, "", "03 Bunker.wav"},
        {{"3-anything.ogg"}, 3, nullptr, "3-anything.ogg"},
        {{"31.ogg"}, 3, nullptr, nullptr},
        {{"Game_Over.OGG"}, 300003, "game over", "Game_Over.OGG"},
        {{"game over.wav"}, 300003, "game over", "game over.wav"},
        {{"gameover2.ogg"}, 300003, "game over", nullptr},
        {{"title.ogg", "105.ogg"}, 105, "title", "105.ogg"},
        {{"105.ogg", "title.ogg"}, 105, "title", "105.ogg"},
        {{"title.ogg", "Title.wav"}, 117, "title", nullptr},   // either name match; checked below
        {{"3.OGG"}, 3, nullptr, "3.OGG"},
        {{"3"}, 3, nullptr, nullptr},
        {{".ogg"}, 3, "", nullptr},
        {{"3.mp3", "3.ogg.txt"}, 3, nullptr, nullptr},
        {{"000000003.ogg"}, 3, nullptr, "000000003.ogg"},    // nine digits: still a number
        {{"0000000003.ogg"}, 3, nullptr, nullptr},           // ten digits: never
        {{"4294967299.ogg"}, 3, nullptr, nullptr},           // ten digits that wrap to 3 in 32 bits
        {{"1234567890123456789012345678901234567890.wav"}, 3, nullptr, nullptr},
        {{"7280 life lost.ogg", "life_lost.wav"}, 7280, "life lost", "7280 life lost.ogg"},
    };
    for (const FindCase& c : cases) {
        vt::TempDir d;
        for (const char* f : c.files) touch(d / f);
        char out[1200];
        const std::string folder = d.path + "/";
        const int r = musicpack_find(folder.c_str(), c.song, c.name, out, sizeof out);
        const std::string what = c.files[0] + std::string(" song ") + std::to_string(c.song);
        if (c.song == 117) {
            // Two name matches: the first one enumerated stays.
            ASSERT_EQ(r, 1) << what;
            EXPECT_TRUE(std::string(out) == folder + "title.ogg" || std::string(out) == folder + "Title.wav");
            continue;
        }
        if (!c.want) {
            EXPECT_EQ(r, 0) << what << " gave " << out;
            EXPECT_STREQ(out, "") << what;
        } else {
            EXPECT_EQ(r, 1) << what;
            EXPECT_EQ(std::string(out), folder + c.want) << what;
        }
    }
}

TEST(MusicpackFind, ArgumentsAndPathLimits) {
    vt::TempDir d;
    touch(d / "3.ogg");
    const std::string folder = d.path + "/";
    char out[1200];
    EXPECT_EQ(musicpack_find(nullptr, 3, nullptr, out, sizeof out), 0);
    EXPECT_EQ(musicpack_find(folder.c_str(), 3, nullptr, nullptr, sizeof out), 0);
    EXPECT_EQ(musicpack_find(folder.c_str(), 3, nullptr, out, 1), 0);
    EXPECT_EQ(musicpack_find((d / "missing/").c_str(), 3, nullptr, out, sizeof out), 0);
    // size: the path and its terminator fit exactly, or one short.
    const std::string full = folder + "3.ogg";
    EXPECT_EQ(musicpack_find(folder.c_str(), 3, nullptr, out, full.size() + 1), 1);
    EXPECT_EQ(std::string(out), full);
    EXPECT_EQ(musicpack_find(folder.c_str(), 3, nullptr, out, full.size()), 0);
    EXPECT_STREQ(out, "");

    // A folder deep enough that the path passes 1199 characters: no match,
    // and a path of exactly 1199 still matches.
    std::string deep = d.path;
    while (deep.size() < 1199 - 6 - 200) {
        deep += '/';
        deep.append(200, 'd');
    }
    const size_t pad = 1199 - 6 - deep.size() - 1;   // "/" + pad + "/3.ogg" = 1199
    deep += '/';
    deep.append(pad, 'e');
    fs::create_directories(deep);
    touch(deep + "/3.ogg");
    touch(deep + "/04.ogg");
    std::vector<char> big(4096);
    ASSERT_EQ((deep + "/3.ogg").size(), 1199u);
    EXPECT_EQ(musicpack_find((deep + "/").c_str(), 3, nullptr, big.data(), big.size()), 1);
    EXPECT_EQ(std::string(big.data()), deep + "/3.ogg");
    EXPECT_EQ(musicpack_find((deep + "/").c_str(), 4, nullptr, big.data(), big.size()), 0)
        << "a path of 1200 characters is never used";
}

class Musicpack : public ::testing::Test {
protected:
    vt::TempDir dir;
    void SetUp() override {
        ASSERT_FALSE(sox_path().empty()) << "sox is installed by the setup script";
        musicpack_stop();
        musicpack_forget_failures();
        musicpack_set_volume(1.0f);
        musicpack_set_max_seconds(0);
    }
    void TearDown() override {
        musicpack_stop();
        musicpack_set_max_seconds(0);
    }
    std::vector<int16_t> mix(int n, int16_t fill = 0) {
        std::vector<int16_t> b((size_t)n * 2, fill);
        musicpack_mix(b.data(), n);
        return b;
    }
};

TEST_F(Musicpack, MonoWavAndStereoOggKeepPitchSidesAndLength) {
    const std::string wav = dir / "mono.wav", ogg = dir / "stereo.ogg";
    ASSERT_TRUE(sox({"-n", "-r", "22050", "-c", "1", "-b", "16", wav, "synth", "1.0", "sine", "441", "vol", "0.5"}));
    ASSERT_TRUE(sox({"-n", "-r", "44100", "-c", "2", ogg, "synth", "1.5", "sine", "440", "sine", "660", "vol", "0.5"}));

    ASSERT_EQ(musicpack_start(wav.c_str(), RATE, 1), 1) << musicpack_error();
    MusicpackInfo i = musicpack_info();
    EXPECT_LE(std::llabs((long long)i.frames - RATE), 1) << "one second at the output rate";
    std::vector<int16_t> pcm(i.pcm, i.pcm + 2 * i.frames);
    EXPECT_NEAR(frequency(pcm, 0, RATE), 441.0, 441 * 0.005);
    EXPECT_NEAR(frequency(pcm, 1, RATE), 441.0, 441 * 0.005);
    for (size_t f = 0; f < i.frames; f += 97) ASSERT_EQ(pcm[2 * f], pcm[2 * f + 1]) << "mono on both sides";

    ASSERT_EQ(musicpack_start(ogg.c_str(), RATE, 1), 1) << musicpack_error();
    i = musicpack_info();
    EXPECT_LE(std::llabs((long long)i.frames - (long long)(1.5 * RATE)), 1);
    pcm.assign(i.pcm, i.pcm + 2 * i.frames);
    EXPECT_NEAR(frequency(pcm, 0, RATE), 440.0, 440 * 0.005) << "left keeps its tone";
    EXPECT_NEAR(frequency(pcm, 1, RATE), 660.0, 660 * 0.005) << "right keeps its tone";
}

TEST_F(Musicpack, WavEncodings) {
    struct Enc {
        const char* label;
        std::vector<std::string> opts;
    };
    const Enc encs[] = {
        {"8-bit", {"-e", "unsigned-integer", "-b", "8"}},
        {"16-bit", {"-e", "signed-integer", "-b", "16"}},
        {"24-bit", {"-e", "signed-integer", "-b", "24"}},
        {"float", {"-e", "floating-point", "-b", "32"}},
        {"IMA ADPCM", {"-e", "ima-adpcm"}},
    };
    for (const Enc& e : encs) {
        const std::string p = dir / (std::string(e.label) + ".wav");
        std::vector<std::string> args{"-n", "-r", "22050", "-c", "1"};
        args.insert(args.end(), e.opts.begin(), e.opts.end());
        args.insert(args.end(), {p, "synth", "1.0", "sine", "441", "vol", "0.5"});
        ASSERT_TRUE(sox(args)) << e.label;
        ASSERT_EQ(musicpack_start(p.c_str(), RATE, 0), 1) << e.label << ": " << musicpack_error();
        const MusicpackInfo i = musicpack_info();
        // ADPCM comes in whole blocks (1017 samples of 22050 Hz here).
        const long long slack = e.opts[1] == "ima-adpcm" ? 1017 * RATE / 22050 + 1 : 1;
        EXPECT_LE(std::llabs((long long)i.frames - RATE), slack) << e.label;
        std::vector<int16_t> pcm(i.pcm, i.pcm + 2 * i.frames);
        EXPECT_NEAR(frequency(pcm, 0, RATE), 441.0, 441 * 0.005) << e.label;
        EXPECT_NEAR(peak(pcm), 16384, 1200) << e.label << ": half scale";
    }
}

TEST_F(Musicpack, VolumeTruncatesTowardZeroAndSaturates) {
    // Constant PCM at the output rate converts unchanged.
    const std::string p = dir / "c.wav";
    write_wav16(p, RATE, 2, std::vector<int16_t>(2 * 4000, 0), [](size_t i) { return i % 2 ? -1001 : 1001; });
    struct Row {
        float vol;
        int16_t fill;
        int16_t left, right;
    };
    const Row rows[] = {
        {0.0f, 100, 100, 100},       {0.5f, 0, 500, -500},         {1.0f, 10, 1011, -991},
        {1.5f, 0, 1501, -1501},      {1.5f, 32000, 32767, 30499},  {1.5f, -32000, -32000 + 1501, -32768},
    };
    for (const Row& r : rows) {
        musicpack_stop();
        musicpack_set_volume(r.vol);
        ASSERT_EQ(musicpack_start(p.c_str(), RATE, 1), 1) << musicpack_error();
        ASSERT_EQ(musicpack_info().frames, 4000u);
        const std::vector<int16_t> b = mix(64, r.fill);
        EXPECT_EQ(b[100], r.left) << "volume " << r.vol << " fill " << r.fill;
        EXPECT_EQ(b[101], r.right) << "volume " << r.vol << " fill " << r.fill;
    }
}

TEST_F(Musicpack, LoopWrapsAndASongPlayedOnceEndsAndIsFreed) {
    const std::string p = dir / "ramp.wav";
    const int N = 1000;
    write_wav16(p, RATE, 2, std::vector<int16_t>(2 * N, 0), [](size_t i) { return (int16_t)(i / 2 + 1); });
    ASSERT_EQ(musicpack_start(p.c_str(), RATE, 1), 1) << musicpack_error();
    std::vector<int16_t> all;
    for (int block : {333, 700, 999, 1}) {
        const std::vector<int16_t> b = mix(block);
        all.insert(all.end(), b.begin(), b.end());
    }
    for (size_t f = 0; f < all.size() / 2; f++) ASSERT_EQ(all[2 * f], (int16_t)(f % N + 1)) << "frame " << f;

    musicpack_stop();
    ASSERT_EQ(musicpack_start(p.c_str(), RATE, 0), 1);
    mix(900);
    const std::vector<int16_t> b = mix(300, -7);
    for (int f = 0; f < 100; f++) ASSERT_EQ(b[2 * f], (int16_t)(900 + f + 1 - 7));
    for (int f = 100; f < 300; f++) ASSERT_EQ(b[2 * f], -7) << "nothing after the end, frame " << f;
    EXPECT_EQ(musicpack_playing(), 0);
    EXPECT_EQ(musicpack_info().pcm, nullptr) << "the song's sound is freed";
    EXPECT_STREQ(musicpack_info().path, "");
}

TEST_F(Musicpack, SamePathKeepsPlayingAnotherStopsFirst) {
    const std::string a = dir / "a.wav", b = dir / "b.wav", bad = dir / "bad.wav";
    write_wav16(a, RATE, 2, std::vector<int16_t>(2 * 500, 0), [](size_t) { return 5; });
    write_wav16(b, RATE, 2, std::vector<int16_t>(2 * 800, 0), [](size_t) { return 9; });
    vt::spit(bad, "not a wave");
    ASSERT_EQ(musicpack_start(a.c_str(), RATE, 1), 1);
    mix(200);
    ASSERT_EQ(musicpack_start(a.c_str(), RATE, 0), 1);
    EXPECT_EQ(musicpack_info().position, 200u) << "not restarted";
    EXPECT_EQ(musicpack_info().loop, 0) << "only the loop flag changed";
    ASSERT_EQ(musicpack_start(b.c_str(), RATE, 1), 1);
    EXPECT_EQ(musicpack_info().position, 0u);
    EXPECT_EQ(musicpack_info().frames, 800u);
    EXPECT_EQ(musicpack_start(bad.c_str(), RATE, 1), 0);
    EXPECT_EQ(musicpack_playing(), 0) << "a failed start leaves nothing playing";
}

TEST_F(Musicpack, BadFilesAreRefusedWithAReason) {
    const std::string ogg = dir / "good.ogg";
    ASSERT_TRUE(sox({"-n", "-r", "44100", "-c", "2", ogg, "synth", "2.0", "sine", "440", "sine", "660"}));
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(vt::read_file(ogg, bytes));
    const size_t headers = ogg_header_end(bytes);
    ASSERT_GT(headers, 0u);
    ASSERT_LT(headers, bytes.size() / 2);

    struct Bad {
        const char* name;
        std::vector<uint8_t> data;
        const char* why;   // a word the reason holds
    };
    std::vector<Bad> bad;
    bad.push_back({"empty.ogg", {}, "empty"});
    const std::string text = "this is not music at all\n";
    bad.push_back({"text.ogg", std::vector<uint8_t>(text.begin(), text.end()), "not an Ogg"});
    bad.push_back({"headers.ogg", std::vector<uint8_t>(bytes.begin(), bytes.begin() + (long)headers), "cut short"});
    bad.push_back({"half.ogg", std::vector<uint8_t>(bytes.begin(), bytes.begin() + (long)bytes.size() / 2), "cut short"});
    std::vector<uint8_t> damaged = bytes;
    damaged[headers + (bytes.size() - headers) / 2] ^= 0x5A;
    bad.push_back({"damaged.ogg", damaged, "damaged"});
    bad.push_back({"past_end.wav", wav16_bytes(22050, 1, 2000, 4000), "WAV"});
    bad.push_back({"zero.wav", wav16_bytes(22050, 1, 0, 0), "no sound"});
    std::vector<uint8_t> mp3ish = wav16_bytes(22050, 1, 100, 100);
    mp3ish[20] = 0x55;   // format tag: MPEG layer 3
    bad.push_back({"encoding.wav", mp3ish, "WAV"});
    for (const Bad& b : bad) {
        const std::string p = dir / b.name;
        std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(b.data.data()), (long)b.data.size());
        EXPECT_EQ(musicpack_start(p.c_str(), RATE, 1), 0) << b.name;
        EXPECT_EQ(musicpack_playing(), 0) << b.name;
        EXPECT_NE(std::string(musicpack_error()).find(b.why), std::string::npos) << b.name << ": " << musicpack_error();
        EXPECT_EQ(musicpack_error_new(), 1) << b.name;
        // Asked again: refused from memory, not decoded again.
        EXPECT_EQ(musicpack_start(p.c_str(), RATE, 1), 0) << b.name;
        EXPECT_EQ(musicpack_error_new(), 0) << b.name;
    }
    // The good file still plays; changed in place, a refused file is judged afresh.
    ASSERT_EQ(musicpack_start(ogg.c_str(), RATE, 1), 1) << musicpack_error();
    const std::string fixed = dir / "zero.wav";
    write_wav16(fixed, RATE, 2, std::vector<int16_t>(2 * 300, 0), [](size_t) { return 3; });
    EXPECT_EQ(musicpack_start(fixed.c_str(), RATE, 1), 1) << musicpack_error();
}

TEST_F(Musicpack, LengthCapFromBothSides) {
    const std::string ogg = dir / "one.ogg", wav = dir / "one.wav";
    ASSERT_TRUE(sox({"-n", "-r", "44100", "-c", "2", ogg, "synth", "1.0", "sine", "440"}));
    ASSERT_TRUE(sox({"-n", "-r", "22050", "-c", "1", "-b", "16", wav, "synth", "1.0", "sine", "440"}));
    for (const std::string& p : {ogg, wav}) {
        musicpack_forget_failures();
        musicpack_set_max_seconds(0.9);
        EXPECT_EQ(musicpack_start(p.c_str(), RATE, 1), 0) << p;
        EXPECT_NE(std::string(musicpack_error()).find("length limit"), std::string::npos) << musicpack_error();
        musicpack_forget_failures();
        musicpack_set_max_seconds(1.1);
        EXPECT_EQ(musicpack_start(p.c_str(), RATE, 1), 1) << p << ": " << musicpack_error();
        musicpack_stop();
    }
}

// Mutated small files through the whole decode; Ogg pages get their
// checksums fixed so the mutations reach the Vorbis decoder.
TEST_F(Musicpack, FuzzMutatedOggAndWav) {
    const std::string ogg = dir / "f.ogg", wav = dir / "f.wav", adpcm = dir / "a.wav";
    ASSERT_TRUE(sox({"-n", "-r", "8000", "-c", "2", ogg, "synth", "0.3", "sine", "440", "sine", "660"}));
    ASSERT_TRUE(sox({"-n", "-r", "8000", "-c", "1", "-b", "16", wav, "synth", "0.1", "sine", "440"}));
    ASSERT_TRUE(sox({"-n", "-r", "8000", "-c", "1", "-e", "ima-adpcm", adpcm, "synth", "0.1", "sine", "440"}));
    std::vector<uint8_t> seeds[3];
    ASSERT_TRUE(vt::read_file(ogg, seeds[0]));
    ASSERT_TRUE(vt::read_file(wav, seeds[1]));
    ASSERT_TRUE(vt::read_file(adpcm, seeds[2]));
    uint32_t rng = 12345;
    auto next = [&rng] {
        rng = rng * 1664525u + 1013904223u;
        return rng >> 8;
    };
    int decoded = 0;
    for (int it = 0; it < 600; it++) {
        const int k = it % 3;
        std::vector<uint8_t> m = seeds[k];
        const int edits = 1 + (int)(next() % 8);
        for (int e = 0; e < edits; e++) {
            const uint32_t what = next() % 10;
            const size_t at = next() % m.size();
            if (what < 6) m[at] = (uint8_t)next();
            else if (what < 8) m[at] ^= (uint8_t)(1u << (next() % 8));
            else if (what == 8) m.resize(at + 1);
            else {
                const uint32_t v = next() % 2 ? 0xFFFFFFFFu : next();
                for (int b = 0; b < 4 && at + (size_t)b < m.size(); b++) m[at + (size_t)b] = (uint8_t)(v >> (8 * b));
            }
        }
        if (k == 0) fix_ogg_crcs(m);
        int16_t* pcm = nullptr;
        uint64_t frames = 0;
        const char* why = nullptr;
        if (musicpack_decode(m.data(), m.size(), k == 0, RATE, &pcm, &frames, &why)) {
            decoded++;
            ASSERT_GT(frames, 0u);
            long long sum = 0;
            for (uint64_t f = 0; f < frames * 2; f++) sum += pcm[f];   // every frame is readable
            (void)sum;
            SDL_free(pcm);
        } else {
            ASSERT_NE(why, nullptr);
            ASSERT_NE(why[0], 0);
        }
    }
    EXPECT_GT(decoded, 0) << "some mutations still decode";
}

}  // namespace

// A chained file's links are counted before the decoder scans them (its scan
// takes a stack frame per link): the limit from both sides, and a file of
// twenty thousand tiny links, well under the size cap, refused without a
// crash.
TEST_F(Musicpack, ChainedLinksAreBoundedBeforeDecoding) {
    const std::string tiny = dir / "tiny.ogg";
    ASSERT_TRUE(sox({"-n", "-r", "8000", "-c", "1", "-C", "-1", tiny, "synth", "0.01", "sine", "440"}));
    std::vector<uint8_t> link;
    ASSERT_TRUE(vt::read_file(tiny, link));
    auto chain = [&link](int links) {
        std::vector<uint8_t> out;
        out.reserve(link.size() * (size_t)links);
        for (int i = 0; i < links; i++) {
            std::vector<uint8_t> l = link;
            ogg_pages(l, [&l, i](size_t at, size_t) {
                for (int b = 0; b < 4; b++) l[at + 14 + (size_t)b] = (uint8_t)((uint32_t)(i + 1) >> (8 * b));
            });
            fix_ogg_crcs(l);
            out.insert(out.end(), l.begin(), l.end());
        }
        return out;
    };
    struct Case {
        int links;
        bool plays;
    } cases[] = {{MUSICPACK_MAX_LINKS, true}, {MUSICPACK_MAX_LINKS + 1, false}, {20000, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.links);
        const std::vector<uint8_t> file = chain(c.links);
        ASSERT_LT(file.size(), MUSICPACK_MAX_FILE);
        // 10 played, 20 refused for its links; anything else is a crash. The
        // decode runs on a thread with a stack of 1 MiB, the size of a
        // Windows program's main thread.
        const int got = vt::in_child([&file] {
            struct Job {
                const std::vector<uint8_t>* file;
                int result;
            } job{&file, 0};
            auto run = [](void* arg) -> void* {
                Job* j = static_cast<Job*>(arg);
                int16_t* pcm = nullptr;
                uint64_t frames = 0;
                const char* why = nullptr;
                if (musicpack_decode(j->file->data(), j->file->size(), 1, RATE, &pcm, &frames, &why)) {
                    SDL_free(pcm);
                    j->result = frames > 0 ? 10 : 30;
                } else {
                    j->result = why && std::strstr(why, "chained") ? 20 : 40;
                }
                return nullptr;
            };
            pthread_attr_t attr;
            pthread_attr_init(&attr);
            pthread_attr_setstacksize(&attr, 1 << 20);
            pthread_t t;
            const int made = pthread_create(&t, &attr, run, &job);
            pthread_attr_destroy(&attr);
            if (made != 0) return 50;
            pthread_join(t, nullptr);
            return job.result;
        }, 60);
        EXPECT_EQ(got, c.plays ? 10 : 20);
    }
}
