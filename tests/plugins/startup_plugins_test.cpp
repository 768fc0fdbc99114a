// Start-up with a korvane.ini under the stand-in engine: the listed plug-ins
// are loaded before the game library, each in an engine process of its own.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "run_engine.h"

using namespace kvtest;

namespace {

// Each test lays out a game directory with plug-in libraries and a korvane.ini, runs the engine
// over it with a list of steps, and then judges what the run left behind: its exit status, its log
// and its recorded engine calls. The directory has to be complete before run_engine, because the
// ini is read during start-up. One fixture library is installed under several file names, and the
// name selects its behaviour, so fx-register and fx-vers=6:0 are the same binary. Several checks
// compare lists of lines in full, so an extra or reordered host line fails them.
std::string stub_library() { return build_dir() + "/stub_plugin/kv_stub" KVT_SO; }

TEST(StartupPlugins, ListedPluginsLoadBeforeTheGameLibrary) {
    GameDir dir;
    dir.install(stub_library(), "addons/kv_stub" KVT_SO);
    dir.install(fixture_library("plugin"), "addons/fx-register" KVT_SO);
    dir.install(fixture_library("plugin"), "addons/fx-vers=6:0" KVT_SO);
    // Nothing is installed at this absolute path, so this entry fails at opening the file, whereas
    // 'Too new' opens and is turned down over its version.
    std::string missing = dir.path() + "/elsewhere/missing" KVT_SO;
    // Five entries follow the comment line, but the one for the other platform is passed over,
    // which gives the 4 plugins found; two of those fail, which gives the 2 loaded. The lines end
    // in CRLF, and the names expected in the log carry no stray carriage return. 'Too new' shows
    // that a description may contain spaces.
    dir.write_ini("# platform, path, description\r\n"
                  KVT_OS " addons/kv_stub" KVT_SO " Stub\r\n"
                  KVT_OTHER_OS " addons\\kv_stub.dll Stub\r\n"
                  KVT_OS " addons/fx-register" KVT_SO " Registrar\r\n"
                  KVT_OS " addons/fx-vers=6:0" KVT_SO " Too new\r\n"
                  KVT_OS " " + missing + " Missing\r\n");
    RunResult r = run_engine(dir, {"quit"});
    EXPECT_EQ(r.status, 0) << r.stderr_text;
    Lines host = with_prefix(r.log, "[KORV]");
    // This has to stop the test on failure, since begin() + 4 on a shorter list would be
    // undefined. The four lines skipped are not checked here.
    ASSERT_GE(host.size(), 4u);
    // The order matters as much as the text: a plug-in that fails does not end the loading, and
    // the game library is recognized only after the plug-ins are finished.
    EXPECT_EQ(Lines(host.begin() + 4, host.end()),
              (Lines{
                  "[KORV] ini: Begin reading config: korvane.ini",
                  "[KORV] ini: Read plugin config for: Stub",
                  "[KORV] ini: Read plugin config for: Registrar",
                  "[KORV] ini: Read plugin config for: Too new",
                  "[KORV] ini: Read plugin config for: Missing",
                  "[KORV] ini: Finished reading config: korvane.ini; Found 4 plugins to load",
                  "[KORV] dll: Loading plugins...",
                  "[KORV] dll: Loaded plugin 'Stub': stub v0.90 2001/02/04, by the Korvane developers",
                  "[KORV] dll: Loaded plugin 'Registrar': fixture v1.0 2026/01/02, the tests",
                  "[KORV] ERROR: dll: Plugin 'Too new' interface version didn't match; expected 5:1, found 6:0",
                  "[KORV] ERROR: dll: Plugin 'Too new' requires a newer version of Korvane",
                  "[KORV] ERROR: dll: Rejected plugin 'Too new' due to interface version incompatibility",
                  "[KORV] ERROR: dll: Skipping plugin 'Too new'; couldn't query",
                  "[KORV] ERROR: dll: Failed to load plugin 'fx-vers=6:0" KVT_SO "'",
                  "[KORV] ERROR: dll: Failed query plugin 'Missing'; Couldn't open file '" + missing + "': " +
                      no_library_text(missing),
                  "[KORV] ERROR: dll: Skipping plugin 'Missing'; couldn't query",
                  "[KORV] ERROR: dll: Failed to load plugin 'missing" KVT_SO "'",
                  "[KORV] dll: Finished loading 2 plugins",
                  "[KORV] Recognized game 'valve'; using dllfile '" KVT_VALVE_LIB "'",
                  "[KORV] Game DLL for 'Half-Life Deathmatch' loaded successfully",
              }));
}

// The plug-ins' engine table is complete before the first plug-in opens: its
// registration slots are the host's, every other slot the engine's own.
TEST(StartupPlugins, RegistrationsFromGiveFnptrsAndAttachReachTheHostsFunctions) {
    GameDir dir;
    dir.install(fixture_library("plugin"), "addons/fx-register" KVT_SO);
    dir.write_ini(KVT_OS " addons/fx-register" KVT_SO " Registrar\n");
    RunResult r = run_engine(dir, {"quit"});
    EXPECT_EQ(r.status, 0) << r.stderr_text;
    Lines fx = with_prefix(r.log, "[FX]");
    ASSERT_GE(fx.size(), 3u);
    EXPECT_EQ(fx[0], "[FX] GiveFnptrsToDll");
    // For each slot the fixture names the module its function lies in. The four registration calls
    // must lie in the host's library, while AlertMessage must still lie in the engine's
    // executable.
    EXPECT_EQ(fx[1], "[FX] AddServerCommand in korvane" KVT_SO "; CVarRegister in korvane" KVT_SO "; Cvar_RegisterVariable in "
                     "korvane" KVT_SO "; RegUserMsg in korvane" KVT_SO "; AlertMessage in kv_engine" KVT_EXE);
    EXPECT_EQ(with_prefix(r.log, "[FX] RegUserMsg gave"), Lines{"[FX] RegUserMsg gave 64"});
    // What the plug-in registered reached the engine, after the host's own.
    Lines regs;
    // The cut at ", 0x" drops a trailing function address, which could differ between runs. A call
    // logged as AddServerCommand("korv", 0x...) is kept as AddServerCommand("korv" without its
    // closing bracket, while RegUserMsg("FxMsg", 4) has no such part, so find gives npos and
    // substr keeps the whole text.
    for (const std::string &c : r.calls) {
        for (const char *name : {"CVarRegister(", "AddServerCommand(", "RegUserMsg("})
            if (c.rfind(name, 0) == 0)
                regs.push_back(c.substr(0, c.find(", 0x")));
    }
    ASSERT_GE(regs.size(), 5u);
    EXPECT_EQ(Lines(regs.begin(), regs.begin() + 5),
              (Lines{"CVarRegister(cvar:korv_debug)", "AddServerCommand(\"korv\"", "CVarRegister(cvar:fx_var)",
                     "RegUserMsg(\"FxMsg\", 4)", "AddServerCommand(\"fx_cmd\""}));
    // The first five registrations are pinned in order; this one is searched for in the whole
    // list, so its exact place may move.
    EXPECT_NE(std::find(regs.begin(), regs.end(), "CVarRegister(cvar:fx_var2)"), regs.end());
}

// Debug lines follow korv_debug, which developer raises to 3 before the
// plug-ins load; a line without a description names the plug-in by its file.
TEST(StartupPlugins, DeveloperShowsTheTablesFound) {
    GameDir dir;
    dir.install(stub_library(), "addons/kv_stub" KVT_SO);
    dir.write_ini(KVT_OS " addons/kv_stub" KVT_SO " \n");
    RunOptions o;
    o.developer = 1;
    RunResult r = run_engine(dir, {"quit"}, o);
    // Comparing the filtered list with a single line also shows that no second table was reported
    // found. The lines about tables a plug-in lacks are logged at level 5 and so stay out at level
    // 3.
    EXPECT_EQ(with_prefix(r.log, "[KORV] (debug:3) dll: Plugin"),
              Lines{"[KORV] (debug:3) dll: Plugin 'kv_stub': Found GetEntityAPI2"});
    EXPECT_EQ(with_prefix(r.log, "[KORV] dll: Loaded"),
              Lines{"[KORV] dll: Loaded plugin 'kv_stub': stub v0.90 2001/02/04, by the Korvane developers"});
}

// The host's own library or the game library listed as a plug-in is refused
// before anything in it is called: the host never starts itself again, and
// the game keeps the engine table whose calls the plug-ins' hooks see.
TEST(StartupPlugins, NeitherTheHostNorTheGameLibraryIsAPlugin) {
    GameDir dir;
    dir.install(host_library(), "dlls/korvane" KVT_SO);
    // These entries are refused by different checks. The copy is a separate file from the running
    // host, so it gets as far as the missing Korv_Query; the host's own path is recognized as
    // korvane itself. The game library also fails on Korv_Query here, because it is not yet loaded
    // as the game.
    dir.write_ini(KVT_OS " dlls/korvane" KVT_SO " Copy\n"
                  KVT_OS " " + host_library() + " Self\n"
                  KVT_OS " dlls/" KVT_VALVE_LIB " Game\n");
    // The debug level goes up only after start-up, so the start-up lines stay free of debug output
    // while the later load and calls show theirs. Loading the game library again at this point
    // takes the other refusal, 'is the game library', since the game is now running from that
    // file.
    RunResult r = run_engine(dir, {"cmd korv_debug 3", "cmd korv clear Game", "cmd korv load dlls/" KVT_VALVE_LIB " Game2",
                                   "engcall 140", "quit"});
    ASSERT_EQ(r.status, 0) << r.stderr_text;
    const std::string d = dir.path();
    Lines host = with_prefix(r.log, "[KORV]");
    // A second version banner would mean that the host had started again inside its own process.
    EXPECT_EQ(std::count_if(host.begin(), host.end(),
                            [](const std::string &l) { return l.rfind("[KORV] Korvane v", 0) == 0; }),
              1);
    // Ten lines are skipped: the same four as in the first test, then the begin line, three read
    // lines, the finished line and 'Loading plugins...'.
    ASSERT_GE(host.size(), 10u);
    EXPECT_EQ(Lines(host.begin() + 10, host.end()),
              (Lines{
                  std::string("[KORV] ERROR: dll: Failed query plugin 'Copy'; Couldn't find Korv_Query(): ") +
                      KVT_NO_SYMBOL(d + "/dlls/korvane" KVT_SO, "Korv_Query"),
                  "[KORV] ERROR: dll: Skipping plugin 'Copy'; couldn't query",
                  "[KORV] ERROR: dll: Failed to load plugin 'korvane" KVT_SO "'",
                  "[KORV] ERROR: dll: Failed query plugin 'Self'; file '" + host_library() + "' is korvane itself",
                  "[KORV] ERROR: dll: Skipping plugin 'Self'; couldn't query",
                  "[KORV] ERROR: dll: Failed to load plugin 'korvane" KVT_SO "'",
                  std::string("[KORV] ERROR: dll: Failed query plugin 'Game'; Couldn't find Korv_Query(): ") +
                      KVT_NO_SYMBOL(d + "/dlls/" KVT_VALVE_LIB, "Korv_Query"),
                  "[KORV] ERROR: dll: Skipping plugin 'Game'; couldn't query",
                  "[KORV] ERROR: dll: Failed to load plugin '" KVT_VALVE_LIB "'",
                  "[KORV] dll: Finished loading 0 plugins",
                  "[KORV] Recognized game 'valve'; using dllfile '" KVT_VALVE_LIB "'",
                  "[KORV] Game DLL for 'Half-Life Deathmatch' loaded successfully",
                  "[KORV] (debug:2) Resolved 'dlls/" KVT_VALVE_LIB "' to file '" + d + "/dlls/" KVT_VALVE_LIB "'",
                  "[KORV] ERROR: dll: Failed query plugin 'Game2'; file '" + d + "/dlls/" KVT_VALVE_LIB "' is the game library",
                  "[KORV] ERROR: dll: Skipping plugin 'Game2'; couldn't query",
                  // The game's call still passes the host's routing.
                  "[KORV] (debug:3) Calling engine:AddServerCommand()",
                  "[KORV] (debug:3) Calling " KVT_VALVE_LIB ":GameShutdown()",
              }));
}

}  // namespace
