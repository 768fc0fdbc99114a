// Starting the host in the test process and placing the hooking plug-ins.
#include "routing_host.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "dllapi.h"
#include "game_support.h"
#include "h_export.h"
#include "korvane.h"
#include "log_korv.h"

namespace kvtest {

namespace {

// A line break at the end adds no empty line: "a\nb\n" gives two lines, and empty text gives an
// empty list.
Lines split_lines(const std::string &text) {
    Lines out;
    std::stringstream in(text);
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    return out;
}

// A function of its own because ASSERT_* returns from the enclosing function and needs it to
// return void, which a constructor can't offer. The version is taken by value, since the getter
// may write to it.
template <typename Getter, typename Table>
void fetch(Getter getter, Table *out, int version) {
    ASSERT_TRUE(getter) << "fixture offers no getter";
    ASSERT_EQ(getter(out, &version), 1);
}

}  // namespace

// Static because the observer is a plain function pointer, which can't carry a reference to the
// running test.
std::vector<std::string> Routing::seen;

RoutingHost &RoutingHost::get() {
    static RoutingHost host;  // its game directory is removed at exit
    return host;
}

RoutingHost::RoutingHost() : dir_("valve", "full_abi") {
    game_record_ = dir_.root() + "/game_calls";
    set_env("KV_GAME_RECORD", game_record_);

    log_ = new Capture();
    calls_ = new Capture();
    EngineOptions o;
    o.gamedir = dir_.path();
    o.log = log_->file();
    o.calls = calls_->file();
    o.identify_results = true;
    engine_ = new StandEngine(o);

    // The engine's first call: the host starts and loads the game library.
    GiveFnptrsToDll(&engine_->funcs, &engine_->globals);
    // Set afresh before each getter, since it is passed by address and may come back changed.
    int version = ENTITY_API_VERSION;
    engine_->have_dll = GetEntityAPI2(&engine_->dll, &version) == 1;
    version = NEWAPI_VERSION;
    engine_->have_newdll = GetNewDLLFunctions(&engine_->newdll, &version) == 1;

    // Both the pointers and the contents are kept: some tests null a single slot, others take the
    // whole table away, and reset() has to undo either.
    game_dll_table = GameDLL.dllapi_table;
    game_newdll_table = GameDLL.newapi_table;
    game_dll = *GameDLL.dllapi_table;
    game_newdll = *GameDLL.newapi_table;
    engine_funcs = g_engfuncs;

    void *game = loaded_library(GameDLL.pathname);
    call_engine_ = reinterpret_cast<const char *(*)(int, const char **)>(game ? library_symbol(game, "kv_call_engine") : nullptr);

    // The order fixes the list slots, and with them what A(), B() and C() reach and the order in
    // which the hooks run.
    const char *names[3] = {"hooks_a", "hooks_b", "hooks_c"};
    for (int i = 0; i < 3; ++i) {
        HookPlugin &p = plugins[i];
        p.library = open_library(fixture_library(names[i]));
        if (!p.library) {
            fprintf(stderr, "cannot open %s: %s\n", names[i], library_error().c_str());
            abort();
        }
        auto give = reinterpret_cast<GIVE_ENGINE_FUNCTIONS_FN>(library_symbol(p.library, "GiveFnptrsToDll"));
        auto query = reinterpret_cast<KORV_QUERY_FN>(library_symbol(p.library, "Korv_Query"));
        auto attach = reinterpret_cast<KORV_ATTACH_FN>(library_symbol(p.library, "Korv_Attach"));
        p.control = reinterpret_cast<KV_FIXTURE_CONTROL_FN>(library_symbol(p.library, "kv_fixture_control"))();
        give(Engine.pl_funcs, Engine.globals);

        // The record is filled by hand instead of through the host's loader, so everything the
        // tests depend on, such as the file name shown in log lines, has to be set here.
        MPlugin &r = Plugins->plist[i];
        p.record = &r;
        snprintf(r.filename, sizeof(r.filename), "addons/%s" KVT_SO, names[i]);
        // Points into filename, just past the slash: "addons/hooks_a" plus the suffix gives
        // "hooks_a" plus the suffix, the form the expected log lines use.
        r.file = strrchr(r.filename, '/') + 1;
        snprintf(r.desc, sizeof(r.desc), "%s", names[i]);
        snprintf(r.pathname, sizeof(r.pathname), "%s", fixture_library(names[i]).c_str());
        r.handle = p.library;
        query(KORV_INTERFACE_VERSION, &r.info);
        KORV_FUNCTIONS getters = {};
        // The plug-in keeps this address. It stays good because reset() assigns a fresh value to
        // the same object.
        attach(PT_STARTUP, &getters, &PublicKorvGlobals);
        fetch(getters.pfnGetEntityAPI2, &p.dll[KV_PRE], ENTITY_API_VERSION);
        fetch(getters.pfnGetEntityAPI2_Post, &p.dll[KV_POST], ENTITY_API_VERSION);
        fetch(getters.pfnGetNewDLLFunctions, &p.newdll[KV_PRE], NEWAPI_VERSION);
        fetch(getters.pfnGetNewDLLFunctions_Post, &p.newdll[KV_POST], NEWAPI_VERSION);
        fetch(getters.pfnGetEngineFunctions, &p.engine[KV_PRE], ENGINE_API_VERSION);
        fetch(getters.pfnGetEngineFunctions_Post, &p.engine[KV_POST], ENGINE_API_VERSION);
        for (int ph = 0; ph < 2; ++ph) {
            // Working copies for the record to point at. Tests null slots in these, while p.dll,
            // p.newdll and p.engine keep the complete tables that reset() copies back.
            p.dll_tables[ph] = static_cast<DLL_FUNCTIONS *>(malloc(sizeof(DLL_FUNCTIONS)));
            p.newdll_tables[ph] = static_cast<NEW_DLL_FUNCTIONS *>(malloc(sizeof(NEW_DLL_FUNCTIONS)));
            p.engine_tables[ph] = static_cast<enginefuncs_t *>(malloc(sizeof(enginefuncs_t)));
        }
    }
    Plugins->endlist = 3;
}

void RoutingHost::hand_to_host(int i) {
    HookPlugin &p = plugins[i];
    MPlugin &r = *p.record;
    r.dllapi_table = r.dllapi_post_table = nullptr;
    r.newapi_table = r.newapi_post_table = nullptr;
    r.engine_table = r.engine_post_table = nullptr;
    p.host_tables = true;
}

void RoutingHost::reset() {
    for (HookPlugin &p : plugins) {
        MPlugin &r = *p.record;
        if (p.host_tables) {
            for (void *table : {(void *)r.dllapi_table, (void *)r.dllapi_post_table, (void *)r.newapi_table,
                                (void *)r.newapi_post_table, (void *)r.engine_table, (void *)r.engine_post_table})
                free(table);
            p.host_tables = false;
        }
        r.status = PL_RUNNING;
        // Placed as the console places a plug-in: a refresh of the list at a
        // map change keeps it, whatever korvane.ini says.
        r.source = PS_CMD;
        r.action = PA_NONE;
        for (int ph = 0; ph < 2; ++ph) {
            *p.dll_tables[ph] = p.dll[ph];
            *p.newdll_tables[ph] = p.newdll[ph];
            *p.engine_tables[ph] = p.engine[ph];
        }
        r.dllapi_table = p.dll_tables[KV_PRE], r.dllapi_post_table = p.dll_tables[KV_POST];
        r.newapi_table = p.newdll_tables[KV_PRE], r.newapi_post_table = p.newdll_tables[KV_POST];
        r.engine_table = p.engine_tables[KV_PRE], r.engine_post_table = p.engine_tables[KV_POST];
        FixtureControl &c = *p.control;
        const char *tag = c.tag;
        memset(&c, 0, sizeof(c));
        c.tag = tag;
        for (auto &phase : c.dll)
            for (HookControl &h : phase)
                h.code = MRES_IGNORED;
        for (auto &phase : c.newdll)
            for (HookControl &h : phase)
                h.code = MRES_IGNORED;
        for (auto &phase : c.engine)
            for (HookControl &h : phase)
                h.code = MRES_IGNORED;
    }
    // Plug-ins the host loaded beyond the three, from korvane.ini at a map
    // change: unloaded by the host, which closes their libraries and frees
    // their tables; then every record after the three is empty again, and
    // korvane.ini lists nothing, as at the start.
    for (int i = 3; i < Plugins->size; ++i) {
        MPlugin &r = Plugins->plist[i];
        if (r.handle && (r.status == PL_RUNNING || r.status == PL_PAUSED)) {
            r.action = PA_UNLOAD;
            r.unload(PT_ANYTIME, PNL_CMD_FORCED);
        } else if (r.handle) {
            r.clear();  // opened, or failed after it was
        }
        const int index = r.index;
        memset(&r, 0, sizeof(r));
        r.index = index;
    }
    hooks_changed();  // the records were cleared with memset
    dir_.write_ini("");
    Plugins->endlist = 3;
    GameDLL.dllapi_table = game_dll_table;
    GameDLL.newapi_table = game_newdll_table;
    *GameDLL.dllapi_table = game_dll;
    *GameDLL.newapi_table = game_newdll;
    g_engfuncs = engine_funcs;
    korv_debug.value = 0;
    PublicKorvGlobals = korv_globals_t{};
    mark();
}

void RoutingHost::mark() {
    log_mark_ = log_->size();
    calls_mark_ = calls_->size();
    // Opened at its end, so the position is the current size. A record file that doesn't exist yet
    // counts as empty.
    std::ifstream in(game_record_, std::ios::ate);
    game_mark_ = in ? (long)in.tellg() : 0;
}

Lines RoutingHost::log() {
    return split_lines(log_->text_from(log_mark_));
}

Lines RoutingHost::calls() {
    return split_lines(calls_->text_from(calls_mark_));
}

Lines RoutingHost::game_calls() {
    std::ifstream in(game_record_);
    in.seekg(game_mark_);
    std::stringstream ss;
    ss << in.rdbuf();
    return split_lines(ss.str());
}

// A null result and an empty one both come back as "", so callers can't tell the two apart.
std::string RoutingHost::call_engine(int slot, std::string *sent) {
    const char *s = nullptr;
    const char *got = call_engine_(slot, &s);
    if (sent)
        *sent = s ? s : "";
    return got ? got : "";
}

void Routing::SetUp() {
    host().reset();
    seen.clear();
}

// The host and its plug-ins outlast the test, so the observers are taken away to keep later calls
// from adding to seen.
void Routing::TearDown() {
    for (HookPlugin &p : host().plugins)
        p.control->observe = nullptr;
}

// All three plug-ins append to the same list, so its order is the order in which their hooks ran.
// The lambda captures nothing, which lets it convert to the plain function pointer.
void Routing::observe() {
    for (HookPlugin &p : host().plugins)
        p.control->observe = [](const char *line) { seen.push_back(line); };
}

}  // namespace kvtest
