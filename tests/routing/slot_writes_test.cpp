// A plug-in keeps the tables its getters were handed, as real plug-ins do,
// and later writes a slot of one in place: from its own console command, or
// from a hook in the middle of a routed call. Every routed call sees the
// slot as the table holds it at that moment, under the stand-in engine.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "run_engine.h"

using namespace kvtest;

namespace {

// One routed call of each slot the fixture writes: the engine's StartFrame
// of the game, and the game's Time of the engine (slot 93).
const char *const kFrame = "frame";
const char *const kTime = "engcall 93";

struct SlotWriteCase {
    std::string name;
    std::string plugin;  // the fixture's file name without its suffix: what it does
    Lines steps;         // between start-up and quit
    Lines lines;         // what fx_slot and the slot's hooks log, in order
};

void PrintTo(const SlotWriteCase &c, std::ostream *os) { *os << c.name; }

// The hooks of the phases, in the order they run in one call.
Lines hooks(const std::string &slot, const Lines &phases, int n) {
    Lines out;
    for (const std::string &ph : phases)
        out.push_back("[FX] " + slot + " " + ph + " hook " + std::to_string(n));
    return out;
}

// No hook; two calls. Filled: three calls, each with hook 1. Replaced: two
// calls with hook 2. Cleared: two calls without a hook.
SlotWriteCase fill_replace_clear(const std::string &name, const std::string &plugin, const std::string &call,
                                 const std::string &slot, const Lines &phases) {
    SlotWriteCase c{name, plugin, {}, {}};
    auto calls = [&](int n, int hook) {
        for (int i = 0; i < n; i++) {
            c.steps.push_back(call);
            if (hook)
                for (const std::string &l : hooks(slot, phases, hook))
                    c.lines.push_back(l);
        }
    };
    auto command = [&](const std::string &what) {
        c.steps.push_back("cmd fx_slot " + what);
        c.lines.push_back("[FX] fx_slot " + what);
    };
    calls(2, 0);
    command("fill");
    calls(3, 1);
    command("replace");
    calls(2, 2);
    command("clear");
    calls(2, 0);
    return c;
}

Lines joined(std::initializer_list<Lines> parts) {
    Lines out;
    for (const Lines &p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

std::vector<SlotWriteCase> cases() {
    const Lines pre = {"pre"}, post = {"post"}, both = {"pre", "post"};
    return {
        fill_replace_clear("GamePre", "fx-inplace-get=GetEntityAPI2", kFrame, "StartFrame", pre),
        fill_replace_clear("GamePost", "fx-inplace-get=GetEntityAPI2_Post", kFrame, "StartFrame", post),
        fill_replace_clear("GameBothPhases", "fx-inplace-get=GetEntityAPI2,GetEntityAPI2_Post", kFrame, "StartFrame",
                           both),
        // The older getter takes the table it fills by pointer too.
        fill_replace_clear("GameOlderGetter", "fx-inplace-get=GetEntityAPI", kFrame, "StartFrame", pre),
        fill_replace_clear("EnginePre", "fx-inplace-get=GetEngineFunctions", kTime, "Time", pre),
        fill_replace_clear("EnginePost", "fx-inplace-get=GetEngineFunctions_Post", kTime, "Time", post),
        fill_replace_clear("EngineBothPhases", "fx-inplace-get=GetEngineFunctions,GetEngineFunctions_Post", kTime,
                           "Time", both),
        // One phase at a time, the other already hooked or already cleared.
        {"OnePhaseBesideTheOther",
         "fx-inplace-get=GetEntityAPI2,GetEntityAPI2_Post",
         {"cmd fx_slot fill post", kFrame, "cmd fx_slot fill pre", kFrame, "cmd fx_slot clear post", kFrame,
          "cmd fx_slot clear pre", kFrame},
         joined({{"[FX] fx_slot fill post"}, hooks("StartFrame", post, 1), {"[FX] fx_slot fill pre"},
                 hooks("StartFrame", both, 1), {"[FX] fx_slot clear post"}, hooks("StartFrame", pre, 1),
                 {"[FX] fx_slot clear pre"}})},
        // Hooks that the getters handed back, cleared later.
        {"ClearOfTheGettersHooks",
         "fx-inplace-filled-get=GetEntityAPI2,GetEngineFunctions_Post",
         {kFrame, kTime, "cmd fx_slot clear", kFrame, kTime},
         joined({hooks("StartFrame", pre, 1), hooks("Time", post, 1), {"[FX] fx_slot clear"}})},
        // The pre hook fills its own post slot: that post hook runs in the
        // call under way, and in every call after it.
        {"PreHookFillsItsGamePost",
         "fx-inplace-chain-get=GetEntityAPI2,GetEntityAPI2_Post",
         {kFrame, kFrame},
         joined({hooks("StartFrame", both, 1), hooks("StartFrame", both, 1)})},
        {"PreHookFillsItsEnginePost",
         "fx-inplace-chain-get=GetEngineFunctions,GetEngineFunctions_Post",
         {kTime, kTime},
         joined({hooks("Time", both, 1), hooks("Time", both, 1)})},
    };
}

size_t count_of(const Lines &v, const std::string &line) { return (size_t)std::count(v.begin(), v.end(), line); }

class SlotWrites : public ::testing::TestWithParam<SlotWriteCase> {};

TEST_P(SlotWrites, EveryCallSeesTheSlotAsTheTableHoldsIt) {
    const SlotWriteCase &c = GetParam();
    GameDir dir;
    dir.install(fixture_library("plugin"), "addons/" + c.plugin + KVT_SO);
    dir.write_ini(KVT_OS " addons/" + c.plugin + KVT_SO " Slots\n");
    Lines steps = c.steps;
    steps.push_back("quit");
    RunResult r = run_engine(dir, steps);
    ASSERT_EQ(r.status, 0) << r.stderr_text;
    ASSERT_EQ(with_prefix(r.log, "[KORV] dll: Loaded"),
              Lines{"[KORV] dll: Loaded plugin 'Slots': fixture v1.0 2026/01/02, the tests"});
    Lines seen;
    for (const std::string &l : with_prefix(r.log, "[FX] "))
        for (const char *mine : {"[FX] fx_slot ", "[FX] StartFrame ", "[FX] Time "})
            if (l.rfind(mine, 0) == 0)
                seen.push_back(l);
    EXPECT_EQ(seen, c.lines);
    // Every call was routed to the real function, hooked or not.
    EXPECT_EQ(count_of(r.game_calls, "StartFrame()"), count_of(c.steps, kFrame));
    EXPECT_EQ(count_of(r.calls, "Time()"), count_of(c.steps, kTime));
}

INSTANTIATE_TEST_SUITE_P(InPlace, SlotWrites, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<SlotWriteCase> &i) { return i.param.name; });

}  // namespace
