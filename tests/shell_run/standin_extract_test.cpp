// "--extract" over every game, through the whole program: each game's dump
// folder gets what that game's own extraction ("Build HD Pack" from the
// command line, in a session of its own) dumps. The stand-ins share all
// their art, as the games share fonts and HUD digits, so a game extracted
// after another must still get every graphic it shows, or its pack would
// miss them.
#include <algorithm>

#include "standin_fixture.h"

using standin_run::names_in;
using standin_run::Standin;

TEST_F(Standin, ExtractOverEveryGameDumpsEachGameWhole) {
    const char* const ids[] = {"sarnel", "morvai", "ruvol"};
    for (const char* id : ids)
        if (!identify_file(standin_run::standin(id).c_str())) GTEST_SKIP() << id << ": no stand-in in its slot";
    const fs::path dumps = root / "data" / "SarnelVantorHD" / "hd_dump";
    vt::RunResult r = run({"--extract"}, {"SA_EXTRACT_FRAMES=300"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<std::vector<std::string>> together;
    for (const char* id : ids) together.push_back(names_in(dumps / id));
    for (size_t i = 0; i < std::size(ids); i++) {
        SCOPED_TRACE(ids[i]);
        fs::remove_all(dumps);
        r = run({"--make-hd-pack", "--frames", "2", standin_run::standin(ids[i])}, {"SA_EXTRACT_FRAMES=300"});
        ASSERT_EQ(r.status, 0) << r.err;
        const std::vector<std::string> alone = names_in(dumps / ids[i]);
        EXPECT_GT(alone.size(), 20u);
        EXPECT_EQ(together[i], alone);
    }
}
