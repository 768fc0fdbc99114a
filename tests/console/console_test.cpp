// The console command korv as an operator types it: the usage texts, the
// plug-in list, the subcommands that name plug-ins, refresh and info.
#include <gtest/gtest.h>

#include <string>

#include "console_replies.h"

using namespace kvtest;

namespace {

// What korv prints after its first line when it does not recognise a command. The first line
// depends on what was typed, so with_usage adds it. Replies are compared line by line and in full,
// so the column spacing here is part of the check.
const Lines kUsage = {
    "usage: korv <command> [<arguments>]",
    "valid commands are:",
    "   version          - display korvane version info",
    "   refresh          - load/unload any new/deleted/updated plugins",
    "   list             - list plugins currently loaded",
    "   cmds             - list console cmds registered by plugins",
    "   cvars            - list cvars registered by plugins",
    "   pause <plugin>   - pause a loaded, running plugin",
    "   unpause <plugin> - unpause a previously paused plugin",
    "   unload <plugin>  - unload a loaded plugin",
    "   force_unload <plugin>  - forcibly unload a loaded plugin",
    "   reload <plugin>  - unload a plugin and load it again",
    "   retry <plugin>   - retry a plugin that previously failed to load, etc",
    "   clear <plugin>   - clear a failed plugin from the list",
    "   info <plugin>    - show all information about a plugin",
};

// Puts the one varying line before the fixed usage text. The result is the whole expected reply,
// so a missing or extra line of usage fails the comparison too.
Lines with_usage(const std::string &first) {
    Lines out{first};
    out.insert(out.end(), kUsage.begin(), kUsage.end());
    return out;
}

// The usage of a subcommand that takes plug-ins. Only the first line holds the subcommand's word;
// "unload" gives "usage: korv unload <plugin>", and the other two lines are the same for each
// word.
Lines plug_usage(const std::string &word) {
    return {"usage: korv " + word + " <plugin>", "   where <plugin> can be either the plugin index #",
            "   or a non-ambiguous prefix string matching desc, file, or name"};
}

// Three test plug-ins, all running, that can be paused.
void three_plugins(GameDir &dir) {
    // The files share the prefix "fx-" while the descriptions below start with different letters.
    // That lets a test pick an ambiguous prefix (FX) or a unique one (ALP) from the same three
    // plug-ins.
    for (const char *name : {"fx-a", "fx-b", "fx-c"})
        dir.install(fixture_plugin(), std::string("addons/") + name + KVT_SO);
    // The order of these lines sets the indexes: Alpha is 1, Beta 2 and Gamma 3. The rows below
    // and the commands that name plug-ins by number rely on it.
    dir.write_ini(KVT_OS " addons/fx-a" KVT_SO " Alpha\n"
                  KVT_OS " addons/fx-b" KVT_SO " Beta\n"
                  KVT_OS " addons/fx-c" KVT_SO " Gamma\n");
}

// The full list row of a running plug-in from three_plugins. The file column is 17 wide: at most
// 15 characters of the name and two blanks before the next column. The index is part of the text,
// so a row matches only while its plug-in keeps its number.
const std::string kAlpha = " [ 1] Alpha            RUN   -    " + file_col("fx-a" KVT_SO, 17) + "fixture      v1.0    ANY Pau";
const std::string kBeta = " [ 2] Beta             RUN   -    " + file_col("fx-b" KVT_SO, 17) + "fixture      v1.0    ANY Pau";
const std::string kGamma = " [ 3] Gamma            RUN   -    " + file_col("fx-c" KVT_SO, 17) + "fixture      v1.0    ANY Pau";

TEST(KorvCommand, AnswersUsageForUnknownOrIncompleteCommands) {
    GameDir dir;
    // A file with nothing but a comment line starts the engine with no plug-ins. It is not the
    // same as an empty file, with which the refresh test expects a failure.
    dir.write_ini("# none\n");
    // Each of these lacks something: the first has no subcommand at all, the others have no
    // argument. The list is empty as well, so the replies can come only from the check of the
    // arguments.
    Replies r = run_commands(dir, {"cmd korv", "cmd korv load", "cmd korv unload", "cmd korv force_unload"});
    // Stops the test here if a command gave no reply, since the lines below index into replies.
    // The engine's stderr is printed to show why the run ended early.
    ASSERT_EQ(r.replies.size(), 4u) << r.run.stderr_text;
    // The line ends in a blank because the unrecognised word would follow it, and here that word
    // is empty.
    EXPECT_EQ(r.replies[0], with_usage("Unrecognized korv command: "));
    EXPECT_EQ(r.replies[1], (Lines{"usage: korv load <pathname> [<description>]",
                                   "   where <pathname> is the path to the plugin file to load,",
                                   "   and can be either an absolute pathname, or a pathname relative",
                                   "   to the game directory."}));
    EXPECT_EQ(r.replies[2], plug_usage("unload"));
    EXPECT_EQ(r.replies[3], plug_usage("force_unload"));
}

// Checks the whole listing twice, before and after a pause, with one plug-in for each kind of row:
// plain, with a long description, failed, and with values out of range.
TEST(KorvCommand, ListShowsEveryRecordWithShortForms) {
    GameDir dir;
    dir.install(fixture_plugin(), "addons/fx-register" KVT_SO);
    dir.install(fixture_plugin(), "addons/fx-long" KVT_SO);
    // The fixture's load and unload values follow its file name. The 9 and 7 given here come back
    // in the row as UNK9 and UNK7, the listing's form for values it has no short word for.
    dir.install(fixture_plugin(), "addons/fx-load=9-unload=7" KVT_SO);
    // The third entry names a file that was not installed, so its load fails, yet it keeps a row
    // and index 3. The second description is exactly 20 characters long, which is more than the 15
    // that the listing shows.
    dir.write_ini(KVT_OS " addons/fx-register" KVT_SO " Registrar\n"
                  KVT_OS " addons/fx-long" KVT_SO " A description of 20c\n"
                  KVT_OS " addons/missing" KVT_SO " Missing\n"
                  KVT_OS " addons/fx-load=9-unload=7" KVT_SO " Odd\n");
    Replies r = run_commands(dir, {"cmd korv list", "cmd korv pause 2", "cmd korv list"});
    ASSERT_EQ(r.replies.size(), 3u) << r.run.stderr_text;
    const std::string registrar = " [ 1] Registrar        RUN   -    " + file_col("fx-register" KVT_SO, 17) + "fixture      v1.0    ANY Pau";
    // A failed record has no info, and " -" stands in for each missing text. Its leading blank
    // makes the file column look 18 wide instead of 17, and the last column leaves a blank at the
    // end of the row. Both must stay for the row to match.
    const std::string missing = " [ 3] Missing          fail load  " + file_col("missing" KVT_SO, 18) + "-           v -      -   - ";
    // Two texts of values out of range stand whole on one line.
    const std::string odd = " [ 4] Odd              RUN   -    fx-load=9-unloa  fixture      v1.0    UNK9 UNK7";
    // The failed plug-in counts among the 4 but not among the 3 running.
    EXPECT_EQ(r.replies[0],
              list_of({registrar, " [ 2] A description o  RUN   -    " + file_col("fx-long" KVT_SO, 17) + "fixture      v1.0    ANY Pau",
                       missing, odd},
                      "4 plugins, 3 running"));
    // The reply gives the description in full, while the row for the same plug-in cuts it to "A
    // description o".
    EXPECT_EQ(r.replies[1], Lines{"Paused plugin 'A description of 20c'"});
    // Only the second row changes, from RUN to PAUS. A paused plug-in stays in the list but is no
    // longer counted as running, so the count drops from 3 to 2.
    EXPECT_EQ(r.replies[2],
              list_of({registrar, " [ 2] A description o  PAUS  -    " + file_col("fx-long" KVT_SO, 17) + "fixture      v1.0    ANY Pau",
                       missing, odd},
                      "4 plugins, 2 running"));
}

TEST(KorvCommand, EmptyListShowsTitleHeaderAndZeros) {
    GameDir dir;
    dir.write_ini("# none\n");
    Replies r = run_commands(dir, {"cmd korv list"});
    ASSERT_EQ(r.replies.size(), 1u) << r.run.stderr_text;
    // With no rows, the title, the header and the count line are still printed.
    EXPECT_EQ(r.replies[0], list_of({}, "0 plugins, 0 running"));
}

// Indexes are not renumbered when a plug-in goes. After Beta (2) is unloaded, Gamma is still 3, so
// the second argument of "unload 2 3" still finds it. With renumbering, 3 would name nothing by
// then.
TEST(KorvCommand, UnloadsEachNamedPluginInOrderAndListsAfterEach) {
    GameDir dir;
    three_plugins(dir);
    Replies r = run_commands(dir, {"cmd korv unload 2 3"});
    ASSERT_EQ(r.replies.size(), 1u) << r.run.stderr_text;
    Lines expected{"Unloaded plugin 'Beta'"};
    // The list is printed after each unload and not once at the end, so this first one still holds
    // Gamma, at index 3 with a gap before it.
    for (const std::string &l : list_of({kAlpha, kGamma}, "2 plugins, 2 running"))
        expected.push_back(l);
    expected.push_back("Unloaded plugin 'Gamma'");
    for (const std::string &l : list_of({kAlpha}, "1 plugins, 1 running"))
        expected.push_back(l);
    EXPECT_EQ(r.replies[0], expected);
    // The log must hold exactly these two lines, in the order the plug-ins were named. The reason
    // tells a plain unload from a forced one, which logs 'forced by server command'.
    EXPECT_EQ(with_prefix(r.run.log, "[KORV] dll: Unloaded"),
              (Lines{"[KORV] dll: Unloaded plugin 'Beta' for reason 'server command'",
                     "[KORV] dll: Unloaded plugin 'Gamma' for reason 'server command'"}));
}

// A name that matches nothing, or more than one plug-in, ends the command:
// the plug-ins named after it are left alone.
TEST(KorvCommand, FindsPluginsByIndexOrUniquePrefix) {
    GameDir dir;
    three_plugins(dir);
    // The first three commands put a valid index 1 after a name that fails. Had the command gone
    // on, Alpha would be paused and the reply would have a second line. "7abc" must not be read as
    // index 7, and the 20-digit number is beyond 64 bits, so it must be reported as not found
    // rather than wrap to some index.
    Replies r = run_commands(dir, {
                                      "cmd korv pause FX 1",
                                      "cmd korv pause nothing 1",
                                      "cmd korv pause 9 1",
                                      "cmd korv info 7abc",
                                      "cmd korv info 99999999999999999999",
                                      "cmd korv pause ALP fx-B",
                                      "cmd korv unpause 1 1",
                                      "cmd korv list",
                                  });
    ASSERT_EQ(r.replies.size(), 8u) << r.run.stderr_text;
    // FX matches all three file names, since case is ignored, and so gets the "unique" wording. A
    // name with no match at all gets the other wording, as in the next replies.
    EXPECT_EQ(r.replies[0], Lines{"Couldn't find unique plugin matching 'FX'"});
    EXPECT_EQ(r.replies[1], Lines{"Couldn't find plugin matching 'nothing'"});
    EXPECT_EQ(r.replies[2], Lines{"Couldn't find plugin matching '9'"});
    EXPECT_EQ(r.replies[3], Lines{"Couldn't find plugin matching '7abc'"});
    EXPECT_EQ(r.replies[4], Lines{"Couldn't find plugin matching '99999999999999999999'"});
    // ALP matches a description and fx-B a file name, so one command can mix both kinds of prefix.
    // That Alpha can be paused here also shows that the failed commands before left it running.
    EXPECT_EQ(r.replies[5], (Lines{"Paused plugin 'Alpha'", "Paused plugin 'Beta'"}));
    // The same plug-in is named twice: the first unpause sets it running, so the second finds
    // nothing to unpause and fails.
    EXPECT_EQ(r.replies[6], (Lines{"Unpaused plugin 'Alpha'", "Unpause failed for plugin 'Alpha'"}));
    EXPECT_EQ(r.replies[7],
              list_of({kAlpha, " [ 2] Beta             PAUS  -    " + file_col("fx-b" KVT_SO, 17) + "fixture      v1.0    ANY Pau",
                       kGamma},
                      "3 plugins, 2 running"));
}

// Runs the actions in one engine, so each step works on what the earlier ones left. Alpha is
// healthy, Stubborn will not detach, Steady cannot be paused, and Missing failed to load.
TEST(KorvCommand, RepliesOfEachPluginAction) {
    GameDir dir;
    dir.install(fixture_plugin(), "addons/fx-a" KVT_SO);
    dir.install(fixture_plugin(), "addons/fx-detach=0" KVT_SO);
    dir.install(fixture_plugin(), "addons/fx-unload=anytime" KVT_SO);
    dir.write_ini(KVT_OS " addons/fx-a" KVT_SO " Alpha\n"
                  KVT_OS " addons/fx-detach=0" KVT_SO " Stubborn\n"
                  KVT_OS " addons/fx-unload=anytime" KVT_SO " Steady\n"
                  KVT_OS " addons/missing" KVT_SO " Missing\n");
    // Order matters here. The plain unload of Stubborn must fail before the forced one removes it,
    // and Missing must be retried before clear takes its record away.
    Replies r = run_commands(dir, {
                                      "cmd korv reload Alpha",
                                      "cmd korv retry Alpha",
                                      "cmd korv clear Alpha",
                                      "cmd korv pause Steady",
                                      "cmd korv unload Stubborn",
                                      "cmd korv force_unload Stubborn",
                                      "cmd korv retry Missing",
                                      "cmd korv clear Missing",
                              });
    ASSERT_EQ(r.replies.size(), 8u) << r.run.stderr_text;
    EXPECT_EQ(r.replies[0], Lines{"Reloaded plugin 'Alpha'"});
    // Retry and clear are for plug-ins that failed to load, so both are refused for Alpha, which
    // is running.
    EXPECT_EQ(r.replies[1], Lines{"Retry failed for plugin 'Alpha'"});
    EXPECT_EQ(r.replies[2], Lines{"Clear failed for plugin 'Alpha'"});
    EXPECT_EQ(r.replies[3], Lines{"Pause failed for plugin 'Steady'"});
    EXPECT_EQ(r.replies[4], Lines{"Unload failed for plugin 'Stubborn'"});
    const std::string alpha = " [ 1] Alpha            RUN   -    " + file_col("fx-a" KVT_SO, 17) + "fixture      v1.0    ANY Pau";
    // The last column reads ANY where a pausable plug-in has Pau, which is why the pause of Steady
    // is refused.
    const std::string steady = " [ 3] Steady           RUN   -    fx-unload=anyti  fixture      v1.0    ANY ANY";
    const std::string missing = " [ 4] Missing          fail load  " + file_col("missing" KVT_SO, 18) + "-           v -      -   - ";
    // A forced unload that succeeds is followed by the list, as a plain one is. Stubborn's index 2
    // stays empty, and Missing still counts among the 3 plug-ins.
    Lines forced{"Forced unload plugin 'Stubborn'"};
    for (const std::string &l : list_of({alpha, steady, missing}, "3 plugins, 2 running"))
        forced.push_back(l);
    EXPECT_EQ(r.replies[5], forced);
    // The file still does not exist, so the retry fails again and the record stays in the list,
    // where the next command can clear it.
    EXPECT_EQ(r.replies[6], Lines{"Retry failed for plugin 'Missing'"});
    Lines cleared{"Cleared failed plugin 'Missing' from list"};
    for (const std::string &l : list_of({alpha, steady}, "2 plugins, 2 running"))
        cleared.push_back(l);
    EXPECT_EQ(r.replies[7], cleared);
    // Exactly one line is expected, so the refused unload must not have logged anything that looks
    // like a success.
    EXPECT_EQ(with_prefix(r.run.log, "[KORV] dll: Unloaded plugin 'Stubborn'"),
              Lines{"[KORV] dll: Unloaded plugin 'Stubborn' for reason 'forced by server command'"});
}

TEST(KorvCommand, RefreshWritesOnlyToTheLog) {
    GameDir dir;
    three_plugins(dir);
    Replies r = run_commands(dir, {"cmd korv refresh"});
    ASSERT_EQ(r.replies.size(), 1u) << r.run.stderr_text;
    // Nothing at all may reach the console between the command and its end mark; what refresh did
    // is read from the log below.
    EXPECT_EQ(r.replies[0], Lines{});
    EXPECT_EQ(with_prefix(r.run.log, "[KORV] Refresh"), Lines{"[KORV] Refreshing the plugins on demand..."});
    // No file changed since the start, so all three plug-ins are kept and the other counts are 0.
    EXPECT_EQ(with_prefix(r.run.log, "[KORV] dll: Finished updating"),
              Lines{"[KORV] dll: Finished updating 3 plugins; kept 3, loaded 0, unloaded 0, reloaded 0, delayed 0"});

    // The second run is a new engine process that starts with this empty file. Its result replaces
    // r, so the log checked below holds one "Refreshing" line and not two.
    dir.write_ini("");
    r = run_commands(dir, {"cmd korv refresh"});
    ASSERT_EQ(r.replies.size(), 1u) << r.run.stderr_text;
    EXPECT_EQ(r.replies[0], Lines{});
    EXPECT_EQ(with_prefix(r.run.log, "[KORV] Refresh"),
              (Lines{"[KORV] Refreshing the plugins on demand...", "[KORV] Refresh failed."}));
}

// Every detail of one plug-in: its record, its info, each function its
// tables fill, and what it registered.
TEST(KorvCommand, InfoShowsEveryDetail) {
    GameDir dir;
    // The file name tells the fixture what to do: register a command and cvars, and supply just
    // the two function tables listed after "get=".
    dir.install(fixture_plugin(), "addons/fx-register-get=GetEntityAPI2,GetEngineFunctions_Post" KVT_SO);
    dir.write_ini(KVT_OS " addons/fx-register-get=GetEntityAPI2,GetEngineFunctions_Post" KVT_SO " A description of 20c\n");
    // The single letter A is enough, as a unique prefix of the description.
    Replies r = run_commands(dir, {"cmd korv info A"});
    ASSERT_EQ(r.replies.size(), 1u) << r.run.stderr_text;
    Lines info = r.replies[0];
    // Where the platform cannot name the library of an address, the
    // registrations have no known owner and each list is one line.
    Lines registered = {"Registered commands:", "   fx_cmd", "1 commands",
                        "Registered cvars:                    float value  string value",
                        "   fx_var                                 1.000000  1",
                        "   fx_var2                                2.000000  2", "2 cvars"};
    if (!KVT_NAMES_OWNER)
        registered = {"Registered commands: unknown (can't get info under this OS)",
                      "Registered cvars: unknown (can't get info under this OS)"};
    // 17 lines for the record and its info plus 9 for the function tables make 26, and the
    // registrations add 7, or 2 where owners are unknown. The size is checked first because
    // info[16] is used next.
    ASSERT_EQ(info.size(), 26u + registered.size());
    EXPECT_EQ(info[16].rfind("  last loaded: ", 0), 0u) << info[16];
    EXPECT_EQ(info[16].find('\n'), std::string::npos);
    // The time differs on each run. Once its label and the absence of a line break are checked, a
    // fixed text replaces it so that the whole reply can be compared at once.
    info[16] = "  last loaded: (time)";
    const std::string file = "fx-register-get=GetEntityAPI2,GetEngineFunctions_Post" KVT_SO;
    // A table that was supplied but holds no function gets a heading and a count of 0, as
    // Engine-Post does. A table that was not supplied gets a single "No ..." line.
    Lines expected = {
                        "         name: fixture",
                        "         desc: A description of 20c",
                        "       status: running",
                        "       action: none",
                        "     filename: addons/" + file,
                        "         file: " + file,
                        "     pathname: " + dir.path() + "/addons/" + file,
                        "        index: 1",
                        "       source: ini file",
                        "     loadable: at any time",
                        "   unloadable: at any time, and pausable",
                        "      version: 1.0",
                        "         date: 2026/01/02",
                        "       author: the tests",
                        "          url: none",
                        "       logtag: FX",
                        "  last loaded: (time)",
                        "DLLAPI functions:",
                        "   GameDLLInit",
                        "1 functions (dllapi)",
                        "No DLLAPI-Post functions.",
                        "No NEWAPI functions.",
                        "No NEWAPI-Post functions.",
                        "No Engine functions.",
                        "Engine-Post functions:",
                        "0 functions (engine post)",
                    };
    expected.insert(expected.end(), registered.begin(), registered.end());
    EXPECT_EQ(info, expected);
}

// A record without info (its query failed) shows " -" for what info holds.
TEST(KorvCommand, InfoShowsDashesForMissingTexts) {
    GameDir dir;
    // The library is not installed, so the record exists but its info was never filled.
    dir.write_ini(KVT_OS " addons/missing" KVT_SO " Missing\n");
    Replies r = run_commands(dir, {"cmd korv info Missing"});
    ASSERT_EQ(r.replies.size(), 1u) << r.run.stderr_text;
    ASSERT_GE(r.replies[0].size(), 17u);
    // The two blanks are the one after the label and the one inside " -". The positions checked
    // here are those of the same lines in the full reply above.
    EXPECT_EQ(r.replies[0][0], "         name:  -");
    EXPECT_EQ(r.replies[0][2], "       status: failed");
    EXPECT_EQ(r.replies[0][9], "     loadable:  -");
    EXPECT_EQ(r.replies[0][10], "   unloadable:  -");
    EXPECT_EQ(r.replies[0][11], "      version:  -");
    EXPECT_EQ(r.replies[0][15], "       logtag:  -");
    EXPECT_EQ(r.replies[0][17], "No DLLAPI functions.");
}

}  // namespace
