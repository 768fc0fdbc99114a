// The entity exports under the stand-in engine, which calls them by name in
// the host library as an engine calls a game library's entity functions.
// Each case runs an engine process of its own.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run_engine.h"

using namespace kvtest;

namespace {

// The host's lines about entity exports and the stand-in plug-in's calls,
// in log order.
Lines entity_lines(const Lines &log) {
    Lines out;
    for (const std::string &l : log)
        if ((l.rfind("[KORV]", 0) == 0 && l.find("entity '") != std::string::npos) || l.rfind("[kv_timer]", 0) == 0)
            out.push_back(l);
    return out;
}

// Gives the exact form of a host debug line, blank after the bracket included. With an empty text
// the result serves as a prefix: debug(9, "") picks out the level 9 lines in
// LinkOutlastsAMapChange.
std::string debug(int level, const std::string &text) {
    return "[KORV] (debug:" + std::to_string(level) + ") " + text;
}

// A console command for the engine's script. It has to come before the calls whose messages it is
// meant to show.
std::string korv_debug(int level) { return "cmd korv_debug " + std::to_string(level); }

}  // namespace

// ---- game entities ---------------------------------------------------------

namespace {
struct LevelCase {
    int level;
    Lines lines;  // for two calls of weapon_ak47
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// LevelCase. Without it a failing case would print the struct as raw bytes.
void PrintTo(const LevelCase &c, std::ostream *os) { *os << "level " << c.level; }
}  // namespace

class GameEntityLevels : public ::testing::TestWithParam<LevelCase> {};

// A message shows when korv_debug is at least its level: the lookup is a level 9 message, the link
// a level 8 one. The game's record is checked at each level too, so a silent log cannot hide a
// call that was not forwarded.
TEST_P(GameEntityLevels, FirstCallLooksUpEveryCallLinksAndForwardsTheEntity) {
    GameDir dir;
    RunResult r = run_engine(dir, {korv_debug(GetParam().level), "entity weapon_ak47", "entity weapon_ak47", "quit"});
    EXPECT_EQ(entity_lines(r.log), GetParam().lines) << r.stderr_text;
    // Each entity command that passes an entity takes the next edict, starting at 9 in these runs.
    // Two calls that reach the game therefore read 9 and 10, which shows that each call forwards
    // its own pointer and not a remembered one.
    EXPECT_EQ(with_prefix(r.game_calls, "weapon_"),
              (Lines{"weapon_ak47(\"weapon_ak47\", edict:9)", "weapon_ak47(\"weapon_ak47\", edict:10)"}));
}

// Two calls give one lookup and two links at level 9, the two links alone at level 8, and nothing
// at level 7. The lambda builds test names such as "level9"; GoogleTest needs them unique and free
// of punctuation.
INSTANTIATE_TEST_SUITE_P(
    KorvDebug, GameEntityLevels,
    ::testing::Values(LevelCase{9,
                                {debug(9, "Looking up game entity 'weapon_ak47'"),
                                 debug(8, "Linking game entity 'weapon_ak47'"),
                                 debug(8, "Linking game entity 'weapon_ak47'")}},
                      LevelCase{8,
                                {debug(8, "Linking game entity 'weapon_ak47'"),
                                 debug(8, "Linking game entity 'weapon_ak47'")}},
                      LevelCase{7, {}}),
    [](const auto &info) { return "level" + std::to_string(info.param.level); });

TEST(GameEntity, CreateInterfaceAndGetChaseOriginAreLookedUpLikeEntities) {
    GameDir dir;
    RunResult r = run_engine(dir, {korv_debug(9), "factory VServerGame", "entity GetChaseOrigin", "quit"});
    EXPECT_EQ(entity_lines(r.log),
              (Lines{debug(9, "Looking up game entity 'CreateInterface'"), debug(8, "Linking game entity 'CreateInterface'"),
                     debug(9, "Looking up game entity 'GetChaseOrigin'"), debug(8, "Linking game entity 'GetChaseOrigin'")}));
    // The edict is still 9 after the factory command, since that command passes no entity.
    EXPECT_EQ(with_prefix(r.game_calls, "GetChaseOrigin"), Lines{"GetChaseOrigin(\"GetChaseOrigin\", edict:9)"});
}

// An engine may use CreateInterface as a factory: the name and the
// return-code pointer reach the game's, and its interface comes back; a
// game without one gives null and leaves the return code alone.
TEST(GameEntity, CreateInterfaceCalledAsAFactory) {
    GameDir dir;
    RunResult r = run_engine(dir, {"factory VServerGame", "factory VServerGame", "quit"});
    EXPECT_EQ(with_prefix(r.game_calls, "CreateInterface"),
              (Lines{"CreateInterface(\"VServerGame\")", "CreateInterface(\"VServerGame\")"}));
    // The game's CreateInterface writes 0 through the return-code pointer and returns a text that
    // names the interface. Both values can be right only if both arguments and the result pass
    // through the host unchanged.
    EXPECT_EQ(r.console, (Lines{"CreateInterface(\"VServerGame\") = \"stand-in interface VServerGame\", retcode 0",
                                "CreateInterface(\"VServerGame\") = \"stand-in interface VServerGame\", retcode 0"}));

    GameDir none("valve", "no_factory");
    r = run_engine(none, {korv_debug(9), "factory VServerGame", "factory VServerGame", "quit"});
    EXPECT_EQ(r.status, 0);
    // A factory that answered would have written 0, so -1 shows that nothing touched the caller's
    // variable. The second call must give the same result from the remembered failure.
    EXPECT_EQ(r.console, (Lines{"CreateInterface(\"VServerGame\") = null, retcode -1",
                                "CreateInterface(\"VServerGame\") = null, retcode -1"}));
    // Two calls, but one lookup and one error: the failed search is not repeated. The error names
    // the game by its directory, here 'valve'.
    EXPECT_EQ(entity_lines(r.log),
              (Lines{debug(9, "Looking up game entity 'CreateInterface'"),
                     "[KORV] ERROR: Couldn't find game entity 'CreateInterface' in game DLL 'valve'"}));
}

// A name the game lacks is reported once, then costs nothing, and leaves the
// other exports working.
TEST(GameEntity, NameTheGameLacksIsReportedOnceThenSilent) {
    GameDir dir("cstrike", "full", KVT_CSTRIKE_LIB);
    RunResult r = run_engine(dir, {korv_debug(9), "entity weapon_aug", "entity weapon_aug", "entity weapon_ak47",
                                   "entity weapon_aug", "quit"});
    // The lookup is remembered per name: weapon_ak47 gets its own after weapon_aug has failed, and
    // the later weapon_aug calls add no line, not even at level 9.
    EXPECT_EQ(entity_lines(r.log),
              (Lines{debug(9, "Looking up game entity 'weapon_aug'"),
                     "[KORV] ERROR: Couldn't find game entity 'weapon_aug' in game DLL 'cstrike'",
                     debug(9, "Looking up game entity 'weapon_ak47'"), debug(8, "Linking game entity 'weapon_ak47'")}));
    // The two earlier weapon_aug calls used up edicts 9 and 10 although nothing received them, so
    // the first call to reach the game carries 11.
    EXPECT_EQ(with_prefix(r.game_calls, "weapon_"), Lines{"weapon_ak47(\"weapon_ak47\", edict:11)"});
    EXPECT_EQ(r.status, 0);
}

TEST(GameEntity, NullPointerReachesTheGameUnchanged) {
    GameDir dir;
    RunResult r = run_engine(dir, {"entity worldspawn null", "entity info_player_start", "quit"});
    // The game reads the class name and edict through the pointer when it has one, and records the
    // bare pointer otherwise. "null" here means that the host neither replaced the pointer nor
    // dropped the call.
    EXPECT_EQ(with_prefix(r.game_calls, "worldspawn"), Lines{"worldspawn(null)"});
    // The null call took no edict, so this one still gets 9.
    EXPECT_EQ(with_prefix(r.game_calls, "info_player_start"),
              Lines{"info_player_start(\"info_player_start\", edict:9)"});
}

TEST(GameEntity, LinkOutlastsAMapChange) {
    GameDir dir;
    RunResult r = run_engine(dir, {korv_debug(9), "entity weapon_ak47", "map c1a1", "entity weapon_ak47", "quit"});
    // The level 9 prefix leaves out the two link lines. A link dropped at the map change would
    // show up as a second lookup.
    EXPECT_EQ(with_prefix(entity_lines(r.log), debug(9, "")), Lines{debug(9, "Looking up game entity 'weapon_ak47'")});
    // Comparing the count alone keeps the test independent of the edict numbers handed out after
    // the map change.
    EXPECT_EQ(with_prefix(r.game_calls, "weapon_ak47").size(), 2u);
}

// ---- the plug-in entity, through start-up with korvane.ini -------------------

namespace {

// One line of korvane.ini together with the library to put where that line points. The search for
// 'adminmod' goes by the description or the file name, so the cases vary path and desc while the
// fixture decides how the plug-in behaves.
struct ListedPlugin {
    const char *fixture;  // fixtures/<name>.so
    const char *path;     // where korvane.ini lists it, relative to the game directory
    const char *desc;
};

struct PluginCase {
    const char *name;
    std::vector<ListedPlugin> plugins;
    int level;    // korv_debug during the two calls
    Lines lines;  // what two calls of adminmod_timer write
};

const char *const kAdminmodPath = "addons/adminmod/dlls/adminmod_mm_i386" KVT_SO;

// The load time is appended as it stands. The no_info case passes " -", so its message ends in two
// blanks and a dash.
std::string not_startup(const std::string &loadtime) {
    return "[KORV] ERROR: Can't link entity 'adminmod_timer' for plugin 'adminmod'; loadable != startup: " + loadtime;
}

const std::string kNoPlugin = "[KORV] ERROR: Couldn't find loaded plugin 'adminmod' for plugin entity 'adminmod_timer'";
const std::string kLookUp = "[KORV] (debug:9) Looking up plugin entity 'adminmod_timer'";
const std::string kLink = "[KORV] (debug:8) Linking plugin entity 'adminmod_timer'";

// The line the plug-in itself writes. After a link line it proves that the call arrived in the
// plug-in, and with which edict.
std::string timer_call(int edict) {
    return "[kv_timer] build 1: adminmod_timer(\"adminmod_timer\", edict:" + std::to_string(edict) + ")";
}

void PrintTo(const PluginCase &c, std::ostream *os) { *os << c.name; }

}  // namespace

// The parameterised cases are registered as Plugins/PluginEntity, so the plain TESTs below can
// share the suite name. Those do not derive from this class and have no GetParam().
class PluginEntity : public ::testing::TestWithParam<PluginCase> {};

// The expected lines fix the order of the host's steps: find a single matching plug-in, check that
// it is loadable at startup, log the lookup, then search its library. Failures in the first two
// steps therefore show no lookup line even at level 9, while no_export shows one before its error.
// Two calls give one error, because a failure is remembered.
TEST_P(PluginEntity, FirstCallFindsTheOneStartupPluginOrFailsForGood) {
    const PluginCase &c = GetParam();
    GameDir dir;
    std::string ini;
    for (const ListedPlugin &p : c.plugins) {
        dir.install(fixture_library(p.fixture), p.path);
        // Builds, for example, "linux addons/other/other_i386.so unrelated plug-in". The path must
        // be the one given to install, or the list would point at no library.
        ini += std::string(KVT_OS " ") + p.path + " " + p.desc + "\n";
    }
    dir.write_ini(ini);
    RunResult r =
        run_engine(dir, {korv_debug(c.level), "entity adminmod_timer", "entity adminmod_timer", "quit"});
    // On success each link line stands before the plug-in's own line, as the host logs the link
    // before it forwards the call.
    EXPECT_EQ(entity_lines(r.log), c.lines) << r.stderr_text;
    EXPECT_EQ(r.status, 0);
}

// In by_file_in_capitals only the file name matches, so case must not matter. In two, the first
// plug-in matches and the second does so by its file adminmod_i386; an ambiguous name is reported
// like a missing one instead of taking the first.
INSTANTIATE_TEST_SUITE_P(
    Plugins, PluginEntity,
    ::testing::Values(
        PluginCase{"by_description", {{"adminmod_startup", kAdminmodPath, "AdminMod stand-in"}}, 9,
                   {kLookUp, kLink, timer_call(9), kLink, timer_call(10)}},
        PluginCase{"by_description_level8", {{"adminmod_startup", kAdminmodPath, "AdminMod stand-in"}}, 8,
                   {kLink, timer_call(9), kLink, timer_call(10)}},
        PluginCase{"by_file_in_capitals", {{"adminmod_startup", "addons/ADMINMOD_MM" KVT_SO, "timer stand-in"}}, 9,
                   {kLookUp, kLink, timer_call(9), kLink, timer_call(10)}},
        PluginCase{"none", {{"adminmod_startup", "addons/other/other_i386" KVT_SO, "unrelated plug-in"}}, 9, {kNoPlugin}},
        PluginCase{"two",
                   {{"adminmod_startup", kAdminmodPath, "AdminMod stand-in"},
                    {"adminmod_startup", "addons/adminmod2/adminmod_i386" KVT_SO, "second copy"}},
                   9,
                   {kNoPlugin}},
        PluginCase{"never", {{"adminmod_never", kAdminmodPath, "AdminMod stand-in"}}, 9, {not_startup("never")}},
        PluginCase{"changelevel", {{"adminmod_changelevel", kAdminmodPath, "AdminMod stand-in"}}, 9,
                   {not_startup("changelevel")}},
        PluginCase{"anytime", {{"adminmod_anytime", kAdminmodPath, "AdminMod stand-in"}}, 9,
                   {not_startup("anytime")}},
        PluginCase{"pausable", {{"adminmod_pausable", kAdminmodPath, "AdminMod stand-in"}}, 9,
                   {not_startup("pausable")}},
        PluginCase{"no_info", {{"adminmod_no_info", kAdminmodPath, "AdminMod stand-in"}}, 9, {not_startup(" -")}},
        PluginCase{"no_export", {{"adminmod_no_export", kAdminmodPath, "AdminMod stand-in"}}, 9,
                   {kLookUp,
                    "[KORV] ERROR: Couldn't find plugin entity 'adminmod_timer' in plugin DLL 'adminmod_mm_i386" KVT_SO "'"}}),
    [](const auto &info) { return std::string(info.param.name); });

// The plug-in entity's function unloads its own plug-in: its library stays
// until the forward returns, and the next call finds no plug-in.
TEST(PluginEntity, AnEntityFunctionThatUnloadsItsPluginReturnsIntoItsLibrary) {
    GameDir dir;
    dir.install(fixture_library("adminmod_self_unload"), kAdminmodPath);
    dir.write_ini(std::string(KVT_OS " ") + kAdminmodPath + " AdminMod stand-in\n");
    // Level 2 shows the message about closing the library and keeps out the lookup and link lines
    // of levels 9 and 8.
    RunResult r = run_engine(dir, {"cmd korv_debug 2", "entity adminmod_timer null", "entity adminmod_timer null",
                                   "quit"});
    // Returning into a library that is no longer mapped would normally end the engine process, so
    // the status is checked first and stops the test with the engine's error text.
    ASSERT_EQ(r.status, 0) << r.stderr_text;
    Lines lines;
    for (const std::string &l : r.log)
        if (l.rfind("[kv_timer]", 0) == 0 || l.find("plugin 'AdminMod") != std::string::npos ||
            l.find("plugin file") != std::string::npos || l.find("entity '") != std::string::npos)
            lines.push_back(l);
    // The order is the point: the unload is logged first, then the function still writes its own
    // line, and the file is closed after that. The last line comes from the second call.
    EXPECT_EQ(lines, (Lines{"[KORV] dll: Loaded plugin 'AdminMod stand-in': kv timer stand-in v1.0 2001/02/04, the "
                            "Korvane developers",
                            "[KORV] dll: Unloaded plugin 'AdminMod stand-in' for reason 'server command'",
                            "[kv_timer] build 1: adminmod_timer(null)",
                            "[KORV] (debug:2) dll: Closing plugin file 'adminmod_mm_i386" KVT_SO "' now that no call into "
                            "it is running",
                            "[KORV] ERROR: Couldn't find loaded plugin 'adminmod' for plugin entity 'adminmod_timer'"}));
}

// An admin plug-in's command force-unloads the entity's plug-in and then has
// the engine create an entity of its class in the same call: the unloaded
// plug-in's library is still mapped until the command returns, but its
// function is not called after its Korv_Detach. The export searches again.
TEST(PluginEntity, AnEntityOfAPluginUnloadedInTheSameCallReachesNoPluginCode) {
    GameDir dir;
    // This name is used for both the installed file and the ini line, and carries the fixture's
    // instructions. It contains "adminmod" further in, yet the expected lines hold only if the
    // search does not count it as a match; otherwise the first call would find two plug-ins.
    const std::string admin = "admin-from=cmd-does=force_unload-target=adminmod-spawn=adminmod_timer";
    dir.install(fixture_library("adminmod_startup"), kAdminmodPath);
    dir.install(fixture_library("plugin"), "addons/" + admin + KVT_SO);
    dir.write_ini(std::string(KVT_OS " ") + kAdminmodPath + " AdminMod stand-in\n" KVT_OS " addons/" + admin +
                  KVT_SO " Admin\n");
    // The first call makes the link that fx_self then invalidates. The last call comes after the
    // failed new search and must add no line. Level 3 is needed for the "searching again" message.
    RunResult r = run_engine(dir, {"cmd korv_debug 3", "entity adminmod_timer null", "cmd fx_self",
                                   "entity adminmod_timer null", "quit"});
    ASSERT_EQ(r.status, 0) << r.stderr_text;
    Lines lines;
    for (const std::string &l : r.log)
        if (l.rfind("[kv_timer]", 0) == 0 || l.find("plugin 'AdminMod") != std::string::npos ||
            l.find("plugin file") != std::string::npos || l.find("entity '") != std::string::npos ||
            l.rfind("[FX] back", 0) == 0)
            lines.push_back(l);
    // The plug-in's own line appears once, before the unload. The failed search falls between the
    // unload and "[FX] back", so it ran inside the command, and the closing line follows once the
    // command has returned.
    EXPECT_EQ(lines, (Lines{"[KORV] dll: Loaded plugin 'AdminMod stand-in': kv timer stand-in v1.0 2001/02/04, the "
                            "Korvane developers",
                            "[kv_timer] build 1: adminmod_timer(null)",
                            "[KORV] dll: Unloaded plugin 'AdminMod stand-in' for reason 'forced by server command'",
                            debug(3, "Plugin entity 'adminmod_timer' lost its plugin's library; searching again"),
                            "[KORV] ERROR: Couldn't find loaded plugin 'adminmod' for plugin entity 'adminmod_timer'",
                            "[FX] back in cmd after korv force_unload",
                            "[KORV] (debug:2) dll: Closing plugin file 'adminmod_mm_i386" KVT_SO "' now that no call "
                            "into it is running"}));
}

TEST(PluginEntity, NullPointerReachesThePluginUnchanged) {
    GameDir dir;
    dir.install(fixture_library("adminmod_startup"), kAdminmodPath);
    dir.write_ini(std::string(KVT_OS " ") + kAdminmodPath + " AdminMod stand-in\n");
    RunResult r = run_engine(dir, {"entity adminmod_timer null", "quit"});
    // With korv_debug left alone the level 8 link line does not appear, so the plug-in's line is
    // the whole result.
    EXPECT_EQ(entity_lines(r.log), Lines{"[kv_timer] build 1: adminmod_timer(null)"});
}
