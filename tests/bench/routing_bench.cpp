// The cost of routing, in one process: the host under the stand-in engine,
// the stand-in game library loaded through it, and up to 50 running
// plug-ins whose hooks only report MRES_IGNORED. Measures StartFrame (the
// engine's call of the game) and Time (the game's call of the engine, with a
// result) called directly through the real table and routed through the
// host's, and a plug-in's two hooks called directly; prints each figure, the
// ratios and whether the targets hold, and counts heap allocations in the
// timed loops. Exits 1 when a target is missed.
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>

#include "dllapi.h"
#include "engine_api.h"
#include "game_support.h"
#include "h_export.h"
#include "korvane.h"
#include "mlist.h"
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

kvtest::StandEngine *engine = nullptr;
DLL_FUNCTIONS hook_dll[2];
enginefuncs_t hook_engine[2];

void fail(const char *what) {
    fprintf(stderr, "routing bench: %s\n", what);
    exit(2);
}

// The host started as the engine starts it, and 50 plug-in records that all
// hold the benchmark plug-in's tables.
void start_host(const kvtest::GameDir &dir) {
    kvtest::EngineOptions o;
    o.gamedir = dir.path();
    engine = new kvtest::StandEngine(o);
    GiveFnptrsToDll(&engine->funcs, &engine->globals);
    int version = ENTITY_API_VERSION;
    if (GetEntityAPI2(&engine->dll, &version) != 1)
        fail("no DLL_FUNCTIONS from the host");

    void *lib = dlopen(kvtest::fixture_library("bench_hooks").c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!lib)
        fail(dlerror());
    auto attach = reinterpret_cast<KORV_ATTACH_FN>(dlsym(lib, "Korv_Attach"));
    KORV_FUNCTIONS getters = {};
    attach(PT_STARTUP, &getters, &PublicKorvGlobals);
    int v = ENTITY_API_VERSION;
    getters.pfnGetEntityAPI2(&hook_dll[0], &v);
    getters.pfnGetEntityAPI2_Post(&hook_dll[1], &v);
    v = ENGINE_API_VERSION;
    getters.pfnGetEngineFunctions(&hook_engine[0], &v);
    getters.pfnGetEngineFunctions_Post(&hook_engine[1], &v);

    for (int i = 0; i < kMaxPlugins; ++i) {
        MPlugin &r = Plugins->plist[i];
        snprintf(r.filename, sizeof(r.filename), "bench_hooks.so");
        r.file = r.filename;
        r.handle = lib;
        r.status = PL_RUNNING;
        r.dllapi_table = &hook_dll[0];
        r.dllapi_post_table = &hook_dll[1];
        r.engine_table = &hook_engine[0];
        r.engine_post_table = &hook_engine[1];
    }
    Plugins->endlist = 0;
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

void StartFrame_direct(benchmark::State &state) {
    DLL_FUNCTIONS *game = GameDLL.dllapi_table;
    timed(state, [&] { game->pfnStartFrame(); });
}

void StartFrame_routed(benchmark::State &state) {
    Plugins->endlist = (int)state.range(0);
    DLL_FUNCTIONS *host = &engine->dll;
    timed(state, [&] { host->pfnStartFrame(); });
    Plugins->endlist = 0;
}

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

void Time_routed(benchmark::State &state) {
    Plugins->endlist = (int)state.range(0);
    enginefuncs_t *routed = &korv_engfuncs;
    timed(state, [&] { benchmark::DoNotOptimize(routed->pfnTime()); });
    Plugins->endlist = 0;
}

void Time_hook_pair(benchmark::State &state) {
    timed(state, [&] {
        benchmark::DoNotOptimize(hook_engine[0].pfnTime());
        benchmark::DoNotOptimize(hook_engine[1].pfnTime());
    });
}

BENCHMARK(StartFrame_direct);
BENCHMARK(StartFrame_routed)->Arg(0)->Arg(1)->Arg(10)->Arg(50);
BENCHMARK(StartFrame_hook_pair);
BENCHMARK(Time_direct);
BENCHMARK(Time_routed)->Arg(0)->Arg(1)->Arg(10)->Arg(50);
BENCHMARK(Time_hook_pair);

// Prints the usual table and keeps each figure for the summary.
class Collector : public benchmark::ConsoleReporter {
public:
    // Colour only on a terminal, so that a saved run reads plainly.
    Collector() : ConsoleReporter(isatty(fileno(stdout)) ? OO_ColorTabular : OO_Tabular) {}
    void ReportRuns(const std::vector<Run> &runs) override {
        for (const Run &r : runs) {
            // With repetitions, the mean stands for the figure.
            if (r.run_type == Run::RT_Aggregate) {
                if (r.aggregate_name == "mean")
                    ns[r.run_name.str()] = r.GetAdjustedRealTime();
                continue;
            }
            if (!means_.count(r.run_name.str()))
                ns[r.run_name.str()] = r.GetAdjustedRealTime();
            auto it = r.counters.find("allocs");
            if (it != r.counters.end())
                allocs += (long)it->second.value;
        }
        for (const Run &r : runs)
            if (r.run_type == Run::RT_Aggregate)
                means_.insert(r.run_name.str());
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> ns;
    long allocs = 0;

private:
    std::set<std::string> means_;
};

bool summary(const Collector &c, const std::string &fn) {
    auto at = [&](const std::string &name) { return c.ns.at(fn + "_" + name); };
    double direct = at("direct"), pair = at("hook_pair"), none = at("routed/0");
    bool ok = true;
    printf("\n%s: direct call %.2f ns; one plug-in's two hooks called directly %.2f ns\n", fn.c_str(), direct, pair);
    printf("  routed, no plug-in    %7.2f ns  %5.2fx direct   (target at most 3x)%s\n", none, none / direct,
           none <= 3 * direct ? "" : "  MISSED");
    ok &= none <= 3 * direct;
    for (int n : {1, 10, 50}) {
        double t = at("routed/" + std::to_string(n)), each = (t - none) / n;
        printf("  routed, %2d plug-ins   %7.2f ns  %5.2fx direct;  %.2f ns a plug-in = %.2fx its hooks (target at most 2x)%s\n",
               n, t, t / direct, each, each / pair, each <= 2 * pair ? "" : "  MISSED");
        ok &= each <= 2 * pair;
    }
    return ok;
}

}  // namespace

int main(int argc, char **argv) {
    kvtest::GameDir dir;
    start_host(dir);
    benchmark::Initialize(&argc, argv);
    Collector collector;
    benchmark::RunSpecifiedBenchmarks(&collector);
    if (collector.ns.size() != 12)
        return 0;  // a filtered run: no summary
    bool ok = summary(collector, "StartFrame");
    ok &= summary(collector, "Time");
    printf("\nheap allocations in the timed loops: %ld%s\n", collector.allocs, collector.allocs ? "  MISSED" : "");
    ok &= collector.allocs == 0;
    benchmark::Shutdown();
    return ok ? 0 : 1;
}
