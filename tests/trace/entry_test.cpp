// kv_trace's entry points, getters and hooks called directly, as a host
// calls them, against the stand-in engine's table in this process.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>

#include "korv_api.h"
#include "run_engine.h"
#include "stand_engine.h"

using namespace kvtest;

namespace {

TEST(TraceExports, ExactlyTheEntryPointsAndTheEightGetters) {
    std::string cmd = std::string("nm -D --defined-only '") + KV_TRACE_LIBRARY + "'";
    FILE *p = popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::set<std::string> names;
    char line[512];
    while (fgets(line, sizeof(line), p)) {
        char type = 0, name[400] = "";
        if (sscanf(line, "%*s %c %399s", &type, name) == 2)
            names.insert(name);
    }
    ASSERT_EQ(pclose(p), 0);
    EXPECT_EQ(names, (std::set<std::string>{"GiveFnptrsToDll", "Korv_Query", "Korv_Attach", "Korv_Detach",
                                            "GetEntityAPI", "GetEntityAPI_Post", "GetEntityAPI2", "GetEntityAPI2_Post",
                                            "GetNewDLLFunctions", "GetNewDLLFunctions_Post", "GetEngineFunctions",
                                            "GetEngineFunctions_Post"}));
}

// One engine and one open library for the whole program: the engine keeps
// the plug-in's variable records once registered, so the library stays.
class TraceEntry : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (engine_)
            return;  // the suites derived from this one share it
        log_ = open_memstream(&log_buf_, &log_len_);
        EngineOptions o;
        o.log = log_;
        engine_ = new StandEngine(o);
        lib_ = dlopen(KV_TRACE_LIBRARY, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(lib_, nullptr) << dlerror();
        auto give = reinterpret_cast<GIVE_ENGINE_FUNCTIONS_FN>(dlsym(lib_, "GiveFnptrsToDll"));
        ASSERT_NE(give, nullptr);
        give(&engine_->funcs, &engine_->globals);
    }

    void SetUp() override {
        raw_log();
        set_developer(0);
    }

    template <typename F>
    static F fn(const char *name) {
        return reinterpret_cast<F>(dlsym(lib_, name));
    }

    static void set_developer(float v) { engine_->funcs.pfnCVarSetFloat("developer", v); }

    std::string raw_log() {
        fflush(log_);
        std::string text(log_buf_ + log_read_, log_len_ - log_read_);
        log_read_ = log_len_;
        return text;
    }

    // Attached with globals of the test's own, its tables fetched.
    void attach() {
        KORV_FUNCTIONS table = {};
        ASSERT_EQ(fn<KORV_ATTACH_FN>("Korv_Attach")(PT_ANYTIME, &table, &globals_), 1);
        int v = ENTITY_API_VERSION;
        ASSERT_EQ(table.pfnGetEntityAPI2(&dll_, &v), 1);
        ASSERT_EQ(table.pfnGetEntityAPI2_Post(&dll_post_, &v), 1);
        v = NEWAPI_VERSION;
        ASSERT_EQ(table.pfnGetNewDLLFunctions(&newdll_, &v), 1);
        ASSERT_EQ(table.pfnGetNewDLLFunctions_Post(&newdll_post_, &v), 1);
        v = ENGINE_API_VERSION;
        ASSERT_EQ(table.pfnGetEngineFunctions(&eng_, &v), 1);
        ASSERT_EQ(table.pfnGetEngineFunctions_Post(&eng_post_, &v), 1);
        raw_log();
    }

    static StandEngine *engine_;
    static void *lib_;
    static FILE *log_;
    static char *log_buf_;
    static size_t log_len_, log_read_;

    korv_globals_t globals_ = {};
    DLL_FUNCTIONS dll_ = {}, dll_post_ = {};
    NEW_DLL_FUNCTIONS newdll_ = {}, newdll_post_ = {};
    enginefuncs_t eng_ = {}, eng_post_ = {};
};

StandEngine *TraceEntry::engine_ = nullptr;
void *TraceEntry::lib_ = nullptr;
FILE *TraceEntry::log_ = nullptr;
char *TraceEntry::log_buf_ = nullptr;
size_t TraceEntry::log_len_ = 0, TraceEntry::log_read_ = 0;

// The host's version as the plug-in judges it.
struct QueryCase {
    const char *name, *ifvers;
    int result;
    std::string log;
};

class TraceQuery : public TraceEntry, public ::testing::WithParamInterface<QueryCase> {};

TEST_P(TraceQuery, VersionRule) {
    plugin_info_t *info = nullptr;
    EXPECT_EQ(fn<KORV_QUERY_FN>("Korv_Query")(GetParam().ifvers, &info), GetParam().result);
    ASSERT_NE(info, nullptr);  // handed over whatever the answer
    EXPECT_STREQ(info->ifvers, "5:1");
    EXPECT_EQ(raw_log(), GetParam().log);
}

#define MISMATCH(v) "[QuarvLog] ERROR: korv-interface version mismatch; requested=" v " ours=5:1\n"
const QueryCase kQueryCases[] = {
    {"Same", "5:1", 1, ""},
    {"NewerMinor", "5:2", 1,
     MISMATCH("5:2") "[QuarvLog] korvane version is newer than expected; consider finding a newer version of this "
                     "plugin\n"},
    {"OlderMinor", "5:0", 0, MISMATCH("5:0") "[QuarvLog] ERROR: korvane version is too old for this plugin; update korvane\n"},
    {"OlderMajor", "4:9", 0, MISMATCH("4:9") "[QuarvLog] ERROR: korvane version is too old for this plugin; update korvane\n"},
    {"NewerMajor", "6:1", 0,
     MISMATCH("6:1") "[QuarvLog] ERROR: korvane version is incompatible with this plugin; please find a newer "
                     "version of this plugin\n"},
    {"SameNumbersOtherText", "05:01", 1,
     MISMATCH("05:01") "[QuarvLog] unexpected version comparision; korvvers=05:01, mmajor=5, mminor=1; "
                       "plugvers=5:1, pmajor=5, pminor=1\n"},
    {"NoNumber", "new", 0, MISMATCH("new") "[QuarvLog] ERROR: korvane version is too old for this plugin; update korvane\n"},
};
#undef MISMATCH

INSTANTIATE_TEST_SUITE_P(Query, TraceQuery, ::testing::ValuesIn(kQueryCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(TraceEntry, DeveloperLinesOfTheQuery) {
    set_developer(1);
    plugin_info_t *info = nullptr;
    EXPECT_EQ(fn<KORV_QUERY_FN>("Korv_Query")("5:1", &info), 1);
    EXPECT_EQ(raw_log(), "[QuarvLog] dev: called: Korv_Query; version=5:1, ours=5:1\n"
                         "[QuarvLog] dev: url=no public web address logtag=QuarvLog\n");
    set_developer(0.5f);  // cut toward zero
    EXPECT_EQ(fn<KORV_QUERY_FN>("Korv_Query")("5:1", &info), 1);
    EXPECT_EQ(raw_log(), "");
}

TEST_F(TraceEntry, AttachRefusesWithoutTouchingTheTable) {
    auto attach_fn = fn<KORV_ATTACH_FN>("Korv_Attach");
    KORV_FUNCTIONS table = {};
    EXPECT_EQ(attach_fn(PT_ANYPAUSE, &table, &globals_), 0);
    EXPECT_EQ(raw_log(), "[QuarvLog] ERROR: Can't load plugin right now\n");
    EXPECT_EQ(table.pfnGetEntityAPI2, nullptr);
    EXPECT_EQ(attach_fn(PT_ANYTIME, nullptr, nullptr), 0);
    EXPECT_EQ(raw_log(), "[QuarvLog] ERROR: Korv_Attach called with null pMGlobals\n");
    EXPECT_EQ(attach_fn(PT_ANYTIME, nullptr, &globals_), 0);
    EXPECT_EQ(raw_log(), "[QuarvLog] ERROR: Korv_Attach called with null pFunctionTable\n");
}

TEST_F(TraceEntry, AttachFillsAllEightGettersAndPresetsTheDebugVariableForDevelopers) {
    set_developer(1);
    KORV_FUNCTIONS table = {};
    EXPECT_EQ(fn<KORV_ATTACH_FN>("Korv_Attach")(PT_STARTUP, &table, &globals_), 1);
    EXPECT_EQ((void *)table.pfnGetEntityAPI, dlsym(lib_, "GetEntityAPI"));
    EXPECT_EQ((void *)table.pfnGetEntityAPI_Post, dlsym(lib_, "GetEntityAPI_Post"));
    EXPECT_EQ((void *)table.pfnGetEntityAPI2, dlsym(lib_, "GetEntityAPI2"));
    EXPECT_EQ((void *)table.pfnGetEntityAPI2_Post, dlsym(lib_, "GetEntityAPI2_Post"));
    EXPECT_EQ((void *)table.pfnGetNewDLLFunctions, dlsym(lib_, "GetNewDLLFunctions"));
    EXPECT_EQ((void *)table.pfnGetNewDLLFunctions_Post, dlsym(lib_, "GetNewDLLFunctions_Post"));
    EXPECT_EQ((void *)table.pfnGetEngineFunctions, dlsym(lib_, "GetEngineFunctions"));
    EXPECT_EQ((void *)table.pfnGetEngineFunctions_Post, dlsym(lib_, "GetEngineFunctions_Post"));
    EXPECT_EQ(engine_->funcs.pfnCVarGetFloat("trace_debug"), 3.0f);
    EXPECT_EQ(raw_log(), "[QuarvLog] Quarvel v0.90, 2001/02/04\n"
                         "[QuarvLog] the Korvane developers <korvane@localhost>\n"
                         "[QuarvLog]    no public web address\n");
}

TEST_F(TraceEntry, DetachAgreesUnlessTooLateAndNotForced) {
    auto detach_fn = fn<KORV_DETACH_FN>("Korv_Detach");
    EXPECT_EQ(detach_fn(PT_ANYTIME, PNL_COMMAND), 1);
    EXPECT_EQ(detach_fn(PT_ANYPAUSE, PNL_COMMAND), 1);
    EXPECT_EQ(raw_log(), "");
    EXPECT_EQ(detach_fn((PLUG_LOADTIME)5, PNL_COMMAND), 0);
    EXPECT_EQ(raw_log(), "[QuarvLog] ERROR: Can't unload plugin right now\n");
    EXPECT_EQ(detach_fn((PLUG_LOADTIME)5, PNL_CMD_FORCED), 1);
}

TEST_F(TraceEntry, GettersFollowTheTableGetterRule) {
    DLL_FUNCTIONS table = {};
    int v = 139;
    EXPECT_EQ(fn<GETENTITYAPI2_FN>("GetEntityAPI2")(&table, &v), 0);
    EXPECT_EQ(v, 140);
    EXPECT_EQ(table.pfnGameInit, nullptr);
    EXPECT_EQ(raw_log(), "[QuarvLog] ERROR: GetEntityAPI2 version mismatch; requested=139 ours=140\n");
    EXPECT_EQ(fn<GETENTITYAPI2_FN>("GetEntityAPI2")(&table, &v), 1);
    EXPECT_NE(table.pfnGameInit, nullptr);
    EXPECT_NE(table.pfnAllowLagCompensation, nullptr);

    EXPECT_EQ(fn<GETENTITYAPI_FN>("GetEntityAPI_Post")(&table, 139), 0);
    EXPECT_EQ(raw_log(), "[QuarvLog] ERROR: GetEntityAPI_Post version mismatch; requested=139 ours=140\n");

    v = 1;
    EXPECT_EQ(fn<GETNEWDLLFUNCTIONS_FN>("GetNewDLLFunctions")(nullptr, &v), 0);
    EXPECT_EQ(v, 1);
    EXPECT_EQ(raw_log(), "[QuarvLog] ERROR: GetNewDLLFunctions called with null pNewFunctionTable\n");

    enginefuncs_t eng = {};
    v = 137;
    EXPECT_EQ(fn<GET_ENGINE_FUNCTIONS_FN>("GetEngineFunctions_Post")(&eng, &v), 0);
    EXPECT_EQ(v, 138);
    EXPECT_EQ(raw_log(), "[QuarvLog] ERROR: GetEngineFunctions_Post version mismatch; requested=137 ours=138\n");
    // No version to compare and nowhere to write ours.
    EXPECT_EQ(fn<GET_ENGINE_FUNCTIONS_FN>("GetEngineFunctions")(&eng, nullptr), 0);
    EXPECT_EQ(raw_log(), "[QuarvLog] ERROR: GetEngineFunctions called with null interfaceVersion\n");
    EXPECT_EQ(eng.pfnPrecacheModel, nullptr);

    set_developer(1);
    v = 138;
    EXPECT_EQ(fn<GET_ENGINE_FUNCTIONS_FN>("GetEngineFunctions")(&eng, &v), 1);
    EXPECT_EQ(raw_log(), "[QuarvLog] dev: called: GetEngineFunctions; version=138\n");
    for (size_t i = 0; i < sizeof(eng) / sizeof(void *); ++i)
        EXPECT_NE(reinterpret_cast<void **>(&eng)[i], nullptr) << "engine slot " << i;
}

// Neutral values and result texts, with the call's result where the host
// would put it: the real result, or a superseding hook's.
TEST_F(TraceEntry, HooksReportIgnoredAndReturnTheirNeutralValues) {
    attach();
    globals_.mres = MRES_UNSET;
    EXPECT_STREQ(dll_.pfnGetGameDescription(), "");
    EXPECT_EQ(globals_.mres, MRES_IGNORED);
    EXPECT_EQ(dll_.pfnClientConnect(nullptr, "a", "b", nullptr), 1);
    EXPECT_EQ(dll_.pfnPM_FindTextureType(nullptr), 0);
    EXPECT_EQ(dll_.pfnInconsistentFile(nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(dll_.pfnGetWeaponData(nullptr, nullptr), 1);
    EXPECT_EQ(dll_.pfnAllowLagCompensation(), 1);
    EXPECT_EQ(newdll_.pfnShouldCollide(nullptr, nullptr), 1);
    EXPECT_EQ(dll_.pfnSpawn(nullptr), 0);
    EXPECT_EQ(eng_.pfnCmd_Args(), nullptr);
    EXPECT_EQ(eng_.pfnVecToYaw(nullptr), 0.0f);

    qboolean accepted = 1;
    globals_.orig_ret = &accepted;
    globals_.mres = MRES_UNSET;
    EXPECT_EQ(dll_post_.pfnClientConnect(nullptr, "a", "b", nullptr), 1);
    EXPECT_EQ(globals_.mres, MRES_IGNORED);
    const char *desc = "Stand-in";
    globals_.orig_ret = &desc;
    EXPECT_STREQ(dll_post_.pfnGetGameDescription(), "");
    int ret = 0;
    globals_.orig_ret = &ret;
    EXPECT_EQ(dll_post_.pfnPM_FindTextureType(nullptr), ' ');
    EXPECT_EQ(dll_post_.pfnInconsistentFile(nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(raw_log(), "");  // nothing traced
}

struct PostCase {
    const char *name, *command;
    std::string line;
};

class TracePost : public TraceEntry, public ::testing::WithParamInterface<PostCase> {};

TEST_P(TracePost, ShowsTheResultItIsGiven) {
    attach();
    engine_->console_command(GetParam().command);
    raw_log();
    int spawn = -1, argc = 3, conn = 0, incons = 1;
    float rnd = 0.25f;
    const char *null_text = nullptr;
    const char *desc = "Stand-in Deathmatch";
    char reason[] = "full", message[] = "bad file";
    const std::string which = GetParam().name;
    if (which == "SupersededSpawn") {
        globals_.orig_ret = &spawn;
        dll_post_.pfnSpawn(nullptr);
    } else if (which == "SupersededArgc") {
        globals_.orig_ret = &argc;
        eng_post_.pfnCmd_Argc();
    } else if (which == "RandomFloat") {
        globals_.orig_ret = &rnd;
        eng_post_.pfnRandomFloat(0, 1);
    } else if (which == "NullText") {
        globals_.orig_ret = &null_text;
        eng_post_.pfnCmd_Args();
    } else if (which == "Refused") {
        globals_.orig_ret = &conn;
        dll_post_.pfnClientConnect(nullptr, "a", "b", reason);
    } else if (which == "Description") {
        globals_.orig_ret = &desc;
        dll_post_.pfnGetGameDescription();
    } else if (which == "Inconsistent") {
        globals_.orig_ret = &incons;
        dll_post_.pfnInconsistentFile(nullptr, "x.wad", message);
    }
    EXPECT_EQ(raw_log(), GetParam().line);
    engine_->console_command(std::string("un") + GetParam().command);
    raw_log();
}

const PostCase kPostCases[] = {
    {"SupersededSpawn", "trace DispatchSpawn", "[QuarvLog] dllapi(9): called: DispatchSpawn_Post; returning -1\n"},
    {"SupersededArgc", "trace Cmd_Argc", "[QuarvLog] engine(13): called: Cmd_Argc_Post; returning 3\n"},
    {"RandomFloat", "trace RandomFloat", "[QuarvLog] engine(14): called: RandomFloat_Post; returning 0.250000\n"},
    {"NullText", "trace Cmd_Args", "[QuarvLog] engine(13): called: Cmd_Args_Post; returning (null)\n"},
    {"Refused", "trace ClientConnect", "[QuarvLog] dllapi(3): called: ClientConnect_Post; returning 0, reason=full\n"},
    {"Description", "trace GetGameDescription",
     "[QuarvLog] dllapi(9): called: GetGameDescription_Post; returning Stand-in Deathmatch\n"},
    {"Inconsistent", "trace InconsistentFile",
     "[QuarvLog] dllapi(3): called: InconsistentFile_Post; returning 1, message=bad file\n"},
};

INSTANTIATE_TEST_SUITE_P(Post, TracePost, ::testing::ValuesIn(kPostCases),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
