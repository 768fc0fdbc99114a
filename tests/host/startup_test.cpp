// Start-up under the stand-in engine and the loading of the game library,
// each case in an engine process of its own.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <set>

#include "game_support.h"
#include "korvane.h"
#include "log_korv.h"
#include "run_engine.h"
#include "stand_engine.h"
#include "vdate.h"

using namespace kvtest;

namespace {

// The last line holds COMPILE_TIME as this test was built with it, so it matches only a host built
// with the same value.
Lines banner() {
    return {"[KORV] Korvane v0.99.0, 2001/02/04", "[KORV] by the Korvane developers",
            "[KORV]    no public web address", std::string("[KORV] compiled: ") + COMPILE_TIME + " Eastern"};
}

RunOptions developer(float value) {
    RunOptions o;
    o.developer = value;
    return o;
}

// The first list is taken by value and extended, so calls can be nested without changing the
// caller's lists.
Lines concat(Lines a, const Lines &b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// What start-up logs after the banner when korvane.ini is empty (as a test's
// game directory has it), before it goes on to the game library.
Lines empty_ini(const std::string &gamedir) {
    // The path is the game directory as the engine reported it, not as it is on disk: a relative
    // "valve" gives "valve/korvane.ini" here.
    return {"[KORV] ERROR: ini: Korvane config file empty or missing: " + gamedir + "/korvane.ini",
            "[KORV] ERROR: Problem loading korvane.ini: korvane.ini", "[KORV] ERROR: Failure to load plugins..."};
}

// The banner and the empty korvane.ini's lines.
Lines before_game(const std::string &gamedir) { return concat(banner(), empty_ini(gamedir)); }

// The host's own lines: the game's calls through the engine are kept out.
Lines host_lines(const Lines &log) {
    Lines out;
    for (const std::string &l : log)
        if (l.rfind("[KORV]", 0) == 0 || l.rfind("(", 0) == 0)
            out.push_back(l);
    return out;
}

}  // namespace

TEST(Startup, BannerThenGameLoadedAtDeveloperZero) {
    GameDir dir;
    RunResult r = run_engine(dir, {"quit"});
    EXPECT_EQ(host_lines(r.log), concat(before_game(dir.path()), {"[KORV] Recognized game 'valve'; using dllfile '" KVT_VALVE_LIB "'",
                                                   "[KORV] Game DLL for 'Half-Life Deathmatch' loaded successfully"}))
        << r.stderr_text;
    EXPECT_TRUE(r.console.empty());
}

TEST(Startup, DeveloperBelowOneNeitherPausesNorRaisesDebug) {
    GameDir dir;
    // The time covers the whole engine process, its launch included. The bound of 900 ms therefore
    // lies below the one second that the pause alone takes in the next test.
    auto t0 = std::chrono::steady_clock::now();
    RunResult r = run_engine(dir, {"cmd korv_debug", "quit"}, developer(0.5f));
    auto elapsed = std::chrono::steady_clock::now() - t0;
    EXPECT_LT(elapsed, std::chrono::milliseconds(900));
    // The value is asked for through the engine's console, so it is what start-up left in
    // korv_debug: 0.5 truncates to 0 and raises nothing.
    EXPECT_EQ(r.console, Lines{"\"korv_debug\" is \"0\""});
    EXPECT_TRUE(with_prefix(r.log, "[KORV] dev:").empty());
}

TEST(Startup, DeveloperOnePausesAndRaisesDebugToThree) {
    GameDir dir;
    auto t0 = std::chrono::steady_clock::now();
    RunResult r = run_engine(dir, {"cmd korv_debug", "quit"}, developer(1.0f));
    auto elapsed = std::chrono::steady_clock::now() - t0;
    // Only a lower bound: the pause must last a full second, while a slow machine may take longer.
    EXPECT_GE(elapsed, std::chrono::seconds(1));
    EXPECT_EQ(r.console, Lines{"\"korv_debug\" is \"3\""});
    // The order matters as much as the lines. The dev line comes before the banner, and
    // GetNewDLLFunctions is looked up before GetEntityAPI2. The calls at the end show only because
    // korv_debug is now 3.
    EXPECT_EQ(host_lines(r.log),
              concat(concat({"[KORV] dev: called: GiveFnptrsToDll"}, before_game(dir.path())),
                     {"[KORV] (debug:3) Game: valve", "[KORV] Recognized game 'valve'; using dllfile '" KVT_VALVE_LIB "'",
                      "[KORV] (debug:3) dll: Game 'valve': Found GetNewDLLFunctions",
                      "[KORV] (debug:3) dll: Game 'valve': Found GetEntityAPI2",
                      "[KORV] Game DLL for 'Half-Life Deathmatch' loaded successfully",
                      // The engine's calls of the game, and the game's of the
                      // engine, are routed: those of level 3 show.
                      "[KORV] (debug:3) Calling " KVT_VALVE_LIB ":GameDLLInit()",
                      "[KORV] (debug:3) Calling engine:AddServerCommand()",
                      "[KORV] (debug:3) Calling " KVT_VALVE_LIB ":GameShutdown()"}));
}

TEST(Startup, KorvDebugThenKorvAreRegisteredWithTheEngineItself) {
    GameDir dir;
    // Keeps the two kinds of registration in call order and cuts each text at its first address,
    // which may change from run to run. That is why the expected AddServerCommand text has no
    // closing bracket, while the CVarRegister text, which has no address, stays whole.
    RunResult r = run_engine(dir, {"quit"});
    Lines regs;
    for (const std::string &c : r.calls)
        if (c.rfind("CVarRegister(", 0) == 0 || c.rfind("AddServerCommand(", 0) == 0)
            regs.push_back(c.substr(0, c.find(", 0x") == std::string::npos ? c.size() : c.find(", 0x")));
    // At least two and not exactly two, because the game registers a variable and a command of its
    // own later. The assertion also stops the test before an element that is not there is read.
    ASSERT_GE(regs.size(), 2u);
    EXPECT_EQ(regs[0], "CVarRegister(cvar:korv_debug)");
    EXPECT_EQ(regs[1], "AddServerCommand(\"korv\"");
}

// The game directory as the engine reports it decides the game.
struct GameCase {
    const char *dirname;
    const char *lib;          // file the host must open under dlls/
    const char *gamedir_arg;  // what the engine reports; empty = the full path
    Lines expect_tail;        // host lines after the banner
    // The exit status of the engine process: 0 after a normal quit, 1 when the host gives up.
    int status;
};

// googletest finds this by the argument's type and uses it to describe a failing case, instead of
// printing the bytes of the struct.
void PrintTo(const GameCase &c, std::ostream *os) { *os << c.dirname << " (" << c.lib << ")"; }

class GameRecognition : public ::testing::TestWithParam<GameCase> {};

TEST_P(GameRecognition, FromTheLastComponentOfTheGameDirectory) {
    const GameCase &c = GetParam();
    // The same full game library is installed under the file name that the case expects, so the
    // outcome depends on the directory name and not on what the library does.
    GameDir dir(c.dirname, "full", c.lib);
    RunOptions opt;
    opt.gamedir_arg = c.gamedir_arg;
    RunResult r = run_engine(dir, {"quit"}, opt);
    // The lines about korvane.ini show the directory as reported, so the expected text takes
    // gamedir_arg when there is one and the full path otherwise.
    EXPECT_EQ(host_lines(r.log), concat(before_game(c.gamedir_arg[0] ? c.gamedir_arg : dir.path()), c.expect_tail))
        << r.stderr_text;
    EXPECT_EQ(r.status, c.status);
}

// "Cstrike" differs from a known game in one capital letter and is refused, which fixes the match
// as case-sensitive. The name function adds "_relative" when a directory argument is given, since
// googletest needs a distinct name for each case.
INSTANTIATE_TEST_SUITE_P(
    Games, GameRecognition,
    ::testing::Values(
        GameCase{"cstrike", KVT_CSTRIKE_LIB, "",
                 {"[KORV] Recognized game 'cstrike'; using dllfile '" KVT_CSTRIKE_LIB "'",
                  "[KORV] Game DLL for 'Counter-Strike' loaded successfully"},
                 0},
        GameCase{"Cstrike", KVT_CSTRIKE_LIB, "",
                 {"[KORV] ERROR: dll: Unrecognized game: Cstrike",
                  "[KORV] ERROR: Failure to load game DLL; exiting..."},
                 1},
        GameCase{"wasteland", KVT_WASTELAND_LIB, "",
                 {"[KORV] Recognized game 'wasteland'; using dllfile '" KVT_WASTELAND_LIB "'",
                  "[KORV] Game DLL for 'Wasteland' loaded successfully"},
                 0},
        // Relative to the engine's working directory (the test's root).
        GameCase{"valve", KVT_VALVE_LIB, "valve",
                 {"[KORV] Recognized game 'valve'; using dllfile '" KVT_VALVE_LIB "'",
                  "[KORV] Game DLL for 'Half-Life Deathmatch' loaded successfully"},
                 0}),
    [](const auto &info) { return std::string(info.param.dirname) + (info.param.gamedir_arg[0] ? "_relative" : ""); });

TEST(GameLibrary, EntityApi2RefusingWith139ReportsTheMismatchAndFallsBackToEntityApi) {
    // The library of this variant refuses GetEntityAPI2 and writes 139 back. Its GetEntityAPI
    // still accepts 140, so the game loads all the same.
    GameDir dir("valve", "api2_139");
    RunResult r = run_engine(dir, {"quit"});
    EXPECT_EQ(host_lines(r.log),
              concat(before_game(dir.path()), {"[KORV] Recognized game 'valve'; using dllfile '" KVT_VALVE_LIB "'",
                                "[KORV] ERROR: dll: Failure calling GetEntityAPI2 in game 'valve'",
                                "[KORV] ERROR: dll: Interface version didn't match; we wanted 140, they had 139",
                                "(error) Exiting...",
                                "[KORV] Game DLL for 'Half-Life Deathmatch' loaded successfully"}));
    // The advice depends on which side is lower: 139 is below 140, so the game is called outdated.
    // The case after this one, with 2 against 1, blames the engine.
    EXPECT_EQ(r.console, (Lines{"==================", "Game DLL version mismatch",
                                "DLL version is 139, engine version is 140",
                                "The game DLL for valve appears to be outdated, check for updates",
                                "=================="}));
    // The prefix fits both getters, so this also proves their order and that the fallback asks for
    // 140 again, not for the 139 that was written back.
    EXPECT_EQ(with_prefix(r.game_calls, "GetEntityAPI"), (Lines{"GetEntityAPI2(140)", "GetEntityAPI(140)"}));
    // The "(error) Exiting..." line does not end the process: it still quits with 0.
    EXPECT_EQ(r.status, 0);
}

TEST(GameLibrary, NewDllRefusingWith2SaysTheEngineIsOutdatedAndLoadsWithoutTheTable) {
    // Here the refused table is the optional one, so nothing is asked in its place and the game
    // runs without it.
    GameDir dir("valve", "newdll_2");
    RunResult r = run_engine(dir, {"quit"});
    EXPECT_EQ(host_lines(r.log),
              concat(before_game(dir.path()), {"[KORV] Recognized game 'valve'; using dllfile '" KVT_VALVE_LIB "'",
                                "[KORV] ERROR: dll: Failure calling GetNewDLLFunctions in game 'valve'",
                                "[KORV] ERROR: dll: Interface version didn't match; we wanted 1, they had 2",
                                "(error) Exiting...",
                                "[KORV] Game DLL for 'Half-Life Deathmatch' loaded successfully"}));
    EXPECT_EQ(r.console, (Lines{"==================", "Game DLL version mismatch",
                                "DLL version is 2, engine version is 1",
                                "Engine appears to be outdated, check for updates", "=================="}));
    EXPECT_EQ(r.status, 0);
}

struct LibraryCase {
    const char *variant;
    // An empty list means that loading stopped before a getter was called, or that the library has
    // none.
    Lines game_calls;  // the getters the game library saw, in order
    const char *error;  // the host's error line, %s standing for the library's path; null when it loads
    const char *failure = nullptr;  // a getter's refusal, logged before the outcome
};

void PrintTo(const LibraryCase &c, std::ostream *os) { *os << (c.variant[0] ? c.variant : "missing"); }

class GameLibraryVariants : public ::testing::TestWithParam<LibraryCase> {};

TEST_P(GameLibraryVariants, BindOrFailAsTheirExportsAllow) {
    const LibraryCase &c = GetParam();
    GameDir dir("valve", c.variant);
    RunResult r = run_engine(dir, {"quit"});
    // The prefix leaves GiveFnptrsToDll out of the comparison, so the list holds the getters
    // alone.
    EXPECT_EQ(with_prefix(r.game_calls, "Get"), c.game_calls);
    Lines tail = {"[KORV] Recognized game 'valve'; using dllfile '" KVT_VALVE_LIB "'"};
    // The refusal is logged when the getter returns, before the host knows whether another one
    // will do, so it precedes the outcome.
    if (c.failure)
        tail.push_back(c.failure);
    if (c.error) {
        std::string line = c.error, lib = dir.path() + "/dlls/" KVT_VALVE_LIB;
        // An error text may name the library more than once, so the search starts again after each
        // replacement. It ends because the path put in holds no "%s" itself.
        for (size_t at; (at = line.find("%s")) != std::string::npos;)
            line.replace(at, 2, lib);
        tail.push_back(line);
        tail.push_back("[KORV] ERROR: Failure to load game DLL; exiting...");
        EXPECT_EQ(r.status, 1);
    } else {
        tail.push_back("[KORV] Game DLL for 'Half-Life Deathmatch' loaded successfully");
        EXPECT_EQ(r.status, 0);
    }
    EXPECT_EQ(host_lines(r.log), concat(before_game(dir.path()), tail));
}

// Without GiveFnptrsToDll the host stops before it asks for a table. A refusal that leaves the
// version as it was logs one failure line and no mismatch report. After the refusal of
// GetNewDLLFunctions the host still goes on to GetEntityAPI2.
INSTANTIATE_TEST_SUITE_P(
    Variants, GameLibraryVariants,
    ::testing::Values(
        LibraryCase{"no_api2", {"GetNewDLLFunctions(1)", "GetEntityAPI(140)"}, nullptr},
        LibraryCase{"no_newdll", {"GetEntityAPI2(140)"}, nullptr},
        LibraryCase{"no_givefn", {},
                    "[KORV] ERROR: dll: Couldn't find GiveFnptrsToDll() in game DLL 'valve': " KVT_NO_SYMBOL("%s", "GiveFnptrsToDll")},
        LibraryCase{"no_getters", {}, "[KORV] ERROR: dll: Couldn't find either GetEntityAPI nor GetEntityAPI2 in game DLL 'valve'"},
        // Refusals without another version: GetEntityAPI, the only getter,
        // leaves no game table; GetNewDLLFunctions only no newer one.
        LibraryCase{"api1_refuses", {"GetEntityAPI(140)"},
                    "[KORV] ERROR: dll: Couldn't find either GetEntityAPI nor GetEntityAPI2 in game DLL 'valve'",
                    "[KORV] ERROR: dll: Failure calling GetEntityAPI in game 'valve'"},
        LibraryCase{"newdll_refuses", {"GetNewDLLFunctions(1)", "GetEntityAPI2(140)"}, nullptr,
                    "[KORV] ERROR: dll: Failure calling GetNewDLLFunctions in game 'valve'"},
        LibraryCase{"", {},
                    "[KORV] ERROR: dll: Couldn't load game DLL %s: " KVT_NO_LIBRARY("%s")}),
    [](const auto &info) { return std::string(info.param.variant[0] ? info.param.variant : "missing"); });

TEST(GameLibrary, GameReceivesTheEngineGlobals) {
    GameDir dir;
    RunResult r = run_engine(dir, {"globals", "quit"});
    // The 1 is not a version: the game records whether the globals pointer it was given is
    // non-null.
    EXPECT_EQ(with_prefix(r.game_calls, "GiveFnptrsToDll"), Lines{"GiveFnptrsToDll(1)"});
    // The engine's own record, which it updates: not a copy of it.
    EXPECT_EQ(r.console, Lines{"game globals: the engine's"});
}

// The game library's loading, with every debug line up to level 5, for a game
// that offers GetEntityAPI alone. Driven in this process: start-up raises
// korv_debug no higher than 3.
TEST(GameLibrary, DebugLinesOfAGameOfferingOnlyGetEntityApi) {
    GameDir dir("valve", "api1_only");
    Capture log;
    EngineOptions o;
    o.gamedir = dir.path();
    o.log = log.file();
    StandEngine *engine = new StandEngine(o);
    const auto engine_before = Engine;
    g_engfuncs = engine->funcs;
    Engine.funcs = &g_engfuncs;
    Engine.globals = &engine->globals;
    korv_debug.value = 5;
    EXPECT_TRUE(korv_load_gamedll());
    EXPECT_EQ(log.text(), "[KORV] (debug:3) Game: valve\n"
                    "[KORV] Recognized game 'valve'; using dllfile '" KVT_VALVE_LIB "'\n"
                    "[KORV] (debug:4) dll: Game 'valve': Called GiveFnptrsToDll()\n"
                    "[KORV] (debug:5) dll: Game 'valve': No GetNewDLLFunctions\n"
                    "[KORV] (debug:5) dll: Game 'valve': No GetEntityAPI2\n"
                    "[KORV] (debug:3) dll: Game 'valve': Found GetEntityAPI\n"
                    "[KORV] Game DLL for 'Half-Life Deathmatch' loaded successfully\n");
    EXPECT_EQ(GameDLL.newapi_table, nullptr);
    EXPECT_NE(GameDLL.dllapi_table, nullptr);
    // The process's host as it was before, for a test that runs after this
    // one (a repeat of it loads the game afresh).
    free(GameDLL.dllapi_table);
    os_dlclose(GameDLL.handle);
    memset(&GameDLL, 0, sizeof(GameDLL));
    Engine = engine_before;
    korv_debug.value = 0;
    delete engine;
}

// The host exports exactly its interface and nothing else: its entry point,
// the three table getters and one entity function for each name of the
// entity export list.
TEST(Exports, DynamicSymbolTableIsExactlyTheInterface) {
    // The names of both entity lists are added by including the definition file with the two
    // macros set to insert. The same file thus states what is expected, and the test compares it
    // with what the built library exports.
    std::set<std::string> expected = {"GiveFnptrsToDll", "GetEntityAPI", "GetEntityAPI2", "GetNewDLLFunctions"};
#define KV_GAME_ENTITY(name) expected.insert(#name);
#define KV_PLUGIN_ENTITY(name) expected.insert(#name);
#include "entity_exports.def"
    // A set drops duplicates, so the count of 383 also fails when a name stands in both lists or
    // equals one of the four functions. It is checked before the alias is added, which would
    // change it.
    ASSERT_EQ(expected.size(), 4u + 379u);
    // An empty alias means that this platform exports the entry point under one name only.
    if (*KVT_ENTRY_ALIAS)
        expected.insert(KVT_ENTRY_ALIAS);

    std::set<std::string> names, not_code;
    for (const auto &[name, type] : exported_symbols(host_library())) {
        names.insert(name);
        // T is the symbol type for code. An exported name of another type, such as a variable, is
        // collected so that the check below fails.
        if (type != 'T')
            not_code.insert(name);
    }
    EXPECT_EQ(names, expected);
    EXPECT_TRUE(not_code.empty());
}

TEST(KorvCommand, VersionShowsTheBannerOnTheConsole) {
    GameDir dir;
    RunResult r = run_engine(dir, {"cmd korv version", "quit"});
    // The console shows the banner without the log prefix. Seven characters are cut from each
    // line, so the web address line keeps three of its four spaces.
    Lines expect;
    for (const std::string &l : banner())
        expect.push_back(l.substr(strlen("[KORV] ")));
    EXPECT_EQ(r.console, expect);
}

TEST(KorvCommand, AnythingElseIsUnrecognizedAndShowsTheUsage) {
    GameDir dir;
    RunResult r = run_engine(dir, {"cmd korv", "cmd korv VERSION", "quit"});
    // Two replies of 16 lines each: the complaint at index 0 and the usage at 1 to 15, then the
    // second complaint at 16. The size is asserted first because the checks below index into the
    // list.
    ASSERT_EQ(r.console.size(), 32u);
    EXPECT_EQ(r.console[0], "Unrecognized korv command: ");
    EXPECT_EQ(r.console[1], "usage: korv <command> [<arguments>]");
    EXPECT_EQ(r.console[15], "   info <plugin>    - show all information about a plugin");
    // The capitals make it a different word: command names are compared with case.
    EXPECT_EQ(r.console[16], "Unrecognized korv command: VERSION");
}

// The engine writes the game directory without a size: a path longer than
// the host keeps is cut, not written past the host's buffer.
TEST(Startup, OverlongGameDirectoryIsCutNotOverrun) {
    GameDir dir;
    // This directory need not exist: it is only what the engine reports. The 300 letters make the
    // path too long whatever the length of the root.
    std::string deep = dir.root() + "/" + std::string(300, 'd') + "/valve";
    RunOptions opt;
    opt.gamedir_arg = deep;
    RunResult r = run_engine(dir, {"quit"}, opt);
    // With a root of ordinary length, 254 characters end inside the run of letters, so "/valve" is
    // lost. The last component is then a row of d's, which is no known game, and the host exits
    // with 1. The lines about korvane.ini show the same cut path.
    std::string cut = deep.substr(0, 254);
    EXPECT_EQ(host_lines(r.log), concat(before_game(cut), {"[KORV] ERROR: dll: Unrecognized game: " + cut.substr(cut.rfind('/') + 1),
                                                   "[KORV] ERROR: Failure to load game DLL; exiting..."}))
        << r.stderr_text;
    EXPECT_EQ(r.status, 1);
}
