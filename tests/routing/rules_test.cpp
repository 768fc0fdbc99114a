// The rules of the result codes with three hooking plug-ins: what a routed
// call returns, what each hook sees of the call in the shared record, who
// takes part, and calls that nest.
#include <gtest/gtest.h>

#include <algorithm>

#include "game_support.h"
#include "korvane.h"
#include "log_korv.h"
#include "routing_host.h"

using namespace kvtest;

namespace {

// Assigning the result replaces the whole entry, including nested and the run count. A test that
// wants a nested call therefore sets nested after this assignment, not before.
HookControl hook(int code, double ret = 0) { return HookControl{code, ret, 0, nullptr, 0, 0}; }

Lines only(const Lines &v, const std::string &prefix) { return with_prefix(v, prefix); }

// Searches from the start after each replacement, so the new text must not contain the one
// searched for, or the loop wouldn't end.
std::string replace_all(std::string s, const std::string &what, const std::string &with) {
    for (size_t at; (at = s.find(what)) != std::string::npos;)
        s.replace(at, what.size(), with);
    return s;
}

// One value-form slot on one side, as the return table exercises it.
struct Side {
    const char *title;
    const char *fn;        // display name
    const char *real;      // the real side in the lines
    // The debug level of the slot's routing lines; korv_debug has to reach it for them to be
    // written.
    int level;
    // What the caller gets when the real function's result comes through, as text so that both
    // sides compare alike.
    std::string real_result;
    // Finds the slot's entry in a plug-in's control block, so the same case can set hooks in the
    // game table or the engine table.
    HookControl &(*hook)(FixtureControl &c, int phase);
    std::string (*call)();
    void (*take_slot)();   // the real function's slot becomes null
    void (*take_table)();  // the real side's table becomes null; null when it cannot
    // Looks at the records since the last mark, so it answers for the current test only.
    bool (*real_called)();
};

// Slot 1 of the game's table, called as the engine calls it. The lambdas go through
// RoutingHost::get() because plain function pointers can't capture a host.
Side game_side() {
    return {"Game", "DispatchSpawn", KVT_VALVE_LIB, 9, "2001",
            [](FixtureControl &c, int phase) -> HookControl & { return c.dll[phase][1]; },
            [] { return std::to_string(RoutingHost::get().engine().dll.pfnSpawn(RoutingHost::get().engine().edict(1))); },
            [] { GameDLL.dllapi_table->pfnSpawn = nullptr; }, [] { GameDLL.dllapi_table = nullptr; },
            [] { return !RoutingHost::get().game_calls().empty(); }};
}

// Slot 0 of the engine's table, called from within the game library. g_engfuncs is an object
// rather than a pointer, so there is no table to take away and take_table is null.
Side engine_side() {
    return {"Engine", "PrecacheModel", "engine", 13, "1000",
            [](FixtureControl &c, int phase) -> HookControl & { return c.engine[phase][0]; },
            [] { return RoutingHost::get().call_engine(0); }, [] { g_engfuncs.pfnPrecacheModel = nullptr; }, nullptr,
            [] { return !only(RoutingHost::get().calls(), "PrecacheModel(").empty(); }};
}

// One row: what A and B report in each phase, the state of the real side and the outcome. C isn't
// listed; it keeps MRES_IGNORED from the reset and so also shows that a later ignoring hook
// doesn't undo an earlier code.
struct ReturnCase {
    const char *title;
    HookControl pre_a, pre_b, post_a, post_b;
    enum { REAL_OK, REAL_SLOT_NULL, REAL_TABLE_NULL } real;
    const char *expect;  // "real", "default" or the value
    bool called;
    // Expected whenever an override decides the result, even if only the default comes back.
    bool returning;      // the "Returning (override)" line is written
    Lines errors;        // {fn}, {real} stand for the slot's name and real side
};

// Has to stay above return_cases, which copies it: both are set up at run time, in the order they
// are defined.
const HookControl IGN = hook(MRES_IGNORED);

// The codes rank from MRES_UNSET 0 over IGNORED 1, HANDLED 2 and OVERRIDE 3 to SUPERCEDE 4, and
// the rows follow from the highest code reported. With post codes 3 then 4, the highest is 4, no
// longer an override, so the real result returns although A offered 8. A pre hook's override
// raises the code to 3, but its 9 isn't used: the caller gets the default 0.
const ReturnCase return_cases[] = {
    {"IgnoredAndHandledGiveTheRealResult", IGN, hook(MRES_HANDLED, 5), hook(MRES_HANDLED, 6), IGN, ReturnCase::REAL_OK,
     "real", true, false, {}},
    {"LastSupersedingPreHookWins", hook(MRES_SUPERCEDE, 5), hook(MRES_SUPERCEDE, 6), IGN, IGN, ReturnCase::REAL_OK,
     "6", false, false, {}},
    {"PostOverrideCannotChangeASupersededResult", hook(MRES_SUPERCEDE, 5), IGN, IGN, hook(MRES_OVERRIDE, 8),
     ReturnCase::REAL_OK, "5", false, false, {}},
    {"LastOverridingPostHookWins", IGN, IGN, hook(MRES_OVERRIDE, 7), hook(MRES_OVERRIDE, 8), ReturnCase::REAL_OK, "8",
     true, true, {}},
    {"PostSupersedeAfterOverrideGivesTheRealResult", IGN, IGN, hook(MRES_OVERRIDE, 8), hook(MRES_SUPERCEDE, 9),
     ReturnCase::REAL_OK, "real", true, false, {}},
    {"PreOverrideWithoutPostOverrideGivesTheDefault", hook(MRES_OVERRIDE, 9), IGN, IGN, IGN, ReturnCase::REAL_OK,
     "default", true, true, {}},
    {"CodeAboveSupersedeNeitherSupersedesNorOverrides", hook(5, 7), IGN, hook(5, 8), IGN, ReturnCase::REAL_OK, "real",
     true, false, {}},
    {"AnyLargerCodeActsTheSame", hook(1000, 7), IGN, IGN, hook(1000, 8), ReturnCase::REAL_OK, "real", true, false, {}},
    {"UnsetCodeDropsTheValueAndIsReported", hook(MRES_UNSET, 5), IGN, IGN, hook(MRES_UNSET, 8), ReturnCase::REAL_OK,
     "real", true, false,
     {"[KORV] ERROR: Plugin didn't set korv_result: hooks_a" KVT_SO ":{fn}()",
      "[KORV] ERROR: Plugin didn't set korv_result: hooks_b" KVT_SO ":{fn}_Post()"}},
    {"MissingSlotForgetsThePreCodesAndGivesTheDefault", hook(MRES_OVERRIDE, 9), IGN, IGN, IGN,
     ReturnCase::REAL_SLOT_NULL, "default", false, false, {"[KORV] ERROR: Couldn't find api call: {real}:{fn}"}},
    {"MissingSlotLetsAPostHookOverride", IGN, IGN, hook(MRES_OVERRIDE, 8), IGN, ReturnCase::REAL_SLOT_NULL, "8", false,
     true, {"[KORV] ERROR: Couldn't find api call: {real}:{fn}"}},
    {"MissingTableGivesTheDefault", hook(MRES_HANDLED, 4), IGN, IGN, IGN, ReturnCase::REAL_TABLE_NULL, "default", false,
     false, {}},
    {"MissingTableLetsAPostHookOverride", IGN, IGN, IGN, hook(MRES_OVERRIDE, 8), ReturnCase::REAL_TABLE_NULL, "8",
     false, true, {}},
};

struct ReturnParam {
    Side side;
    ReturnCase c;
};

// googletest finds this by argument lookup and prints the name in failures; without it the raw
// bytes of the structure would appear.
void PrintTo(const ReturnParam &p, std::ostream *os) { *os << p.side.title << "_" << p.c.title; }

// Every case on both sides, but for a missing table on the engine side,
// whose table is always there.
std::vector<ReturnParam> return_params() {
    // With 13 cases, 2 of them needing a missing table, the game side contributes 13 and the
    // engine side 11, 24 in all.
    std::vector<ReturnParam> v;
    for (const Side &s : {game_side(), engine_side()})
        for (const ReturnCase &c : return_cases)
            if (c.real != ReturnCase::REAL_TABLE_NULL || s.take_table)
                v.push_back({s, c});
    return v;
}

}  // namespace

class ReturnTable : public Routing, public ::testing::WithParamInterface<ReturnParam> {};

TEST_P(ReturnTable, CallerReceivesWhatTheCodesSelect) {
    const Side &s = GetParam().side;
    const ReturnCase &c = GetParam().c;
    s.hook(A(), KV_PRE) = c.pre_a;
    s.hook(B(), KV_PRE) = c.pre_b;
    s.hook(A(), KV_POST) = c.post_a;
    s.hook(B(), KV_POST) = c.post_b;
    // Taken away after SetUp has reset the host, and put back by the reset of the next test.
    if (c.real == ReturnCase::REAL_SLOT_NULL)
        s.take_slot();
    if (c.real == ReturnCase::REAL_TABLE_NULL)
        s.take_table();
    // Set to exactly the slot's level, the lowest at which the "Returning (override)" line checked
    // below appears.
    korv_debug.value = (float)s.level;

    std::string got = s.call();

    std::string expect = c.expect;
    // "real" stands for the side's own result and "default" for 0; anything else is compared as
    // written, such as "6" from the last superseding hook.
    EXPECT_EQ(got, expect == "real" ? s.real_result : expect == "default" ? "0" : expect);
    EXPECT_EQ(s.real_called(), c.called);
    Lines errors;
    // Fills in the placeholders: on the engine side "{real}:{fn}" becomes "engine:PrecacheModel".
    for (const std::string &e : c.errors)
        errors.push_back(replace_all(replace_all(e, "{fn}", s.fn), "{real}", s.real));
    Lines log = host().log();
    // Compared as a whole list, so an error that the case doesn't name fails the test just as a
    // missing one does.
    EXPECT_EQ(only(log, "[KORV] ERROR:"), errors);
    std::string returning = "[KORV] (debug:" + std::to_string(s.level) + ") Returning (override) " + s.fn + "()";
    // Counts whole lines, so a line written twice fails as well.
    EXPECT_EQ(std::count(log.begin(), log.end(), returning), c.returning ? 1 : 0);
    // Every hook of both phases ran, whatever came before it.
    for (FixtureControl *f : {&A(), &B(), &C()})
        EXPECT_EQ(s.hook(*f, KV_PRE).calls + s.hook(*f, KV_POST).calls, 2) << f->tag;
}

// Test names may hold only letters, digits and underscores, so the titles have to keep to these,
// as in "Game_LastSupersedingPreHookWins".
INSTANTIATE_TEST_SUITE_P(Codes, ReturnTable, ::testing::ValuesIn(return_params()), [](const auto &info) {
    return std::string(info.param.side.title) + "_" + info.param.c.title;
});

// ---- what each hook sees --------------------------------------------------

class Published : public Routing {
protected:
    int spawn() { return engine().dll.pfnSpawn(engine().edict(1)); }
};

// In each line prev is the code of the hook just before, 0 for the first of a phase, and status
// the highest code so far. B reports HANDLED, so C sees 2 for both. The post phase starts with
// prev 0 again but keeps status 2. Without an override or a supersede, over stays null.
TEST_F(Published, PreHooksSeeTheDefaultAndPostHooksTheRealResult) {
    observe();
    B().dll[KV_PRE][1] = hook(MRES_HANDLED);
    EXPECT_EQ(spawn(), 2001);
    EXPECT_EQ(seen, (Lines{
                        "A:DispatchSpawn(edict:1) prev=0 status=0 orig=0 over=null",
                        "B:DispatchSpawn(edict:1) prev=1 status=1 orig=0 over=null",
                        "C:DispatchSpawn(edict:1) prev=2 status=2 orig=0 over=null",
                        "A:DispatchSpawn_Post(edict:1) prev=0 status=2 orig=2001 over=null",
                        "B:DispatchSpawn_Post(edict:1) prev=1 status=2 orig=2001 over=null",
                        "C:DispatchSpawn_Post(edict:1) prev=1 status=2 orig=2001 over=null",
                    }));
}

// B is called although A has already superseded, and finds A's 5 in over; C then finds B's 6. As
// the real call is skipped, the post hooks get the 6 as orig too, where the game's 2001 would
// otherwise stand.
TEST_F(Published, SecondSupersedingHookSeesTheFirstOnesValue) {
    observe();
    A().dll[KV_PRE][1] = hook(MRES_SUPERCEDE, 5);
    B().dll[KV_PRE][1] = hook(MRES_SUPERCEDE, 6);
    EXPECT_EQ(spawn(), 6);
    // The post phase never publishes override_ret at MRES_SUPERCEDE: the
    // pointer of the pre phase stays.
    EXPECT_EQ(seen, (Lines{
                        "A:DispatchSpawn(edict:1) prev=0 status=0 orig=0 over=null",
                        "B:DispatchSpawn(edict:1) prev=4 status=4 orig=0 over=5",
                        "C:DispatchSpawn(edict:1) prev=4 status=4 orig=0 over=6",
                        "A:DispatchSpawn_Post(edict:1) prev=0 status=4 orig=6 over=6",
                        "B:DispatchSpawn_Post(edict:1) prev=1 status=4 orig=6 over=6",
                        "C:DispatchSpawn_Post(edict:1) prev=1 status=4 orig=6 over=6",
                    }));
    // Superseding keeps the call from the game library altogether; its result isn't merely
    // replaced.
    EXPECT_EQ(host().game_calls(), Lines{});
}

// Skips the three pre-hook lines. A's own line still shows status 1, as its code counts only from
// the next hook on. C sees prev 1, because B ignored the call, yet status 3 and the 8 remain.
TEST_F(Published, LaterPostHooksSeeTheRealResultAndTheOverride) {
    observe();
    A().dll[KV_POST][1] = hook(MRES_OVERRIDE, 8);
    EXPECT_EQ(spawn(), 8);
    EXPECT_EQ(Lines(seen.begin() + 3, seen.end()), (Lines{
                                                       "A:DispatchSpawn_Post(edict:1) prev=0 status=1 orig=2001 over=null",
                                                       "B:DispatchSpawn_Post(edict:1) prev=3 status=3 orig=2001 over=8",
                                                       "C:DispatchSpawn_Post(edict:1) prev=1 status=3 orig=2001 over=8",
                                                   }));
}

// Uses ClientConnect, whose default is 1 and not 0. A's pre hook returns 0, so the 1 in over can't
// be A's value: a pre hook's override passes on its code but not its result.
TEST_F(Published, PreOverrideLeavesPostHooksTheDefaultAsOverride) {
    observe();
    A().dll[KV_PRE][15] = hook(MRES_OVERRIDE, 0);
    char reason[128] = "";
    EXPECT_EQ(engine().dll.pfnClientConnect(engine().edict(1), "Bob", "10.0.0.1", reason), 1);
    // Index 3 is the first post hook, after the pre hooks of the three plug-ins.
    EXPECT_EQ(seen[3], "A:ClientConnect_Post(edict:1, \"Bob\", \"10.0.0.1\", \"\") prev=0 status=3 orig=1 over=1");
}

// A's override would give the post phase status 3, but after the failed lookup status is 0 again.
// The caller gets the default 0 and not A's 9.
TEST_F(Published, MissingSlotStartsThePostPhaseUnset) {
    observe();
    A().dll[KV_PRE][1] = hook(MRES_OVERRIDE, 9);
    GameDLL.dllapi_table->pfnSpawn = nullptr;
    EXPECT_EQ(spawn(), 0);
    EXPECT_EQ(seen[3], "A:DispatchSpawn_Post(edict:1) prev=0 status=0 orig=0 over=null");
}

// B's unset code shows up as prev 0 in C's line, while status stays at A's 2: an unset code
// doesn't lower what earlier hooks reached.
TEST_F(Published, HookLeavingItsCodeUnsetIsPassedOverByTheNext) {
    observe();
    A().dll[KV_PRE][1] = hook(MRES_HANDLED);
    B().dll[KV_PRE][1] = hook(MRES_UNSET, 5);
    EXPECT_EQ(spawn(), 2001);
    EXPECT_EQ(seen[2], "C:DispatchSpawn(edict:1) prev=0 status=2 orig=0 over=null");
}

// A call without a result has nothing to point at, so both pointers stay null even when A
// supersedes. The codes travel as usual: C sees prev 1 from B and status 4 from A.
TEST_F(Published, VoidFormHooksSeeNoValuePointers) {
    observe();
    A().dll[KV_PRE][2] = hook(MRES_SUPERCEDE);
    engine().dll.pfnThink(engine().edict(1));
    EXPECT_EQ(seen, (Lines{
                        "A:DispatchThink(edict:1) prev=0 status=0 orig=null over=null",
                        "B:DispatchThink(edict:1) prev=4 status=4 orig=null over=null",
                        "C:DispatchThink(edict:1) prev=1 status=4 orig=null over=null",
                        "A:DispatchThink_Post(edict:1) prev=0 status=4 orig=null over=null",
                        "B:DispatchThink_Post(edict:1) prev=1 status=4 orig=null over=null",
                        "C:DispatchThink_Post(edict:1) prev=1 status=4 orig=null over=null",
                    }));
}

// Two calls give two error lines, so the report isn't limited to the first time. The call itself
// goes through, as the game's record shows.
TEST_F(Published, PostHookLeavingItsCodeUnsetIsReportedOnEveryCall) {
    B().dll[KV_POST][2] = hook(MRES_UNSET);
    engine().dll.pfnThink(engine().edict(1));
    engine().dll.pfnThink(engine().edict(2));
    EXPECT_EQ(only(host().log(), "[KORV]"), (Lines{
                                                "[KORV] ERROR: Plugin didn't set korv_result: hooks_b" KVT_SO ":DispatchThink_Post()",
                                                "[KORV] ERROR: Plugin didn't set korv_result: hooks_b" KVT_SO ":DispatchThink_Post()",
                                            }));
    EXPECT_EQ(host().game_calls(), (Lines{"DispatchThink(edict:1)", "DispatchThink(edict:2)"}));
}

// The lines of one call at a debug level that shows them all.
TEST_F(Published, DebugLinesFollowTheCall) {
    // DispatchSpawn's lines are of level 9, so this value just shows them.
    korv_debug.value = 9;
    A().dll[KV_POST][1] = hook(MRES_OVERRIDE, 8);
    // A paused plug-in is left out of the walk, so no line names hooks_c.
    record(2).status = PL_PAUSED;
    EXPECT_EQ(spawn(), 8);
    EXPECT_EQ(only(host().log(), "[KORV]"), (Lines{
                                                "[KORV] (debug:9) Calling hooks_a" KVT_SO ":DispatchSpawn()",
                                                "[KORV] (debug:9) Calling hooks_b" KVT_SO ":DispatchSpawn()",
                                                "[KORV] (debug:9) Calling " KVT_VALVE_LIB ":DispatchSpawn()",
                                                "[KORV] (debug:9) Calling hooks_a" KVT_SO ":DispatchSpawn_Post()",
                                                "[KORV] (debug:9) Calling hooks_b" KVT_SO ":DispatchSpawn_Post()",
                                                "[KORV] (debug:9) Returning (override) DispatchSpawn()",
                                            }));
    // Drops the first call's lines, so the empty list below speaks for the second call alone.
    host().mark();
    // One below the slot's level: the lines vanish, while A's override still gives 8. The debug
    // level changes what is logged, not what is returned.
    korv_debug.value = 8;
    EXPECT_EQ(spawn(), 8);
    EXPECT_EQ(only(host().log(), "[KORV]"), Lines{});
}

TEST_F(Published, SupersededCallSaysItSkipped) {
    korv_debug.value = 13;
    // Limits the walk to hooks_a, so seen[1] is its post hook and not the pre hook of hooks_b.
    Plugins->endlist = 1;
    A().engine[KV_PRE][0] = hook(MRES_SUPERCEDE, 7);
    A().engine[KV_POST][0] = hook(MRES_IGNORED);
    observe();
    EXPECT_EQ(host().call_engine(0), "7");
    // Here over is null, though A superseded with 7. The pre phase shows a superseding value to
    // the next pre hook, and with one plug-in there is none; the post phase doesn't publish it
    // either. The 7 arrives as orig.
    EXPECT_EQ(seen[1], "A:PrecacheModel_Post(\"s0_0\") prev=0 status=4 orig=7 over=null");
    EXPECT_EQ(only(host().log(), "[KORV]"), (Lines{
                                                "[KORV] (debug:13) Calling hooks_a" KVT_SO ":PrecacheModel()",
                                                "[KORV] (debug:13) Skipped (supercede) engine:PrecacheModel()",
                                                "[KORV] (debug:13) Calling hooks_a" KVT_SO ":PrecacheModel_Post()",
                                            }));
}

// ---- who takes part --------------------------------------------------------

std::string status_name(PLUG_STATUS s) {
    // Indexed by the status value, so the order has to follow PLUG_STATUS from PL_EMPTY to
    // PL_PAUSED. Anything outside that range gets a name of its own, as each test name must
    // differ.
    static const char *const names[] = {"Empty", "Valid", "Opened", "Failed", "Running", "Paused"};
    return s >= 0 && s <= PL_PAUSED ? names[s] : "OutOfRange";
}

class Passing : public Routing, public ::testing::WithParamInterface<PLUG_STATUS> {};

// Puts the status under test on the middle record, so that the plug-ins before and after it show
// that the walk goes on past it.
TEST_P(Passing, OnlyRunningRecordsHaveTheirHooksCalled) {
    record(1).status = GetParam();
    engine().dll.pfnThink(engine().edict(1));
    EXPECT_EQ(B().dll[KV_PRE][2].calls + B().dll[KV_POST][2].calls, 0);
    // One hook before the skipped record and one after it, in different phases, each ran once.
    EXPECT_EQ(A().dll[KV_PRE][2].calls + C().dll[KV_POST][2].calls, 2);
    EXPECT_EQ(only(host().log(), "[KORV]"), Lines{});
    // The same record takes part again as soon as its status says so, so the status is read at
    // each call and not remembered.
    record(1).status = PL_RUNNING;
    engine().dll.pfnThink(engine().edict(1));
    EXPECT_EQ(B().dll[KV_PRE][2].calls + B().dll[KV_POST][2].calls, 2);
}

// The value 6 lies one past PL_PAUSED, so a status outside the enumeration has to be passed over
// too.
INSTANTIATE_TEST_SUITE_P(Statuses, Passing,
                         ::testing::Values(PL_EMPTY, PL_VALID, PL_OPENED, PL_FAILED, PL_PAUSED, (PLUG_STATUS)6),
                         [](const auto &info) { return status_name(info.param); });

// Takes away something different from each plug-in: a whole pre table, a single post slot and the
// engine pre table. Each gap silences that hook alone; the same plug-in's hook in the other phase
// still runs once.
TEST_F(Routing, MissingTableOrSlotOfAPlugInIsPassedOverSilently) {
    record(0).dllapi_table = nullptr;
    record(1).dllapi_post_table->pfnThink = nullptr;
    record(2).engine_table = nullptr;
    engine().dll.pfnThink(engine().edict(1));
    host().call_engine(0);
    EXPECT_EQ(A().dll[KV_PRE][2].calls, 0);
    EXPECT_EQ(A().dll[KV_POST][2].calls, 1);
    EXPECT_EQ(B().dll[KV_PRE][2].calls, 1);
    EXPECT_EQ(B().dll[KV_POST][2].calls, 0);
    EXPECT_EQ(C().engine[KV_PRE][0].calls, 0);
    EXPECT_EQ(C().engine[KV_POST][0].calls, 1);
    EXPECT_EQ(only(host().log(), "[KORV]"), Lines{});
}

// The end of the list moves from 2 to 3 while A's pre hook runs, and C is still reached in that
// walk. So the end is read again at each step, not once at the start.
TEST_F(Routing, RecordBeyondTheWalkTakenIntoUseByAHookIsCalledInTheSamePhase) {
    Plugins->endlist = 2;  // hooks_c's record is not yet in the list
    A().dll[KV_PRE][2].nested = 1;
    A().nested = [] { Plugins->endlist = 3; };
    engine().dll.pfnThink(engine().edict(1));
    EXPECT_EQ(C().dll[KV_PRE][2].calls, 1);
}

// ---- calls that nest -------------------------------------------------------

namespace {
// Entity 2, unlike the outer call's entity 1, so that the records of inner and outer calls can be
// told apart.
edict_t *touched() { return RoutingHost::get().engine().edict(2); }
}  // namespace

// A hook sets its code, then the engine calls the game again (as the
// engine's own functions do, linking an entity): the hook's code still
// counts once the inner call is over.
TEST_F(Routing, InnerCallLeavesTheOuterHooksCodeInPlace) {
    A().dll[KV_PRE][1] = hook(MRES_SUPERCEDE, 5);
    // Set on the spawn slot alone, so the inner touch call runs its hooks without nesting again.
    A().dll[KV_PRE][1].nested = 1;
    A().nested = [] { RoutingHost::get().engine().dll.pfnTouch(touched(), touched()); };
    observe();
    EXPECT_EQ(engine().dll.pfnSpawn(engine().edict(1)), 5);
    // The inner touch reaches the game; the outer spawn doesn't, since A's code still supersedes
    // it.
    EXPECT_EQ(host().game_calls(), Lines{"DispatchTouch(edict:2, edict:2)"});
    // Index 7: A's outer line is 0, the inner touch call adds three pre and three post lines as 1
    // to 6, and then B's outer pre hook follows. It sees A's 4 and 5, not the inner call's codes.
    EXPECT_EQ(seen[7], "B:DispatchSpawn(edict:1) prev=4 status=4 orig=0 over=5");
}

// After an inner call with a result, the outer call's hooks find no pointer
// to the inner call's copies, and after the outer call nothing points
// anywhere.
TEST_F(Routing, NoPointerOutlivesItsCall) {
    // The outer call has no result, so a pointer seen by its later hooks could only come from the
    // inner calls, both of which do have one.
    A().dll[KV_PRE][2].nested = 1;
    A().nested = [] {
        EXPECT_EQ(RoutingHost::get().call_engine(0), "1000");
        EXPECT_EQ(RoutingHost::get().engine().dll.pfnSpawn(touched()), 2001);
    };
    // Superseding the inner engine call makes it publish an override pointer as well, so both
    // pointers have been in use before the outer walk goes on.
    B().engine[KV_PRE][0] = hook(MRES_SUPERCEDE, 1000);
    observe();
    engine().dll.pfnThink(engine().edict(1));
    Lines outer;
    for (const std::string &l : seen)
        if (l.find("DispatchThink") != std::string::npos)
            outer.push_back(l);
    // The second outer line is B's pre hook, the first to run after A's nested calls. Its prev 1
    // and status 1 come from A's MRES_IGNORED.
    EXPECT_EQ(outer[1], "B:DispatchThink(edict:1) prev=1 status=1 orig=null over=null");
    // Once the outermost call is over the shared record is empty again, so code that runs between
    // calls finds no pointer to a finished call's values.
    EXPECT_EQ(PublicKorvGlobals.orig_ret, nullptr);
    EXPECT_EQ(PublicKorvGlobals.override_ret, nullptr);
    EXPECT_EQ(PublicKorvGlobals.status, MRES_UNSET);
}

// The game library calls the engine inside the real call of a game call;
// the outer call publishes its own state again to its post hooks.
TEST_F(Routing, PostHooksOfTheOuterCallSeeTheirOwnState) {
    // Gives the inner engine call status 4 while the outer call stands at 2 from B. If the inner
    // state leaked out, the post hooks below would show status=4.
    A().engine[KV_PRE][56] = hook(MRES_SUPERCEDE);  // the game's CVarRegister in GameDLLInit
    B().dll[KV_PRE][0] = hook(MRES_HANDLED);
    observe();
    engine().dll.pfnGameInit();
    Lines outer;
    for (const std::string &l : seen)
        if (l.find("GameDLLInit_Post") != std::string::npos)
            outer.push_back(l);
    EXPECT_EQ(outer, (Lines{"A:GameDLLInit_Post() prev=0 status=2 orig=null over=null",
                            "B:GameDLLInit_Post() prev=1 status=2 orig=null over=null",
                            "C:GameDLLInit_Post() prev=1 status=2 orig=null over=null"}));
}

// A hook loads a plug-in, as a console command that it runs would: the new
// plug-in's initialisation hook runs inside the load, and the hook that
// loaded it still finds its own code in the shared record afterwards.
TEST_F(Routing, PlugInLoadedInsideAHookLeavesThatHooksCodeInPlace) {
    host().hand_to_host(2);
    record(2).set_status(PL_VALID);
    record(2).action = PA_LOAD;
    A().dll[KV_PRE][1] = hook(MRES_SUPERCEDE, 5);
    A().dll[KV_PRE][1].nested = 1;
    A().nested = [] { RoutingHost::get().plugins[2].record->load(PT_ANYTIME); };
    EXPECT_EQ(engine().dll.pfnSpawn(engine().edict(1)), 5);
    EXPECT_EQ(C().dll[KV_PRE][0].calls, 1);  // its GameDLLInit, at the load
    EXPECT_EQ(host().game_calls(), Lines{});
}
