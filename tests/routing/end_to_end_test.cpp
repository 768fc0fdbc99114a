// Engine and game reach each other only through the host's tables: the
// stand-in engine program drives the host, the game library calls back.
#include <gtest/gtest.h>

#include "run_engine.h"

using namespace kvtest;

TEST(EndToEnd, EngineCallsTheGameAndTheGameTheEngineThroughTheHost) {
    GameDir dir;
    RunOptions developer;
    developer.developer = 1;  // korv_debug 3: the calls of level 3 show their routing
    RunResult r = run_engine(dir, {"connect Bob 10.0.0.1", "connect reject 10.0.0.2", "frame", "engcall 0", "quit"},
                             developer);
    EXPECT_EQ(with_prefix(r.log, "[KORV] (debug:3) Calling"),
              (Lines{"[KORV] (debug:3) Calling " KVT_VALVE_LIB ":GameDLLInit()",
                     "[KORV] (debug:3) Calling engine:AddServerCommand()",
                     "[KORV] (debug:3) Calling " KVT_VALVE_LIB ":ClientConnect()",
                     "[KORV] (debug:3) Calling " KVT_VALVE_LIB ":ClientPutInServer()",
                     "[KORV] (debug:3) Calling " KVT_VALVE_LIB ":ClientConnect()",
                     "[KORV] (debug:3) Calling " KVT_VALVE_LIB ":GameShutdown()"}))
        << r.stderr_text;
    EXPECT_EQ(r.game_calls, (Lines{"GiveFnptrsToDll(1)", "GetNewDLLFunctions(1)", "GetEntityAPI2(140)", "GameDLLInit()",
                                   "ClientConnect(edict:1, \"Bob\", \"10.0.0.1\", \"\")", "ClientPutInServer(edict:1)",
                                   "ClientConnect(edict:2, \"reject\", \"10.0.0.2\", \"\")", "StartFrame()",
                                   "kv_call_engine: PrecacheModel(\"s0_0\") = 0", "GameShutdown()"}));
    EXPECT_EQ(with_prefix(r.console, "Client rejected"), Lines{"Client rejected: stand-in game says no"});
    // The game's own message, with its percent sign, as the engine got it.
    EXPECT_EQ(with_prefix(r.calls, "AlertMessage(5, \"%s\", \"stand-in"),
              Lines{"AlertMessage(5, \"%s\", \"stand-in game: init 50% done\\n\")"});
    EXPECT_EQ(with_prefix(r.log, "stand-in game"), Lines{"stand-in game: init 50% done"});
    EXPECT_EQ(with_prefix(r.calls, "PrecacheModel"), Lines{"PrecacheModel(\"s0_0\")"});
}

// A game library and a plug-in built for a current engine copy all 159 slots
// of the engine's table and fill whole tables (159 and 5 slots): nothing
// overruns what the host gives or allocates, the slots after the routed ones
// reach the engine and the game as they gave them, and the hooks a plug-in
// put there never run. The engine, written in C, passes CreateBaseline's
// vectors as pointers; the game takes them as its own vector class.
TEST(EndToEnd, GameAndPluginOfTheCurrentSdkReachEverySlot) {
    GameDir dir("valve", "full_abi");
    dir.install(fixture_library("plugin"), "addons/fx-whole-get=all" KVT_SO);
    dir.write_ini(KVT_OS " addons/fx-whole-get=all" KVT_SO " Whole\n");
    RunResult r = run_engine(dir, {"engcall 143", "engcall 156", "baseline", "quit"});
    ASSERT_EQ(r.status, 0) << r.stderr_text;
    EXPECT_EQ(with_prefix(r.log, "[FX] GetPlayerAuthId"), Lines{"[FX] GetPlayerAuthId gave STEAM_0:0:1"});
    EXPECT_EQ(with_prefix(r.calls, "GetPlayerAuthId"), (Lines{"GetPlayerAuthId(edict:1)", "GetPlayerAuthId(edict:100)"}));
    EXPECT_EQ(with_prefix(r.game_calls, "kv_call_engine: GetPlayerAuthId"),
              Lines{"kv_call_engine: GetPlayerAuthId(edict:100) = \"STEAM_0:0:100\""});
    EXPECT_EQ(with_prefix(r.calls, "QueryClientCvarValue2"),
              Lines{"QueryClientCvarValue2(edict:100, \"developer\", 7)"});
    EXPECT_EQ(with_prefix(r.game_calls, "CvarValue"), Lines{"CvarValue2(edict:100, 7, \"developer\", \"0\")"});
    EXPECT_EQ(with_prefix(r.game_calls, "CreateBaseline"),
              Lines{"CreateBaseline(1, 1, null, edict:1, 2, (-16 -16 -36), (16 16 36))"});
    EXPECT_EQ(with_prefix(r.log, "[FX] CvarValue2 hook"), Lines{});
    EXPECT_EQ(with_prefix(r.log, "[FX] GetPlayerAuthId hook"), Lines{});
    EXPECT_EQ(with_prefix(r.log, "[KORV] ERROR"), Lines{});
}
