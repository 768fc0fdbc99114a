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
