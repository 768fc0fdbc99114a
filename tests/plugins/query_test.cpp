// The host's side of the plug-in interface: opening and querying a plug-in
// (the version rule), attaching it and fetching its hook tables.
#include <gtest/gtest.h>

#include <string>

#include "host_harness.h"

using namespace kvtest;

namespace {

// Takes a listed plug-in through query(), attach() and detach() and compares what the host
// returns, logs and stores with what each case expects. The fixture plug-in reads its behaviour
// from its file name: "fx-vers=5:0" reports that interface version, "-get=" chooses the table
// getters it offers, and "-refuse=" makes one of them fail. Query and Attach run tables of such
// cases, while QueryDetails and AttachTables hold single scenarios. A plug-in has to be queried
// before it is attached or detached, since the query opens its library.
struct QueryCase {
    // Also becomes the last part of the test's name, so it must be unique within its table and
    // hold only letters, digits and underscores.
    const char *name;
    const char *plugin;  // the test plug-in's file name
    bool accepted;
    int error;           // korv_errno after the query
    // May contain {dir}, which the test replaces with the harness's directory before comparing.
    Lines lines;         // the host's lines above debug level 6
    // Which build of the fixture is put under that file name. An empty text stands for no file at
    // all, and "no_givefn" and "no_query" lack one entry point each. It comes last so that most
    // cases can leave it out.
    const char *build = "plugin";
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// QueryCase. Failures then show the case name instead of raw bytes.
void PrintTo(const QueryCase &c, std::ostream *os) { *os << c.name; }

class Query : public HostHarness, public ::testing::WithParamInterface<QueryCase> {
protected:
    void SetUp() override {
        HostHarness::SetUp();
        // One below the level of the query's own step lines, so the cases list only notes and
        // errors. Set after the base SetUp, which therefore cannot override it.
        korv_debug.value = 5;
    }
};

TEST_P(Query, JudgesThePlugin) {
    const QueryCase &c = GetParam();
    MPlugin *p = listed(c.plugin, "P", c.build);
    log();
    // No case expects ME_NOTFOUND, so query() must write the code itself, including ME_NOERROR
    // when it accepts.
    korv_errno = ME_NOTFOUND;
    EXPECT_EQ(p->query(), c.accepted ? mTRUE : mFALSE);
    EXPECT_EQ(korv_errno, c.error);
    EXPECT_EQ(host_log(), with_dir(c.lines, dir()));
    // Only a failed open leaves the handle null. A plug-in that is rejected, or lacks an entry
    // point, keeps its library open after the query.
    EXPECT_EQ(p->handle != nullptr, c.error != ME_DLOPEN);
}

// Only the start of the line; mismatch() appends the version found. Here and in the texts below,
// 'P' is the description under which the tests list their plug-in.
const char *const kMismatch = "[KORV] ERROR: dll: Plugin 'P' interface version didn't match; expected 5:1, found ";
const char *const kNewer = "[KORV] ERROR: dll: Plugin 'P' requires a newer version of Korvane";
const char *const kOutOfDate =
    "[KORV] ERROR: dll: Plugin 'P' is out of date and incompatible with this version of Korvane; please find a "
    "newer version of the plugin";
const char *const kNote =
    "[KORV] dll: Note: plugin 'P' is not using the latest interface version; you may want to find an updated "
    "version of the plugin";
const char *const kRejected = "[KORV] ERROR: dll: Rejected plugin 'P' due to interface version incompatibility";
const char *const kQueryError = "[KORV] ERROR: dll: Failed query plugin 'P'; Korv_Query returned error";

std::string mismatch(const std::string &found) { return kMismatch + found; }

// The texts are compared first: exactly "5:1" passes silently, and anything else logs the mismatch
// line. Then the numbers decide. A lower minor is accepted with a note (5:0), a higher minor or
// major needs a newer host (5:2, 6:0), and a lower major is out of date (4:9). "05:01" differs as
// text but equals 5 and 1 as numbers, so it is accepted with a line showing both readings. A part
// that is missing or not a number counts as 0: "abc" fails on major 0, while "5" passes as 5:0.
INSTANTIATE_TEST_SUITE_P(
    VersionRule, Query,
    ::testing::Values(
        QueryCase{"Equal", "fx-vers=5:1", true, ME_NOERROR, {}},
        QueryCase{"LowerMinorIsNoted", "fx-vers=5:0", true, ME_NOERROR, {mismatch("5:0"), kNote}},
        QueryCase{"HigherMinorNeedsANewerHost", "fx-vers=5:2", false, ME_IFVERSION,
                  {mismatch("5:2"), kNewer, kRejected}},
        QueryCase{"HigherMajorNeedsANewerHost", "fx-vers=6:0", false, ME_IFVERSION,
                  {mismatch("6:0"), kNewer, kRejected}},
        QueryCase{"LowerMajorIsOutOfDate", "fx-vers=4:9", false, ME_IFVERSION,
                  {mismatch("4:9"), kOutOfDate, kRejected}},
        QueryCase{"EqualNumbersInOtherTexts", "fx-vers=05:01", true, ME_NOERROR,
                  {mismatch("05:01"),
                   "[KORV] dll: Plugin 'P': unexpected version comparision; korvvers=5:1, mmajor=5, mminor=1; "
                   "plugvers=05:01, pmajor=5, pminor=1"}},
        QueryCase{"AWordReadsAsZero", "fx-vers=abc", false, ME_IFVERSION,
                  {mismatch("abc"), kOutOfDate, kRejected}},
        QueryCase{"ALoneMajorReadsAsMinorZero", "fx-vers=5", true, ME_NOERROR, {mismatch("5"), kNote}},
        QueryCase{"AnEmptyText", "fx-vers=", false, ME_IFVERSION, {mismatch(""), kOutOfDate, kRejected}},
        // No text at all: judged as an empty one, printed as a dash.
        QueryCase{"NoText", "fx-vers=null", false, ME_IFVERSION, {mismatch(" -"), kOutOfDate, kRejected}}),
    [](const auto &info) { return std::string(info.param.name); });

// An error from Korv_Query does not end the query while there is an info structure: its version is
// still judged, and a rejection replaces ME_DLERROR with ME_IFVERSION, as 4:9 does and 5:0 does
// not. Without info the error is reported alone and keeps ME_DLERROR; ME_NULLRESULT is left for a
// query that claims success but hands back nothing. The last three cases fail earlier, on the file
// or on one of its two entry points, and end with the platform's own error text.
INSTANTIATE_TEST_SUITE_P(
    Answers, Query,
    ::testing::Values(
        QueryCase{"ErrorWithGoodInfo", "fx-query=0", false, ME_DLERROR, {kQueryError}},
        QueryCase{"ErrorWithABadVersion", "fx-query=0-vers=4:9", false, ME_IFVERSION,
                  {kQueryError, mismatch("4:9"), kOutOfDate, kRejected}},
        QueryCase{"ErrorWithAnAcceptedVersion", "fx-query=0-vers=5:0", false, ME_DLERROR,
                  {kQueryError, mismatch("5:0"), kNote}},
        QueryCase{"NoInfo", "fx-info=null", false, ME_NULLRESULT,
                  {"[KORV] ERROR: dll: Failed query plugin 'P'; Empty info structure"}},
        QueryCase{"ErrorAndNoInfo", "fx-info=null-query=0", false, ME_DLERROR, {kQueryError}},
        QueryCase{"NullTextsAreJudgedAsAnEmptyVersion", "fx-texts=null", false, ME_IFVERSION,
                  {mismatch(" -"), kOutOfDate, kRejected}},
        QueryCase{"NoFile", "fx", false, ME_DLOPEN,
                  {"[KORV] ERROR: dll: Failed query plugin 'P'; Couldn't open file '{dir}/addons/fx" KVT_SO "': "
                   KVT_NO_LIBRARY("{dir}/addons/fx" KVT_SO)},
                  ""},
        QueryCase{"NoGiveFnptrsToDll", "fx", false, ME_DLMISSING,
                  {"[KORV] ERROR: dll: Failed query plugin 'P'; Couldn't find GiveFnptrsToDll(): "
                   KVT_NO_SYMBOL("{dir}/addons/fx" KVT_SO, "GiveFnptrsToDll")},
                  "no_givefn"},
        QueryCase{"NoKorvQuery", "fx", false, ME_DLMISSING,
                  {"[KORV] ERROR: dll: Failed query plugin 'P'; Couldn't find Korv_Query(): " KVT_NO_SYMBOL("{dir}/addons/fx" KVT_SO, "Korv_Query")},
                  "no_query"}),
    [](const auto &info) { return std::string(info.param.name); });

// Unlike Query, this leaves the debug level as the harness sets it, which lets the level 6 lines
// through.
class QueryDetails : public HostHarness {};

// The plug-in is handed the plug-ins' engine table and asked with "5:1"; the
// query's own steps show at debug level 6.
TEST_F(QueryDetails, CallsGiveFnptrsThenKorvQuery) {
    MPlugin *p = listed("fx");
    log();
    ASSERT_TRUE(p->query());
    // log() mixes the plug-in's [FX] lines with the host's, so this one comparison also proves the
    // order: the engine functions are handed over before Korv_Query runs.
    EXPECT_EQ(log(), (Lines{"[FX] GiveFnptrsToDll", "[KORV] (debug:6) dll: Plugin 'P': Called GiveFnptrsToDll()",
                            "[FX] Korv_Query(5:1)",
                            "[KORV] (debug:6) dll: Plugin 'P': Called Korv_Query() successfully",
                            "[KORV] (debug:6) dll: Plugin 'P': Query successful"}));
    ASSERT_NE(p->info, nullptr);
    EXPECT_STREQ(p->info->name, "fixture");
}

// A plug-in with null texts loads with its texts shown as dashes.
TEST_F(QueryDetails, NullTextsPrintAsDashes) {
    MPlugin *p = listed("fx-texts=null");
    EXPECT_FALSE(p->query());  // rejected, its library still open
    ASSERT_NE(p->info, nullptr);
    p->info->ifvers = KORV_INTERFACE_VERSION;  // accepted now, so that the load line shows
    // The rejected query left another status behind; PL_OPENED lets load() take up the record
    // again.
    p->status = PL_OPENED;
    // Silences the debug lines, so that the load line is the only one from the host.
    korv_debug.value = 0;
    log();
    ASSERT_TRUE(p->load(PT_STARTUP));
    // Each of the four null texts prints as a space and a dash, which is where the double spaces
    // come from.
    EXPECT_EQ(host_log(), Lines{"[KORV] dll: Loaded plugin 'P':  - v -  -,  -"});
    // The search has to skip the null name rather than read it; the description still finds the
    // record.
    EXPECT_EQ(Plugins->find_match("fixture"), nullptr);
    EXPECT_EQ(Plugins->find_match("P"), p);
}

// ---- attach and the hook tables --------------------------------------------

struct AttachCase {
    const char *name;
    const char *plugin;
    // Without the two lines for Korv_Attach itself, which the test puts in front.
    Lines lines;        // everything logged by the attach, host and plug-in
    unsigned tables;    // which record fields are set, by the bits below
};

// One bit per table, so a case can combine them: T_API | T_API_POST is 12. A set bit means that
// the record's pointer is not null.
enum { T_NEW = 1, T_NEW_POST = 2, T_API = 4, T_API_POST = 8, T_ENGINE = 16, T_ENGINE_POST = 32 };

void PrintTo(const AttachCase &c, std::ostream *os) { *os << c.name; }

class Attach : public HostHarness, public ::testing::WithParamInterface<AttachCase> {};

// Folds the six table pointers into one number, so a single comparison catches both a missing
// table and one that should not be there.
unsigned tables_of(const MPlugin *p) {
    return (p->newapi_table ? T_NEW : 0) | (p->newapi_post_table ? T_NEW_POST : 0) | (p->dllapi_table ? T_API : 0) |
           (p->dllapi_post_table ? T_API_POST : 0) | (p->engine_table ? T_ENGINE : 0) |
           (p->engine_post_table ? T_ENGINE_POST : 0);
}

TEST_P(Attach, FetchesTheOfferedTablesInOrder) {
    const AttachCase &c = GetParam();
    MPlugin *p = listed(c.plugin);
    // Opens the library and hands over the engine functions; attach() builds on both. Its log
    // lines are dropped next.
    ASSERT_TRUE(p->query());
    log();
    EXPECT_TRUE(p->attach(PT_CHANGELEVEL));
    // PT_CHANGELEVEL reaches the plug-in as 2. These lines come first in each case, as no getter
    // is asked before Korv_Attach has succeeded.
    Lines expected = {"[FX] Korv_Attach(2)", "[KORV] (debug:6) dll: Plugin 'P': Called Korv_Attach() successfully"};
    expected.insert(expected.end(), c.lines.begin(), c.lines.end());
    EXPECT_EQ(log(), expected);
    EXPECT_EQ(tables_of(p), c.tables);
    // Holds even for a plug-in that offers no table: the attach still counts as a success.
    EXPECT_NE(p->time_loaded, 0);
    // A fetched table holds the plug-in's hooks.
    if (p->dllapi_table) {
        EXPECT_NE(p->dllapi_table->pfnGameInit, nullptr);
    }
}

// Each attach hands every getter a table of its own, fresh and all zero:
// not the last attach's, and not another plug-in's.
using AttachTables = HostHarness;

TEST_F(AttachTables, EveryAttachFetchesIntoFreshTables) {
    MPlugin *a = listed("fx-tablecheck-get=all", "A");
    // With the newer entity getters on offer, a is never asked for the older pair. b offers only
    // that pair, so the two plug-ins together cover all eight getters.
    MPlugin *b = listed("fx-tablecheck-get=GetEntityAPI,GetEntityAPI_Post", "B");
    ASSERT_TRUE(a->load(PT_STARTUP));
    ASSERT_TRUE(b->load(PT_STARTUP));
    EXPECT_NE(a->dllapi_table, b->dllapi_table);
    EXPECT_NE(a->dllapi_post_table, b->dllapi_post_table);
    // The hook in b's table must be code from b's own library, not something left there by a.
    EXPECT_TRUE(os_same_library(b->handle, (void *)b->dllapi_table->pfnGameInit));
    // Drops the lines of the first load, so that only the reloads are examined. By then each
    // getter has filled a table once, and a reused one would no longer be clear.
    fx_log();
    for (MPlugin *p : {a, b}) {
        // Marks the record for reloading by hand, before reload() is called on it directly.
        p->action = PA_RELOAD;
        ASSERT_TRUE(p->reload(PT_CHANGELEVEL, PNL_COMMAND));
    }
    // Keeps only the lines in which the fixture reports the state of the table it was given, which
    // "-tablecheck" turns on.
    Lines given;
    for (const std::string &l : fx_log())
        if (l.find(" given a ") != std::string::npos)
            given.push_back(l);
    // Six lines from a, in the order in which the host asks, then two from b.
    EXPECT_EQ(given, (Lines{"[FX] GetNewDLLFunctions given a clear table",
                            "[FX] GetNewDLLFunctions_Post given a clear table",
                            "[FX] GetEntityAPI2 given a clear table", "[FX] GetEntityAPI2_Post given a clear table",
                            "[FX] GetEngineFunctions given a clear table",
                            "[FX] GetEngineFunctions_Post given a clear table",
                            "[FX] GetEntityAPI given a clear table", "[FX] GetEntityAPI_Post given a clear table"}));
}

// The three outcomes for a getter log at different levels: one not offered at debug level 5, a
// fetched table at level 3, and a refusal as an error.
std::string no(const char *getter) { return std::string("[KORV] (debug:5) dll: Plugin 'P': No ") + getter; }
std::string found(const char *getter) { return std::string("[KORV] (debug:3) dll: Plugin 'P': Found ") + getter; }
std::string failure(const char *getter) {
    return std::string("[KORV] ERROR: dll: Failure calling ") + getter + " in plugin 'P'";
}
// Follows a failure line only when the getter wrote back a version other than the one it was
// given, for example expected 140, found 141.
std::string version_line(int ours, int theirs) {
    return "[KORV] ERROR: dll: Interface version didn't match; expected " + std::to_string(ours) + ", found " +
           std::to_string(theirs);
}
// Logged when no table was obtained, whether the getters were missing or refused.
const char *const kCatchesNothing = "[KORV] dll: Plugin 'P' isn't catching _any_ functions ??";

// The host asks for the new DLL functions, then the entity tables, then the engine functions, each
// time the plain getter before its _Post one. GetEntityAPI and its _Post are tried only if neither
// GetEntityAPI2 nor GetEntityAPI2_Post is offered; one that is offered but refuses still rules
// them out, as the case with version 141 shows. A refusal leaves that table null and the attach
// goes on to the next getter. With "-refuse=GetEntityAPI:139" no version line follows, because
// that getter receives its version by value.
INSTANTIATE_TEST_SUITE_P(
    Getters, Attach,
    ::testing::Values(
        AttachCase{"OnlyEntityApi2",
                   "fx",
                   {no("GetNewDLLFunctions"), no("GetNewDLLFunctions_Post"), "[FX] GetEntityAPI2(140)",
                    found("GetEntityAPI2"), no("GetEntityAPI2_Post"), no("GetEngineFunctions"),
                    no("GetEngineFunctions_Post")},
                   T_API},
        // The older entity getters are not asked when a newer one is offered.
        AttachCase{"AllEight",
                   "fx-get=all",
                   {"[FX] GetNewDLLFunctions(1)", found("GetNewDLLFunctions"), "[FX] GetNewDLLFunctions_Post(1)",
                    found("GetNewDLLFunctions_Post"), "[FX] GetEntityAPI2(140)", found("GetEntityAPI2"),
                    "[FX] GetEntityAPI2_Post(140)", found("GetEntityAPI2_Post"), "[FX] GetEngineFunctions(138)",
                    found("GetEngineFunctions"), "[FX] GetEngineFunctions_Post(138)",
                    found("GetEngineFunctions_Post")},
                   T_NEW | T_NEW_POST | T_API | T_API_POST | T_ENGINE | T_ENGINE_POST},
        AttachCase{"OnlyThePostNewerOneStillSkipsTheOlderGetters",
                   "fx-get=GetEntityAPI2_Post,GetEntityAPI",
                   {no("GetNewDLLFunctions"), no("GetNewDLLFunctions_Post"), no("GetEntityAPI2"),
                    "[FX] GetEntityAPI2_Post(140)", found("GetEntityAPI2_Post"), no("GetEngineFunctions"),
                    no("GetEngineFunctions_Post")},
                   T_API_POST},
        AttachCase{"OlderEntityGettersByValue",
                   "fx-get=GetEntityAPI,GetEntityAPI_Post",
                   {no("GetNewDLLFunctions"), no("GetNewDLLFunctions_Post"), no("GetEntityAPI2"),
                    no("GetEntityAPI2_Post"), "[FX] GetEntityAPI(140)", found("GetEntityAPI"),
                    "[FX] GetEntityAPI_Post(140)", found("GetEntityAPI_Post"), no("GetEngineFunctions"),
                    no("GetEngineFunctions_Post")},
                   T_API | T_API_POST},
        AttachCase{"NoTable",
                   "fx-get=none",
                   {no("GetNewDLLFunctions"), no("GetNewDLLFunctions_Post"), no("GetEntityAPI2"),
                    no("GetEntityAPI2_Post"), no("GetEntityAPI"), no("GetEntityAPI_Post"), no("GetEngineFunctions"),
                    no("GetEngineFunctions_Post"), kCatchesNothing},
                   0},
        AttachCase{"RefusalsWritingAnotherVersionBack",
                   "fx-get=GetEntityAPI2,GetNewDLLFunctions_Post,GetEngineFunctions-refuse=GetEntityAPI2:141-"
                   "refuse=GetNewDLLFunctions_Post:2-refuse=GetEngineFunctions:137",
                   {no("GetNewDLLFunctions"), "[FX] GetNewDLLFunctions_Post(1)", failure("GetNewDLLFunctions_Post"),
                    version_line(1, 2), "[FX] GetEntityAPI2(140)", failure("GetEntityAPI2"), version_line(140, 141),
                    no("GetEntityAPI2_Post"), "[FX] GetEngineFunctions(138)", failure("GetEngineFunctions"),
                    version_line(138, 137), no("GetEngineFunctions_Post"), kCatchesNothing},
                   0},
        AttachCase{"RefusalsWithoutAVersion",
                   "fx-get=GetNewDLLFunctions,GetEntityAPI2,GetEngineFunctions_Post-refuse=GetNewDLLFunctions-"
                   "refuse=GetEngineFunctions_Post",
                   {"[FX] GetNewDLLFunctions(1)", failure("GetNewDLLFunctions"), no("GetNewDLLFunctions_Post"),
                    "[FX] GetEntityAPI2(140)", found("GetEntityAPI2"), no("GetEntityAPI2_Post"),
                    no("GetEngineFunctions"), "[FX] GetEngineFunctions_Post(138)",
                    failure("GetEngineFunctions_Post")},
                   T_API},
        // A version passed by value cannot come back changed.
        AttachCase{"RefusalByValue",
                   "fx-get=GetEntityAPI,GetEntityAPI_Post-refuse=GetEntityAPI:139",
                   {no("GetNewDLLFunctions"), no("GetNewDLLFunctions_Post"), no("GetEntityAPI2"),
                    no("GetEntityAPI2_Post"), "[FX] GetEntityAPI(140)", failure("GetEntityAPI"),
                    "[FX] GetEntityAPI_Post(140)", found("GetEntityAPI_Post"), no("GetEngineFunctions"),
                    no("GetEngineFunctions_Post")},
                   T_API_POST}),
    [](const auto &info) { return std::string(info.param.name); });

// Each attach gets tables of its own; the next attach replaces them.
TEST_F(QueryDetails, EachAttachFetchesFreshTables) {
    MPlugin *p = listed("fx-get=all");
    ASSERT_TRUE(p->query());
    ASSERT_TRUE(p->attach(PT_STARTUP));
    DLL_FUNCTIONS *first = p->dllapi_table;
    // Copies the contents because the next attach replaces the table, after which first may no
    // longer be read.
    DLL_FUNCTIONS copy = *first;
    ASSERT_TRUE(p->attach(PT_ANYTIME));
    ASSERT_NE(p->dllapi_table, nullptr);
    // The contents are compared, not the addresses: a new table may land where the old one was, so
    // equal pointers would prove nothing.
    EXPECT_EQ(memcmp(p->dllapi_table, &copy, sizeof(copy)), 0);
    // query() and attach() were called directly, without load(), so the status is set by hand
    // before clear(), which must drop all six tables.
    p->status = PL_OPENED;
    ASSERT_TRUE(p->clear());
    EXPECT_EQ(tables_of(p), 0u);
}

TEST_F(QueryDetails, AttachRefusedFetchesNoTable) {
    MPlugin *p = listed("fx-attach=0");
    ASSERT_TRUE(p->query());
    log();
    korv_errno = ME_NOERROR;
    EXPECT_FALSE(p->attach(PT_ANYTIME));
    EXPECT_EQ(korv_errno, ME_DLERROR);
    // The log ends at the error: after a refused attach no getter is called, not even to note it
    // as missing.
    EXPECT_EQ(log(), (Lines{"[FX] Korv_Attach(3)", "[KORV] ERROR: dll: Failed attach plugin 'P': Error from "
                                                   "Korv_Attach(): 0"}));
    EXPECT_EQ(tables_of(p), 0u);
    // The load time is set only by an attach that succeeds.
    EXPECT_EQ(p->time_loaded, 0);
}

TEST_F(QueryDetails, DetachAnswers) {
    MPlugin *p = listed("fx-detach=0");
    ASSERT_TRUE(p->query());
    log();
    korv_errno = ME_NOERROR;
    // A 0 from Korv_Detach makes detach() fail with ME_DLERROR, although the plug-in was found and
    // called.
    EXPECT_FALSE(p->detach(PT_ANYTIME, PNL_COMMAND));
    EXPECT_EQ(korv_errno, ME_DLERROR);
    // A second record under another file name, so the one that refused has no part in the check
    // below.
    MPlugin *q = listed("fx2");
    ASSERT_TRUE(q->query());
    log();
    EXPECT_TRUE(q->detach(PT_CHANGELEVEL, PNL_INI_DELETED));
    // Both arguments arrive as numbers, PT_CHANGELEVEL as 2 and PNL_INI_DELETED as 1. The plug-in
    // was only queried, never attached, and detach() still calls it.
    EXPECT_EQ(log(), (Lines{"[FX] Korv_Detach(2, 1)",
                            "[KORV] (debug:6) dll: Plugin 'P': Called Korv_Detach() successfully"}));
}

}  // namespace
