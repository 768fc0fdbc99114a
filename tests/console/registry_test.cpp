// The commands and variables that plug-ins register, as the operator meets
// them: typed commands reach the plug-in's current function, korv cmds and
// korv cvars list them, and what an unloaded plug-in left answers plainly.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "console_replies.h"

using namespace kvtest;

namespace {

const Lines kCmdsHeader = {"Registered plugin commands:", "       plugin              command"};
const Lines kCvarsHeader = {"Registered plugin cvars:",
                            "       plugin         cvar                      float value  string value"};

Lines listing(const Lines &header, const Lines &rows, const std::string &count) {
    Lines out = header;
    out.insert(out.end(), rows.begin(), rows.end());
    out.push_back(count);
    return out;
}

int count_calls(const Lines &calls, const std::string &prefix) {
    return (int)std::count_if(calls.begin(), calls.end(),
                              [&](const std::string &c) { return c.rfind(prefix, 0) == 0; });
}

TEST(Registries, CommandsAndVariablesOutliveTheirPlugin) {
    GameDir dir;
    dir.install(fixture_plugin(), "addons/fx-register" KVT_SO);
    dir.write_ini(KVT_OS " addons/fx-register" KVT_SO " Registrar\n");
    Replies r = run_commands(dir, {
                                      "cmd fx_cmd",
                                      "cmd korv cmds",
                                      "cmd korv cvars",
                                      "cmd fx_var 2",
                                      "cmd korv reload 1",
                                      "cmd fx_cmd",
                                      "cmd korv cvars",
                                      "cmd korv unload 1",
                                      "cmd fx_cmd",
                                      "cmd korv cmds",
                                      "cmd korv cvars",
                                      "cmd fx_var",
                                  });
    ASSERT_EQ(r.replies.size(), 12u) << r.run.stderr_text;
    EXPECT_EQ(r.replies[0], Lines{});
    EXPECT_EQ(r.replies[1], listing(kCmdsHeader, {" [  1] " KVT_OWNER("Registrar") "           fx_cmd"}, "1 commands, 1 available"));
    EXPECT_EQ(r.replies[2], listing(kCvarsHeader,
                                    {" [  1] " KVT_OWNER("Registrar") "      fx_var                       1.000000  1",
                                     " [  2] " KVT_OWNER("Registrar") "      fx_var2                      2.000000  2"},
                                    "2 cvars, 2 available"));
    EXPECT_EQ(r.replies[4], Lines{"Reloaded plugin 'Registrar'"});
    // The engine holds the host's copy: the value set on the console stays
    // through the reload, while the plug-in's own record keeps its first.
    EXPECT_EQ(r.replies[6], listing(kCvarsHeader,
                                    {" [  1] " KVT_OWNER("Registrar") "      fx_var                       2.000000  2",
                                     " [  2] " KVT_OWNER("Registrar") "      fx_var2                      2.000000  2"},
                                    "2 cvars, 2 available"));
    EXPECT_EQ(with_prefix(r.run.log, "[FX] fx_cmd"),
              (Lines{"[FX] fx_cmd in fx-register" KVT_SO "; own fx_var=1", "[FX] fx_cmd in fx-register" KVT_SO "; own fx_var=1"}));
    EXPECT_EQ(r.replies[8], Lines{"[korvane: command 'fx_cmd' unavailable; plugin unloaded]"});
    EXPECT_EQ(r.replies[9], listing(kCmdsHeader, {" [  1] (unloaded)          fx_cmd"}, "1 commands, 0 available"));
    // A variable has no code to test: where the platform cannot name its
    // owner, nothing tells that its plug-in has gone.
    if (KVT_NAMES_OWNER) {
        EXPECT_EQ(r.replies[10], listing(kCvarsHeader,
                                         {" [  1] (unloaded)     fx_var                       2.000000  2",
                                          " [  2] (unloaded)     fx_var2                      2.000000  2"},
                                         "2 cvars, 0 available"));
    } else {
        EXPECT_EQ(r.replies[10], listing(kCvarsHeader,
                                         {" [  1] (unknown)      fx_var                       2.000000  2",
                                          " [  2] (unknown)      fx_var2                      2.000000  2"},
                                         "2 cvars, 2 available"));
    }
    EXPECT_EQ(r.replies[11], Lines{"\"fx_var\" is \"2\""});
    // One engine registration for each name, however often it was registered.
    EXPECT_EQ(count_calls(r.run.calls, "AddServerCommand(\"fx_cmd\""), 1);
    EXPECT_EQ(count_calls(r.run.calls, "CVarRegister(cvar:fx_var)"), 1);
    EXPECT_EQ(count_calls(r.run.calls, "CVarRegister(cvar:fx_var2)"), 1);
}

// The same command from two plug-ins runs the one registered last; it stays
// that plug-in's until another registers the name again.
TEST(Registries, TheLastRegistrationOfACommandWins) {
    GameDir dir;
    dir.install(fixture_plugin(), "addons/fx-register" KVT_SO);
    dir.install(fixture_plugin(), "addons/fx2-register" KVT_SO);
    dir.write_ini(KVT_OS " addons/fx-register" KVT_SO " First\n"
                  KVT_OS " addons/fx2-register" KVT_SO " Second\n");
    Replies r = run_commands(dir, {"cmd fx_cmd", "cmd korv reload First", "cmd fx_cmd", "cmd korv unload First",
                                   "cmd fx_cmd", "cmd korv cmds"});
    ASSERT_EQ(r.replies.size(), 6u) << r.run.stderr_text;
    EXPECT_EQ(with_prefix(r.run.log, "[FX] fx_cmd"),
              (Lines{"[FX] fx_cmd in fx2-register" KVT_SO "; own fx_var=1", "[FX] fx_cmd in fx-register" KVT_SO "; own fx_var=1"}));
    EXPECT_EQ(r.replies[4], Lines{"[korvane: command 'fx_cmd' unavailable; plugin unloaded]"});
    EXPECT_EQ(r.replies[5], listing(kCmdsHeader, {" [  1] (unloaded)          fx_cmd"}, "1 commands, 0 available"));
    EXPECT_EQ(count_calls(r.run.calls, "AddServerCommand(\"fx_cmd\""), 1);
}

// A paused plug-in keeps its commands.
TEST(Registries, APausedPluginsCommandsStillRun) {
    GameDir dir;
    dir.install(fixture_plugin(), "addons/fx-register" KVT_SO);
    dir.write_ini(KVT_OS " addons/fx-register" KVT_SO " Registrar\n");
    Replies r = run_commands(dir, {"cmd korv pause 1", "cmd fx_cmd"});
    ASSERT_EQ(r.replies.size(), 2u) << r.run.stderr_text;
    EXPECT_EQ(r.replies[1], Lines{});
    EXPECT_EQ(with_prefix(r.run.log, "[FX] fx_cmd"), Lines{"[FX] fx_cmd in fx-register" KVT_SO "; own fx_var=1"});
}

// korv info names only what the plug-in in the slot registered, not what an
// earlier occupant of its slot left behind.
TEST(Registries, InfoListsOnlyThePluginsOwnRegistrations) {
    GameDir dir;
    dir.write_ini("# none\n");
    dir.install(fixture_plugin(), "addons/fx-register" KVT_SO);
    dir.install(fixture_plugin(), "addons/fx-quiet" KVT_SO);
    Replies r = run_commands(dir, {"cmd korv load addons/fx-register" KVT_SO, "cmd korv unload 1",
                                   "cmd korv load addons/fx-quiet" KVT_SO, "cmd korv info 1"});
    ASSERT_EQ(r.replies.size(), 4u) << r.run.stderr_text;
    const Lines &info = r.replies[3];
    ASSERT_GE(info.size(), 5u);
    EXPECT_EQ(info[1], "         desc: fx-quiet");
    if (KVT_NAMES_OWNER) {
        EXPECT_EQ(Lines(info.end() - 4, info.end()),
                  (Lines{"Registered commands:", "0 commands",
                         "Registered cvars:                    float value  string value", "0 cvars"}));
    } else {
        EXPECT_EQ(Lines(info.end() - 2, info.end()),
                  (Lines{"Registered commands: unknown (can't get info under this OS)",
                         "Registered cvars: unknown (can't get info under this OS)"}));
    }
}

}  // namespace
