// korv load driven in the test process: the order of the whole search when
// every candidate exists, the duplicate test by the file a path names, and
// the description made from the typed name.
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>

#include "host_harness.h"

using namespace kvtest;

namespace {

using KorvLoadUnit = HostHarness;

// Each step's candidate is found while it exists, before every later step's.
TEST_F(KorvLoadUnit, SearchesTheEightCandidatesInOrder) {
    const char *const steps[] = {
        "sub/name", "sub/kv_name", "sub/kv_name.so", "sub/name.so",
        "dlls/sub/name", "dlls/sub/kv_name", "dlls/sub/kv_name.so", "dlls/sub/name.so",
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
        ASSERT_EQ(unlink(scratch.pathname), 0);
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
    ASSERT_EQ(symlink("fx.so", (dir() + "/addons/link.so").c_str()), 0);
    ASSERT_TRUE(Plugins->cmd_addload("load addons/fx.so First"));
    const std::string spellings[] = {"./addons/fx.so", "addons//fx.so", "addons/../addons/fx.so", "addons/link.so",
                                     dir() + "/addons/fx.so"};
    for (const std::string &typed : spellings) {
        console();
        korv_errno = ME_NOERROR;
        EXPECT_FALSE(Plugins->cmd_addload(("load " + typed + " Again").c_str())) << typed;
        EXPECT_EQ(korv_errno, ME_ALREADY) << typed;
        std::string file = typed.substr(typed.rfind('/') + 1);
        EXPECT_EQ(console(), Lines{"Plugin '" + file + "' already in current list; file=fx.so desc='First'"})
            << typed;
    }
    EXPECT_EQ(Plugins->endlist, 1);
}

// An empty description is the typed file name up to its last dot.
TEST_F(KorvLoadUnit, AnEmptyDescriptionLosesOnlyTheLastSuffix) {
    install("fx.v2");
    ASSERT_TRUE(Plugins->cmd_addload("load addons/fx.v2.so"));
    EXPECT_STREQ(Plugins->plist[0].desc, "fx.v2");
    MPlugin *p = listed("fx.v3", "");
    ASSERT_TRUE(p->check_input());
    EXPECT_STREQ(p->desc, "fx.v3");
}

}  // namespace
