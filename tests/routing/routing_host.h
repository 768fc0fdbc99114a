// The host, started in the test process under the stand-in engine, with the
// stand-in game library loaded through it and the three hooking test
// plug-ins placed in the plug-in list as running records. Tests call the
// host's routing tables as the engine does (engine().dll, engine().newdll)
// and make the game library call the engine (call_engine).
#ifndef KVTEST_ROUTING_HOST_H
#define KVTEST_ROUTING_HOST_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hook_control.h"
#include "mlist.h"
#include "run_engine.h"
#include "stand_engine.h"

namespace kvtest {

// One hooking plug-in: its library, its control block, its record.
struct HookPlugin {
    void *library = nullptr;
    FixtureControl *control = nullptr;
    MPlugin *record = nullptr;
    // The tables its getters gave (pre, post), kept to restore the record's
    // tables, which a test may change or take away.
    DLL_FUNCTIONS dll[2];
    NEW_DLL_FUNCTIONS newdll[2];
    enginefuncs_t engine[2];
    DLL_FUNCTIONS *dll_tables[2];
    NEW_DLL_FUNCTIONS *newdll_tables[2];
    enginefuncs_t *engine_tables[2];
    // The record was handed to the host's own attach: the tables it holds
    // are the host's, for reset() to free.
    bool host_tables = false;
};

class RoutingHost {
public:
    static RoutingHost &get();  // started at the first use in the process

    StandEngine &engine() { return *engine_; }
    const GameDir &dir() const { return dir_; }
    HookPlugin plugins[3];  // hooks_a, hooks_b, hooks_c in slots 0 to 2

    // What arrived since the last mark(): log lines, the engine's record of
    // calls to its table, the game library's record of calls it received.
    void mark();
    Lines log();
    Lines calls();
    Lines game_calls();

    // The game library calls engine slot `slot` with known arguments; the
    // result as text ("" without one), the call as sent in *sent.
    std::string call_engine(int slot, std::string *sent = nullptr);

    // Back to the state every test starts from: the three plug-ins running
    // with complete tables, every hook reporting MRES_IGNORED and returning
    // 0 with no action, no observer, korv_debug 0, the game's and the
    // engine's tables as they were.
    void reset();

    // The host frees the tables a record holds when it attaches it, and
    // allocates its own: a test that has the host load or attach plug-in i
    // calls this first. The record gives up the harness's tables, which
    // later tests reuse (a record not yet attached holds none), and reset()
    // frees what the host allocated for it.
    void hand_to_host(int i);

    DLL_FUNCTIONS game_dll;         // the game library's tables as loaded
    NEW_DLL_FUNCTIONS game_newdll;
    DLL_FUNCTIONS *game_dll_table = nullptr;
    NEW_DLL_FUNCTIONS *game_newdll_table = nullptr;
    enginefuncs_t engine_funcs;     // the host's copy of the engine's table

private:
    RoutingHost();
    GameDir dir_;
    StandEngine *engine_ = nullptr;
    Capture *log_ = nullptr, *calls_ = nullptr;
    size_t log_mark_ = 0, calls_mark_ = 0;
    long game_mark_ = 0;
    std::string game_record_;
    const char *(*call_engine_)(int, const char **) = nullptr;
};

// Base of the routing tests: a reset host, and the hooks' observations.
class Routing : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    RoutingHost &host() { return RoutingHost::get(); }
    StandEngine &engine() { return host().engine(); }
    FixtureControl &A() { return *host().plugins[0].control; }
    FixtureControl &B() { return *host().plugins[1].control; }
    FixtureControl &C() { return *host().plugins[2].control; }
    MPlugin &record(int i) { return *host().plugins[i].record; }

    // Start collecting the hooks' observation lines.
    void observe();
    static std::vector<std::string> seen;
};

}  // namespace kvtest

#endif
