// The host's routing against the plain walk of the plug-in list
// (plain_walk.h), which reads the bound and every record afresh at each step:
// over many random lists (records running, paused,
// failed, empty; with and without each hook table and slot) and hooks that
// report random codes and, at random, pause, unpause, unload, load or
// re-attach records, fill, clear or replace a slot of any record's tables in
// place, or make routed calls of their own, both give the same result, call
// the same hooks in the same order with the same shared record, write the
// same lines and leave the list and the tables the same. The real functions
// act in the same ways, and so does a plug-in command that the engine runs
// through the host between two calls.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "api_info.h"
#include "engine_api.h"
#include "game_support.h"
#include "korvane.h"
#include "log_korv.h"
#include "mreg.h"
#include "plain_walk.h"
#include "record_text.h"
#include "routing.h"
#include "routing_host.h"

using namespace kvtest;

namespace {

constexpr int kRecords = PLUGIN_SLOTS;
constexpr int kSets = 2;  // each record has two sets of tables; a re-attach switches
constexpr int kScripted = 2;  // a hook's first and later calls in one run act apart
constexpr int kMaxDepth = 3;

enum Side { GAME, NEWGAME, ENGINE };

// Each interface's tables: the records' (table_t), the real one, and the
// host's routing table that the test calls.
template <Side S>
struct SideOf;
template <>
struct SideOf<GAME> {
    using table_t = DLL_FUNCTIONS;
    static table_t *real() { return GameDLL.dllapi_table; }
    static table_t &routed() { return RoutingHost::get().engine().dll; }
};
template <>
struct SideOf<NEWGAME> {
    using table_t = NEW_DLL_FUNCTIONS;
    static table_t *real() { return GameDLL.newapi_table; }
    static table_t &routed() { return RoutingHost::get().engine().newdll; }
};
template <>
struct SideOf<ENGINE> {
    using table_t = enginefuncs_t;
    static table_t *real() { return Engine.funcs; }
    static table_t &routed() { return korv_engfuncs; }
};

// The slots the test routes: both forms on every side, and the one default
// that is not zero.
template <Side S, auto Slot, auto Info, int Default = 0>
struct SlotOf {
    static constexpr Side side = S;
    static constexpr auto slot = Slot;
    static const api_info_t &row() {
        if constexpr (S == GAME)
            return dllapi_info.*Info;
        else if constexpr (S == NEWGAME)
            return newapi_info.*Info;
        else
            return engine_info.*Info;
    }
    static constexpr int default_result = Default;
};

using Slots = std::tuple<SlotOf<GAME, &DLL_FUNCTIONS::pfnThink, &dllapi_info_t::pfnThink>,
                         SlotOf<GAME, &DLL_FUNCTIONS::pfnSpawn, &dllapi_info_t::pfnSpawn>,
                         SlotOf<GAME, &DLL_FUNCTIONS::pfnClientConnect, &dllapi_info_t::pfnClientConnect, 1>,
                         SlotOf<NEWGAME, &NEW_DLL_FUNCTIONS::pfnShouldCollide, &newapi_info_t::pfnShouldCollide>,
                         SlotOf<ENGINE, &enginefuncs_t::pfnTime, &engine_info_t::pfnTime>,
                         SlotOf<ENGINE, &enginefuncs_t::pfnMessageEnd, &engine_info_t::pfnMessageEnd>>;
constexpr int kSlots = (int)std::tuple_size_v<Slots>;
template <int Id>
using SlotAt = std::tuple_element_t<Id, Slots>;

// ---- what hooks and real functions do ---------------------------------------

enum ActKind { ACT_NONE, ACT_PAUSE, ACT_UNPAUSE, ACT_UNLOAD, ACT_LOAD, ACT_REATTACH, ACT_NESTED, ACT_SLOT };

// What a write of a slot in place puts there.
enum SlotWrite { SLOT_CLEAR, SLOT_OWN_HOOK, SLOT_OTHERS_HOOK };

struct Act {
    int kind = ACT_NONE;
    int target = 0;  // record, or slot of a nested call
    int set = 0;     // tables a load or re-attach gives, or whose slot is written
    // A write of a slot: which, of which phase's table, with what, and
    // whose hook when it is another record's.
    int slot = 0, ph = 0, write = SLOT_CLEAR, other = 0;
};

struct Script {
    int code = MRES_IGNORED;
    double ret = 0;
    bool code_first = true;  // set the code before acting, or after
    Act act;
};

// The tables of every record's two sets: [record][set][phase].
struct Tables {
    DLL_FUNCTIONS dll[kRecords][kSets][2];
    NEW_DLL_FUNCTIONS newdll[kRecords][kSets][2];
    enginefuncs_t engine[kRecords][kSets][2];
};

struct World : Tables {
    bool has_table[kRecords][kSets][3][2];  // [side][phase]: the record points at the table
    int current_set[kRecords];

    Script hook[kSlots][kRecords][2][kScripted];
    Script real[kSlots][kScripted];

    // One run.
    bool reference = false;
    int depth = 0;
    int hook_calls[kSlots][kRecords][2];
    int real_calls[kSlots];
    Lines trace;
    Act command;  // what the plug-in command does when the engine runs it
};

World *world = nullptr;

plugin_info_t pausable_info = {KORV_INTERFACE_VERSION, "diff", "1.0", "2026/12/26", "tests", "none",
                               "DIFF", PT_ANYTIME, PT_ANYPAUSE};
plugin_info_t unpausable_info = {KORV_INTERFACE_VERSION, "diff", "1.0", "2026/12/26", "tests", "none",
                                 "DIFF", PT_ANYTIME, PT_ANYTIME};

template <typename Table>
Table *table_of(int rec, int set, int ph);
template <>
DLL_FUNCTIONS *table_of<DLL_FUNCTIONS>(int rec, int set, int ph) {
    return world->has_table[rec][set][GAME][ph] ? &world->dll[rec][set][ph] : nullptr;
}
template <>
NEW_DLL_FUNCTIONS *table_of<NEW_DLL_FUNCTIONS>(int rec, int set, int ph) {
    return world->has_table[rec][set][NEWGAME][ph] ? &world->newdll[rec][set][ph] : nullptr;
}
template <>
enginefuncs_t *table_of<enginefuncs_t>(int rec, int set, int ph) {
    return world->has_table[rec][set][ENGINE][ph] ? &world->engine[rec][set][ph] : nullptr;
}

// A record takes the tables of one of its sets, as an attach gives them.
void give_tables(MPlugin &r, int rec, int set) {
    world->current_set[rec] = set;
    r.dllapi_table = table_of<DLL_FUNCTIONS>(rec, set, KV_PRE);
    r.dllapi_post_table = table_of<DLL_FUNCTIONS>(rec, set, KV_POST);
    r.newapi_table = table_of<NEW_DLL_FUNCTIONS>(rec, set, KV_PRE);
    r.newapi_post_table = table_of<NEW_DLL_FUNCTIONS>(rec, set, KV_POST);
    r.engine_table = table_of<enginefuncs_t>(rec, set, KV_PRE);
    r.engine_post_table = table_of<enginefuncs_t>(rec, set, KV_POST);
}

void call_slot(int id);
void write_slot(const Act &a);

// What a hook or a real function does to the list; the same in both runs.
void act(const Act &a) {
    MPlugin &r = Plugins->plist[a.kind == ACT_NESTED ? 0 : a.target];
    switch (a.kind) {
    case ACT_PAUSE: r.pause(); break;
    case ACT_UNPAUSE: r.unpause(); break;
    case ACT_UNLOAD:
        // What an unload leaves of the record: empty, without tables.
        r.status = PL_EMPTY;
        r.dllapi_table = r.dllapi_post_table = nullptr;
        r.newapi_table = r.newapi_post_table = nullptr;
        r.engine_table = r.engine_post_table = nullptr;
        break;
    case ACT_LOAD:
        give_tables(r, a.target, a.set);
        r.status = PL_RUNNING;
        if (a.target >= Plugins->endlist)
            Plugins->endlist = a.target + 1;
        break;
    case ACT_REATTACH: give_tables(r, a.target, 1 - world->current_set[a.target]); break;
    case ACT_SLOT: write_slot(a); break;
    case ACT_NESTED:
        if (world->depth < kMaxDepth) {
            world->depth++;
            call_slot(a.target);
            world->depth--;
        }
        break;
    default: break;
    }
}

// A value of the shared record's pointers, as the hook being called reads it.
template <typename R>
std::string pointed(void *p) {
    if (!p)
        return "null";
    if constexpr (std::is_void_v<R>)
        return "set";
    else
        return result_text(*static_cast<R *>(p));
}

template <int Id, typename R, typename... A>
R run_hook(int rec, int ph) {
    using S = SlotAt<Id>;
    int &n = world->hook_calls[Id][rec][ph];
    const Script &s = world->hook[Id][rec][ph][std::min(n, kScripted - 1)];
    n++;
    const korv_globals_t &g = PublicKorvGlobals;
    world->trace.push_back("p" + std::to_string(rec) + ":" + S::row().name + (ph == KV_POST ? "_Post" : "") +
                           " prev=" + std::to_string(g.prev_mres) + " status=" + std::to_string(g.status) +
                           " mres=" + std::to_string(g.mres) + " orig=" + pointed<R>(g.orig_ret) +
                           " over=" + pointed<R>(g.override_ret));
    if (s.code_first)
        PublicKorvGlobals.mres = (KORV_RES)s.code;
    act(s.act);
    if (!s.code_first)
        PublicKorvGlobals.mres = (KORV_RES)s.code;
    if constexpr (!std::is_void_v<R>)
        return (R)s.ret;
}

template <int Id, typename R, typename... A>
R run_real() {
    using S = SlotAt<Id>;
    int &n = world->real_calls[Id];
    const Script &s = world->real[Id][std::min(n, kScripted - 1)];
    n++;
    world->trace.push_back(std::string("real:") + S::row().name);
    act(s.act);
    if constexpr (!std::is_void_v<R>)
        return (R)s.ret;
}

// A hook of its own for every slot, record and phase, and the real function
// of every slot.
template <int Id, typename F, int Rec, int Ph>
struct HookFn;
template <int Id, typename R, typename... A, int Rec, int Ph>
struct HookFn<Id, R (*)(A...), Rec, Ph> {
    static R fn(A...) { return run_hook<Id, R, A...>(Rec, Ph); }
};
template <int Id, typename F>
struct RealFn;
template <int Id, typename R, typename... A>
struct RealFn<Id, R (*)(A...)> {
    static R fn(A...) { return run_real<Id, R, A...>(); }
};

template <int Id>
using hook_t = std::remove_reference_t<decltype(std::declval<typename SideOf<SlotAt<Id>::side>::table_t &>().*
                                                 SlotAt<Id>::slot)>;

template <int Id, int Ph, size_t... Rec>
hook_t<Id> hook_fn(int rec, std::index_sequence<Rec...>) {
    static const hook_t<Id> fns[] = {&HookFn<Id, hook_t<Id>, (int)Rec, Ph>::fn...};
    return fns[rec];
}

template <int Id>
typename SideOf<SlotAt<Id>::side>::table_t &table_at(int rec, int set, int ph) {
    if constexpr (SlotAt<Id>::side == GAME)
        return world->dll[rec][set][ph];
    else if constexpr (SlotAt<Id>::side == NEWGAME)
        return world->newdll[rec][set][ph];
    else
        return world->engine[rec][set][ph];
}

// A record's hook of slot Id and phase ph.
template <int Id>
hook_t<Id> hook_of(int rec, int ph) {
    return ph == KV_PRE ? hook_fn<Id, KV_PRE>(rec, std::make_index_sequence<kRecords>())
                        : hook_fn<Id, KV_POST>(rec, std::make_index_sequence<kRecords>());
}

// A slot of a record's table written in place, as a plug-in writes the
// tables its getters were handed: nothing but the slot changes.
template <int Id>
void write_slot_as(const Act &a) {
    table_at<Id>(a.target, a.set, a.ph).*(SlotAt<Id>::slot) =
        a.write == SLOT_CLEAR ? nullptr : hook_of<Id>(a.write == SLOT_OWN_HOOK ? a.target : a.other, a.ph);
}

template <size_t... Id>
void write_slot_at(const Act &a, std::index_sequence<Id...>) {
    ((a.slot == (int)Id ? write_slot_as<(int)Id>(a) : (void)0), ...);
}

void write_slot(const Act &a) { write_slot_at(a, std::make_index_sequence<kSlots>()); }

// The plug-in command, as the host calls it for the engine.
void diff_command() { act(world->command); }

// ---- the plain walk ------------------------------------------------------------

// The walk's own descriptor of each side.
template <Side S>
using PlainOf = std::conditional_t<S == GAME, PlainGame, std::conditional_t<S == NEWGAME, PlainNewGame, PlainEngine>>;

template <int Id, typename R, typename... A>
R reference_route(A... args) {
    using S = SlotAt<Id>;
    using V = std::conditional_t<std::is_void_v<R>, int, R>;
    return plain_walk<PlainOf<S::side>, S::slot, R, A...>(S::row(), (V)S::default_result, args...);
}

// ---- one call of a slot, routed or walked -------------------------------------

template <int Id, typename F>
struct Caller;
template <int Id, typename R, typename... A>
struct Caller<Id, R (*)(A...)> {
    static std::string call(A... args) {
        if (world->reference) {
            if constexpr (std::is_void_v<R>) {
                reference_route<Id, R>(args...);
                return "void";
            } else {
                return result_text(reference_route<Id, R>(args...));
            }
        }
        auto routed = SideOf<SlotAt<Id>::side>::routed().*(SlotAt<Id>::slot);
        if constexpr (std::is_void_v<R>) {
            routed(args...);
            return "void";
        } else {
            return result_text(routed(args...));
        }
    }
};

// The arguments every call of a slot takes: edicts, two texts and a buffer.
template <typename T>
T known_arg(int pos, char *buffer) {
    if constexpr (std::is_same_v<T, edict_t *>)
        return RoutingHost::get().engine().edict(1 + pos);
    else if constexpr (std::is_same_v<T, const char *>)
        return pos == 1 ? "Bob" : "10.0.0.1";
    else
        return buffer;
}

template <int Id, typename F>
struct KnownCall;
template <int Id, typename R, typename... A>
struct KnownCall<Id, R (*)(A...)> {
    using args = std::tuple<A...>;
    template <size_t... Pos>
    static std::string call(std::index_sequence<Pos...>) {
        char buffer[128] = "";
        (void)buffer;
        return Caller<Id, R (*)(A...)>::call(known_arg<A>((int)Pos, buffer)...);
    }
};

template <int Id>
std::string call_slot_as() {
    using K = KnownCall<Id, hook_t<Id>>;
    return K::call(std::make_index_sequence<std::tuple_size_v<typename K::args>>());
}

template <size_t... Id>
std::string call_slot_at(int id, std::index_sequence<Id...>) {
    std::string out;
    ((id == (int)Id ? (void)(out = call_slot_as<(int)Id>()) : (void)0), ...);
    return out;
}

void call_slot(int id) { world->trace.push_back("= " + call_slot_at(id, std::make_index_sequence<kSlots>())); }

// ---- random worlds --------------------------------------------------------------

class Dice {
public:
    explicit Dice(unsigned seed) : rng_(seed) {}
    int below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }
    bool chance(int percent) { return below(100) < percent; }

private:
    std::mt19937 rng_;
};

// An act of the code that runs in a call of slot `id` (-1: between calls).
// Writes of slots are the commonest, and favour the slot being called and
// the tables the records hold now.
Act random_act(Dice &d, int percent, int id) {
    Act a;
    if (!d.chance(percent))
        return a;
    a.kind = d.chance(40) ? ACT_SLOT : 1 + d.below(ACT_NESTED);
    a.target = a.kind == ACT_NESTED ? d.below(kSlots) : d.below(kRecords) % (4 + d.below(kRecords));
    a.set = d.below(kSets);
    if (a.kind == ACT_SLOT) {
        if (d.chance(75))
            a.set = world->current_set[a.target];
        a.slot = id >= 0 && d.chance(50) ? id : d.below(kSlots);
        a.ph = d.below(2);
        a.write = d.below(3);
        a.other = d.below(kRecords) % (4 + d.below(kRecords));
    }
    return a;
}

Script random_script(Dice &d, int id) {
    static const int codes[] = {MRES_UNSET, MRES_IGNORED, MRES_IGNORED, MRES_HANDLED, MRES_OVERRIDE,
                                MRES_OVERRIDE, MRES_SUPERCEDE, MRES_SUPERCEDE, 5};
    Script s;
    s.code = codes[d.below((int)(sizeof(codes) / sizeof(codes[0])))];
    s.ret = 1 + d.below(90);
    s.code_first = d.chance(70);
    s.act = random_act(d, 25, id);
    return s;
}

template <int Id>
void fill_slot(Dice &d, int rec, int set, int ph) {
    table_at<Id>(rec, set, ph).*(SlotAt<Id>::slot) = d.chance(60) ? hook_of<Id>(rec, ph) : nullptr;
}

template <size_t... Id>
void fill_slots(Dice &d, int rec, int set, int ph, std::index_sequence<Id...>) {
    (fill_slot<(int)Id>(d, rec, set, ph), ...);
}

template <int Id>
void place_real(bool present) {
    using Api = SideOf<SlotAt<Id>::side>;
    typename Api::table_t *real = Api::real();
    if (real)
        real->*(SlotAt<Id>::slot) = present ? &RealFn<Id, hook_t<Id>>::fn : nullptr;
}

template <size_t... Id>
void place_reals(Dice &d, std::index_sequence<Id...>) {
    (place_real<(int)Id>(!d.chance(10)), ...);
}

// The parts of the list that routing reads, as text.
std::string list_state() {
    std::string s = "endlist=" + std::to_string(Plugins->endlist);
    for (int i = 0; i < kRecords; i++) {
        const MPlugin &r = Plugins->plist[i];
        char buf[160];
        snprintf(buf, sizeof(buf), " %d:%d/%p/%p/%p/%p/%p/%p", i, (int)r.status, (void *)r.dllapi_table,
                 (void *)r.dllapi_post_table, (void *)r.newapi_table, (void *)r.newapi_post_table,
                 (void *)r.engine_table, (void *)r.engine_post_table);
        s += buf;
    }
    return s;
}

// Everything of the list a run may change, to run the other walk from.
struct Saved {
    std::shared_ptr<Tables> tables;
    MPlugin records[kRecords];
    int set[kRecords];
    int endlist;
    DLL_FUNCTIONS *game;
    NEW_DLL_FUNCTIONS *newgame;
    float debug;
};

Saved save() {
    Saved s;
    s.tables = std::make_shared<Tables>(*world);
    for (int i = 0; i < kRecords; i++) {
        s.records[i] = Plugins->plist[i];
        s.set[i] = world->current_set[i];
    }
    s.endlist = Plugins->endlist;
    s.game = GameDLL.dllapi_table;
    s.newgame = GameDLL.newapi_table;
    s.debug = korv_debug.value;
    return s;
}

void restore(const Saved &s) {
    static_cast<Tables &>(*world) = *s.tables;
    for (int i = 0; i < kRecords; i++) {
        Plugins->plist[i] = s.records[i];
        world->current_set[i] = s.set[i];
    }
    hooks_changed();  // the records came back by copy, which counts nothing
    Plugins->endlist = s.endlist;
    GameDLL.dllapi_table = s.game;
    GameDLL.newapi_table = s.newgame;
    korv_debug.value = s.debug;
}

struct Outcome {
    std::string result;
    Lines trace, log;
    std::string list;
    std::shared_ptr<Tables> tables;
    korv_globals_t after;
};

// One call of slot id; before it, unless `before` is no act, the plug-in
// command that does it, run by the engine through the host.
Outcome run(int id, bool reference, const Act &before) {
    World &w = *world;
    w.reference = reference;
    w.depth = 0;
    memset(w.hook_calls, 0, sizeof(w.hook_calls));
    memset(w.real_calls, 0, sizeof(w.real_calls));
    w.trace.clear();
    // What the caller's side left in the shared record: a call must give it
    // back as it found it.
    PublicKorvGlobals = korv_globals_t{(KORV_RES)7, (KORV_RES)8, (KORV_RES)9, nullptr, nullptr};
    RoutingHost::get().mark();
    if (before.kind != ACT_NONE) {
        w.command = before;
        RoutingHost::get().engine().console_command("kv_diff_act");
    }
    Outcome o;
    o.result = call_slot_at(id, std::make_index_sequence<kSlots>());
    o.trace = w.trace;
    o.log = RoutingHost::get().log();
    o.list = list_state();
    o.tables = std::make_shared<Tables>(w);
    o.after = PublicKorvGlobals;
    return o;
}

class Differential : public Routing {
protected:
    // Every seed's run of random calls, routed and walked, over random lists.
    void compare_runs();

    void SetUp() override {
        Routing::SetUp();
        for (int i = 0; i < kRecords; i++)
            kept_[i] = Plugins->plist[i];
        world = new World();
        korv_AddServerCommand(const_cast<char *>("kv_diff_act"), diff_command);
    }
    void TearDown() override {
        delete world;
        world = nullptr;
        for (int i = 0; i < kRecords; i++)
            Plugins->plist[i] = kept_[i];
        hooks_changed();  // the records came back by copy, which counts nothing
        Routing::TearDown();
        host().reset();
    }

    // A random list, hooks, real functions and debug level.
    void random_world(Dice &d) {
        World &w = *world;
        static const PLUG_STATUS statuses[] = {PL_EMPTY,   PL_VALID,   PL_OPENED,  PL_FAILED,
                                               PL_RUNNING, PL_RUNNING, PL_RUNNING, PL_PAUSED};
        for (int rec = 0; rec < kRecords; rec++) {
            MPlugin &r = Plugins->plist[rec];
            snprintf(r.filename, sizeof(r.filename), "addons/p%02d.so", rec);
            r.file = r.filename + 7;
            snprintf(r.desc, sizeof(r.desc), "p%02d", rec);
            r.info = d.chance(80) ? &pausable_info : &unpausable_info;
            for (int set = 0; set < kSets; set++)
                for (int ph = 0; ph < 2; ph++) {
                    for (int side = 0; side < 3; side++)
                        w.has_table[rec][set][side][ph] = d.chance(75);
                    fill_slots(d, rec, set, ph, std::make_index_sequence<kSlots>());
                }
            give_tables(r, rec, d.below(kSets));
            r.status = statuses[d.below((int)(sizeof(statuses) / sizeof(statuses[0])))];
        }
        Plugins->endlist = d.chance(20) ? d.below(kRecords + 1) : d.below(8);
        for (int id = 0; id < kSlots; id++) {
            for (int rec = 0; rec < kRecords; rec++)
                for (int ph = 0; ph < 2; ph++)
                    for (int n = 0; n < kScripted; n++)
                        w.hook[id][rec][ph][n] = random_script(d, id);
            for (int n = 0; n < kScripted; n++) {
                w.real[id][n] = random_script(d, id);
                w.real[id][n].act = random_act(d, 20, id);
            }
        }
        GameDLL.dllapi_table = host().game_dll_table;
        GameDLL.newapi_table = host().game_newdll_table;
        *GameDLL.dllapi_table = host().game_dll;
        *GameDLL.newapi_table = host().game_newdll;
        g_engfuncs = host().engine_funcs;
        place_reals(d, std::make_index_sequence<kSlots>());
        if (d.chance(5))
            GameDLL.dllapi_table = nullptr;
        if (d.chance(5))
            GameDLL.newapi_table = nullptr;
        korv_debug.value = d.chance(50) ? 30.0f : (float)d.below(25);
    }

    MPlugin kept_[kRecords];
};

void expect_same(const Outcome &routed, const Outcome &walked) {
    EXPECT_EQ(routed.result, walked.result);
    EXPECT_EQ(routed.trace, walked.trace);
    EXPECT_EQ(routed.log, walked.log);
    EXPECT_EQ(routed.list, walked.list);
    EXPECT_EQ(memcmp(routed.tables.get(), walked.tables.get(), sizeof(Tables)), 0) << "the tables differ";
    EXPECT_EQ(routed.after.mres, walked.after.mres);
    EXPECT_EQ(routed.after.prev_mres, walked.after.prev_mres);
    EXPECT_EQ(routed.after.status, walked.after.status);
    EXPECT_EQ(routed.after.orig_ret, walked.after.orig_ret);
    EXPECT_EQ(routed.after.override_ret, walked.after.override_ret);
}

}  // namespace

// Each seed starts a run of calls; the routing keeps what it learnt of the
// list from one call to the next, so the calls of one seed follow each
// other as a server's do, between changes of the list. Twelve seeds: as
// many runs as when three ways through the routing each took four.
void Differential::compare_runs() {
    for (unsigned seed = 1; seed <= 12; seed++) {
        Dice d(seed);
        for (int iteration = 0; iteration < 400; iteration++) {
            SCOPED_TRACE("seed " + std::to_string(seed) + ", iteration " + std::to_string(iteration));
            if (iteration % 4 == 0)
                random_world(d);
            const int id = d.below(kSlots);
            const Act before = random_act(d, 30, -1), before2 = random_act(d, 30, -1);
            // Every other first call finds every slot called long ago: it
            // runs the body all slots share, and the calls from its hooks
            // mostly do too; a call that follows another of its slot runs
            // the slot's own code.
            if (iteration % 2)
                routing::routed_calls += routing::kCalledAgainWithin + 1;
            const Saved start = save();
            const Outcome routed = run(id, false, before);
            restore(start);
            const Outcome walked = run(id, true, before);
            expect_same(routed, walked);
            if (HasFailure())
                return;
            // Another call over the same list, which the routing may now
            // know; the list as the walk left it.
            const Saved again = save();
            const Outcome routed2 = run(id, false, before2);
            restore(again);
            const Outcome walked2 = run(id, true, before2);
            expect_same(routed2, walked2);
            if (HasFailure())
                return;
        }
    }
}

TEST_F(Differential, RoutingEqualsThePlainWalk) { compare_runs(); }
