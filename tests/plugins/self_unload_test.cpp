// A plug-in that unloads or reloads itself, or one beneath it, from inside
// its own code (a hook, its own command, Korv_Detach, the GameInit hook of a
// late load), as an admin plug-in does through ServerCommand and
// ServerExecute: its library stays mapped until the call returns. And one
// whose entry points or getters name their own record while it is being
// loaded: the load goes on, whatever they ask.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run_engine.h"

using namespace kvtest;

namespace {

struct SelfCase {
    const char *name;
    std::vector<std::string> plugins;  // file names under addons, each listed with its description
    std::vector<std::string> descs;
    std::vector<std::string> steps;
    Lines lines;  // the host's and the plug-ins' log lines after start-up; {dir} is the game directory
    const char *list_end = "0 plugins, 0 running";  // the last line of korv list afterwards
    std::vector<std::string> unlisted = {};  // file names under addons that korvane.ini does not list
    // The log line after which the lines are compared: by default the end
    // of start-up, for a start-up of its own the start of the plug-ins' load.
    const char *after = "stand-in game: init 50% done";
    // A file name under addons whose other build waits at addons/NAME.new,
    // for a plug-in that swaps it in.
    std::string new_build = "";
};

void PrintTo(const SelfCase &c, std::ostream *os) { *os << c.name; }

const char *const kClosing = "[KORV] (debug:2) dll: Closing plugin file '";

const SelfCase kCases[] = {
    {"UnloadFromAHook",
     {"fx-from=frame"},
     {"Self"},
     {"frame"},
     {"[FX] Korv_Detach(3, 3)", "[KORV] dll: Unloaded plugin 'Self' for reason 'server command'",
      "[FX] back in frame after korv unload",
      std::string(kClosing) + "fx-from=frame" KVT_SO "' now that no call into it is running"}},
    {"UnloadFromItsOwnCommand",
     {"fx-from=cmd"},
     {"Self"},
     {"cmd fx_self", "cmd fx_self"},
     {"[FX] Korv_Detach(3, 3)", "[KORV] dll: Unloaded plugin 'Self' for reason 'server command'",
      "[FX] back in cmd after korv unload",
      std::string(kClosing) + "fx-from=cmd" KVT_SO "' now that no call into it is running"}},
    // Its hook tables outlive the call, as its library does.
    {"UnloadFromItsOwnCommandThenWriteItsKeptTables",
     {"fx-from=cmd-inplace"},
     {"Self"},
     {"cmd fx_self"},
     {"[FX] Korv_Detach(3, 3)", "[KORV] dll: Unloaded plugin 'Self' for reason 'server command'",
      "[FX] back in cmd after korv unload", "[FX] kept slots cleared",
      std::string(kClosing) + "fx-from=cmd-inplace" KVT_SO "' now that no call into it is running"}},
    {"ForcedUnloadFromAHook",
     {"fx-from=frame-does=force_unload-unload=startup"},
     {"Self"},
     {"frame"},
     {"[KORV] (debug:2) dll: Forced unload plugin 'Self' overriding allowed times: allowed=startup; now=anytime",
      "[FX] Korv_Detach(3, 4)", "[KORV] dll: Unloaded plugin 'Self' for reason 'forced by server command'",
      "[FX] back in frame after korv force_unload",
      std::string(kClosing) + "fx-from=frame-does=force_unload-unload=startup" KVT_SO "' now that no call into it is "
                              "running"}},
    // The reload opens the file afresh once the old library is gone.
    {"ReloadFromAHook",
     {"fx-from=frame-does=reload"},
     {"Self"},
     {"frame"},
     {"[FX] Korv_Detach(3, 3)", "[KORV] dll: Unloaded plugin 'Self' for reason 'server command'",
      "[KORV] (debug:2) dll: Reloading plugin 'Self' once no call into it is running",
      "[FX] back in frame after korv reload",
      std::string(kClosing) + "fx-from=frame-does=reload" KVT_SO "' now that no call into it is running",
      "[FX] GiveFnptrsToDll", "[FX] Korv_Query(5:1)", "[FX] Korv_Attach(3)", "[FX] GetEntityAPI2(140)",
      "[FX] GameInit; globals clear", "[KORV] dll: Loaded plugin 'Self': fixture v1.0 2026/01/02, the tests"},
     "1 plugins, 1 running"},
    // Loaded again from the console's moment, it waits for the map change,
    // as a reload typed on the console would: delayed, not failed.
    {"ReloadFromAHookOfAPluginThatLoadsAtAMapChange",
     {"fx-from=frame-does=reload-load=changelevel"},
     {"Self"},
     {"frame"},
     {"[FX] Korv_Detach(3, 3)", "[KORV] dll: Unloaded plugin 'Self' for reason 'server command'",
      "[KORV] (debug:2) dll: Reloading plugin 'Self' once no call into it is running",
      "[FX] back in frame after korv reload",
      std::string(kClosing) + "fx-from=frame-does=reload-load=changelevel" KVT_SO "' now that no call into it is running",
      "[FX] GiveFnptrsToDll", "[FX] Korv_Query(5:1)",
      "[KORV] (debug:2) dll: Delaying load plugin 'Self'; can't attach now: allowed=changelevel; now=anytime"},
     "1 plugins, 0 running"},
    // Its Korv_Detach asks for the unload that is already under way.
    {"UnloadFromItsOwnDetach",
     {"fx-from=detach"},
     {"Self"},
     {"cmd korv unload Self"},
     {"[FX] Korv_Detach(3, 3)", "[KORV] ERROR: dll: Not unloading plugin 'Self'; already being unloaded",
      "[FX] back in detach after korv unload", "[KORV] dll: Unloaded plugin 'Self' for reason 'server command'"}},
    // B's hook unloads A, whose Korv_Detach unloads B: B's code is beneath.
    {"UnloadOfOneBeneath",
     {"fxb-from=frame-target=fxa", "fxa-from=detach-target=fxb"},
     {"Bee", "Ay"},
     {"frame"},
     {"[FX] Korv_Detach(3, 3)", "[FX] Korv_Detach(3, 3)",
      "[KORV] dll: Unloaded plugin 'Bee' for reason 'server command'", "[FX] back in detach after korv unload",
      "[KORV] dll: Unloaded plugin 'Ay' for reason 'server command'", "[FX] back in frame after korv unload",
      std::string(kClosing) + "fxb-from=frame-target=fxa" KVT_SO "' now that no call into it is running",
      std::string(kClosing) + "fxa-from=detach-target=fxb" KVT_SO "' now that no call into it is running"}},
    // Loaded late, it unloads itself from the GameInit hook the load calls.
    {"UnloadFromTheGameInitOfALateLoad",
     {},
     {},
     {"cmd korv load addons/fx-from=gameinit" KVT_SO " Late"},
     {"[KORV] (debug:2) Resolved 'addons/fx-from=gameinit" KVT_SO "' to file '{dir}/addons/fx-from=gameinit" KVT_SO "'",
      "[FX] GiveFnptrsToDll", "[FX] Korv_Query(5:1)", "[FX] Korv_Attach(3)", "[FX] GetEntityAPI2(140)",
      "[FX] GameInit; globals clear", "[FX] Korv_Detach(3, 3)",
      "[KORV] dll: Unloaded plugin 'Late' for reason 'server command'", "[FX] back in gameinit after korv unload",
      "[KORV] dll: Loaded plugin 'Late': fixture v1.0 2026/01/02, the tests",
      std::string(kClosing) + "fx-from=gameinit" KVT_SO "' now that no call into it is running"}},
    // The record its Korv_Attach or a getter names is being attached: it is
    // not cleared from under the load, which goes on.
    {"ClearFromItsKorvAttach",
     {},
     {},
     {"cmd korv load addons/probe-from=attach-does=clear" KVT_SO " Probe"},
     {"[KORV] (debug:2) Resolved 'addons/probe-from=attach-does=clear" KVT_SO "' to file "
      "'{dir}/addons/probe-from=attach-does=clear" KVT_SO "'",
      "[FX] GiveFnptrsToDll", "[FX] Korv_Query(5:1)", "[FX] Korv_Attach(3)",
      "[KORV] ERROR: Cannot clear plugin 'Probe'; it is being loaded", "[FX] back in attach after korv clear",
      "[FX] GetEntityAPI2(140)", "[FX] GameInit; globals clear",
      "[KORV] dll: Loaded plugin 'Probe': fixture v1.0 2026/01/02, the tests"},
     "1 plugins, 1 running",
     {"probe-from=attach-does=clear"}},
    {"ClearFromItsGetter",
     {},
     {},
     {"cmd korv load addons/probe-from=getter-does=clear" KVT_SO " Probe"},
     {"[KORV] (debug:2) Resolved 'addons/probe-from=getter-does=clear" KVT_SO "' to file "
      "'{dir}/addons/probe-from=getter-does=clear" KVT_SO "'",
      "[FX] GiveFnptrsToDll", "[FX] Korv_Query(5:1)", "[FX] Korv_Attach(3)", "[FX] GetEntityAPI2(140)",
      "[KORV] ERROR: Cannot clear plugin 'Probe'; it is being loaded", "[FX] back in getter after korv clear",
      "[FX] GameInit; globals clear", "[KORV] dll: Loaded plugin 'Probe': fixture v1.0 2026/01/02, the tests"},
     "1 plugins, 1 running",
     {"probe-from=getter-does=clear"}},
    // A retry of a failed record: its GiveFnptrsToDll or Korv_Query finds it
    // failed, a status that clear takes, while the query is under way.
    {"ClearFromItsGiveFnptrsInARetry",
     {},
     {},
     {"cmd korv load addons/probe-from=givefn-does=clear-query=0" KVT_SO " Probe", "cmd korv retry Probe"},
     {"[KORV] (debug:2) Resolved 'addons/probe-from=givefn-does=clear-query=0" KVT_SO "' to file "
      "'{dir}/addons/probe-from=givefn-does=clear-query=0" KVT_SO "'",
      "[FX] GiveFnptrsToDll",
      "[KORV] ERROR: Cannot clear plugin 'Probe'; not marked as failed, empty, or open (status=valid)",
      "[FX] back in givefn after korv clear", "[FX] Korv_Query(5:1)",
      "[KORV] ERROR: dll: Failed query plugin 'Probe'; Korv_Query returned error",
      "[KORV] ERROR: dll: Skipping plugin 'Probe'; couldn't query", "[FX] GiveFnptrsToDll",
      "[KORV] ERROR: Cannot clear plugin 'Probe'; it is being loaded", "[FX] back in givefn after korv clear",
      "[FX] Korv_Query(5:1)", "[KORV] ERROR: dll: Failed query plugin 'Probe'; Korv_Query returned error",
      "[KORV] ERROR: dll: Skipping plugin 'Probe'; couldn't query"},
     "1 plugins, 0 running",
     {"probe-from=givefn-does=clear-query=0"}},
    {"ClearFromItsKorvQueryInARetry",
     {},
     {},
     {"cmd korv load addons/probe-from=query-does=clear-query=0" KVT_SO " Probe", "cmd korv retry Probe"},
     {"[KORV] (debug:2) Resolved 'addons/probe-from=query-does=clear-query=0" KVT_SO "' to file "
      "'{dir}/addons/probe-from=query-does=clear-query=0" KVT_SO "'",
      "[FX] GiveFnptrsToDll", "[FX] Korv_Query(5:1)",
      "[KORV] ERROR: Cannot clear plugin 'Probe'; not marked as failed, empty, or open (status=valid)",
      "[FX] back in query after korv clear",
      "[KORV] ERROR: dll: Failed query plugin 'Probe'; Korv_Query returned error",
      "[KORV] ERROR: dll: Skipping plugin 'Probe'; couldn't query", "[FX] GiveFnptrsToDll",
      "[FX] Korv_Query(5:1)", "[KORV] ERROR: Cannot clear plugin 'Probe'; it is being loaded",
      "[FX] back in query after korv clear",
      "[KORV] ERROR: dll: Failed query plugin 'Probe'; Korv_Query returned error",
      "[KORV] ERROR: dll: Skipping plugin 'Probe'; couldn't query"},
     "1 plugins, 0 running",
     {"probe-from=query-does=clear-query=0"}},
    // A retry from its own Korv_Attach would attach it again, and again.
    {"RetryFromItsKorvAttach",
     {},
     {},
     {"cmd korv load addons/probe-from=attach-does=retry" KVT_SO " Probe"},
     {"[KORV] (debug:2) Resolved 'addons/probe-from=attach-does=retry" KVT_SO "' to file "
      "'{dir}/addons/probe-from=attach-does=retry" KVT_SO "'",
      "[FX] GiveFnptrsToDll", "[FX] Korv_Query(5:1)", "[FX] Korv_Attach(3)",
      "[KORV] ERROR: dll: Not loading plugin 'Probe'; already being loaded", "[FX] back in attach after korv retry",
      "[FX] GetEntityAPI2(140)", "[FX] GameInit; globals clear",
      "[KORV] dll: Loaded plugin 'Probe': fixture v1.0 2026/01/02, the tests"},
     "1 plugins, 1 running",
     {"probe-from=attach-does=retry"}},
    // The same at start-up, and at a map change that attaches a delayed load.
    {"ClearFromItsKorvAttachAtStartup",
     {"probe-from=attach-does=clear"},
     {"Probe"},
     {},
     {"[FX] GiveFnptrsToDll", "[FX] Korv_Query(5:1)", "[FX] Korv_Attach(1)",
      "[KORV] ERROR: Cannot clear plugin 'Probe'; it is being loaded", "[FX] back in attach after korv clear",
      "[FX] GetEntityAPI2(140)", "[KORV] dll: Loaded plugin 'Probe': fixture v1.0 2026/01/02, the tests",
      "[KORV] dll: Finished loading 1 plugins", "[KORV] Recognized game 'valve'; using dllfile '" KVT_VALVE_LIB "'",
      "[KORV] Game DLL for 'Half-Life Deathmatch' loaded successfully", "[FX] GameInit; globals clear"},
     "1 plugins, 1 running",
     {},
     "[KORV] dll: Loading plugins..."},
    // An admin plug-in's command puts a new build of another in place, then
    // has korv unload it and load the file again: the old library is still
    // mapped until the command returns, so the load waits for its close and
    // attaches the new build, whose file stamp the map change then keeps.
    {"UnloadThenLoadOfANewBuildFromItsCommand",
     {"admin-from=cmd-swap-target=victim", "victim"},
     {"Admin", "victim"},
     {"cmd fx_self", "map next"},
     {"[FX] Korv_Detach(3, 3)", "[KORV] dll: Unloaded plugin 'victim' for reason 'server command'",
      "[KORV] (debug:2) Resolved 'addons/victim" KVT_SO "' to file '{dir}/addons/victim" KVT_SO "'",
      "[KORV] (debug:2) dll: Loading plugin 'victim' once no call into it is running",
      "[FX] back in cmd after korv unload",
      std::string(kClosing) + "victim" KVT_SO "' now that no call into it is running", "[FX] GiveFnptrsToDll",
      "[FX] Korv_Query(5:1)", "[FX] Korv_Attach(3)", "[FX] GetEntityAPI2(140)", "[FX] GameInit; globals clear",
      "[KORV] dll: Loaded plugin 'victim': fixture v2.0 2026/01/02, the tests",
      "[KORV] ini: Begin re-reading config: korvane.ini", "[KORV] ini: Read plugin config for: Admin",
      "[KORV] ini: Read plugin config for: victim",
      "[KORV] ini: Finished reading config: korvane.ini; Found 2 plugins", "[KORV] dll: Updating plugins...",
      "[KORV] (debug:1) Keeping plugin 'Admin'", "[KORV] (debug:1) Keeping plugin 'victim'",
      "[KORV] dll: Finished updating 2 plugins; kept 2, loaded 0, unloaded 0, reloaded 0, delayed 0"},
     "2 plugins, 2 running",
     {},
     "stand-in game: init 50% done",
     "victim"},
    {"ClearFromItsKorvAttachAtAMapChange",
     {},
     {},
     {"cmd korv load addons/probe-load=changelevel-from=attach-does=clear" KVT_SO " Probe", "map next"},
     {"[KORV] (debug:2) Resolved 'addons/probe-load=changelevel-from=attach-does=clear" KVT_SO "' to file "
      "'{dir}/addons/probe-load=changelevel-from=attach-does=clear" KVT_SO "'",
      "[FX] GiveFnptrsToDll", "[FX] Korv_Query(5:1)",
      "[KORV] (debug:2) dll: Delaying load plugin 'Probe'; can't attach now: allowed=changelevel; now=anytime",
      "[KORV] ini: Begin re-reading config: korvane.ini",
      "[KORV] ini: Finished reading config: korvane.ini; Found 0 plugins",
      "[KORV] ERROR: ini: Warning; no plugins found to load?", "[KORV] dll: Updating plugins...",
      "[KORV] (debug:1) Loading plugin 'Probe'", "[FX] Korv_Attach(2)",
      "[KORV] ERROR: Cannot clear plugin 'Probe'; it is being loaded", "[FX] back in attach after korv clear",
      "[FX] GetEntityAPI2(140)", "[FX] GameInit; globals clear",
      "[KORV] dll: Loaded plugin 'Probe': fixture v1.0 2026/01/02, the tests",
      "[KORV] dll: Finished updating 1 plugins; kept 0, loaded 1, unloaded 0, reloaded 0, delayed 0"},
     "1 plugins, 1 running",
     {"probe-load=changelevel-from=attach-does=clear"}},
};

class SelfUnload : public ::testing::TestWithParam<SelfCase> {};

TEST_P(SelfUnload, ClosesTheLibraryOnlyOnceTheCallReturned) {
    const SelfCase &c = GetParam();
    GameDir dir;
    std::string ini;
    for (size_t i = 0; i < c.plugins.size(); i++) {
        dir.install(fixture_library("plugin"), "addons/" + c.plugins[i] + KVT_SO);
        ini += KVT_OS " addons/" + c.plugins[i] + KVT_SO " " + c.descs[i] + "\n";
    }
    dir.install(fixture_library("plugin"), "addons/fx-from=gameinit" KVT_SO);
    for (const std::string &name : c.unlisted)
        dir.install(fixture_library("plugin"), "addons/" + name + KVT_SO);
    if (!c.new_build.empty())
        dir.install(fixture_library("plugin_v2"), "addons/" + c.new_build + KVT_SO ".new");
    dir.write_ini(ini.empty() ? "# none\n" : ini);
    std::vector<std::string> steps = {"cmd korv_debug 2"};
    steps.insert(steps.end(), c.steps.begin(), c.steps.end());
    steps.push_back("cmd korv list");
    steps.push_back("quit");
    RunResult r = run_engine(dir, steps);
    ASSERT_EQ(r.status, 0) << r.stderr_text;
    Lines after;
    bool started = false;
    for (const std::string &l : r.log) {
        if (started && (l.rfind("[KORV]", 0) == 0 || l.rfind("[FX]", 0) == 0))
            after.push_back(l);
        if (l == c.after)
            started = true;
    }
    Lines expected = c.lines;
    for (std::string &l : expected)
        if (size_t at = l.find("{dir}"); at != std::string::npos)
            l.replace(at, 5, dir.path());
    EXPECT_EQ(after, expected);
    EXPECT_EQ(r.console.back(), c.list_end);
}

INSTANTIATE_TEST_SUITE_P(FromInside, SelfUnload, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<SelfCase> &i) { return std::string(i.param.name); });

// A plug-in that loads and unloads another over and over inside its own
// command, then unloads itself: the first unload's close waits for the
// command, so each later load of the same file waits for that close rather
// than take the old library again (a record already listed after that), and
// the plug-in is attached once more when the command has returned.
TEST(SelfUnloadMany, EachLoadOfAFileWhoseCloseWaitsWaitsForIt) {
    GameDir dir;
    const std::string churner = "churner-churn=3-target=victim";
    dir.install(fixture_library("plugin"), "addons/" + churner + KVT_SO);
    dir.install(fixture_library("plugin"), "addons/victim" KVT_SO);
    dir.write_ini(KVT_OS " addons/" + churner + KVT_SO " Churner\n");
    RunResult r = run_engine(dir, {"cmd korv_debug 2", "cmd fx_churn", "cmd korv list", "quit"});
    ASSERT_EQ(r.status, 0) << r.stderr_text;
    Lines after;
    bool started = false;
    for (const std::string &l : r.log) {
        if (started && l.rfind("[KORV]", 0) == 0 && l.find("Resolved") == std::string::npos)
            after.push_back(l);
        started = started || l == "stand-in game: init 50% done";
    }
    EXPECT_EQ(after, (Lines{
                         "[KORV] dll: Loaded plugin 'victim': fixture v1.0 2026/01/02, the tests",
                         "[KORV] dll: Unloaded plugin 'victim' for reason 'server command'",
                         "[KORV] (debug:2) dll: Loading plugin 'victim' once no call into it is running",
                         "[KORV] ERROR: dll: Not unloading plugin 'victim'; already unloaded (status=valid)",
                         "[KORV] ERROR: dll: Not unloading plugin 'victim'; already unloaded (status=valid)",
                         "[KORV] dll: Unloaded plugin 'Churner' for reason 'server command'",
                         std::string(kClosing) + "victim" KVT_SO "' now that no call into it is running",
                         std::string(kClosing) + churner + KVT_SO "' now that no call into it is running",
                         "[KORV] dll: Loaded plugin 'victim': fixture v1.0 2026/01/02, the tests",
                     }));
    EXPECT_EQ(r.console.back(), "1 plugins, 1 running");
}

}  // namespace
