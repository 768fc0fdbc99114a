// korv load driven in the test process: the order of the whole search when
// every candidate exists, the duplicate test by the file a path names, and
// the description made from the typed name.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "host_harness.h"

using namespace kvtest;

namespace {

using KorvLoadUnit = HostHarness;

// Each step's candidate is found while it exists, before every later step's.
TEST_F(KorvLoadUnit, SearchesTheEightCandidatesInOrder) {
    const char *const steps[] = {
        "sub/name", "sub/kv_name", "sub/kv_name" KVT_SO, "sub/name" KVT_SO,
        "dlls/sub/name", "dlls/sub/kv_name", "dlls/sub/kv_name" KVT_SO, "dlls/sub/name" KVT_SO,
    };
    for (const char *s : steps)
        dir_.write_file(s, "");
    for (const char *s : steps) {
        MPlugin scratch;
        memset(&scratch, 0, sizeof(scratch));
        ASSERT_TRUE(scratch.cmd_parseline("load sub/name"));
        ASSERT_TRUE(scratch.resolve()) << s;
        EXPECT_EQ(std::string(scratch.pathname), dir() + "/" + s);
        EXPECT_EQ(std::string(scratch.filename), s);
        ASSERT_EQ(std::remove(scratch.pathname), 0);
    }
    MPlugin scratch;
    memset(&scratch, 0, sizeof(scratch));
    ASSERT_TRUE(scratch.cmd_parseline("load sub/name"));
    EXPECT_FALSE(scratch.resolve());
    EXPECT_EQ(korv_errno, ME_NOTFOUND);
}

// However the path is spelled, one file is one plug-in: the loader would
// hand every spelling the same library.
TEST_F(KorvLoadUnit, RefusesTheSameFileUnderAnotherSpelling) {
    install("fx");
    ASSERT_TRUE(Plugins->cmd_addload("load addons/fx" KVT_SO " First"));
    std::vector<std::string> spellings = {"./addons/fx" KVT_SO, "addons//fx" KVT_SO, "addons/../addons/fx" KVT_SO,
                                          dir() + "/addons/fx" KVT_SO};
    if (KVT_FILE_LINKS) {
        ASSERT_TRUE(make_file_link("fx" KVT_SO, dir() + "/addons/link" KVT_SO));
        spellings.push_back("addons/link" KVT_SO);
    }
    for (const std::string &typed : spellings) {
        console();
        korv_errno = ME_NOERROR;
        EXPECT_FALSE(Plugins->cmd_addload(("load " + typed + " Again").c_str())) << typed;
        EXPECT_EQ(korv_errno, ME_ALREADY) << typed;
        std::string file = typed.substr(typed.rfind('/') + 1);
        EXPECT_EQ(console(), Lines{"Plugin '" + file + "' already in current list; file=fx" KVT_SO " desc='First'"})
            << typed;
    }
    EXPECT_EQ(Plugins->endlist, 1);
}

// The subcommand word is skipped untested: arguments that begin with a
// blank or a tab have an empty first word, and the word after it is the
// path, the rest the description.
TEST_F(KorvLoadUnit, ArgumentsThatBeginWithABlankHaveAnEmptyFirstWord) {
    const struct {
        const char *args, *filename, *desc;
    } cases[] = {
        {"load sub/name My plugin", "sub/name", "My plugin"},
        {" load sub/name My plugin", "load", "sub/name My plugin"},
        {"\tload sub/name", "load", "sub/name"},
        {"  load sub/name", "load", "sub/name"},
    };
    for (const auto &c : cases) {
        MPlugin scratch;
        memset(&scratch, 0, sizeof(scratch));
        ASSERT_TRUE(scratch.cmd_parseline(c.args)) << c.args;
        EXPECT_STREQ(scratch.filename, c.filename) << c.args;
        EXPECT_STREQ(scratch.desc, c.desc) << c.args;
    }
    // Blanks alone have no path.
    MPlugin scratch;
    memset(&scratch, 0, sizeof(scratch));
    korv_errno = ME_NOERROR;
    EXPECT_FALSE(scratch.cmd_parseline("  "));
    EXPECT_EQ(korv_errno, ME_FORMAT);
}

// An empty description is the typed file name up to its last dot.
TEST_F(KorvLoadUnit, AnEmptyDescriptionLosesOnlyTheLastSuffix) {
    install("fx.v2");
    ASSERT_TRUE(Plugins->cmd_addload("load addons/fx.v2" KVT_SO));
    EXPECT_STREQ(Plugins->plist[0].desc, "fx.v2");
    MPlugin *p = listed("fx.v3", "");
    ASSERT_TRUE(p->check_input());
    EXPECT_STREQ(p->desc, "fx.v3");
}

}  // namespace
