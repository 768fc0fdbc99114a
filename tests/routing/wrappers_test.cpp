// Every one of the 194 routing wrappers, from the row lists: with no plug-in
// the arguments and the result pass unchanged; a superseding pre hook keeps
// the real function from running and its value reaches the caller.
#include <gtest/gtest.h>

#include "game_support.h"
#include "log_korv.h"
#include "routing_host.h"
#include "slot_cases.h"

using namespace kvtest;

namespace {

const void *host_table(int table) {
    StandEngine &e = RoutingHost::get().engine();
    return table == 0 ? (const void *)&e.dll : (const void *)&e.newdll;
}

const void *game_table(int table) {
    RoutingHost &h = RoutingHost::get();
    return table == 0 ? (const void *)&h.game_dll : (const void *)&h.game_newdll;
}

HookControl &pre_hook(FixtureControl &c, const SlotCase &s) {
    return s.table == 0 ? c.dll[KV_PRE][s.idx] : s.table == 1 ? c.newdll[KV_PRE][s.idx] : c.engine[KV_PRE][s.idx];
}

Lines korv_lines(const Lines &log) { return with_prefix(log, "[KORV]"); }

bool is_refresh_line(const std::string &l) {
    for (const char *p : {"[KORV] ini: ", "[KORV] dll: ", "[KORV] ERROR: ini: ", "[KORV] ERROR: dll: "})
        if (l.rfind(p, 0) == 0)
            return true;
    return false;
}

// What the stand-in engine records for a slot with a format: the game's
// text, formatted, behind the format "%s".
std::string formatted_call(const SlotCase &c) {
    KnownArgs k;
    char text[64];
    snprintf(text, sizeof(text), "kv s%d %d%%\n", c.idx, c.idx);
    std::string line = c.idx == 41   ? call_text(c.slot_name, known_arg<edict_t *>(k, c.idx, 0), "%s", (const char *)text)
                       : c.idx == 61 ? call_text(c.slot_name, at_console, "%s", (const char *)text)
                                     : call_text(c.slot_name, (FILE *)nullptr, "%s", (const char *)text);
    line.pop_back();
    return line;
}

// The engine's record without the host's own log lines.
Lines calls_but_log(const Lines &calls) {
    Lines out;
    for (const std::string &l : calls)
        if (l.rfind("AlertMessage(5, \"[KORV]", 0) != 0)
            out.push_back(l);
    return out;
}

bool has_format(const SlotCase &c) { return c.table == 2 && (c.idx == 41 || c.idx == 61 || c.idx == 62); }

}  // namespace

class GameWrapper : public Routing, public ::testing::WithParamInterface<SlotCase> {};

// At korv_debug equal to the slot's level, its one line names the game
// library and the slot, so each slot of the table holds its own wrapper.
TEST_P(GameWrapper, WithoutPluginsPassesArgumentsAndResultUnchanged) {
    const SlotCase &c = GetParam();
    Plugins->endlist = 0;
    korv_debug.value = (float)c.level;
    std::string sent;
    std::string got = c.call(host_table(c.table), c.name, &sent);
    EXPECT_EQ(host().game_calls(), Lines{sent});
    // GameDLLInit's real call calls the engine, routed in turn, and
    // ServerDeactivate refreshes the plug-in list with lines of its own.
    Lines lines;
    for (const std::string &l : korv_lines(host().log()))
        if (l.find(") Calling engine:") == std::string::npos && !is_refresh_line(l))
            lines.push_back(l);
    EXPECT_EQ(lines, Lines{"[KORV] (debug:" + std::to_string(c.level) + ") Calling " KVT_VALVE_LIB ":" + c.name + "()"});
    host().mark();
    EXPECT_EQ(got, c.call(game_table(c.table), c.name, nullptr));  // the game's own answer
}

TEST_P(GameWrapper, SupersedingPreHookSkipsTheGameAndItsValueWins) {
    const SlotCase &c = GetParam();
    pre_hook(A(), c) = {MRES_SUPERCEDE, 3000.0 + c.idx, 0, nullptr, 0, 0};
    std::string got = c.call(host_table(c.table), c.name, nullptr);
    EXPECT_EQ(host().game_calls(), Lines{});
    EXPECT_EQ(got, c.hook_value(3000.0 + c.idx));
    EXPECT_EQ(pre_hook(B(), c).calls, 1);  // the walk goes on past a superseding hook
    Lines lines;
    for (const std::string &l : korv_lines(host().log()))
        if (!is_refresh_line(l))
            lines.push_back(l);
    EXPECT_EQ(lines, Lines{});
}

INSTANTIATE_TEST_SUITE_P(AllSlots, GameWrapper, ::testing::ValuesIn(game_cases()),
                         [](const auto &info) { return case_name(info.param); });

class EngineWrapper : public Routing, public ::testing::WithParamInterface<SlotCase> {};

TEST_P(EngineWrapper, WithoutPluginsPassesArgumentsAndResultUnchanged) {
    const SlotCase &c = GetParam();
    Plugins->endlist = 0;
    korv_debug.value = (float)c.level;
    engine().last_result = "none";
    std::string sent;
    std::string got = host().call_engine(c.idx, &sent);
    EXPECT_EQ(calls_but_log(host().calls()), Lines{has_format(c) ? formatted_call(c) : sent});
    EXPECT_EQ(got, c.has_result ? engine().last_result : "");
    EXPECT_EQ(korv_lines(host().log()),
              Lines{"[KORV] (debug:" + std::to_string(c.level) + ") Calling engine:" + c.name + "()"});
}

TEST_P(EngineWrapper, SupersedingPreHookSkipsTheEngineAndItsValueWins) {
    const SlotCase &c = GetParam();
    pre_hook(A(), c) = {MRES_SUPERCEDE, 3000.0 + c.idx, 0, nullptr, 0, 0};
    std::string got = host().call_engine(c.idx);
    EXPECT_EQ(host().calls(), Lines{});
    EXPECT_EQ(got, c.hook_value(3000.0 + c.idx));
    EXPECT_EQ(pre_hook(B(), c).calls, 1);
    EXPECT_EQ(korv_lines(host().log()), Lines{});
}

INSTANTIATE_TEST_SUITE_P(AllSlots, EngineWrapper, ::testing::ValuesIn(engine_cases()),
                         [](const auto &info) { return case_name(info.param); });
