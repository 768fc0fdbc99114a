// The entity exports under the stand-in engine, which calls them by name in
// the host library as an engine calls a game library's entity functions.
// Each case runs an engine process of its own.
#include <gtest/gtest.h>

#include <string>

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

std::string debug(int level, const std::string &text) {
    return "[KORV] (debug:" + std::to_string(level) + ") " + text;
}

std::string korv_debug(int level) { return "cmd korv_debug " + std::to_string(level); }

}  // namespace

// ---- game entities ---------------------------------------------------------

struct LevelCase {
    int level;
    Lines lines;  // for two calls of weapon_ak47
};

class GameEntityLevels : public ::testing::TestWithParam<LevelCase> {};

TEST_P(GameEntityLevels, FirstCallLooksUpEveryCallLinksAndForwardsTheEntity) {
    GameDir dir;
    RunResult r = run_engine(dir, {korv_debug(GetParam().level), "entity weapon_ak47", "entity weapon_ak47", "quit"});
    EXPECT_EQ(entity_lines(r.log), GetParam().lines) << r.stderr_text;
    EXPECT_EQ(with_prefix(r.game_calls, "weapon_"),
              (Lines{"weapon_ak47(\"weapon_ak47\", edict:9)", "weapon_ak47(\"weapon_ak47\", edict:10)"}));
}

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

TEST(GameEntity, CreateInterfaceAndGetChaseOriginAreForwardedLikeEntities) {
    GameDir dir;
    RunResult r = run_engine(dir, {korv_debug(9), "entity CreateInterface", "entity GetChaseOrigin", "quit"});
    EXPECT_EQ(entity_lines(r.log),
              (Lines{debug(9, "Looking up game entity 'CreateInterface'"), debug(8, "Linking game entity 'CreateInterface'"),
                     debug(9, "Looking up game entity 'GetChaseOrigin'"), debug(8, "Linking game entity 'GetChaseOrigin'")}));
    EXPECT_EQ(with_prefix(r.game_calls, "CreateInterface"), Lines{"CreateInterface(\"CreateInterface\", edict:9)"});
    EXPECT_EQ(with_prefix(r.game_calls, "GetChaseOrigin"), Lines{"GetChaseOrigin(\"GetChaseOrigin\", edict:10)"});
}

// A name the game lacks is reported once, then costs nothing, and leaves the
// other exports working.
TEST(GameEntity, NameTheGameLacksIsReportedOnceThenSilent) {
    GameDir dir("cstrike", "full", "cs_i386.so");
    RunResult r = run_engine(dir, {korv_debug(9), "entity weapon_aug", "entity weapon_aug", "entity weapon_ak47",
                                   "entity weapon_aug", "quit"});
    EXPECT_EQ(entity_lines(r.log),
              (Lines{debug(9, "Looking up game entity 'weapon_aug'"),
                     "[KORV] ERROR: Couldn't find game entity 'weapon_aug' in game DLL 'cstrike'",
                     debug(9, "Looking up game entity 'weapon_ak47'"), debug(8, "Linking game entity 'weapon_ak47'")}));
    EXPECT_EQ(with_prefix(r.game_calls, "weapon_"), Lines{"weapon_ak47(\"weapon_ak47\", edict:11)"});
    EXPECT_EQ(r.status, 0);
}

TEST(GameEntity, NullPointerReachesTheGameUnchanged) {
    GameDir dir;
    RunResult r = run_engine(dir, {"entity worldspawn null", "entity info_player_start", "quit"});
    EXPECT_EQ(with_prefix(r.game_calls, "worldspawn"), Lines{"worldspawn(null)"});
    EXPECT_EQ(with_prefix(r.game_calls, "info_player_start"),
              Lines{"info_player_start(\"info_player_start\", edict:9)"});
}

TEST(GameEntity, LinkOutlastsAMapChange) {
    GameDir dir;
    RunResult r = run_engine(dir, {korv_debug(9), "entity weapon_ak47", "map c1a1", "entity weapon_ak47", "quit"});
    EXPECT_EQ(with_prefix(entity_lines(r.log), debug(9, "")), Lines{debug(9, "Looking up game entity 'weapon_ak47'")});
    EXPECT_EQ(with_prefix(r.game_calls, "weapon_ak47").size(), 2u);
}
