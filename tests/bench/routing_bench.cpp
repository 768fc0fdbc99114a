// The cost of routing, in one process: the host under the stand-in engine,
// the stand-in game library loaded through it, and up to 50 running
// plug-ins whose hooks only report MRES_IGNORED, each holding the tables a
// real plug-in holds (pre and post, of the game's two interfaces and the
// engine's) with only a few slots set. Every routed case runs twice: through
// the host's routing tables, and through the plain walk's (plain_table.cpp:
// every routed slot walking the plug-in list step by step, reading each
// record afresh, built with the host's flags), printed side by side.
//
// Measures StartFrame (the engine's call of the game) and Time (the game's
// call of the engine, with a result): called directly through the real
// table; through a wrapper that only makes the real call and tests one byte
// after it, the least any routing costs that acts after the real call;
// routed with 10 plug-ins that hold no table of the called function's
// interface, only the others'; unhooked with 0, 10, 20 and 50 plug-ins that
// hold its table with other slots set; hooked by 1, 10, 20 and 50; and the
// hooks themselves called directly, one plug-in's two, and those of n
// plug-ins one after the other from a list. Then a server-like run of every
// slot in turn: directly, routed with no plug-in, with 20 plug-ins hooking
// five slots each, and with kv_trace loaded, tracing nothing; and the hooks
// of the last two called directly.
//
// Prints each figure (processor time; when repeated, the least of the
// repetitions, and the median beside it) and the ratios, and counts heap
// allocations in the timed loops. Exits 1 when a target is missed: a call of
// a function of whose interface no running plug-in holds a table at most
// 1.5x the direct call or at most 1.1x the one-byte wrapper; unhooked with
// 10, 20 and 50 plug-ins holding the table at most half the plain walk;
// hooked by 10, 20 and 50 plug-ins, the call at most the plain walk's same
// call, and each hooking plug-in at most 1.5x its two hooks called directly
// beside the others'; the server-like run with 20 plug-ins, and with
// kv_trace, each at most 0.9x the plain walk's same run; no allocation.
//
// KV_BENCH_SLOTS=1 prints instead what each slot of the server-like run
// costs on its own, direct, routed and hooked, through the host and through
// the plain walk.
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <time.h>

#include "dllapi.h"
#include "engine_api.h"
#include "game_support.h"
#include "h_export.h"
#include "known_args.h"
#include "korvane.h"
#include "mlist.h"
#include "plain_table.h"
#include "routing.h"
#include "run_engine.h"
#include "stand_engine.h"

// ---- heap allocations, counted while a timed loop runs ------------------------

extern "C" void *__libc_malloc(size_t);
extern "C" void *__libc_calloc(size_t, size_t);
extern "C" void *__libc_realloc(void *, size_t);

namespace {
bool counting = false;
long allocations = 0;
}  // namespace

extern "C" void *malloc(size_t n) {
    allocations += counting;
    return __libc_malloc(n);
}
extern "C" void *calloc(size_t n, size_t size) {
    allocations += counting;
    return __libc_calloc(n, size);
}
extern "C" void *realloc(void *p, size_t n) {
    allocations += counting;
    return __libc_realloc(p, n);
}

namespace {

constexpr int kMaxPlugins = 50;
constexpr int kMixedPlugins = 20;
constexpr int kMixedSlotsEach = 5;
constexpr unsigned kMixedSeed = 20261226;

kvtest::StandEngine *engine = nullptr;

// The benchmark plug-in's hooks of every slot, [phase].
DLL_FUNCTIONS hook_dll[2];
NEW_DLL_FUNCTIONS hook_newdll[2];
enginefuncs_t hook_engine[2];
// Its StartFrame and Time hooks, once for each record: [phase][record].
void (*startframe_hooks[2][kMaxPlugins])();
float (*time_hooks[2][kMaxPlugins])();

// Each record's own tables, holding only the slots it is to hook: [phase].
DLL_FUNCTIONS rec_dll[kMaxPlugins][2];
NEW_DLL_FUNCTIONS rec_newdll[kMaxPlugins][2];
enginefuncs_t rec_engine[kMaxPlugins][2];

// kv_trace, attached as the host attaches a plug-in, with nothing traced.
MPlugin trace_record;

void fail(const char *what) {
    fprintf(stderr, "routing bench: %s\n", what);
    exit(2);
}

// ---- one call of any slot, with arguments made once ----------------------------

// A call of one slot through a given table, with known arguments made before
// the timed loops.
struct SlotCall {
    const char *name;
    int side;  // 0 game, 1 new game, 2 engine
    int slot;
    void (*call)(const void *table);
};

template <typename F, F Slot, int Idx>
struct Thunk;
template <typename Table, typename R, typename... A, R (*Table::*Slot)(A...), int Idx>
struct Thunk<R (*Table::*)(A...), Slot, Idx> {
    // Each slot's own: a slot that writes through an argument (a text
    // buffer) changes nothing another slot reads.
    static inline kvtest::KnownArgs known;
    static inline std::tuple<A...> args;
    template <size_t... P>
    static void prepare(std::index_sequence<P...>) {
        args = std::tuple<A...>(kvtest::known_arg<A>(known, Idx, (int)P)...);
    }
    static void call(const void *table) {
        auto fn = static_cast<const Table *>(table)->*Slot;
        if constexpr (std::is_void_v<R>)
            std::apply(fn, args);
        else
            benchmark::DoNotOptimize(std::apply(fn, args));
    }
    static SlotCall make(const char *name, int side) {
        prepare(std::index_sequence_for<A...>());
        return SlotCall{name, side, Idx, &call};
    }
};

// A stream the engine's EngineFprintf can write to: unbuffered, so that a
// write allocates nothing.
FILE *null_stream() {
    static FILE *f = [] {
        FILE *s = fopen("/dev/null", "w");
        if (!s)
            fail("cannot open /dev/null");
        setvbuf(s, nullptr, _IONBF, 0);
        return s;
    }();
    return f;
}

template <typename T>
T format_arg(kvtest::KnownArgs &known, int slot, int pos) {
    if constexpr (std::is_same_v<T, FILE *>)
        return null_stream();
    else
        return kvtest::known_arg<T>(known, slot, pos);
}

// The three slots with a format: called with a plain text as the format.
template <typename Table, typename... A, void (*Table::*Slot)(A..., ...), int Idx>
struct Thunk<void (*Table::*)(A..., ...), Slot, Idx> {
    static inline kvtest::KnownArgs known;
    static inline std::tuple<A...> args;
    template <size_t... P>
    static void prepare(std::index_sequence<P...>) {
        args = std::tuple<A...>(format_arg<A>(known, Idx, (int)P)...);
    }
    static void call(const void *table) {
        auto fn = static_cast<const Table *>(table)->*Slot;
        std::apply([fn](A... a) { fn(a...); }, args);
    }
    static SlotCall make(const char *name, int side) {
        prepare(std::index_sequence_for<A...>());
        return SlotCall{name, side, Idx, &call};
    }
};

std::vector<SlotCall> all_slots() {
    std::vector<SlotCall> v;
#define KV_GAME_FN(idx, slot, name, level, ret, params) \
    v.push_back(Thunk<decltype(&DLL_FUNCTIONS::slot), &DLL_FUNCTIONS::slot, idx>::make(#name, 0));
#include "sdk/game_funcs.def"
#define KV_NEWGAME_FN(idx, slot, name, level, ret, params) \
    v.push_back(Thunk<decltype(&NEW_DLL_FUNCTIONS::slot), &NEW_DLL_FUNCTIONS::slot, idx>::make(#name, 1));
#include "sdk/newgame_funcs.def"
#define KV_ENGINE_FN(idx, slot, name, level, ret, params) \
    v.push_back(Thunk<decltype(&enginefuncs_t::slot), &enginefuncs_t::slot, idx>::make(#name, 2));
#include "sdk/engine_funcs.def"
    return v;
}

// The slots of a server-like run: every slot of the three tables whose real
// function neither allocates nor reads files (found by calling it), but the
// map change, whose routing refreshes the plug-in list.
std::vector<SlotCall> mixed_slots;
std::vector<std::string> left_out;

const void *real_table(int side) {
    return side == 0 ? (const void *)GameDLL.dllapi_table
                     : side == 1 ? (const void *)GameDLL.newapi_table : (const void *)Engine.funcs;
}
// The host's routing tables, and the plain walk's.
const void *routed_table(int side) {
    return side == 0 ? (const void *)&engine->dll : side == 1 ? (const void *)&engine->newdll : (const void *)&korv_engfuncs;
}
const void *walk_table(int side) {
    return side == 0 ? (const void *)&plain_dll : side == 1 ? (const void *)&plain_newdll : (const void *)&plain_engfuncs;
}
const void *hook_table(int side, int phase) {
    return side == 0 ? (const void *)&hook_dll[phase]
                     : side == 1 ? (const void *)&hook_newdll[phase] : (const void *)&hook_engine[phase];
}

// The real slot, a record's hook slot or the benchmark plug-in's hook slot,
// as a generic pointer: null when absent.
template <typename Table>
void **slot_ref(Table *t, int slot) {
    return reinterpret_cast<void **>(t) + slot;
}
void **record_slot(int rec, int side, int phase, int slot) {
    return side == 0 ? slot_ref(&rec_dll[rec][phase], slot)
                     : side == 1 ? slot_ref(&rec_newdll[rec][phase], slot) : slot_ref(&rec_engine[rec][phase], slot);
}
void *hook_slot(int side, int phase, int slot) {
    return *slot_ref(const_cast<void *>(hook_table(side, phase)), slot);
}

void choose_mixed_slots(const std::vector<SlotCall> &all) {
    for (const SlotCall &c : all) {
        if (strcmp(c.name, "ServerDeactivate") == 0) {
            left_out.push_back(std::string(c.name) + " (refreshes the plug-in list)");
            continue;
        }
        if (!*slot_ref(const_cast<void *>(real_table(c.side)), c.slot)) {
            left_out.push_back(std::string(c.name) + " (no real function)");
            continue;
        }
        allocations = 0;
        counting = true;
        // Enough calls for a container that grows now and then to show.
        for (int i = 0; i < 4096; i++)
            c.call(real_table(c.side));
        counting = false;
        if (allocations) {
            left_out.push_back(std::string(c.name) + " (its real function allocates)");
            continue;
        }
        mixed_slots.push_back(c);
    }
}

// ---- the list as each case wants it --------------------------------------------

// The interfaces whose tables the records hold, a bit for each side.
constexpr unsigned kGameTables = 1u << 0, kNewGameTables = 1u << 1, kEngineTables = 1u << 2;
constexpr unsigned kEveryTable = kGameTables | kNewGameTables | kEngineTables;

// The first n records run and hook, pre and post, the slots that pick(rec)
// names; the rest of the list is out of the walk. Every record holds both
// tables of each interface in held, with only those slots set, as a real
// plug-in holds its tables; of the other interfaces it holds none.
template <typename Pick>
void place(int n, Pick pick, unsigned held = kEveryTable) {
    for (int i = 0; i < kMaxPlugins; ++i) {
        for (int ph = 0; ph < 2; ++ph) {
            rec_dll[i][ph] = DLL_FUNCTIONS{};
            rec_newdll[i][ph] = NEW_DLL_FUNCTIONS{};
            rec_engine[i][ph] = enginefuncs_t{};
        }
        MPlugin &r = Plugins->plist[i];
        r.status = PL_RUNNING;
        const bool game = held & kGameTables, newgame = held & kNewGameTables, eng = held & kEngineTables;
        r.dllapi_table = game ? &rec_dll[i][0] : nullptr;
        r.dllapi_post_table = game ? &rec_dll[i][1] : nullptr;
        r.newapi_table = newgame ? &rec_newdll[i][0] : nullptr;
        r.newapi_post_table = newgame ? &rec_newdll[i][1] : nullptr;
        r.engine_table = eng ? &rec_engine[i][0] : nullptr;
        r.engine_post_table = eng ? &rec_engine[i][1] : nullptr;
        if (i < n)
            for (const std::pair<int, int> &side_slot : pick(i))
                for (int ph = 0; ph < 2; ++ph)
                    *record_slot(i, side_slot.first, ph, side_slot.second) =
                        hook_slot(side_slot.first, ph, side_slot.second);
    }
    hooks_changed();  // the tables' slots were written in place
    Plugins->endlist = n;
}

constexpr int kStartFrame = 25, kThink = 2;  // DLL_FUNCTIONS slots
constexpr int kTime = 93, kTraceLine = 31;   // enginefuncs_t slots

// Every record hooks the measured functions.
std::vector<std::pair<int, int>> hooks_measured(int) { return {{0, kStartFrame}, {2, kTime}}; }
// Every record hooks functions other than the measured ones.
std::vector<std::pair<int, int>> hooks_others(int) { return {{0, kThink}, {2, kTraceLine}}; }

// Each of the mixed run's records hooks five slots of the mixed run, the same
// ones in every run of the program.
std::vector<std::pair<int, int>> mixed_choice[kMaxPlugins];
void choose_mixed_hooks() {
    std::mt19937 rng(kMixedSeed);
    for (int rec = 0; rec < kMixedPlugins; ++rec) {
        while ((int)mixed_choice[rec].size() < kMixedSlotsEach) {
            const SlotCall &c = mixed_slots[rng() % mixed_slots.size()];
            std::pair<int, int> s{c.side, c.slot};
            if (std::find(mixed_choice[rec].begin(), mixed_choice[rec].end(), s) == mixed_choice[rec].end())
                mixed_choice[rec].push_back(s);
        }
    }
}
std::vector<std::pair<int, int>> hooks_mixed(int rec) { return mixed_choice[rec]; }

// The hook calls the mixed run's routed calls make, as direct calls: for
// each slot in turn, every record's pre hook, then every record's post hook.
std::vector<std::pair<SlotCall, const void *>> mixed_hook_calls;
void list_mixed_hook_calls() {
    for (const SlotCall &c : mixed_slots) {
        int hooking = 0;
        for (int rec = 0; rec < kMixedPlugins; ++rec)
            for (const auto &s : mixed_choice[rec])
                hooking += s.first == c.side && s.second == c.slot;
        for (int ph = 0; ph < 2; ++ph)
            for (int k = 0; k < hooking; ++k)
                mixed_hook_calls.push_back({c, hook_table(c.side, ph)});
    }
}

// kv_trace's own tables, in the first record; nothing else runs.
void place_trace() {
    place(0, hooks_others);
    MPlugin &r = Plugins->plist[0];
    r.dllapi_table = trace_record.dllapi_table;
    r.dllapi_post_table = trace_record.dllapi_post_table;
    r.newapi_table = trace_record.newapi_table;
    r.newapi_post_table = trace_record.newapi_post_table;
    r.engine_table = trace_record.engine_table;
    r.engine_post_table = trace_record.engine_post_table;
    Plugins->endlist = 1;
}

std::vector<std::pair<SlotCall, const void *>> trace_hook_calls;
void list_trace_hook_calls() {
    for (const SlotCall &c : mixed_slots) {
        const void *tables[2][3] = {{trace_record.dllapi_table, trace_record.newapi_table, trace_record.engine_table},
                                    {trace_record.dllapi_post_table, trace_record.newapi_post_table,
                                     trace_record.engine_post_table}};
        for (int ph = 0; ph < 2; ++ph) {
            const void *t = tables[ph][c.side];
            if (t && *slot_ref(const_cast<void *>(t), c.slot))
                trace_hook_calls.push_back({c, t});
        }
    }
}

// ---- start ------------------------------------------------------------------------

// The host started as the engine starts it; the benchmark plug-in's tables
// fetched through its getters; kv_trace attached by the host's own load.
void start_host(const kvtest::GameDir &dir) {
    kvtest::EngineOptions o;
    o.gamedir = dir.path();
    engine = new kvtest::StandEngine(o);
    GiveFnptrsToDll(&engine->funcs, &engine->globals);
    int version = ENTITY_API_VERSION;
    if (GetEntityAPI2(&engine->dll, &version) != 1)
        fail("no DLL_FUNCTIONS from the host");
    version = NEWAPI_VERSION;
    if (GetNewDLLFunctions(&engine->newdll, &version) != 1)
        fail("no NEW_DLL_FUNCTIONS from the host");

    void *lib = dlopen(kvtest::fixture_library("bench_hooks").c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!lib)
        fail(dlerror());
    auto attach = reinterpret_cast<KORV_ATTACH_FN>(dlsym(lib, "Korv_Attach"));
    KORV_FUNCTIONS getters = {};
    attach(PT_STARTUP, &getters, &PublicKorvGlobals);
    for (int ph = 0; ph < 2; ++ph) {
        int v = ENTITY_API_VERSION;
        (ph ? getters.pfnGetEntityAPI2_Post : getters.pfnGetEntityAPI2)(&hook_dll[ph], &v);
        v = NEWAPI_VERSION;
        (ph ? getters.pfnGetNewDLLFunctions_Post : getters.pfnGetNewDLLFunctions)(&hook_newdll[ph], &v);
        v = ENGINE_API_VERSION;
        (ph ? getters.pfnGetEngineFunctions_Post : getters.pfnGetEngineFunctions)(&hook_engine[ph], &v);
    }
    for (int ph = 0; ph < 2; ++ph)
        for (int i = 0; i < kMaxPlugins; ++i) {
            startframe_hooks[ph][i] = hook_dll[ph].pfnStartFrame;
            time_hooks[ph][i] = hook_engine[ph].pfnTime;
        }
    for (int i = 0; i < kMaxPlugins; ++i) {
        MPlugin &r = Plugins->plist[i];
        snprintf(r.filename, sizeof(r.filename), "bench_hooks.so");
        r.file = r.filename;
        r.handle = lib;
    }

    std::string trace = kvtest::build_dir() + "/trace_plugin/kv_trace.so";
    snprintf(trace_record.filename, sizeof(trace_record.filename), "%s", trace.c_str());
    snprintf(trace_record.pathname, sizeof(trace_record.pathname), "%s", trace.c_str());
    trace_record.file = strrchr(trace_record.filename, '/') + 1;
    snprintf(trace_record.desc, sizeof(trace_record.desc), "kv_trace");
    trace_record.status = PL_VALID;
    trace_record.action = PA_LOAD;
    if (!trace_record.load(PT_STARTUP))
        fail("kv_trace did not load");

    choose_mixed_slots(all_slots());
    if (getenv("KV_BENCH_DEBUG")) {
        for (const SlotCall &c : mixed_slots) {
            uint64_t g = hook_generation;
            allocations = 0;
            counting = true;
            for (int i = 0; i < 300; i++)
                c.call(routed_table(c.side));
            counting = false;
            if (g != hook_generation || allocations)
                printf("%s: gen +%llu allocs %ld\n", c.name, (unsigned long long)(hook_generation - g), allocations);
        }
    }
    choose_mixed_hooks();
    list_mixed_hook_calls();
    list_trace_hook_calls();
    place(0, hooks_others);
}

template <typename Body>
void timed(benchmark::State &state, Body body) {
    allocations = 0;
    counting = true;
    for (auto _ : state)
        body();
    counting = false;
    state.counters["allocs"] = (double)allocations;
}

// ---- the cases ---------------------------------------------------------------------

// Whose routing a case's calls pass: the host's, or the plain walk's.
enum Via { HOST, WALK };

DLL_FUNCTIONS *game_table(Via via) { return via == HOST ? &engine->dll : &plain_dll; }
enginefuncs_t *engine_table(Via via) { return via == HOST ? &korv_engfuncs : &plain_engfuncs; }

double least(const std::vector<double> &v) { return *std::min_element(v.begin(), v.end()); }

void StartFrame_direct(benchmark::State &state) {
    DLL_FUNCTIONS *game = GameDLL.dllapi_table;
    timed(state, [&] { game->pfnStartFrame(); });
}

void StartFrame_call(benchmark::State &state, Via via) {
    DLL_FUNCTIONS *t = game_table(via);
    timed(state, [&] { t->pfnStartFrame(); });
}

// n running plug-ins that hook StartFrame.
void StartFrame_routed(benchmark::State &state, Via via) {
    place((int)state.range(0), hooks_measured);
    StartFrame_call(state, via);
}

// n running plug-ins that hold the game's tables and hook other functions.
void StartFrame_unhooked(benchmark::State &state, Via via) {
    place((int)state.range(0), hooks_others);
    StartFrame_call(state, via);
}

// n running plug-ins that hold no table of the game's interface, only the
// others'.
void StartFrame_unheld(benchmark::State &state, Via via) {
    place((int)state.range(0), hooks_others, kEveryTable & ~kGameTables);
    StartFrame_call(state, via);
}

// The least a wrapper costs that acts after the real call, as the routing
// must (the real call may bring post hooks): the real call, through the real
// table, and one byte tested after it. Called through a table, as the host's
// wrappers are.
volatile unsigned char floor_quiet = 1;
DLL_FUNCTIONS *floor_game;
enginefuncs_t *floor_engine;

__attribute__((noinline)) void floor_StartFrame() {
    floor_game->pfnStartFrame();
    if (KV_RARELY(!floor_quiet))
        fail("the floor's byte changed");
}

__attribute__((noinline)) float floor_Time() {
    const float r = floor_engine->pfnTime();
    if (KV_RARELY(!floor_quiet))
        fail("the floor's byte changed");
    return r;
}

struct FloorTable {
    void (*start_frame)();
    float (*time)();
} floor_table = {floor_StartFrame, floor_Time};

// The table, as the loop sees it: filled elsewhere, as the host's are.
FloorTable *floor_of() {
    FloorTable *t = &floor_table;
    benchmark::DoNotOptimize(t);
    return t;
}

void StartFrame_floor(benchmark::State &state) {
    floor_game = GameDLL.dllapi_table;
    FloorTable *t = floor_of();
    timed(state, [&] { t->start_frame(); });
}

void Time_floor(benchmark::State &state) {
    floor_engine = Engine.funcs;
    FloorTable *t = floor_of();
    timed(state, [&] { benchmark::DoNotOptimize(t->time()); });
}

// The hooks of n plug-ins hooking a slot, pre then post, called directly
// one after the other from a list, as the routing calls them: what the
// routing's hook calls cost without it.
template <typename Hook>
void hook_pairs(benchmark::State &state, Hook (&pre)[kMaxPlugins], Hook (&post)[kMaxPlugins]) {
    const int n = (int)state.range(0);
    Hook *phases[2] = {pre, post};
    timed(state, [&] {
        for (Hook *hooks : phases)
            for (int i = 0; i < n; ++i) {
                if constexpr (std::is_void_v<decltype(hooks[i]())>)
                    hooks[i]();
                else
                    benchmark::DoNotOptimize(hooks[i]());
            }
    });
}

void StartFrame_hook_pairs(benchmark::State &state) {
    hook_pairs(state, startframe_hooks[0], startframe_hooks[1]);
}

// One plug-in's two hooks, called directly through its tables.
void StartFrame_hook_pair(benchmark::State &state) {
    timed(state, [&] {
        hook_dll[0].pfnStartFrame();
        hook_dll[1].pfnStartFrame();
    });
}

void Time_direct(benchmark::State &state) {
    enginefuncs_t *real = Engine.funcs;
    timed(state, [&] { benchmark::DoNotOptimize(real->pfnTime()); });
}

void Time_call(benchmark::State &state, Via via) {
    enginefuncs_t *t = engine_table(via);
    timed(state, [&] { benchmark::DoNotOptimize(t->pfnTime()); });
}

void Time_routed(benchmark::State &state, Via via) {
    place((int)state.range(0), hooks_measured);
    Time_call(state, via);
}

void Time_unhooked(benchmark::State &state, Via via) {
    place((int)state.range(0), hooks_others);
    Time_call(state, via);
}

// n running plug-ins that hold the game's tables only.
void Time_unheld(benchmark::State &state, Via via) {
    place((int)state.range(0), hooks_others, kGameTables | kNewGameTables);
    Time_call(state, via);
}

void Time_hook_pairs(benchmark::State &state) { hook_pairs(state, time_hooks[0], time_hooks[1]); }

void Time_hook_pair(benchmark::State &state) {
    timed(state, [&] {
        benchmark::DoNotOptimize(hook_engine[0].pfnTime());
        benchmark::DoNotOptimize(hook_engine[1].pfnTime());
    });
}

// Every slot of the server-like run once, in turn, through the real tables,
// the host's or the plain walk's.
void every_slot(benchmark::State &state, const void *(*table)(int side)) {
    timed(state, [&] {
        for (const SlotCall &c : mixed_slots)
            c.call(table(c.side));
    });
}

void every_slot(benchmark::State &state, Via via) { every_slot(state, via == HOST ? routed_table : walk_table); }

// Hook calls made directly, one after the other.
void hook_calls(benchmark::State &state, const std::vector<std::pair<SlotCall, const void *>> &calls) {
    timed(state, [&] {
        for (const auto &h : calls)
            h.first.call(h.second);
    });
}

void Mixed_direct(benchmark::State &state) { every_slot(state, real_table); }

void Mixed_routed(benchmark::State &state, Via via) {
    place(kMixedPlugins, hooks_mixed);
    every_slot(state, via);
}

void Mixed_hooks(benchmark::State &state) { hook_calls(state, mixed_hook_calls); }

void Mixed_routed_none(benchmark::State &state, Via via) {
    place(0, hooks_others);
    every_slot(state, via);
}

void Mixed_routed_trace(benchmark::State &state, Via via) {
    place_trace();
    every_slot(state, via);
}

void Mixed_trace_hooks(benchmark::State &state) { hook_calls(state, trace_hook_calls); }

// The cases, in the order they run (unless interleaved): each routed one
// twice, through the host (its name) and through the plain walk (its name
// and "_walk"), the number of plug-ins as the argument.
size_t figures_expected = 0;

benchmark::internal::Benchmark *listed(benchmark::internal::Benchmark *b, std::initializer_list<int> plugins) {
    b->ComputeStatistics("min", least);
    for (int n : plugins)
        b->Arg(n);
    figures_expected += std::max<size_t>(1, plugins.size());
    return b;
}

void add(const char *name, void (*fn)(benchmark::State &), std::initializer_list<int> plugins = {}) {
    listed(benchmark::RegisterBenchmark(name, fn), plugins);
}

void add(const char *name, void (*fn)(benchmark::State &, Via), std::initializer_list<int> plugins = {}) {
    listed(benchmark::RegisterBenchmark(name, fn, HOST), plugins);
    listed(benchmark::RegisterBenchmark((std::string(name) + "_walk").c_str(), fn, WALK), plugins);
}

constexpr int kUnheldPlugins = 10;

// The same cases for both measured functions.
#define KV_FUNCTION_CASES(fn)                                       \
    add(#fn "_direct", fn##_direct);                                \
    add(#fn "_floor", fn##_floor);                                  \
    add(#fn "_unheld", fn##_unheld, {kUnheldPlugins});              \
    add(#fn "_routed", fn##_routed, {0, 1, 10, 20, 50});            \
    add(#fn "_unhooked", fn##_unhooked, {0, 10, 20, 50});           \
    add(#fn "_hook_pairs", fn##_hook_pairs, {1, 10, 20, 50});       \
    add(#fn "_hook_pair", fn##_hook_pair);

void add_cases() {
    KV_FUNCTION_CASES(StartFrame)
    KV_FUNCTION_CASES(Time)
    add("Mixed_direct", Mixed_direct);
    add("Mixed_routed_none", Mixed_routed_none);
    add("Mixed_routed", Mixed_routed);
    add("Mixed_hooks", Mixed_hooks);
    add("Mixed_routed_trace", Mixed_routed_trace);
    add("Mixed_trace_hooks", Mixed_trace_hooks);
}

// Prints the usual table and keeps each figure for the summary.
class Collector : public benchmark::ConsoleReporter {
public:
    // Colour only on a terminal, so that a saved run reads plainly.
    Collector() : ConsoleReporter(isatty(fileno(stdout)) ? OO_ColorTabular : OO_Tabular) {}
    void ReportRuns(const std::vector<Run> &runs) override {
        for (const Run &r : runs) {
            // The time on the processor: a neighbour's build that takes the
            // processor away is not the routing's cost. With repetitions,
            // the least of them stands for the figure: on a shared machine a
            // neighbour only ever adds to a repetition's time (cache,
            // memory bandwidth, a core's other thread), so the least is the
            // one it disturbed least. The median is kept beside it.
            if (r.run_type == Run::RT_Aggregate) {
                if (r.aggregate_name == "min")
                    ns[r.run_name.str()] = r.GetAdjustedCPUTime();
                else if (r.aggregate_name == "median")
                    medians[r.run_name.str()] = r.GetAdjustedCPUTime();
                continue;
            }
            if (!medians_.count(r.run_name.str()))
                ns[r.run_name.str()] = medians[r.run_name.str()] = r.GetAdjustedCPUTime();
            auto it = r.counters.find("allocs");
            if (it != r.counters.end())
                allocs += (long)it->second.value;
        }
        for (const Run &r : runs)
            if (r.run_type == Run::RT_Aggregate)
                medians_.insert(r.run_name.str());
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> ns, medians;
    long allocs = 0;

private:
    std::set<std::string> medians_;
};

const char *verdict(bool ok) { return ok ? "" : "  MISSED"; }

// The figures of a summary: the least of the repetitions, by which the
// targets are judged, and their medians.
struct Figures {
    const Collector &c;
    std::string prefix;
    bool least;
    double operator()(const std::string &name) const {
        return (least ? c.ns : c.medians).at(prefix + name);
    }
    // A routed case's figure through the host, and through the plain walk.
    double host(const std::string &what, int n) const { return (*this)(what + "/" + std::to_string(n)); }
    double walk(const std::string &what, int n) const { return (*this)(what + "_walk/" + std::to_string(n)); }
};

bool summary(const Collector &c, const std::string &fn) {
    const Figures at{c, fn + "_", true}, mid{c, fn + "_", false};
    const double direct = at("direct"), pair = at("hook_pair"), floor = at("floor");
    bool ok = true;
    printf("\n%s: direct call %.2f ns; one plug-in's two hooks called directly %.2f ns (medians %.2f, %.2f)\n",
           fn.c_str(), direct, pair, mid("direct"), mid("hook_pair"));
    printf("  a wrapper that only makes the real call and tests one byte after it  %.2f ns  %.2fx direct  [medians "
           "%.2f ns, %.2fx]\n",
           floor, floor / direct, mid("floor"), mid("floor") / mid("direct"));

    // A slot of an interface of which no running record holds a table: the
    // cheapest calls are judged against the floor too, which costs one call
    // level more than the direct call.
    {
        const int n = kUnheldPlugins;
        const double t = at.host("unheld", n), w = at.walk("unheld", n);
        const bool hit = t <= 1.5 * direct || t <= 1.1 * floor;
        printf("  %d plug-ins holding no table of its interface  %7.2f ns  %5.2fx direct, %.2fx the floor (target at "
               "most 1.5x direct or at most 1.1x the floor)%s;  plain walk %.2f ns  [medians %.2fx, %.2fx; walk %.2f "
               "ns]\n",
               n, t, t / direct, t / floor, verdict(hit), w, mid.host("unheld", n) / mid("direct"),
               mid.host("unheld", n) / mid("floor"), mid.walk("unheld", n));
        ok &= hit;
    }

    // Unhooked, beside records that hold the slot's table with other slots
    // set: against the plain walk over the same records.
    for (int n : {0, 10, 20, 50}) {
        const double t = at.host("unhooked", n), w = at.walk("unhooked", n);
        const bool judged = n > 0, hit = !judged || t <= 0.5 * w;
        printf("  unhooked, %2d plug-ins holding the table  %7.2f ns  %5.2fx direct;  plain walk %7.2f ns: %.2fx it "
               "(%s)%s  [medians %.2fx direct, %.2fx the walk]\n",
               n, t, t / direct, w, t / w, judged ? "target at most 0.5x" : "reported", verdict(hit),
               mid.host("unhooked", n) / mid("direct"), mid.host("unhooked", n) / mid.walk("unhooked", n));
        ok &= hit;
    }

    // What a hooking plug-in adds to the call, against its two hooks called
    // directly: beside as many other plug-ins' hooks called directly one
    // after the other, as the routing calls them, and alone.
    for (int n : {1, 10, 20, 50}) {
        auto each_of = [&](const Figures &f) { return (f.host("routed", n) - f.host("routed", 0)) / n; };
        auto walk_each_of = [&](const Figures &f) { return (f.walk("routed", n) - f.walk("routed", 0)) / n; };
        auto hooks_of = [&](const Figures &f) { return f.host("hook_pairs", n) / n; };
        const double t = at.host("routed", n), w = at.walk("routed", n);
        const double each = each_of(at), walk_each = walk_each_of(at), hooks = hooks_of(at);
        const bool judged = n > 1, hit = !judged || each <= 1.5 * hooks, hit_walk = !judged || t <= w;
        printf("  hooked by %2d plug-ins  %7.2f ns  %6.2fx direct;  %.2f ns a plug-in = %.2fx its hooks called "
               "directly with the others' (%.2f ns; %s)%s, %.2fx them alone;  plain walk %.2f ns: %.2fx it (%s)%s, "
               "%.2f ns a plug-in = %.2fx its hooks  [medians %.2fx, %.2fx; %.2fx the walk]\n",
               n, t, t / direct, each, each / hooks, hooks, judged ? "target at most 1.5x" : "reported",
               verdict(hit), each / pair, w, t / w, judged ? "target at most 1.0x" : "reported", verdict(hit_walk),
               walk_each, walk_each / hooks, each_of(mid) / hooks_of(mid), each_of(mid) / mid("hook_pair"),
               mid.host("routed", n) / mid.walk("routed", n));
        ok &= hit && hit_walk;
    }
    return ok;
}

bool mixed_summary(const Collector &c) {
    const Figures at{c, "Mixed_", true}, mid{c, "Mixed_", false};
    const double direct = at("direct"), hooks = at("hooks"), trace_hooks = at("trace_hooks");
    const double none = at("routed_none"), none_walk = at("routed_none_walk");
    const double routed = at("routed"), routed_walk = at("routed_walk");
    const double trace = at("routed_trace"), trace_walk = at("routed_trace_walk");
    size_t calls = mixed_slots.size();
    printf("\nServer-like run: %zu slots called in turn (left out: %zu)", calls, left_out.size());
    for (const std::string &s : left_out)
        printf("%s %s", &s == &left_out.front() ? ":" : ",", s.c_str());
    printf("\n  %d plug-ins hooking %d slots each (seed %u): %zu hook calls a run\n", kMixedPlugins,
           kMixedSlotsEach, kMixedSeed, mixed_hook_calls.size());
    printf("  routed with no plug-in %.1f ns = %.2fx direct %.1f ns;  plain walk %.1f ns: %.2fx it  [medians %.2fx, "
           "%.2fx]\n",
           none, none / direct, direct, none_walk, none / none_walk, mid("routed_none") / mid("direct"),
           mid("routed_none") / mid("routed_none_walk"));
    bool ok = true;
    bool hit = routed <= 0.9 * routed_walk;
    printf("  routed with the plug-ins %.1f ns: %.2fx the plain walk's %.1f ns (target at most 0.9x)%s;  %.2fx "
           "(direct calls + their hooks called directly, %.1f + %.1f ns); the hooked calls cost %.1f ns more than "
           "with no plug-in = %.2fx their hooks  [medians %.2fx the walk, %.2fx, %.2fx]\n",
           routed, routed / routed_walk, routed_walk, verdict(hit), routed / (direct + hooks), direct, hooks,
           routed - none, (routed - none) / hooks, mid("routed") / mid("routed_walk"),
           mid("routed") / (mid("direct") + mid("hooks")), (mid("routed") - mid("routed_none")) / mid("hooks"));
    ok &= hit;
    hit = trace <= 0.9 * trace_walk;
    printf("  kv_trace loaded, nothing traced: %.1f ns: %.2fx the plain walk's %.1f ns (target at most 0.9x)%s;  "
           "against %.1f ns without it (%.2fx); its %zu hooks called directly %.1f ns, routed they cost %.1f ns = "
           "%.2fx  [medians %.2fx the walk, %.2fx]\n",
           trace, trace / trace_walk, trace_walk, verdict(hit), none, trace / none, trace_hook_calls.size(),
           trace_hooks, trace - none, (trace - none) / trace_hooks, mid("routed_trace") / mid("routed_trace_walk"),
           (mid("routed_trace") - mid("routed_none")) / mid("trace_hooks"));
    ok &= hit;
    return ok;
}

}  // namespace

// Each slot of the server-like run on its own, with KV_BENCH_SLOTS set:
// where the run's time goes.
double slot_ns(const SlotCall &c, const void *table) {
    constexpr int kCalls = 20000;
    double best = 1e30;
    for (int round = 0; round < 5; ++round) {
        timespec a, b;
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &a);
        for (int i = 0; i < kCalls; ++i)
            c.call(table);
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &b);
        best = std::min(best, ((b.tv_sec - a.tv_sec) * 1e9 + (b.tv_nsec - a.tv_nsec)) / kCalls);
    }
    return best;
}

void slot_breakdown() {
    struct Row {
        const char *name;
        double direct, plain, hooked, plain_walk, hooked_walk;
    };
    std::vector<Row> rows;
    for (const SlotCall &c : mixed_slots)
        rows.push_back({c.name, slot_ns(c, real_table(c.side)), 0, 0, 0, 0});
    place(0, hooks_others);
    for (size_t i = 0; i < mixed_slots.size(); ++i) {
        rows[i].plain = slot_ns(mixed_slots[i], routed_table(mixed_slots[i].side));
        rows[i].plain_walk = slot_ns(mixed_slots[i], walk_table(mixed_slots[i].side));
    }
    place(kMixedPlugins, hooks_mixed);
    for (size_t i = 0; i < mixed_slots.size(); ++i) {
        rows[i].hooked = slot_ns(mixed_slots[i], routed_table(mixed_slots[i].side));
        rows[i].hooked_walk = slot_ns(mixed_slots[i], walk_table(mixed_slots[i].side));
    }
    std::sort(rows.begin(), rows.end(), [](const Row &a, const Row &b) { return a.plain - a.direct > b.plain - b.direct; });
    printf("%-28s %9s %9s %9s %9s %9s\n", "slot", "direct", "routed", "hooked", "walked", "walk-hkd");
    for (const Row &r : rows)
        printf("%-28s %9.2f %9.2f %9.2f %9.2f %9.2f\n", r.name, r.direct, r.plain, r.hooked, r.plain_walk,
               r.hooked_walk);
    place(0, hooks_others);
}

int main(int argc, char **argv) {
    kvtest::GameDir dir;
    start_host(dir);
    if (getenv("KV_BENCH_SLOTS")) {
        slot_breakdown();
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    add_cases();
    Collector collector;
    benchmark::RunSpecifiedBenchmarks(&collector);
    if (collector.ns.size() != figures_expected)
        return 0;  // a filtered run: no summary
    bool ok = summary(collector, "StartFrame");
    ok &= summary(collector, "Time");
    ok &= mixed_summary(collector);
    printf("\nheap allocations in the timed loops: %ld (target none)%s\n", collector.allocs,
           verdict(collector.allocs == 0));
    ok &= collector.allocs == 0;
    benchmark::Shutdown();
    return ok ? 0 : 1;
}
