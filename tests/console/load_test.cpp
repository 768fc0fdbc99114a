// korv load: the search that turns a typed path into a library file, and
// every answer the command gives.
#include <gtest/gtest.h>

#include <string>

#include "console_replies.h"

using namespace kvtest;

namespace {

// Each test gives a fresh game directory some copies of the fixture plug-in, sends typed commands
// to one engine process and compares the console text cut out per command. The table cases pair a
// load with an info on index 1, so both the answer and the stored record are checked. The
// remaining tests cover refusals, a doubled blank and the ways a load can end. Within one run the
// commands share the plug-in list, so their order decides the indexes and the later answers.
struct Resolution {
    // Becomes the last part of the test's name, so googletest needs it unique within the suite and
    // made of letters, digits and underscores.
    const char *name;
    const char *installed;  // where the library lies, relative to the game directory
    const char *typed;      // "{dir}" is the game directory
    const char *filename;   // the record's filename after the search
    // Without typed words this is the last part of the typed path less its suffix:
    // "{dir}/addons/fx" gives "fx", while a typed "kv_" prefix stays.
    const char *desc;
    const char *pathname = nullptr;  // the file found; by default the installed one
};

// Googletest finds this by argument-dependent lookup; without it a failing case would be printed
// as the raw bytes of its pointers.
void PrintTo(const Resolution &c, std::ostream *os) { *os << c.name; }

class LoadResolves : public ::testing::TestWithParam<Resolution> {};

TEST_P(LoadResolves, ToTheFirstCandidateThatIsAFile) {
    const Resolution &c = GetParam();
    GameDir dir;
    // An ini holding only a comment lists no plug-in, so the one loaded by command gets index 1,
    // which the info command relies on.
    dir.write_ini("# none\n");
    dir.install(fixture_plugin(), c.installed);
    Replies r = run_commands(dir, {"cmd korv load " + with_gamedir(c.typed, dir), "cmd korv info 1"});
    ASSERT_EQ(r.replies.size(), 2u) << r.run.stderr_text;
    ASSERT_FALSE(r.replies[0].empty());
    // Only the first line is compared, since the list follows it in the same reply.
    EXPECT_EQ(r.replies[0][0], std::string("Loaded plugin '") + c.desc + "' successfully");
    ASSERT_GE(r.replies[1].size(), 7u);
    EXPECT_EQ(r.replies[1][1], std::string("         desc: ") + c.desc);
    EXPECT_EQ(r.replies[1][4], "     filename: " + with_gamedir(c.filename, dir));
    // The default is plain joining. The sibling case needs its own value, because joining would
    // give "{dir}/../valve2/fx" plus the suffix, while the expected path is "{dir}2/fx" plus the
    // suffix.
    std::string pathname = c.pathname ? with_gamedir(c.pathname, dir) : dir.path() + "/" + c.installed;
    EXPECT_EQ(r.replies[1][6], "     pathname: " + pathname);
    EXPECT_EQ(r.replies[1][8], "       source: console command");
}

INSTANTIATE_TEST_SUITE_P(
    KorvLoad, LoadResolves,
    ::testing::Values(
        Resolution{"AsTyped", "addons/kv_fx" KVT_SO, "addons/kv_fx" KVT_SO, "addons/kv_fx" KVT_SO, "kv_fx"},
        Resolution{"WithPrefix", "addons/kv_fx", "addons/fx", "addons/kv_fx", "fx"},
        Resolution{"WithPrefixAndSuffix", "addons/kv_fx" KVT_SO, "addons/fx", "addons/kv_fx" KVT_SO, "fx"},
        Resolution{"WithSuffix", "addons/fx" KVT_SO, "addons/fx", "addons/fx" KVT_SO, "fx"},
        Resolution{"BareNameInDlls", "dlls/kv_fx" KVT_SO, "fx", "dlls/kv_fx" KVT_SO, "fx"},
        Resolution{"DllsAndBareName", "dlls/kv_fx" KVT_SO, "dlls/fx", "dlls/kv_fx" KVT_SO, "fx"},
        // The description comes from the name as typed, not from the file found.
        Resolution{"DescFromTypedName", "dlls/kv_fx" KVT_SO, "fx" KVT_SO, "dlls/kv_fx" KVT_SO, "fx"},
        Resolution{"SeveralWordsOfDescription", "dlls/kv_fx" KVT_SO, "fx   My  fine\tplugin ", "dlls/kv_fx" KVT_SO,
                   "My  fine\tplugin "},
        Resolution{"AbsoluteAsTyped", "addons/fx" KVT_SO, "{dir}/addons/fx" KVT_SO, "addons/fx" KVT_SO, "fx"},
        Resolution{"AbsoluteWithPrefix", "addons/kv_fx" KVT_SO, "{dir}/addons/fx", "addons/kv_fx" KVT_SO, "fx"},
        // A directory beside the game's whose name begins with the game
        // directory's is not inside it.
        Resolution{"SiblingOfTheGameDirectory", "../valve2/fx" KVT_SO, "{dir}2/fx" KVT_SO, "{dir}2/fx" KVT_SO, "fx",
                   "{dir}2/fx" KVT_SO}),
    [](const ::testing::TestParamInfo<Resolution> &info) { return std::string(info.param.name); });

TEST(KorvLoad, RefusesWhatItCannotResolveOrAlreadyLists) {
    GameDir dir;
    dir.write_ini("# none\n");
    dir.install(fixture_plugin(), "dlls/kv_fx" KVT_SO);
    // Writing a file inside makes each of these names a directory. "load dir" would match both
    // "dir" as typed and "dlls/kv_dir" with the suffix, so its refusal shows that a candidate must
    // be a file, not merely exist.
    dir.write_file("dlls/kv_dir" KVT_SO "/inside", "");
    dir.write_file("dir/inside", "");
    std::string too_long(300, 'x');
    // The load of "fx" has to come before the last command, which reaches the same file by another
    // spelling and with another description. The refusal then quotes the description of the first
    // load, 'fx', not "Again".
    Replies r = run_commands(dir, {
                                      "cmd korv load dir",
                                      "cmd korv load missing" KVT_SO " Missing one",
                                      "cmd korv load " + too_long,
                                      "cmd korv load fx",
                                      "cmd korv load dlls/kv_fx" KVT_SO " Again",
                                  });
    ASSERT_EQ(r.replies.size(), 5u) << r.run.stderr_text;
    EXPECT_EQ(r.replies[0], Lines{"Couldn't resolve given path into a file: dir"});
    EXPECT_EQ(r.replies[1], Lines{"Couldn't resolve given path into a file: missing" KVT_SO});
    EXPECT_EQ(r.replies[2], Lines{"Couldn't parse 'korv load' arguments: load " + too_long});
    ASSERT_FALSE(r.replies[3].empty());
    EXPECT_EQ(r.replies[3][0], "Loaded plugin 'fx' successfully");
    EXPECT_EQ(r.replies[4], Lines{"Plugin 'kv_fx" KVT_SO "' already in current list; file=kv_fx" KVT_SO " desc='fx'"});
}

// The engine hands on the blanks after "korv" but the first: a second one
// makes the argument text begin with a blank, its first word empty, and
// the word "load" is then taken as the path.
TEST(KorvLoad, ArgumentsThatBeginWithABlankTakeTheNextWordAsThePath) {
    GameDir dir;
    dir.write_ini("# none\n");
    dir.install(fixture_plugin(), "dlls/kv_load" KVT_SO);
    // No file is installed at addons/fx, so success can only come from "load" being resolved to
    // dlls/kv_load; everything after that word becomes the description.
    Replies r = run_commands(dir, {"cmd korv  load addons/fx" KVT_SO " Fx", "cmd korv info 1"});
    ASSERT_EQ(r.replies.size(), 2u) << r.run.stderr_text;
    ASSERT_FALSE(r.replies[0].empty());
    EXPECT_EQ(r.replies[0][0], "Loaded plugin 'addons/fx" KVT_SO " Fx' successfully");
    ASSERT_GE(r.replies[1].size(), 7u);
    EXPECT_EQ(r.replies[1][1], "         desc: addons/fx" KVT_SO " Fx");
    EXPECT_EQ(r.replies[1][4], "     filename: dlls/kv_load" KVT_SO);
}

TEST(KorvLoad, AnswersByHowTheLoadEnded) {
    GameDir dir;
    dir.write_ini("# none\n");
    // All three are copies of one library, so their different outcomes follow from the file names
    // they are installed under.
    for (const char *name : {"fx-load=changelevel", "fx-load=startup", "fx-attach=0"})
        dir.install(fixture_plugin(), std::string("addons/") + name + KVT_SO);
    // "map next" does not begin with "cmd ", so five steps give four replies. Whatever it printed
    // would be counted into the reply of the list command after it, and the exact comparison there
    // would fail.
    Replies r = run_commands(dir, {
                                      "cmd korv load addons/fx-load=changelevel" KVT_SO " Later",
                                      "cmd korv load addons/fx-load=startup" KVT_SO " Early",
                                      "cmd korv load addons/fx-attach=0" KVT_SO " Refuser",
                                      "map next",
                                      "cmd korv list",
                                  });
    ASSERT_EQ(r.replies.size(), 4u) << r.run.stderr_text;
    const std::string title = "Currently loaded plugins:";
    const std::string header = "      description      stat pend  file             name         vers    ld  unl";
    // The file column keeps 15 characters, which cuts this name before its suffix, so the row can
    // be a plain literal. "fx-attach=0" with its suffix is 14 or 15 characters and keeps it, hence
    // file_col below, which pads to 18.
    const std::string later = " [ 1] Later            open load  fx-load=changel  fixture      v1.0    Cha Pau";
    const std::string refuser = " [ 2] Refuser          fail load  " + file_col("fx-attach=0" KVT_SO, 18) + "-           v -      -   - ";
    EXPECT_EQ(r.replies[0], (Lines{"Loaded plugin 'Later', but will wait to become active, at changelevel", title,
                                   header, later, "1 plugins, 0 running"}));
    // The startup-only plug-in leaves no row behind: the count stays at 1 and the next load takes
    // index 2.
    EXPECT_EQ(r.replies[1], (Lines{"Plugin 'Early' couldn't attach; only allowed at server startup", title, header,
                                   later, "1 plugins, 0 running"}));
    // A plug-in that refuses to attach does keep its row, marked fail, and is counted among the
    // plug-ins but not among the running ones.
    EXPECT_EQ(r.replies[2], (Lines{"Couldn't load plugin 'Refuser'; see log", title, header, later, refuser,
                                   "2 plugins, 0 running"}));
    // The delayed plug-in attaches at the map change.
    EXPECT_EQ(r.replies[3], (Lines{title, header,
                                   " [ 1] Later            RUN   -    fx-load=changel  fixture      v1.0    Cha Pau",
                                   refuser, "2 plugins, 1 running"}));
}

}  // namespace
