// A plug-in that unloads or reloads itself, or one beneath it, from inside
// its own code (a hook, its own command, Korv_Detach, the GameInit hook of a
// late load), as an admin plug-in does through ServerCommand and
// ServerExecute: its library stays mapped until the call returns.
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
        if (l == "stand-in game: init 50% done")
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

}  // namespace
