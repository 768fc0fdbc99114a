// The members that do more than the template (ClientConnect, CreateBaseline,
// the three engine functions with a format), the members with results of
// their own types, missing game tables and slots, the engine's registrations,
// and the host's exported getters.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "c_engine_calls.h"
#include "dllapi.h"
#include "engine_api.h"
#include "game_support.h"
#include "korvane.h"
#include "log_korv.h"
#include "mreg.h"
#include "routing.h"
#include "routing_host.h"

using namespace kvtest;

namespace {

// The return value travels as a double whatever the slot's type, so 'X' goes in as 88 and a
// pointer as its address. Assigning the result replaces the whole control, so extras such as write
// must be set after it.
HookControl hook(int code, double ret = 0) { return HookControl{code, ret, 0, nullptr, 0, 0}; }

Lines only(const Lines &v, const std::string &prefix) { return with_prefix(v, prefix); }

// Matches the part anywhere in the line and keeps the order. The part should include the opening
// bracket where phases matter: "RandomLong(" does not match "RandomLong_Post(", so the two phases
// can be counted apart.
Lines seen_with(const std::vector<std::string> &seen, const std::string &part) {
    Lines out;
    for (const std::string &l : seen)
        if (l.find(part) != std::string::npos)
            out.push_back(l);
    return out;
}

}  // namespace

// ---- game members -----------------------------------------------------------

TEST_F(Routing, ClientConnectWithoutTheGamesSlotAdmitsTheClient) {
    // Only this slot is emptied and the table itself stays, so the wrapper reports a missing call
    // at error level, yet still has to answer TRUE. An answer of FALSE here would turn the client
    // away.
    GameDLL.dllapi_table->pfnClientConnect = nullptr;
    char reason[128] = "";
    EXPECT_EQ(engine().dll.pfnClientConnect(engine().edict(1), "Bob", "10.0.0.1", reason), TRUE);
    EXPECT_EQ(only(host().log(), "[KORV]"), Lines{"[KORV] ERROR: Couldn't find api call: " KVT_VALVE_LIB ":ClientConnect"});
}

TEST_F(Routing, ClientConnectRejectedByAPreHookCarriesItsReason) {
    A().dll[KV_PRE][15] = hook(MRES_SUPERCEDE, FALSE);
    // Set after the line above, which would otherwise reset it to null. The hook puts this text in
    // the caller's reason buffer, and since the game is not called, nothing overwrites it.
    A().dll[KV_PRE][15].write = "hook says no";
    char reason[128] = "";
    EXPECT_EQ(engine().dll.pfnClientConnect(engine().edict(1), "Bob", "10.0.0.1", reason), FALSE);
    EXPECT_STREQ(reason, "hook says no");
    EXPECT_EQ(host().game_calls(), Lines{});
}

TEST_F(Routing, ClientConnectRejectedByTheGameReachesTheEngine) {
    observe();
    char reason[128] = "";
    EXPECT_EQ(engine().dll.pfnClientConnect(engine().edict(1), "reject", "10.0.0.1", reason), FALSE);
    EXPECT_STREQ(reason, "stand-in game says no");
    // With three plug-ins observed, seen holds the pre hooks at 0 to 2 and the post hooks at 3 to
    // 5, so this is the first post hook. It finds the game's text in the shared reason buffer and
    // the game's FALSE as orig=0; prev=0 because no post hook has run before it.
    EXPECT_EQ(seen[3],
              "A:ClientConnect_Post(edict:1, \"reject\", \"10.0.0.1\", \"stand-in game says no\") prev=0 status=1 "
              "orig=0 over=null");
}

// Runs `call` twice: as a function called once in a while makes it, after
// many calls of other functions, and as one called again and again does,
// right after it.
template <typename Call>
void both_ways(Call call) {
    routing::routed_calls += routing::kCalledAgainWithin + 1;
    for (const char *way : {"called once in a while", "called again and again"}) {
        SCOPED_TRACE(way);
        call();
    }
}

TEST_F(Routing, CreateBaselineGivesEveryCalleeTheEnginesVectors) {
    A().dll[KV_PRE][40].scribble = 1;
    B().dll[KV_PRE][40].scribble = 1;
    observe();
    both_ways([&] {
        seen.clear();
        engine().dll.pfnCreateBaseline(1, 2, nullptr, engine().edict(3), 4, Vector{1, 2, 3}, Vector{4, 5, 6});
        for (const std::string &l : seen)
            EXPECT_NE(l.find("(1, 2, null, edict:3, 4, (1 2 3), (4 5 6))"), std::string::npos) << l;
        EXPECT_EQ(seen.size(), 6u);
    });
    EXPECT_EQ(host().game_calls(), Lines(2, "CreateBaseline(1, 2, null, edict:3, 4, (1 2 3), (4 5 6))"));
}

// The engine, written in C, passes pointers to three floats; the game (built
// with a vector class of its own) and every hook take the vectors by value.
TEST_F(Routing, CreateBaselineFromTheCEngineGivesEveryCalleeItsVectors) {
    A().dll[KV_PRE][40].scribble = 1;
    C().dll[KV_PRE][40].scribble = 1;
    observe();
    const float mins[3] = {1, 2, 3}, maxs[3] = {4, 5, 6};
    both_ways([&] {
        seen.clear();
        kv_c_create_baseline(&engine().dll, 1, 2, engine().edict(3), 4, mins, maxs);
        EXPECT_EQ(seen_with(seen, "(1, 2, null, edict:3, 4, (1 2 3), (4 5 6))").size(), 6u);
        EXPECT_EQ(seen.size(), 6u);
    });
    EXPECT_EQ(host().game_calls(), Lines(2, "CreateBaseline(1, 2, null, edict:3, 4, (1 2 3), (4 5 6))"));
}

TEST_F(Routing, PmFindTextureTypeOverriddenWithACharacter) {
    // The override comes from the first plug-in's post hook, so the game has already answered 'C'
    // (67) and that answer must stay visible as orig.
    A().dll[KV_POST][36] = hook(MRES_OVERRIDE, 'X');
    observe();
    char name[] = "floor";
    EXPECT_EQ(engine().dll.pfnPM_FindTextureType(name), 'X');
    // Index 4 is the second post hook, the first one to run after the override: prev and status
    // are 3, MRES_OVERRIDE, and over is 88. The line before it was recorded by the overriding hook
    // itself.
    EXPECT_EQ(seen[4], "B:PM_FindTextureType_Post(\"floor\") prev=3 status=3 orig=67 over=88");  // 'C', 'X'
}

TEST_F(Routing, GetGameDescriptionWithoutTheGamesSlot) {
    GameDLL.dllapi_table->pfnGetGameDescription = nullptr;
    EXPECT_EQ(engine().dll.pfnGetGameDescription(), nullptr);
    static const char hooked[] = "Hooked Deathmatch";
    // The address goes through the double by way of an integer. A double holds integers exactly up
    // to 2^53, so ordinary user-space addresses come back unchanged.
    B().dll[KV_POST][28] = hook(MRES_OVERRIDE, (double)(uintptr_t)hooked);
    // A post hook's override supplies the result even though there was no game function to produce
    // an original one.
    EXPECT_STREQ(engine().dll.pfnGetGameDescription(), hooked);
}

TEST_F(Routing, WithoutTheGamesNewTableOnlyTheHooksRun) {
    GameDLL.newapi_table = nullptr;
    // The three slots report the missing table at their own levels, 16, 3 and 9. A line shows when
    // the setting is at least its level, so 16 lets all three through.
    korv_debug.value = 16;
    engine().newdll.pfnOnFreeEntPrivateData(engine().edict(1));
    engine().newdll.pfnGameShutdown();
    EXPECT_EQ(engine().newdll.pfnShouldCollide(engine().edict(1), engine().edict(2)), 0);
    EXPECT_EQ(with_prefix(host().log(), "[KORV] (debug:16) No api"),
              Lines{"[KORV] (debug:16) No api table defined for api call: " KVT_VALVE_LIB ":OnFreeEntPrivateData"});
    EXPECT_EQ(with_prefix(host().log(), "[KORV] (debug:3) No api"),
              Lines{"[KORV] (debug:3) No api table defined for api call: " KVT_VALVE_LIB ":GameShutdown"});
    EXPECT_EQ(with_prefix(host().log(), "[KORV] (debug:9) No api"),
              Lines{"[KORV] (debug:9) No api table defined for api call: " KVT_VALVE_LIB ":ShouldCollide"});
    EXPECT_EQ(host().game_calls(), Lines{});
    // Slots 0 to 2 are the three functions called above. One pre call in the first plug-in and one
    // post call in the third make 2, so both phases run without a game table.
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(A().newdll[KV_PRE][k].calls + C().newdll[KV_POST][k].calls, 2) << k;
    // Slot 2 is ShouldCollide. Without a hook value it answered 0 above; now the override alone
    // decides the result.
    C().newdll[KV_POST][2] = hook(MRES_OVERRIDE, 1);
    EXPECT_EQ(engine().newdll.pfnShouldCollide(engine().edict(1), engine().edict(2)), 1);
}

// The map change: whatever the hooks did with the call, the list is
// refreshed for the change of level (a plug-in that may load only then is
// loaded) and paused plug-ins run again, in time for the next map.
TEST_F(Routing, ServerDeactivateSupersededStillRefreshesAndResumesPausedPlugins) {
    // The new plug-in is listed in the ini but not yet loaded; loading it is left to the refresh
    // inside the call under test.
    host().dir().install(fixture_library("plugin"), "addons/late-load=changelevel" KVT_SO);
    host().dir().write_ini(KVT_OS " addons/late-load=changelevel" KVT_SO " Late\n");
    A().dll[KV_PRE][22] = hook(MRES_SUPERCEDE);
    // Record 1 is hooks_b. It has to be paused before the call so that the resume has something to
    // do.
    record(1).status = PL_PAUSED;

    engine().dll.pfnServerDeactivate();

    EXPECT_EQ(host().game_calls(), Lines{});
    // Both counts stay zero although the plug-in is running again afterwards: the resume comes
    // after the hooks of this call, so it does not receive half of it.
    EXPECT_EQ(B().dll[KV_PRE][22].calls + B().dll[KV_POST][22].calls, 0);
    // Superseding skips the game's function but not the post hooks.
    EXPECT_EQ(C().dll[KV_POST][22].calls, 1);
    Lines log = host().log();
    EXPECT_EQ(with_prefix(log, "[KORV] dll: Loaded plugin 'Late'").size(), 1u) << testing::PrintToString(log);
    EXPECT_EQ(with_prefix(log, "[KORV] Unpaused plugin"), Lines{"[KORV] Unpaused plugin 'hooks_b'"});
    // The three hook plug-ins hold records 0 to 2, so the newly loaded one lands at index 3.
    EXPECT_EQ(Plugins->plist[3].status, PL_RUNNING);
    EXPECT_EQ(record(1).status, PL_RUNNING);
    EXPECT_EQ(record(0).status, PL_RUNNING);

    // The next map's first call shows that the resume took effect: the pre hook that was skipped
    // above now runs once.
    engine().dll.pfnServerActivate(engine().edict(0), 64, 8);
    EXPECT_EQ(B().dll[KV_PRE][21].calls, 1);
}

// A load the refresh may make only at a map change is one the console's
// refresh cannot make: the moment passed is the change of level.
TEST_F(Routing, OnlyTheMapChangeLoadsAPlugInThatMayLoadThen) {
    host().dir().install(fixture_library("plugin"), "addons/late-load=changelevel" KVT_SO);
    host().dir().write_ini(KVT_OS " addons/late-load=changelevel" KVT_SO " Late\n");
    // The first refresh gets as far as opening the library and keeps the record at PL_OPENED. The
    // later refresh at the map change continues from that record rather than needing a new one.
    Plugins->refresh(PT_ANYTIME);
    EXPECT_EQ(Plugins->plist[3].status, PL_OPENED);
    engine().dll.pfnServerDeactivate();
    EXPECT_EQ(Plugins->plist[3].status, PL_RUNNING);
}

// ---- engine members ---------------------------------------------------------

TEST_F(Routing, CVarGetFloatOverriddenAfterTheEngineAnswered) {
    // The name must be the one call_engine(57) asks for. Its value "1.0" gives orig=1, which
    // differs from the override of 2.5, so the two cannot be confused. It is static because the
    // engine is given the struct's address.
    static cvar_t known = {const_cast<char *>("s57_0"), const_cast<char *>("1.0"), 0, 0, nullptr};
    engine().funcs.pfnCVarRegister(&known);
    A().engine[KV_POST][57] = hook(MRES_OVERRIDE, 2.5);
    observe();
    EXPECT_EQ(host().call_engine(57), "2.5");
    EXPECT_EQ(seen[4], "B:CVarGetFloat_Post(\"s57_0\") prev=3 status=3 orig=1 over=2.5");
}

// The game passes 32-bit bounds; hooks and engine see them as it passed
// them, and a superseding hook's value comes back as the game's int.
TEST_F(Routing, RandomLongBoundsReachHooksAndEngineWithTheirSign) {
    observe();
    host().call_engine(90);
    // The negative bound is the telling one: -5 widened from 32 bits without its sign would show
    // as 4294967291.
    EXPECT_EQ(only(host().calls(), "RandomLong"), Lines{"RandomLong(-5, 5)"});
    EXPECT_EQ(seen_with(seen, "RandomLong(-5, 5)").size(), 3u);
    EXPECT_EQ(seen_with(seen, "RandomLong_Post(-5, 5)").size(), 3u);
    A().engine[KV_PRE][90] = hook(MRES_SUPERCEDE, -3);
    // The hook's -3 passes through a double and back to the game's integer type, and must keep its
    // sign on that way too.
    EXPECT_EQ(host().call_engine(90), "-3");
}

// The engine slots after the routed ones reach the engine straight from
// the game, with no hook and no line; the engine's answer to a client
// variable query reaches the game's own function the same way.
TEST_F(Routing, SlotsAfterTheRoutedOnesPassStraightThrough) {
// Each entry of the list checks two tables, the game's and the plug-ins'. Comparing the pointers
// themselves is stricter than comparing behaviour: a wrapper that merely forwarded the call would
// fail.
#define KV_ENGINE_PASS(idx, slot, ret, params) \
    EXPECT_EQ(korv_engfuncs.slot, engine().funcs.slot) << #slot; \
    EXPECT_EQ(g_plugin_engfuncs.slot, engine().funcs.slot) << #slot;
#include "sdk/engine_passthru.def"
    observe();
    // Set this high so that any debug line from the host would show; otherwise the empty log below
    // would prove little.
    korv_debug.value = 100;
    EXPECT_EQ(host().call_engine(143), "\"STEAM_0:0:100\"");
    host().call_engine(156);
    EXPECT_EQ(host().calls(), (Lines{"GetPlayerAuthId(edict:100)", "QueryClientCvarValue2(edict:100, \"developer\", 7)"}));
    // The answer has another argument order than the query: the request number 7 moves ahead of
    // the variable name, and the value "0" is added at the end.
    EXPECT_EQ(only(host().game_calls(), "CvarValue"), Lines{"CvarValue2(edict:100, 7, \"developer\", \"0\")"});
    EXPECT_EQ(seen, std::vector<std::string>{});
    EXPECT_EQ(host().log(), Lines{});
}

TEST_F(Routing, GameRegistrationsReachTheEngineAndNotTheHostsRegistries) {
    // Taken before the calls, since the registries may already hold entries; the test compares for
    // no growth, not for empty.
    int funcs = RegFuncs->endlist, cvars = RegCvars->endlist;
    std::string cvar_call, var_call, msg_call, cmd_call;
    // The second argument receives the call as sent, in record notation, so the engine's records
    // can be compared without spelling out the arguments here.
    host().call_engine(56, &cvar_call);
    host().call_engine(100, &var_call);
    host().call_engine(75, &msg_call);
    host().call_engine(140, &cmd_call);
    EXPECT_EQ(host().calls(), (Lines{cvar_call, var_call, msg_call, cmd_call}));
    EXPECT_NE(engine().funcs.pfnCVarGetPointer("kv_known_56_0"), nullptr);
    EXPECT_NE(engine().funcs.pfnCVarGetPointer("kv_known_100_0"), nullptr);
    EXPECT_EQ(RegFuncs->endlist, funcs);
    EXPECT_EQ(RegCvars->endlist, cvars);
}

TEST_F(Routing, PlugInsOwnEngineCallsPassNoHook) {
    A().dll[KV_PRE][2].nested = 1;
    // Runs inside the Think hook and calls through the plug-in's own engine table, not through
    // korv_engfuncs, which is the route that calls hooks.
    A().nested = [] { Engine.pl_funcs->pfnAlertMessage(at_logged, const_cast<char *>("%s"), "from a hook\n"); };
    engine().dll.pfnThink(engine().edict(1));
    EXPECT_EQ(host().calls(), Lines{"AlertMessage(5, \"%s\", \"from a hook\\n\")"});
    EXPECT_EQ(host().log(), Lines{"from a hook"});
    // Slot 61 is AlertMessage. Both phases of all three plug-ins are counted, including the one
    // making the call, which would otherwise be called from within its own hook.
    for (FixtureControl *f : {&A(), &B(), &C()})
        EXPECT_EQ(f->engine[KV_PRE][61].calls + f->engine[KV_POST][61].calls, 0);
}

// ---- the three engine functions with a format ---------------------------------

TEST_F(Routing, PercentSignInTheTextIsNeverReadAsAFormat) {
    // With the list emptied no hook runs, so this covers the formatting on the path without
    // plug-ins.
    Plugins->endlist = 0;
    korv_engfuncs.pfnAlertMessage(at_logged, const_cast<char *>("%d%% done\n"), 50);
    // The text is formatted once and then passed as the argument of "%s". Used as a format itself,
    // "50% done" would contain "% d", a valid conversion that reads an integer nobody passed.
    EXPECT_EQ(host().calls(), Lines{"AlertMessage(5, \"%s\", \"50% done\\n\")"});
    EXPECT_EQ(host().log(), Lines{"50% done"});
}

class TextLength : public Routing, public ::testing::WithParamInterface<size_t> {};

TEST_P(TextLength, ReachesHooksAndEngineCutTo1023Characters) {
    std::string text(GetParam(), 'x');
    // Lengths 1023, 1024 and 1500 all end as 1023 characters, which with the closing null fill
    // 1024 bytes. At 1023 nothing is cut, so the limit is tested from both sides.
    std::string cut = text.substr(0, 1023);
    observe();
    korv_engfuncs.pfnAlertMessage(at_console, const_cast<char *>("%s"), text.c_str());
    EXPECT_EQ(host().calls(), Lines{"AlertMessage(1, \"%s\", \"" + cut + "\")"});
    ASSERT_EQ(seen.size(), 6u);
    // The closing quote and " prev=" must follow the cut text at once, so a longer text in a
    // hook's line fails too. The message prints 40 characters to keep a failure readable.
    for (const std::string &l : seen)
        EXPECT_NE(l.find("(1, \"%s\", \"" + cut + "\") prev="), std::string::npos) << l.substr(0, 40);
}

INSTANTIATE_TEST_SUITE_P(Lengths, TextLength, ::testing::Values(1023, 1024, 1500));

TEST_F(Routing, EmptyFormatIsStillRouted) {
    observe();
    korv_engfuncs.pfnClientCommand(engine().edict(1), const_cast<char *>(""));
    EXPECT_EQ(host().calls(), Lines{"ClientCommand(edict:1, \"%s\", \"\")"});
    // The hooks record this function as engClientCommand while the engine records ClientCommand,
    // so a search must use the right one. With no result to give, orig and over are null.
    EXPECT_EQ(seen[0], "A:engClientCommand(edict:1, \"%s\", \"\") prev=0 status=0 orig=null over=null");
}

TEST_F(Routing, SupersededAlertMessageNeverReachesTheLogButPostHooksHaveIt) {
    B().engine[KV_PRE][61] = hook(MRES_SUPERCEDE);
    observe();
    korv_engfuncs.pfnAlertMessage(at_logged, const_cast<char *>("secret %s\n"), "line");
    EXPECT_EQ(host().calls(), Lines{});
    EXPECT_EQ(host().log(), Lines{});
    // The second plug-in's pre hook supersedes, yet all three post hooks run, its own included,
    // and get the finished text. Status 4 is MRES_SUPERCEDE in each line; prev is 0 for the first
    // and then 1, the code the post hook before it returned.
    EXPECT_EQ(seen_with(seen, "_Post"), (Lines{
                                            "A:AlertMessage_Post(5, \"%s\", \"secret line\\n\") prev=0 status=4 orig=null over=null",
                                            "B:AlertMessage_Post(5, \"%s\", \"secret line\\n\") prev=1 status=4 orig=null over=null",
                                            "C:AlertMessage_Post(5, \"%s\", \"secret line\\n\") prev=1 status=4 orig=null over=null",
                                        }));
}

TEST_F(Routing, FirstArgumentPassesUnchanged) {
    Capture out;
    // The three functions take different first arguments: a file, an edict and an alert type. The
    // file is checked by what was written to it rather than by its record, which is why calls[0]
    // is not compared below.
    korv_engfuncs.pfnEngineFprintf(out.file(), const_cast<char *>("%s=%d\n"), "frags", 7);
    korv_engfuncs.pfnClientCommand(engine().edict(4), const_cast<char *>("say %s\n"), "hi");
    korv_engfuncs.pfnAlertMessage(at_warning, const_cast<char *>("careful %d\n"), 3);
    EXPECT_EQ(out.text(), "frags=7\n");
    Lines calls = host().calls();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[1], "ClientCommand(edict:4, \"%s\", \"say hi\\n\")");
    EXPECT_EQ(calls[2], "AlertMessage(3, \"%s\", \"careful 3\\n\")");
    EXPECT_EQ(host().log(), Lines{"(warning) careful 3"});
}

// The wrapper's own debug lines go to the engine directly.
TEST_F(Routing, HostLinesInsideAlertMessageDoNotEnterItAgain) {
    korv_debug.value = 17;
    korv_engfuncs.pfnAlertMessage(at_logged, const_cast<char *>("%s"), "game line\n");
    // Debug lines sent through the routed function would call the hooks again, and those calls
    // would print further debug lines. A count of one in each phase rules that out.
    EXPECT_EQ(A().engine[KV_PRE][61].calls, 1);
    EXPECT_EQ(A().engine[KV_POST][61].calls, 1);
    EXPECT_EQ(host().log(), (Lines{
                                "[KORV] (debug:17) Calling hooks_a" KVT_SO ":AlertMessage()",
                                "[KORV] (debug:17) Calling hooks_b" KVT_SO ":AlertMessage()",
                                "[KORV] (debug:17) Calling hooks_c" KVT_SO ":AlertMessage()",
                                "[KORV] (debug:17) Calling engine:AlertMessage()",
                                "game line",
                                "[KORV] (debug:17) Calling hooks_a" KVT_SO ":AlertMessage_Post()",
                                "[KORV] (debug:17) Calling hooks_b" KVT_SO ":AlertMessage_Post()",
                                "[KORV] (debug:17) Calling hooks_c" KVT_SO ":AlertMessage_Post()",
                            }));
}

// ---- the exported getters -----------------------------------------------------

class Getters : public Routing {
protected:
    // Fills the tables with a byte pattern no getter would produce, so a table still equal to
    // untouched was not written at all, and a partly filled one cannot pass as complete. The base
    // set-up runs first because the tests need its host and engine.
    void SetUp() override {
        Routing::SetUp();
        memset(&dll, 0xAB, sizeof(dll));
        memset(&untouched, 0xAB, sizeof(untouched));
        memset(&newdll, 0xAB, sizeof(newdll));
    }
    DLL_FUNCTIONS dll, untouched;
    NEW_DLL_FUNCTIONS newdll;
};

TEST_F(Getters, EntityApi2AnswersAnOtherVersionWithOursThenFills) {
    int version = 139;
    EXPECT_EQ(GetEntityAPI2(&dll, &version), 0);
    EXPECT_EQ(version, 140);
    EXPECT_EQ(memcmp(&dll, &untouched, sizeof(dll)), 0);
    EXPECT_EQ(host().log(), Lines{"[KORV] ERROR: GetEntityAPI2 version mismatch; requested=139 ours=140"});
    // The same variable is passed again, now holding the 140 written back by the refusal. This is
    // the handshake a caller can use: ask, read the host's version, ask again.
    EXPECT_EQ(GetEntityAPI2(&dll, &version), 1);
    EXPECT_EQ(memcmp(&dll, &engine().dll, sizeof(dll)), 0);
}

TEST_F(Getters, EntityApiRefusesAnOtherVersionWithoutWritingBack) {
    // The version is passed by value, so the caller learns of the mismatch from the 0 and the log
    // line alone.
    EXPECT_EQ(GetEntityAPI(&dll, 139), 0);
    EXPECT_EQ(memcmp(&dll, &untouched, sizeof(dll)), 0);
    EXPECT_EQ(host().log(), Lines{"[KORV] ERROR: GetEntityAPI version mismatch; requested=139 ours=140"});
    EXPECT_EQ(GetEntityAPI(&dll, 140), 1);
    EXPECT_EQ(memcmp(&dll, &engine().dll, sizeof(dll)), 0);  // the same table as GetEntityAPI2
}

TEST_F(Getters, NewDllFunctionsAnswersAnOtherVersionWithOurs) {
    int version = 2;
    EXPECT_EQ(GetNewDLLFunctions(&newdll, &version), 0);
    EXPECT_EQ(version, 1);
    EXPECT_EQ(host().log(), Lines{"[KORV] ERROR: GetNewDLLFunctions version mismatch; requested=2 ours=1"});
    // The refusal changed the 2 to 1, so this second request matches and the table is filled.
    EXPECT_EQ(GetNewDLLFunctions(&newdll, &version), 1);
    EXPECT_EQ(memcmp(&newdll, &engine().newdll, sizeof(newdll)), 0);
}

// The engine's table carries the game's own functions after the routed
// slots, or nothing there when the game has no table.
TEST_F(Getters, NewDllFunctionsCarriesTheGamesSlotsAfterTheRouted) {
    int version = 1;
    ASSERT_EQ(GetNewDLLFunctions(&newdll, &version), 1);
    // Checked apart from the comparison that follows, which would also hold if both pointers were
    // null.
    EXPECT_NE(newdll.pfnCvarValue, nullptr);
    EXPECT_EQ(newdll.pfnCvarValue, host().game_newdll.pfnCvarValue);
    EXPECT_NE(newdll.pfnCvarValue2, nullptr);
    EXPECT_EQ(newdll.pfnCvarValue2, host().game_newdll.pfnCvarValue2);
    GameDLL.newapi_table = nullptr;
    // Restores the pattern so that the nulls expected below must be written by the getter, and
    // pointers from the first fill cannot linger.
    memset(&newdll, 0xAB, sizeof(newdll));
    ASSERT_EQ(GetNewDLLFunctions(&newdll, &version), 1);
    // Losing the game's table empties just the slots taken from it; the routed ones still point at
    // the host's own functions.
    EXPECT_EQ(newdll.pfnShouldCollide, engine().newdll.pfnShouldCollide);
    EXPECT_EQ(newdll.pfnCvarValue, nullptr);
    EXPECT_EQ(newdll.pfnCvarValue2, nullptr);
}

TEST_F(Getters, NullTableIsRefusedBeforeTheVersionIsLookedAt) {
    int version = 139, newversion = 2;
    EXPECT_EQ(GetEntityAPI2(nullptr, &version), 0);
    EXPECT_EQ(GetEntityAPI(nullptr, 139), 0);
    EXPECT_EQ(GetNewDLLFunctions(nullptr, &newversion), 0);
    // Both versions were wrong as well, so unchanged values and a log without mismatch lines show
    // that the null check returned first.
    EXPECT_EQ(version, 139);
    EXPECT_EQ(newversion, 2);
    EXPECT_EQ(host().log(), (Lines{"[KORV] ERROR: GetEntityAPI2 called with null pFunctionTable",
                                   "[KORV] ERROR: GetEntityAPI called with null pFunctionTable",
                                   "[KORV] ERROR: GetNewDLLFunctions called with null pNewFunctionTable"}));
}

TEST_F(Getters, NullVersionPointerIsRefused) {
    // GetEntityAPI has no such case, as it takes its version by value.
    EXPECT_EQ(GetEntityAPI2(&dll, nullptr), 0);
    EXPECT_EQ(GetNewDLLFunctions(&newdll, nullptr), 0);
    EXPECT_EQ(memcmp(&dll, &untouched, sizeof(dll)), 0);
    EXPECT_EQ(host().log(), (Lines{"[KORV] ERROR: GetEntityAPI2 called with null interfaceVersion",
                                   "[KORV] ERROR: GetNewDLLFunctions called with null interfaceVersion"}));
}

TEST_F(Getters, DebugLineComesFirstFromLevelSix) {
    int version = 139;
    korv_debug.value = 6;
    GetEntityAPI2(&dll, &version);
    GetEntityAPI(&dll, 140);
    // The line is written before the version check, so it shows the 139 as requested, ahead of the
    // error, and a refused call still leaves a trace.
    EXPECT_EQ(host().log(), (Lines{"[KORV] (debug:6) called: GetEntityAPI2; version=139",
                                   "[KORV] ERROR: GetEntityAPI2 version mismatch; requested=139 ours=140",
                                   "[KORV] (debug:6) called: GetEntityAPI; version=140"}));
    // Starts the log afresh so the lines above do not count below. Level 5 is just under the
    // line's level 6, and version 1 is the right one, so neither a debug line nor an error may
    // appear.
    host().mark();
    korv_debug.value = 5;
    version = 1;
    GetNewDLLFunctions(&newdll, &version);
    EXPECT_EQ(host().log(), Lines{});
}
