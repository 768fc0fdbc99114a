// kv_trace's entry points, getters and hooks called directly, as a host
// calls them, against the stand-in engine's table in this process.
#include <gtest/gtest.h>


#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>

#include "korv_api.h"
#include "run_engine.h"
#include "stand_engine.h"

using namespace kvtest;

namespace {

// The two sets are compared for equality, so an extra exported symbol fails this test just as a
// missing one does. An entry point added to or removed from the library has to be changed in the
// expected list too. The symbol's type is read but not compared.
TEST(TraceExports, ExactlyTheEntryPointsAndTheEightGetters) {
    std::set<std::string> names;
    for (const auto &[name, type] : exported_symbols(KV_TRACE_LIBRARY))
        names.insert(name);
    std::set<std::string> expected = {"GiveFnptrsToDll", "Korv_Query", "Korv_Attach", "Korv_Detach",
                                      "GetEntityAPI", "GetEntityAPI_Post", "GetEntityAPI2", "GetEntityAPI2_Post",
                                      "GetNewDLLFunctions", "GetNewDLLFunctions_Post", "GetEngineFunctions",
                                      "GetEngineFunctions_Post"};
    // The first character decides: an alias that is not empty is one more name the library must
    // export, and an empty one adds nothing, since an empty name in the set could match no symbol.
    if (*KVT_ENTRY_ALIAS)
        expected.insert(KVT_ENTRY_ALIAS);
    EXPECT_EQ(names, expected);
}

class TraceEntry;
// Gives the free helpers and the lambdas of the case tables a way to the shared engine. They are
// not members of the fixture, and its engine pointer is protected.
StandEngine *engine_of_test();

// The hook tables as the host would hold them after the attach.
struct Hooks {
    // Korv_Attach receives the address of this member, and the hooks then write mres and read
    // orig_ret through it. It must therefore outlive the attach, and a reset has to assign in
    // place so that the address stays the same.
    korv_globals_t globals = {};
    DLL_FUNCTIONS dll = {}, dll_post = {};
    NEW_DLL_FUNCTIONS newdll = {}, newdll_post = {};
    enginefuncs_t eng = {}, eng_post = {};
};
// It has static storage because the case tables hold plain function pointers: a lambda that
// converts to one can capture nothing and can reach the tables only through a global.
Hooks hooks;

// One engine and one open library for the whole program: the engine keeps
// the plug-in's variable records once registered, so the library stays.
class TraceEntry : public ::testing::Test {
protected:
    // GoogleTest runs this once for each suite, so also for TraceQuery and TraceText, which
    // inherit it. The pointer test turns those later calls into no-ops; without it a second engine
    // would be made and the library given its functions and globals in place of the first one's.
    static void SetUpTestSuite() {
        if (engine_)
            return;  // the suites derived from this one share it
        // The capture comes first because the engine takes its log file when it is constructed.
        // GiveFnptrsToDll then comes before any other entry point, as the plug-in logs and reads
        // variables through the functions it is handed there.
        log_ = new Capture();
        EngineOptions o;
        o.log = log_->file();
        engine_ = new StandEngine(o);
        lib_ = open_library(KV_TRACE_LIBRARY);
        ASSERT_NE(lib_, nullptr) << library_error();
        auto give = reinterpret_cast<GIVE_ENGINE_FUNCTIONS_FN>(library_symbol(lib_, "GiveFnptrsToDll"));
        ASSERT_NE(give, nullptr);
        // Called as the engine calls it: the stack must come back in place.
        ASSERT_TRUE(call_engine_entry(reinterpret_cast<void *>(give), &engine_->funcs, &engine_->globals));
    }

    // Tests share the engine, so what one leaves behind reaches the next. Unread log text is
    // dropped, and developer goes back to 0 because some tests end with it at 1, which would add
    // "dev:" lines to logs that are compared whole.
    void SetUp() override {
        raw_log();
        set_developer(0);
    }

    // The caller states the entry's signature as F, and the cast checks nothing: a type that does
    // not match the exported function compiles and then fails when it is called.
    template <typename F>
    static F fn(const char *name) {
        return reinterpret_cast<F>(library_symbol(lib_, name));
    }

public:
    static StandEngine *engine() { return engine_; }

protected:
    // The variable is set through the engine's own function table, the same table whose address
    // the plug-in was given, so the next entry point that reads it sees the new value.
    static void set_developer(float v) { engine_->funcs.pfnCVarSetFloat("developer", v); }

    // Returns what was logged since the last call and moves the mark to the end. With 40
    // characters read and 100 in the log, it gives characters 40 to 99 and sets the mark to 100. A
    // call whose result is ignored just discards the pending text. The log must only grow, since
    // substr throws when its start lies past the end.
    std::string raw_log() {
        std::string all = log_->text();
        std::string text = all.substr(log_read_);
        log_read_ = all.size();
        return text;
    }

    // Attached with globals of the test's own, its tables fetched.
    void attach() {
        // Clearing the tables first makes each test start from null slots, an unset orig_ret and
        // the globals' initial mres. It also has to come before the attach, which takes the
        // address of the globals.
        hooks = Hooks{};
        KORV_FUNCTIONS table = {};
        ASSERT_EQ(fn<KORV_ATTACH_FN>("Korv_Attach")(PT_ANYTIME, &table, &hooks.globals), 1);
        // One variable serves three interfaces in turn and must be set to each one's version
        // before its getters are called. It goes by address because a getter that disagrees
        // returns 0 and writes its own version there.
        int v = ENTITY_API_VERSION;
        ASSERT_EQ(table.pfnGetEntityAPI2(&hooks.dll, &v), 1);
        ASSERT_EQ(table.pfnGetEntityAPI2_Post(&hooks.dll_post, &v), 1);
        v = NEWAPI_VERSION;
        ASSERT_EQ(table.pfnGetNewDLLFunctions(&hooks.newdll, &v), 1);
        ASSERT_EQ(table.pfnGetNewDLLFunctions_Post(&hooks.newdll_post, &v), 1);
        v = ENGINE_API_VERSION;
        ASSERT_EQ(table.pfnGetEngineFunctions(&hooks.eng, &v), 1);
        ASSERT_EQ(table.pfnGetEngineFunctions_Post(&hooks.eng_post, &v), 1);
        // Drops the banner that a successful attach prints, so that a test reading the log next
        // sees the output of its own calls alone.
        raw_log();
    }

    static StandEngine *engine_;
    static void *lib_;
    static Capture *log_;
    // Static like the capture it is an offset into: GoogleTest builds a new fixture object for
    // each test, and a mark that began at 0 again would return the text of all earlier tests.
    static size_t log_read_;

    // For tests that call Korv_Attach themselves and run no hook afterwards. It dies with the
    // fixture object, so a test that goes on to call hooks must use attach(), which binds the
    // plug-in to the lasting globals instead.
    korv_globals_t globals_ = {};
};

StandEngine *TraceEntry::engine_ = nullptr;
StandEngine *engine_of_test() { return TraceEntry::engine(); }
void *TraceEntry::lib_ = nullptr;
Capture *TraceEntry::log_ = nullptr;
size_t TraceEntry::log_read_ = 0;

// The host's version as the plug-in judges it.
struct QueryCase {
    // The name becomes part of the test's name, so it must be unique in the table and made of
    // letters, digits or underscores. The second string is the interface version the host claims
    // to have.
    const char *name, *ifvers;
    int result;
    std::string log;
};

// TraceEntry has no parameter of its own, so the parameter interface is mixed in beside it. The
// suite thus keeps the shared engine and library and still runs once per case.
class TraceQuery : public TraceEntry, public ::testing::WithParamInterface<QueryCase> {};

TEST_P(TraceQuery, VersionRule) {
    // It starts as null so that the check below proves the query filled it in, refusals included.
    plugin_info_t *info = nullptr;
    EXPECT_EQ(fn<KORV_QUERY_FN>("Korv_Query")(GetParam().ifvers, &info), GetParam().result);
    ASSERT_NE(info, nullptr);  // handed over whatever the answer
    EXPECT_STREQ(info->ifvers, "5:1");
    EXPECT_EQ(raw_log(), GetParam().log);
}

// The pieces join as adjacent string literals, so the argument has to be a literal too.
// MISMATCH("5:2") gives the line ending in "requested=5:2 ours=5:1".
#define MISMATCH(v) "[QuarvLog] ERROR: korv-interface version mismatch; requested=" v " ours=5:1\n"
// Equal text is accepted silently. Any other text logs the mismatch first, and then the numbers
// decide, major before minor: 4:9 is too old although 9 is above 1, 6:1 is incompatible, 5:0 is
// too old, and 5:2 is accepted with a hint. 05:01 has the same numbers in other text, so it passes
// with a note of both readings. Text without a number is refused as too old.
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

// The case's name replaces the index in the test's name, as in
// Query/TraceQuery.VersionRule/OlderMinor, so a failure or a filter points at the row.
INSTANTIATE_TEST_SUITE_P(Query, TraceQuery, ::testing::ValuesIn(kQueryCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(TraceEntry, DeveloperLinesOfTheQuery) {
    // With developer on, the query reports both versions even though they agree; with it off, the
    // same call logs nothing, as the "Same" case shows.
    set_developer(1);
    plugin_info_t *info = nullptr;
    EXPECT_EQ(fn<KORV_QUERY_FN>("Korv_Query")("5:1", &info), 1);
    EXPECT_EQ(raw_log(), "[QuarvLog] dev: called: Korv_Query; version=5:1, ours=5:1\n"
                         "[QuarvLog] dev: url=no public web address logtag=QuarvLog\n");
    set_developer(0.5f);  // cut toward zero
    EXPECT_EQ(fn<KORV_QUERY_FN>("Korv_Query")("5:1", &info), 1);
    EXPECT_EQ(raw_log(), "");
}

// Each refusal logs one line with its own reason and returns 0. The later calls pass a phase that
// attaching accepts, so the null pointer is what gets refused there.
TEST_F(TraceEntry, AttachRefusesWithoutTouchingTheTable) {
    auto attach_fn = fn<KORV_ATTACH_FN>("Korv_Attach");
    KORV_FUNCTIONS table = {};
    EXPECT_EQ(attach_fn(PT_ANYPAUSE, &table, &globals_), 0);
    EXPECT_EQ(raw_log(), "[QuarvLog] ERROR: Can't load plugin right now\n");
    EXPECT_EQ(table.pfnGetEntityAPI2, nullptr);
    // With both pointers null the message names pMGlobals, which fixes the order of the two
    // checks: the globals come before the function table.
    EXPECT_EQ(attach_fn(PT_ANYTIME, nullptr, nullptr), 0);
    EXPECT_EQ(raw_log(), "[QuarvLog] ERROR: Korv_Attach called with null pMGlobals\n");
    EXPECT_EQ(attach_fn(PT_ANYTIME, nullptr, &globals_), 0);
    EXPECT_EQ(raw_log(), "[QuarvLog] ERROR: Korv_Attach called with null pFunctionTable\n");
}

TEST_F(TraceEntry, AttachFillsAllEightGettersAndPresetsTheDebugVariableForDevelopers) {
    set_developer(1);
    KORV_FUNCTIONS table = {};
    // PT_STARTUP is accepted here and PT_ANYTIME in attach(), whereas PT_ANYPAUSE is refused.
    EXPECT_EQ(fn<KORV_ATTACH_FN>("Korv_Attach")(PT_STARTUP, &table, &globals_), 1);
    // Comparing with the exported addresses catches what a test for null would miss, such as a
    // getter stored in its _Post twin's slot.
    EXPECT_EQ((void *)table.pfnGetEntityAPI, library_symbol(lib_, "GetEntityAPI"));
    EXPECT_EQ((void *)table.pfnGetEntityAPI_Post, library_symbol(lib_, "GetEntityAPI_Post"));
    EXPECT_EQ((void *)table.pfnGetEntityAPI2, library_symbol(lib_, "GetEntityAPI2"));
    EXPECT_EQ((void *)table.pfnGetEntityAPI2_Post, library_symbol(lib_, "GetEntityAPI2_Post"));
    EXPECT_EQ((void *)table.pfnGetNewDLLFunctions, library_symbol(lib_, "GetNewDLLFunctions"));
    EXPECT_EQ((void *)table.pfnGetNewDLLFunctions_Post, library_symbol(lib_, "GetNewDLLFunctions_Post"));
    EXPECT_EQ((void *)table.pfnGetEngineFunctions, library_symbol(lib_, "GetEngineFunctions"));
    EXPECT_EQ((void *)table.pfnGetEngineFunctions_Post, library_symbol(lib_, "GetEngineFunctions_Post"));
    EXPECT_EQ(engine_->funcs.pfnCVarGetFloat("trace_debug"), 3.0f);
    // The whole log is compared, so this also shows that attaching with developer on prints the
    // banner and no "dev:" line.
    EXPECT_EQ(raw_log(), "[QuarvLog] Quarvel v0.90, 2001/02/04\n"
                         "[QuarvLog] the Korvane developers <korvane@localhost>\n"
                         "[QuarvLog]    no public web address\n");
}

// Detaching is allowed in PT_ANYPAUSE, a phase in which attaching is refused. The phase that is
// too late for it logs an error and returns 0, and the forced reason overrides that same phase.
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
    // One below the plug-in's 140. The getter returns 0, leaves the table empty and writes 140
    // into v, so the second call with the same variable succeeds.
    int v = 139;
    EXPECT_EQ(fn<GETENTITYAPI2_FN>("GetEntityAPI2")(&table, &v), 0);
    EXPECT_EQ(v, 140);
    EXPECT_EQ(table.pfnGameInit, nullptr);
    EXPECT_EQ(raw_log(), "[QuarvLog] ERROR: GetEntityAPI2 version mismatch; requested=139 ours=140\n");
    EXPECT_EQ(fn<GETENTITYAPI2_FN>("GetEntityAPI2")(&table, &v), 1);
    EXPECT_NE(table.pfnGameInit, nullptr);
    EXPECT_NE(table.pfnAllowLagCompensation, nullptr);

    // This older getter takes the version by value, so a mismatch can be logged but the caller is
    // not told the right number through its argument.
    EXPECT_EQ(fn<GETENTITYAPI_FN>("GetEntityAPI_Post")(&table, 139), 0);
    EXPECT_EQ(raw_log(), "[QuarvLog] ERROR: GetEntityAPI_Post version mismatch; requested=139 ours=140\n");

    // With a null table the getter reports the pointer and leaves the caller's version at 1.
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
    // The same table went through the version mismatch and the null version above, and its first
    // checked slot is still null: a refused request fills in nothing.
    EXPECT_EQ(eng.pfnPrecacheModel, nullptr);

    set_developer(1);
    v = 138;
    EXPECT_EQ(fn<GET_ENGINE_FUNCTIONS_FN>("GetEngineFunctions")(&eng, &v), 1);
    EXPECT_EQ(raw_log(), "[QuarvLog] dev: called: GetEngineFunctions; version=138\n");
    // A hook for every routed slot; none for the slots the host only passes on.
    for (size_t i = 0; i < sizeof(eng) / sizeof(void *); ++i) {
        // The table is read as an array of pointers, with the slot count taken from its size, so
        // each member must be pointer-sized. A slot below KV_ENGINE_ROUTED without a hook would go
        // untraced, and the loop names its index.
        if (i < KV_ENGINE_ROUTED)
            EXPECT_NE(reinterpret_cast<void **>(&eng)[i], nullptr) << "engine slot " << i;
        else
            EXPECT_EQ(reinterpret_cast<void **>(&eng)[i], nullptr) << "engine slot " << i;
    }
}

// Neutral values and result texts, with the call's result where the host
// would put it: the real result, or a superseding hook's.
TEST_F(TraceEntry, HooksReportIgnoredAndReturnTheirNeutralValues) {
    attach();
    // Set to another value first, so that the MRES_IGNORED below can only have been written by the
    // hook.
    hooks.globals.mres = MRES_UNSET;
    EXPECT_STREQ(hooks.dll.pfnGetGameDescription(), "");
    EXPECT_EQ(hooks.globals.mres, MRES_IGNORED);
    EXPECT_EQ(hooks.dll.pfnClientConnect(nullptr, "a", "b", nullptr), 1);
    EXPECT_EQ(hooks.dll.pfnPM_FindTextureType(nullptr), 0);
    EXPECT_EQ(hooks.dll.pfnInconsistentFile(nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(hooks.dll.pfnGetWeaponData(nullptr, nullptr), 1);
    EXPECT_EQ(hooks.dll.pfnAllowLagCompensation(), 1);
    EXPECT_EQ(hooks.newdll.pfnShouldCollide(nullptr, nullptr), 1);
    EXPECT_EQ(hooks.dll.pfnSpawn(nullptr), 0);
    EXPECT_EQ(hooks.eng.pfnCmd_Args(), nullptr);
    EXPECT_EQ(hooks.eng.pfnVecToYaw(nullptr), 0.0f);

    // A post hook reads the call's result through orig_ret, so the variable behind it must have
    // the type that call returns: qboolean here, a pointer to text for the description, an int
    // after that.
    qboolean accepted = 1;
    hooks.globals.orig_ret = &accepted;
    hooks.globals.mres = MRES_UNSET;
    EXPECT_EQ(hooks.dll_post.pfnClientConnect(nullptr, "a", "b", nullptr), 1);
    EXPECT_EQ(hooks.globals.mres, MRES_IGNORED);
    const char *desc = "Stand-in";
    hooks.globals.orig_ret = &desc;
    EXPECT_STREQ(hooks.dll_post.pfnGetGameDescription(), "");
    // One zero serves both calls below, since it reads as 0 whether taken as a char or as an int.
    // Their neutral values differ from those of the pre hooks: a space where the pre hook gave 0,
    // and 1 where it gave 0.
    int ret = 0;
    hooks.globals.orig_ret = &ret;
    EXPECT_EQ(hooks.dll_post.pfnPM_FindTextureType(nullptr), ' ');
    EXPECT_EQ(hooks.dll_post.pfnInconsistentFile(nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(raw_log(), "");  // nothing traced
}

// The argument and result texts of one hook call, with the function traced
// by the command. A result is put where the host puts it: the real
// result, or a superseding pre hook's value when the real call was skipped.
struct TextCase {
    // The command must begin with "trace", because the test puts "un" in front to undo it: "trace
    // DispatchSpawn" becomes "untrace DispatchSpawn". It may name several functions.
    const char *name, *command;
    void (*call)();
    std::string lines;
};

class TraceText : public TraceEntry, public ::testing::WithParamInterface<TextCase> {};

// The order matters: attach, switch the tracing on, drop the command's reply, and only then make
// the call, so that the compared text holds trace lines and nothing else.
TEST_P(TraceText, Line) {
    attach();
    engine_->console_command(GetParam().command);
    raw_log();
    GetParam().call();
    EXPECT_EQ(raw_log(), GetParam().lines);
    EXPECT_EQ(hooks.globals.mres, MRES_IGNORED);
    // The plug-in stays loaded from case to case and keeps its flags. EXPECT does not leave the
    // test, so this clean-up runs even when the text was wrong.
    engine_->console_command(std::string("un") + GetParam().command);
    raw_log();
}

template <typename T>
void result_is(T value) {
    // The value must outlive this function, since the hook reads it later through orig_ret. There
    // is one such variable per type, so a second call with the same T overwrites the first. T has
    // to be the type the hook reads, hence long for RandomLong and char for a texture type.
    static T held;
    held = value;
    hooks.globals.orig_ret = &held;
}

// Every call renames the same edict, number 1, so a name lasts until the next call. The name is
// stored as the string-table value that pfnAllocString returns, which the hook must resolve to
// text again.
edict_t *player(const char *name) {
    edict_t *e = engine_of_test()->edict(1);
    e->v.netname = engine_of_test()->funcs.pfnAllocString(name);
    return e;
}

// A console command of the test's own that makes the engine's call to the
// game's ClientCommand, so that the command's words are the engine's.
void client_command_handler() { hooks.dll.pfnClientCommand(player("Bob")); }

void as_client_command(const char *line) {
    // The engine lasts for the whole program, so the command is added to it once and later calls
    // only run it. The line must start with "say" to reach the handler.
    static bool registered = false;
    if (!registered) {
        engine_of_test()->funcs.pfnAddServerCommand(const_cast<char *>("say"), client_command_handler);
        registered = true;
    }
    engine_of_test()->console_command(line);
}

// The temporary string lives until the end of the full expression, so passing its c_str() straight
// to a hook is valid.
std::string text_of(size_t n, char c) { return std::string(n, c); }

// Each line gives the interface, the function's level in brackets and the traced name, with _Post
// for the later hook. Without details the line still ends in "; " and its space. The traced name
// can differ from the slot's: pfnKeyValue is DispatchKeyValue, and the engine's pfnClientCommand
// is engClientCommand, which tells it from the game's ClientCommand.
const TextCase kTextCases[] = {
    {"KeyValue", "trace DispatchKeyValue",
     [] {
         KeyValueData kvd = {const_cast<char *>("info_player_start"), const_cast<char *>("angles"),
                             const_cast<char *>("0 90 0"), 0};
         hooks.dll.pfnKeyValue(nullptr, &kvd);
         hooks.dll_post.pfnKeyValue(nullptr, &kvd);
     },
     "[QuarvLog] dllapi(10): called: DispatchKeyValue; classname=info_player_start keyname=angles value=0 90 0\n"
     "[QuarvLog] dllapi(10): called: DispatchKeyValue_Post; classname=info_player_start keyname=angles value=0 90 "
     "0\n"},
    {"ClientCommandWithItsRest", "trace ClientCommand", [] { as_client_command("say hello"); },
     "[QuarvLog] dllapi(9): called: ClientCommand; name=Bob, cmd='say hello'\n"},
    {"ClientCommandOfOneWord", "trace ClientCommand", [] { as_client_command("say"); },
     "[QuarvLog] dllapi(9): called: ClientCommand; name=Bob, cmd='say '\n"},
    {"PlayerName", "trace PlayerPreThink", [] { hooks.dll.pfnPlayerPreThink(player("Alice")); },
     "[QuarvLog] dllapi(14): called: PlayerPreThink; name=Alice\n"},
    {"NullTextArgument", "trace ClientConnect", [] { hooks.dll.pfnClientConnect(nullptr, "Bob", nullptr, nullptr); },
     "[QuarvLog] dllapi(3): called: ClientConnect; name=Bob, addr=(null)\n"},
    {"NamesFromTheStringTable", "trace CreateNamedEntity RemoveEntity",
     [] {
         hooks.eng.pfnCreateNamedEntity(engine_of_test()->funcs.pfnAllocString("info_target"));
         edict_t e = {};
         // For an entity to be removed, the traced name is its classname, whereas the player cases
         // show the netname. Both are string-table values that have to be looked up.
         e.v.classname = engine_of_test()->funcs.pfnAllocString("monster_zombie");
         hooks.eng.pfnRemoveEntity(&e);
     },
     "[QuarvLog] engine(13): called: CreateNamedEntity; name=info_target\n"
     "[QuarvLog] engine(13): called: RemoveEntity; name=monster_zombie\n"},
    {"CvarRecordName", "trace CVarRegister",
     [] {
         cvar_t c = {const_cast<char *>("sv_kv"), const_cast<char *>("1"), 0, 1, nullptr};
         hooks.eng.pfnCVarRegister(&c);
     },
     "[QuarvLog] engine(9): called: CVarRegister; cvar=sv_kv\n"},
    {"SignedLongs", "trace RandomLong",
     [] {
         hooks.eng.pfnRandomLong(-5, 7);
         // The result is put in place between the two hooks, as the pre hook shows the arguments
         // and the post hook only the result.
         result_is<long>(7);
         hooks.eng_post.pfnRandomLong(-5, 7);
     },
     "[QuarvLog] engine(16): called: RandomLong; low=-5, high=7\n"
     "[QuarvLog] engine(16): called: RandomLong_Post; returning 7\n"},
    {"ClientCommandTextEndsInOneNewline", "trace engClientCommand",
     [] { hooks.eng.pfnClientCommand(nullptr, const_cast<char *>("%s"), "kill\n"); },
     "[QuarvLog] engine(11): called: engClientCommand; cmd='kill'\n"},
    {"ClientCommandTextEndsInTwoNewlines", "trace engClientCommand",
     [] { hooks.eng.pfnClientCommand(nullptr, const_cast<char *>("%s"), "kill\n\n"); },
     "[QuarvLog] engine(11): called: engClientCommand; cmd='kill\n'\n"},
    {"ClientCommandTextEmpty", "trace engClientCommand",
     [] { hooks.eng.pfnClientCommand(nullptr, const_cast<char *>("%s"), ""); },
     "[QuarvLog] engine(11): called: engClientCommand; cmd=''\n"},
    // The argument text is cut by its formatting buffer: cmd=' and the first
    // 1018 characters, no closing quote.
    {"ClientCommandTextAtTheLimit", "trace engClientCommand",
     [] { hooks.eng.pfnClientCommand(nullptr, const_cast<char *>("%s"), text_of(1023, 'x').c_str()); },
     "[QuarvLog] engine(11): called: engClientCommand; cmd='" + text_of(1018, 'x') + "\n"},
    {"SupersededSpawn", "trace DispatchSpawn",
     [] {
         hooks.dll.pfnSpawn(nullptr);
         result_is<int>(-1);
         hooks.dll_post.pfnSpawn(nullptr);
     },
     "[QuarvLog] dllapi(9): called: DispatchSpawn; \n"
     "[QuarvLog] dllapi(9): called: DispatchSpawn_Post; returning -1\n"},
    {"SupersededArgc", "trace Cmd_Argc",
     [] {
         result_is<int>(3);
         hooks.eng_post.pfnCmd_Argc();
     },
     "[QuarvLog] engine(13): called: Cmd_Argc_Post; returning 3\n"},
    {"RandomFloat", "trace RandomFloat",
     [] {
         result_is<float>(0.25f);
         hooks.eng_post.pfnRandomFloat(0, 1);
     },
     "[QuarvLog] engine(14): called: RandomFloat_Post; returning 0.250000\n"},
    {"NullResultText", "trace Cmd_Args InfoKeyValue",
     [] {
         // The two calls fill separate variables, since const char * and char * are different
         // types. In each, orig_ret itself is valid and the text it leads to is null, which must
         // appear as (null).
         result_is<const char *>(nullptr);
         hooks.eng_post.pfnCmd_Args();
         result_is<char *>(nullptr);
         hooks.eng_post.pfnInfoKeyValue(nullptr, nullptr);
     },
     "[QuarvLog] engine(13): called: Cmd_Args_Post; returning (null)\n"
     "[QuarvLog] engine(13): called: InfoKeyValue_Post; returning (null)\n"},
    {"Refused", "trace ClientConnect",
     [] {
         // The reason text is shown because the result is 0; the post line of an accepted
         // connection shows the result alone.
         static char reason[] = "full";
         result_is<qboolean>(0);
         hooks.dll_post.pfnClientConnect(nullptr, "a", "b", reason);
     },
     "[QuarvLog] dllapi(3): called: ClientConnect_Post; returning 0, reason=full\n"},
    {"Description", "trace GetGameDescription",
     [] {
         result_is<const char *>("Stand-in Deathmatch");
         hooks.dll_post.pfnGetGameDescription();
     },
     "[QuarvLog] dllapi(9): called: GetGameDescription_Post; returning Stand-in Deathmatch\n"},
    {"TextureTypeResultNotShown", "trace PM_FindTextureType",
     [] {
         static char name[] = "c1a0_floor";
         hooks.dll.pfnPM_FindTextureType(name);
         // A result is supplied so that its absence from the post line is the hook's doing and not
         // a lack of data.
         result_is<char>('C');
         hooks.dll_post.pfnPM_FindTextureType(name);
     },
     "[QuarvLog] dllapi(9): called: PM_FindTextureType; name=c1a0_floor\n"
     "[QuarvLog] dllapi(9): called: PM_FindTextureType_Post; \n"},
    {"Inconsistent", "trace InconsistentFile",
     [] {
         // The message belongs to the post line, next to the result, so the pre hook is given it
         // but does not show it. The post hook names no player and accepts a null one.
         static char message[] = "bad file";
         hooks.dll.pfnInconsistentFile(player("Bob"), "x.wad", message);
         result_is<int>(1);
         hooks.dll_post.pfnInconsistentFile(nullptr, "x.wad", message);
     },
     "[QuarvLog] dllapi(3): called: InconsistentFile; name=Bob, file=x.wad\n"
     "[QuarvLog] dllapi(3): called: InconsistentFile_Post; returning 1, message=bad file\n"},
    {"ShouldCollide", "trace ShouldCollide",
     [] {
         hooks.newdll.pfnShouldCollide(nullptr, nullptr);
         result_is<int>(0);
         hooks.newdll_post.pfnShouldCollide(nullptr, nullptr);
     },
     "[QuarvLog] newapi(9): called: ShouldCollide; \n"
     "[QuarvLog] newapi(9): called: ShouldCollide_Post; returning 0\n"},
};

INSTANTIATE_TEST_SUITE_P(Texts, TraceText, ::testing::ValuesIn(kTextCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(TraceEntry, LogLinesAreCutAt1023Characters) {
    std::string version(2000, '9');
    plugin_info_t *info = nullptr;
    fn<KORV_QUERY_FN>("Korv_Query")(version.c_str(), &info);
    std::string text = "korv-interface version mismatch; requested=" + version + " ours=5:1";
    std::string log = raw_log();
    // The limit counts the text after the prefix. The words up to "requested=" take 43 characters,
    // so 980 of the 2000 nines remain and " ours=5:1" is lost, yet the newline is still written.
    // Only the first line is compared, as a mismatch is followed by a second message.
    EXPECT_EQ(log.substr(0, log.find('\n') + 1), "[QuarvLog] ERROR: " + text.substr(0, 1023) + "\n");
}

}  // namespace
