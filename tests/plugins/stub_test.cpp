// kv_stub: its own answers, called directly, and what the host makes of it.
#include <gtest/gtest.h>


#include <cstdio>
#include <set>
#include <string>

#include "host_harness.h"
#include "osdep.h"

using namespace kvtest;

namespace {

// The stub is checked at three levels: the names it exports, its entry points called directly
// through pointers, and a load, pause and unload through the host's own plug-in record. StubCalls
// opens the library before each test and closes it afterwards, so the pointers are good only in
// between. Reading raw_log or host_log yields what was logged since the previous read, so the
// order of calls and log checks within a test matters.
std::string stub_library() { return build_dir() + "/stub_plugin/kv_stub" KVT_SO; }

// Both sides are sets, so the order of the symbol table plays no part, but one export too many or
// too few fails.
TEST(StubExports, ExactlyTheInterfaceAndItsOneGetter) {
    std::set<std::string> names;
    for (const auto &[name, type] : exported_symbols(stub_library()))
        names.insert(name);
    std::set<std::string> expected = {"GetEntityAPI2", "GiveFnptrsToDll", "Korv_Attach", "Korv_Detach", "Korv_Query"};
    if (*KVT_ENTRY_ALIAS)
        expected.insert(KVT_ENTRY_ALIAS);
    EXPECT_EQ(names, expected);
}

// The stub's entry points called as the host calls them, on a library of
// their own in this process.
class StubCalls : public HostHarness {
protected:
    // The engine's functions are handed over before any test body runs, as a host would do before
    // querying or attaching. An ASSERT that fails here skips the test body, yet TearDown still
    // runs.
    void SetUp() override {
        HostHarness::SetUp();
        lib_ = open_library(stub_library());
        ASSERT_NE(lib_, nullptr) << library_error();
        give_ = reinterpret_cast<GIVE_ENGINE_FUNCTIONS_FN>(library_symbol(lib_, "GiveFnptrsToDll"));
        query_ = reinterpret_cast<KORV_QUERY_FN>(library_symbol(lib_, "Korv_Query"));
        attach_ = reinterpret_cast<KORV_ATTACH_FN>(library_symbol(lib_, "Korv_Attach"));
        detach_ = reinterpret_cast<KORV_DETACH_FN>(library_symbol(lib_, "Korv_Detach"));
        getter_ = reinterpret_cast<GETENTITYAPI2_FN>(library_symbol(lib_, "GetEntityAPI2"));
        ASSERT_TRUE(give_ && query_ && attach_ && detach_ && getter_);
        // Called as the engine calls it: the stack must come back in place.
        ASSERT_TRUE(call_engine_entry(reinterpret_cast<void *>(give_), &engine_->funcs, &engine_->globals));
    }
    void TearDown() override {
        // lib_ is still null if SetUp stopped before or at the opening of the library.
        if (lib_)
            close_library(lib_);
        HostHarness::TearDown();
    }

    void *lib_ = nullptr;
    GIVE_ENGINE_FUNCTIONS_FN give_ = nullptr;
    KORV_QUERY_FN query_ = nullptr;
    KORV_ATTACH_FN attach_ = nullptr;
    KORV_DETACH_FN detach_ = nullptr;
    GETENTITYAPI2_FN getter_ = nullptr;
};

TEST_F(StubCalls, QueryGivesItsInfoWhateverTheHostsVersion) {
    plugin_info_t *info = nullptr;
    // The stub accepts even a version that cannot match and reports its own 5:1, leaving the
    // verdict on compatibility to the host.
    EXPECT_EQ(query_("99:99", &info), 1);
    ASSERT_NE(info, nullptr);
    EXPECT_STREQ(info->ifvers, "5:1");
    EXPECT_STREQ(info->name, "stub");
    EXPECT_STREQ(info->version, "0.90");
    EXPECT_STREQ(info->date, "2001/02/04");
    EXPECT_STREQ(info->logtag, "STUB");
    EXPECT_EQ(info->loadable, PT_ANYTIME);
    EXPECT_EQ(info->unloadable, PT_ANYPAUSE);
    EXPECT_EQ(raw_log(), "");
}

TEST_F(StubCalls, AttachRefusesNullPointersWithoutTouchingTheTable) {
    KORV_FUNCTIONS table;
    // The filler makes any write visible, even one of zeros; the table is then compared with a
    // copy taken beforehand.
    memset(&table, 0xab, sizeof(table));
    KORV_FUNCTIONS before = table;
    korv_globals_t globals = {};
    EXPECT_EQ(attach_(PT_ANYTIME, &table, nullptr), 0);
    EXPECT_EQ(raw_log(), "STUB: Korv_Attach called with null pMGlobals\n");
    EXPECT_EQ(memcmp(&table, &before, sizeof(table)), 0);
    EXPECT_EQ(attach_(PT_ANYTIME, nullptr, &globals), 0);
    EXPECT_EQ(raw_log(), "STUB: Korv_Attach called with null pFunctionTable\n");
}

TEST_F(StubCalls, AttachOffersOnlyGetEntityApi2) {
    KORV_FUNCTIONS table;
    // Starting from filler rather than zeros proves that the stub itself clears the slots it does
    // not offer.
    memset(&table, 0xab, sizeof(table));
    korv_globals_t globals = {};
    EXPECT_EQ(attach_(PT_STARTUP, &table, &globals), 1);
    KORV_FUNCTIONS want = {};
    want.pfnGetEntityAPI2 = getter_;
    EXPECT_EQ(memcmp(&table, &want, sizeof(table)), 0);
    EXPECT_EQ(raw_log(), "");
}

TEST_F(StubCalls, GetterFollowsTheGetterRule) {
    DLL_FUNCTIONS table;
    memset(&table, 0xab, sizeof(table));
    // The version is read and written: the first call asks for 139, is refused and leaves 140
    // behind. The next two calls reuse that corrected value, so the second can fail only over its
    // null table and the third succeeds, clearing the filler to an empty table.
    int version = 139;
    EXPECT_EQ(getter_(&table, &version), 0);
    EXPECT_EQ(version, 140);
    EXPECT_EQ(raw_log(), "GetEntityAPI2 version mismatch; requested=139 ours=140");
    EXPECT_EQ(getter_(nullptr, &version), 0);
    EXPECT_EQ(raw_log(), "GetEntityAPI2 called with null pFunctionTable");
    EXPECT_EQ(getter_(&table, &version), 1);
    DLL_FUNCTIONS empty = {};
    EXPECT_EQ(memcmp(&table, &empty, sizeof(table)), 0);
    EXPECT_EQ(version, 140);
}

TEST_F(StubCalls, DetachAlwaysAgrees) {
    // Five load times by five reasons make 25 calls, including combinations such as PT_NEVER.
    for (int now = PT_NEVER; now <= PT_ANYPAUSE; now++)
        for (int reason = PNL_NULL; reason <= PNL_CMD_FORCED; reason++)
            EXPECT_EQ(detach_((PLUG_LOADTIME)now, (PL_UNLOAD_REASON)reason), 1);
}

// The host loads it from the console at once, can pause it, and unloads it.
class StubInHost : public HostHarness {};

TEST_F(StubInHost, LoadsPausesAndUnloads) {
    dir_.install(stub_library(), "addons/kv_stub" KVT_SO);
    MPlugin scratch;
    memset(&scratch, 0, sizeof(scratch));
    // The parser takes a writable char pointer, hence a std::string and not a literal.
    std::string line = KVT_OS " addons/kv_stub" KVT_SO " Stub";
    ASSERT_TRUE(scratch.ini_parseline(&line[0]));
    MPlugin *p = Plugins->add(&scratch);
    p->action = PA_LOAD;
    // Level 5 is needed to see the 'No ...' lines for the getters the stub does not offer.
    korv_debug.value = 5;
    ASSERT_TRUE(p->load(PT_ANYTIME));
    EXPECT_EQ(host_log(), (Lines{"[KORV] (debug:5) dll: Plugin 'Stub': No GetNewDLLFunctions",
                                 "[KORV] (debug:5) dll: Plugin 'Stub': No GetNewDLLFunctions_Post",
                                 "[KORV] (debug:3) dll: Plugin 'Stub': Found GetEntityAPI2",
                                 "[KORV] (debug:5) dll: Plugin 'Stub': No GetEntityAPI2_Post",
                                 "[KORV] (debug:5) dll: Plugin 'Stub': No GetEngineFunctions",
                                 "[KORV] (debug:5) dll: Plugin 'Stub': No GetEngineFunctions_Post",
                                 "[KORV] dll: Loaded plugin 'Stub': stub v0.90 2001/02/04, by the Korvane developers"}));
    // The table exists because the stub has the getter, but its hooks are all null; the tables
    // without a getter stay null pointers.
    ASSERT_NE(p->dllapi_table, nullptr);
    DLL_FUNCTIONS empty = {};
    EXPECT_EQ(memcmp(p->dllapi_table, &empty, sizeof(empty)), 0);
    EXPECT_EQ(p->newapi_table, nullptr);
    EXPECT_EQ(p->engine_table, nullptr);

    EXPECT_TRUE(p->pause());
    EXPECT_TRUE(p->unpause());
    p->action = PA_UNLOAD;
    EXPECT_TRUE(p->unload(PT_ANYTIME, PNL_COMMAND));
    EXPECT_EQ(host_log(), (Lines{"[KORV] Paused plugin 'Stub'", "[KORV] Unpaused plugin 'Stub'",
                                 "[KORV] dll: Unloaded plugin 'Stub' for reason 'server command'"}));
    EXPECT_EQ(p->status, PL_EMPTY);
    // An empty record alone would not prove the library was closed, so the system is asked about
    // the file as well.
    EXPECT_FALSE(os_dlloaded((dir() + "/addons/kv_stub" KVT_SO).c_str()));
}

}  // namespace
