// The routing template: the one algorithm by which every call between the
// engine and the game library passes the running plug-ins' pre and post
// hooks. dllapi and engine_api instantiate it once per slot of their tables;
// what the result codes decide is decided here and nowhere else. routing.cpp
// holds the few steps all slots share.
#ifndef KORVANE_ROUTING_H
#define KORVANE_ROUTING_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <tuple>
#include <type_traits>
#include <utility>

#include "api_info.h"
#include "game_support.h"
#include "korvane.h"
#include "log_korv.h"
#include "mlist.h"
#include "plugin_calls.h"

// The template runs on every call of every frame: a call that no hook takes
// part in belongs inside its wrapper, not behind one more call; the rest of
// a call lives apart from it (KV_ROUTE_APART), what is rare apart and out of
// the way (KV_ROUTE_COLD). The code a slot runs when it is called again and
// again (its search, and its walk of a hooked call) begins a cache line of
// its own (KV_ROUTE_WALK): where its loops fall against the lines the
// processor fetches changes their cost by a tenth, so they fall the same
// way wherever the linker puts the functions.
#if defined(__GNUC__)
#define KV_ROUTE_INLINE inline __attribute__((always_inline))
#define KV_ROUTE_APART __attribute__((noinline))
#define KV_ROUTE_WALK __attribute__((noinline, aligned(64)))
#define KV_ROUTE_COLD __attribute__((noinline, cold))
// A field of the shared record read or written where the access stands: the
// same plain load or store, of the field's own address, where the compiler
// would otherwise keep the record's address across the hook's call.
#define KV_ROUTE_LOAD(field) __atomic_load_n(&(field), __ATOMIC_RELAXED)
#define KV_ROUTE_STORE(field, v) __atomic_store_n(&(field), (v), __ATOMIC_RELAXED)
#else
#define KV_ROUTE_APART
#define KV_ROUTE_WALK
#define KV_ROUTE_INLINE inline
#define KV_ROUTE_COLD
#define KV_ROUTE_LOAD(field) (field)
#define KV_ROUTE_STORE(field, v) ((field) = (v))
#endif

namespace routing {

// Where each interface keeps a plug-in's hooks and its real functions, and
// the name by which the lines of the real call refer to the real side.
struct GameApi {
    using table_t = DLL_FUNCTIONS;
    static constexpr int index = 0;  // of its byte in quiet_tables
    static constexpr MWatched<table_t *> MPlugin::*pre = &MPlugin::dllapi_table;
    static constexpr MWatched<table_t *> MPlugin::*post = &MPlugin::dllapi_post_table;
    static constexpr bool table_may_be_missing = true;
    static const dllapi_info_t &info() { return dllapi_info; }
    static table_t *real() { return GameDLL.dllapi_table; }
    static const char *real_name() { return GameDLL.file; }
};

struct NewGameApi {
    using table_t = NEW_DLL_FUNCTIONS;
    static constexpr int index = 1;
    static constexpr MWatched<table_t *> MPlugin::*pre = &MPlugin::newapi_table;
    static constexpr MWatched<table_t *> MPlugin::*post = &MPlugin::newapi_post_table;
    static constexpr bool table_may_be_missing = true;  // a game may offer no NEW_DLL_FUNCTIONS
    static const newapi_info_t &info() { return newapi_info; }
    static table_t *real() { return GameDLL.newapi_table; }
    static const char *real_name() { return GameDLL.file; }
};

struct EngineApi {
    using table_t = enginefuncs_t;
    static constexpr int index = 2;
    static constexpr MWatched<table_t *> MPlugin::*pre = &MPlugin::engine_table;
    static constexpr MWatched<table_t *> MPlugin::*post = &MPlugin::engine_post_table;
    // The host's copy of the engine's table exists before the game library
    // is loaded, so only its slots are tested.
    static constexpr bool table_may_be_missing = false;
    static const engine_info_t &info() { return engine_info; }
    // Engine.funcs is always this copy; named directly, it is one load
    // less on every call.
    static table_t *real() { return &g_engfuncs; }
    static const char *real_name() { return "engine"; }
};

// Each slot's debug level, as its row gives it (and its api_info row
// holds): a constant in the slot's code, so that testing it costs no load.
// And its position in its table, at which each step reads the slot.
template <auto Slot>
struct slot_level;
template <auto Slot>
struct slot_index;
#define KV_LEVEL_ROW(table, slot, level, idx) \
    template <>                               \
    struct slot_level<&table::slot> {         \
        static constexpr int value = level;   \
    };                                        \
    template <>                               \
    struct slot_index<&table::slot> {         \
        static constexpr int value = idx;     \
    };
#define KV_GAME_FN(idx, slot, name, level, ret, params) KV_LEVEL_ROW(DLL_FUNCTIONS, slot, level, idx)
#include "sdk/game_funcs.def"
#define KV_NEWGAME_FN(idx, slot, name, level, ret, params) KV_LEVEL_ROW(NEW_DLL_FUNCTIONS, slot, level, idx)
#include "sdk/newgame_funcs.def"
#define KV_ENGINE_FN(idx, slot, name, level, ret, params) KV_LEVEL_ROW(enginefuncs_t, slot, level, idx)
#include "sdk/engine_funcs.def"
#undef KV_LEVEL_ROW

// What a value-form call returns when neither the real function nor a hook
// supplies a value: zero of the result type unless a slot says otherwise.
template <auto Slot, typename R>
struct route_default {
    static constexpr R value() { return R(); }
};

// A call walks only the records that hold the interface's table of the
// phase: the running ones with that table, kept per interface and read
// again only after the list changed. The slot itself is read from each such
// table at the step that reaches it: a plug-in keeps the tables its getters
// were handed and may fill or clear a slot of them at any time, from any of
// its code, and the next step of any call must see that. When a hook changes
// the list (a plug-in paused, unloaded, loaded) the rest of that phase reads
// the bound and every record afresh, so that the change counts at the next
// step; the post phase reads the holders again after the real call.

enum { PRE = 0, POST = 1 };

using any_fn = void (*)(void);

// The records of the list that hold one interface's table, per phase, in
// list order: running, with the phase's table. Good while hook_generation
// stands where it stood when the list was read; what their tables hold is
// never kept. The tables of a phase are followed by kPadding more that hold
// nothing, so that a search reads four at a time up to the last holder's
// without a test for the few past it.
constexpr size_t kPadding = 3;
struct alignas(64) Holders {
    uint64_t generation;  // of the list when it was read
    size_t count[2];
    const void *table[2][PLUGIN_SLOTS + kPadding];
    unsigned char at[2][PLUGIN_SLOTS];  // the record's index in the list
};

static_assert(offsetof(korv_globals_t, status) == offsetof(korv_globals_t, prev_mres) + sizeof(KORV_RES),
              "a hook's two codes lie side by side in the shared record");

// The hook at byte `offset` of a table, null when the slot is empty.
KV_ROUTE_INLINE any_fn slot_at(const void *table, size_t offset) {
    any_fn f;
    memcpy(&f, static_cast<const char *>(table) + offset, sizeof f);
    return f;
}

// The first of the tables k to n-1 whose slot at `offset` holds a hook, or
// n. Where several plug-ins hook a slot, the k-th table holds the next of
// their hooks: it is tested alone first. Most plug-ins hook a few slots of
// the tables they hold, so past it most tables are passed over, four at a
// time with one test. Past the n-th come a Holders' padding tables, which
// hold nothing; k may be one of them.
KV_ROUTE_INLINE size_t first_hook(const void *const *tables, size_t k, size_t n, size_t offset) {
    if (slot_at(tables[k], offset))
        return k;
    for (k++; k < n; k += 4) {
        if (reinterpret_cast<uintptr_t>(slot_at(tables[k], offset)) |
            reinterpret_cast<uintptr_t>(slot_at(tables[k + 1], offset)) |
            reinterpret_cast<uintptr_t>(slot_at(tables[k + 2], offset)) |
            reinterpret_cast<uintptr_t>(slot_at(tables[k + 3], offset))) {
            while (!slot_at(tables[k], offset))
                k++;
            return k;
        }
    }
    return n;
}

// One interface's holders, and how they are read.
template <typename Api>
struct held {
    static inline Holders list = {};  // its generation starts below any the list starts at
    static inline const typename Api::table_t none = {};  // the padding's

    // Reading the list is rare (it changes at a load, a pause, an attach),
    // and stays out of the wrappers' own code.
    KV_ROUTE_COLD static void read() {
        int end = Plugins->endlist;
        if (end > PLUGIN_SLOTS)
            end = PLUGIN_SLOTS;
        size_t n[2] = {0, 0};
        for (int i = 0; i < end; i++) {
            const MPlugin &p = Plugins->plist[i];
            if (p.status != PL_RUNNING)
                continue;
            for (int ph : {PRE, POST}) {
                if (const typename Api::table_t *t = p.*(ph == PRE ? Api::pre : Api::post)) {
                    list.table[ph][n[ph]] = t;
                    list.at[ph][n[ph]++] = (unsigned char)i;
                }
            }
        }
        for (int ph : {PRE, POST}) {
            for (size_t k = 0; k < kPadding; k++)
                list.table[ph][n[ph] + k] = &none;
            list.count[ph] = n[ph];
        }
        list.generation = hook_generation;
        quiet_tables[Api::index] = !(n[PRE] | n[POST]);
    }

    KV_ROUTE_INLINE static bool fresh() { return list.generation == hook_generation; }
    KV_ROUTE_INLINE static void refresh() {
        if (KV_RARELY(!fresh()))
            read();
    }
    // No running record holds a table of the interface, and the list has
    // not changed since that was seen.
    KV_ROUTE_INLINE static bool quiet_now() { return quiet_tables[Api::index] != 0; }
};

// What a call keeps beside the hooks it calls. Calls nest: the game calls
// the engine inside a game call, the engine the game inside an engine call.
// The call around this one must find the shared record as its hook left
// it, and no pointer to this call's copies may outlive this call. So a call
// saves the record and clears it before its first hook, and puts it back at
// the end; a call that reaches no hook leaves it alone.
template <typename V>
struct CallState {
    bool taken;  // the record is saved in outer
    korv_globals_t outer;
    V pub_orig_ret, pub_override_ret;  // what the shared record points at
};

template <typename V>
KV_ROUTE_INLINE void take_over(CallState<V> &c) {
    if (c.taken)
        return;
    korv_globals_t &pub = PublicKorvGlobals;
    c.outer = pub;
    pub = korv_globals_t{};
    c.taken = true;
}

template <typename V>
KV_ROUTE_INLINE void give_back(const CallState<V> &c) {
    if (c.taken)
        PublicKorvGlobals = c.outer;
}

// The lines about record i's hook of the slot `row` names: "Calling ..."
// once the debug level lets it through, and the complaint about a hook that
// set no result.
KV_ROUTE_COLD void line_calling(const api_info_t &row, int i, int ph);
KV_ROUTE_COLD void line_unset(const api_info_t &row, int i, int ph);

// The lines of a real function that is not there (a game may offer no
// table of an interface, or a table without the slot), and the status the
// post hooks start from then: the pre hooks' without the table, and as if
// no pre hook had reported anything without the slot.
template <typename Api>
KV_ROUTE_COLD KORV_RES real_missing(const api_info_t &row, bool table_there, KORV_RES status) {
    if (!table_there) {
        KORV_DEBUG(row.loglevel, "No api table defined for api call: %s:%s", Api::real_name(), row.name);
        return status;
    }
    KORV_ERROR("Couldn't find api call: %s:%s", Api::real_name(), row.name);
    return MRES_UNSET;
}

// What a walk needs of the slot it routes beside the arguments: whether it
// returns a value (V, the value it keeps), the slot's place in its tables,
// its debug level, its row and its default result, and how a hook or the
// real function in the slot is called. A slot's own code has all of it as
// constants (Own, below); the body that every slot of an interface shares
// is handed it (Erased).

// A result of any routed slot, as the shared body keeps it: none is wider
// than eight bytes.
struct AnyResult {
    alignas(8) unsigned char bytes[8];
};

template <bool Value>
struct Erased {
    static constexpr bool value_form = Value;
    using V = std::conditional_t<Value, AnyResult, int>;
    size_t offset;
    int loglevel;
    const api_info_t *info;
    V dflt;
    V (*invoke)(any_fn fn, const void *args);  // the slot's own, on the call's arguments
    const void *args;

    const api_info_t &row() const { return *info; }
    V default_result() const { return dflt; }
    V call(any_fn fn) const { return invoke(fn, args); }
    static void count() {}  // the slot's code counted the call before it handed it over
    static constexpr bool walk_apart = false;  // the body is one
};

// A slot called once in a while runs the body that all slots of its
// interface share, which the server's frame keeps in the cache, so that only
// a few lines of the slot's own code are fetched. A slot counted again
// within the last few counted calls is called again and again (once per
// entity, per client, many times a frame): it runs its own code, in which
// each hook costs little more than its call. Counted are the calls that run
// the shared body and those that reach a hook in their own code; a call
// that reaches none in its own code is not, so that it writes nothing.
constexpr unsigned kCalledAgainWithin = 16;
extern unsigned routed_calls;  // the counted calls so far

// Each unit that routes instantiates its own slots, and no other unit
// does: local to their unit, the slots' functions have their rare paths
// moved out of the way of the hot ones, which the compiler does for no
// function whose copies units share (an inline one of external linkage).
namespace {

// The walk of one call, as slot S describes it. Arguments go to every
// callee unchanged; one passed by value reaches each callee as a copy of its
// own (in the shared body, a copy of the one the slot's code kept), so a
// hook that changes its copy (a vector of CreateBaseline) changes nothing
// the next callee receives.
template <typename Api, typename S, typename... A>
class Walk {
    static constexpr bool value_form = S::value_form;
    using V = typename S::V;  // the void form keeps no values
    using holders = held<Api>;
    using table_t = typename Api::table_t;

    // A phase's state as it passes from hook to hook: the status (the
    // highest code so far), the code the next hook sees as the previous, and
    // the replacing value. Passed by value, so that it has no address and
    // stays in registers.
    struct Phase {
        KORV_RES status, prev_mres;
        V override_ret;
    };

    // The hook of record i in its table: its publication, the call and its
    // result, so that a hook costs little more than calling it directly; it
    // hands back the code the hook set, and the caller writes the line of a
    // hook that set none. Pre hooks replace with MRES_SUPERCEDE, post hooks
    // with MRES_OVERRIDE; any other code drops the hook's return value. A
    // hook that replaces is the rare one, so that a step where none does
    // runs straight through.
    template <int ph>
    KV_ROUTE_INLINE static KORV_RES step(const S &s, CallState<V> &c, Phase &p, int i, const void *table,
                                         V orig_ret, A... args) {
        constexpr KORV_RES replacing = ph == PRE ? MRES_SUPERCEDE : MRES_OVERRIDE;
        korv_globals_t &pub = PublicKorvGlobals;
        KV_ROUTE_STORE(pub.mres, MRES_UNSET);
        // The two codes side by side in one store.
        const KORV_RES codes[2] = {p.prev_mres, p.status};
        memcpy(reinterpret_cast<char *>(&pub) + offsetof(korv_globals_t, prev_mres), codes, sizeof codes);
        if constexpr (value_form) {
            c.pub_orig_ret = orig_ret;
            pub.orig_ret = &c.pub_orig_ret;
            if (KV_RARELY(p.status == replacing)) {
                c.pub_override_ret = p.override_ret;
                pub.override_ret = &c.pub_override_ret;
            }
        }
        if (KV_RARELY(korv_debug_open(s.loglevel)))
            line_calling(s.row(), i, ph);
        // Read after the line, so that nothing keeps it across that call.
        [[maybe_unused]] const V ret = s.call(slot_at(table, s.offset), args...);
        const KORV_RES mres = KV_ROUTE_LOAD(pub.mres);
        if (mres > p.status)
            p.status = mres;
        p.prev_mres = mres;
        if constexpr (value_form) {
            if (KV_RARELY(mres == replacing))
                p.override_ret = c.pub_override_ret = ret;
        }
        return mres;
    }

    // The rest of a phase once a hook changed the list: from record `from`
    // on, reading the bound, each record, its table and the slot afresh.
    template <int ph>
    KV_ROUTE_COLD static Phase afresh(const S &s, CallState<V> &c, Phase p, int from, V orig_ret, A... args) {
        for (int i = from; i < Plugins->endlist; i++) {
            const MPlugin &r = Plugins->plist[i];
            const table_t *t = r.*(ph == PRE ? Api::pre : Api::post);
            if (r.status != PL_RUNNING || !t)
                continue;
            if (!slot_at(t, s.offset))
                continue;
            if (KV_RARELY(step<ph>(s, c, p, i, t, orig_ret, args...) == MRES_UNSET))
                line_unset(s.row(), i, ph);
        }
        return p;
    }

    // One phase over the records that hold the phase's table, in list
    // order, from the k-th, whose table holds a hook of the slot; each
    // further slot read as the step reaches it. The holders are fresh as it
    // begins.
    template <int ph>
    KV_ROUTE_INLINE static Phase phase(const S &s, CallState<V> &c, size_t k, KORV_RES status, V orig_ret,
                                       A... args) {
        Phase p{status, MRES_UNSET, s.default_result()};
        const Holders &h = holders::list;
        take_over(c);
        const uint64_t read_at = hook_generation;
        for (;;) {
            // Read before the hook: a call from inside it may read the list
            // again into the same place.
            const int i = h.at[ph][k];
            const KORV_RES mres = step<ph>(s, c, p, i, h.table[ph][k], orig_ret, args...);
            // The two rare outcomes of a step share one test.
            if (KV_RARELY((hook_generation != read_at) | (mres == MRES_UNSET))) {
                if (mres == MRES_UNSET)
                    line_unset(s.row(), i, ph);
                if (hook_generation != read_at)
                    return afresh<ph>(s, c, p, i + 1, orig_ret, args...);
            }
            // Unchanged, the list was not read again: the holders are as
            // they were. Where plug-ins hook the same slot the next table
            // has one; past the last holder's is a padding table, which
            // has none.
            if (!slot_at(h.table[ph][++k], s.offset)) {
                k = first_hook(h.table[ph], k + 1, h.count[ph], s.offset);
                if (k == h.count[ph])
                    return p;
            }
        }
    }

    // The post phase and the call's outcome, once the real function has run
    // or been superseded. A post hook's MRES_SUPERCEDE lifts the status above
    // MRES_OVERRIDE, and with it the call returns the real result.
    KV_ROUTE_INLINE static V after_real(const S &s, CallState<V> &c, KORV_RES status, V orig_ret, A... args) {
        // The real call may have changed the list.
        holders::refresh();
        const Holders &h = holders::list;
        const size_t first = first_hook(h.table[POST], 0, h.count[POST], s.offset);
        const Phase post = first == h.count[POST] ? Phase{status, MRES_UNSET, s.default_result()}
                                                  : phase<POST>(s, c, first, status, orig_ret, args...);
        give_back(c);
        if constexpr (value_form) {
            if (post.status == MRES_OVERRIDE) {
                KORV_DEBUG(s.loglevel, "Returning (override) %s()", s.row().name);
                return post.override_ret;
            }
        }
        return orig_ret;
    }

public:
    // The real function, when no pre hook superseded it, and the status
    // the post hooks start from, given the pre hooks' one. Without a real
    // function the result stays as it was. The missing function's way
    // rejoins the call with the status real_missing hands back, which the
    // compiler cannot see to be the one it was given: where that way
    // rejoined with the same state as the real call's (a void function
    // whose table is missing), the compiler counted the way on from the
    // real call as never taken and moved the rest of the call out of the
    // way.
    KV_ROUTE_INLINE static KORV_RES real_step(const S &s, KORV_RES status, V *result, A... args) {
        const table_t *real = Api::real();
        // Read once: writing the line changes no table, and the call then
        // keeps nothing of the table. A missing table reads as one whose
        // slots are empty, so that one test covers both.
        const any_fn fn = slot_at(Api::table_may_be_missing && !real ? &holders::none : real, s.offset);
        if (KV_RARELY(!fn))
            return real_missing<Api>(s.row(), real != nullptr, status);
        KORV_DEBUG(s.loglevel, "Calling %s:%s()", Api::real_name(), s.row().name);
        *result = s.call(fn, args...);
        return status;
    }

    // The rest of a call that no pre hook took part in, once its real call
    // is over and a post hook is there, or may be (the real call changed
    // the list): the real result is all the state there is.
    KV_ROUTE_APART static V post_only(const S &s, V result, A... args) {
        const PluginCall in_plugins;
        CallState<V> c;
        c.taken = false;
        return after_real(s, c, MRES_UNSET, result, args...);
    }

    // A call whose first pre hook is that of the first-th holder of the pre
    // table.
    KV_ROUTE_INLINE static V from_pre(const S &s, size_t first, A... args) {
        // Hooks run plug-in code: a library that one of them unloads is
        // closed only once the outermost call into plug-in code has
        // returned.
        const PluginCall in_plugins;
        CallState<V> c;
        c.taken = false;
        const Phase pre = phase<PRE>(s, c, first, MRES_UNSET, s.default_result(), args...);
        KORV_RES status = pre.status;
        V orig_ret = s.default_result();
        if (status == MRES_SUPERCEDE) {
            KORV_DEBUG(s.loglevel, "Skipped (supercede) %s:%s()", Api::real_name(), s.row().name);
            if constexpr (value_form) {
                orig_ret = c.pub_orig_ret = pre.override_ret;
                PublicKorvGlobals.orig_ret = &c.pub_orig_ret;
            }
        } else {
            V result = orig_ret;
            status = real_step(s, status, &result, args...);
            orig_ret = result;
        }
        return after_real(s, c, status, orig_ret, args...);
    }

    // The same in a function of its own (S::walk_apart).
    KV_ROUTE_WALK static V from_pre_apart(const S &s, size_t first, A... args) { return from_pre(s, first, args...); }

    // A call of an interface whose tables some record may hold. A call that
    // no hook takes part in (the commonest on a server) is over once it has
    // searched the tables and made the real call, without taking the
    // shared record.
    KV_ROUTE_INLINE static V from_start(const S &s, A... args) {
        holders::refresh();
        const Holders &h = holders::list;
        const size_t first = first_hook(h.table[PRE], 0, h.count[PRE], s.offset);
        if (first != h.count[PRE]) {
            s.count();
            if constexpr (S::walk_apart)
                return from_pre_apart(s, first, args...);
            else
                return from_pre(s, first, args...);
        }
        V result = s.default_result();
        real_step(s, MRES_UNSET, &result, args...);
        if (KV_RARELY(!holders::fresh()) ||
            first_hook(h.table[POST], 0, h.count[POST], s.offset) != h.count[POST])
            return post_only(s, result, args...);
        return result;
    }
};

// The body that every slot of an interface shares.
template <typename Api, bool Value>
KV_ROUTE_APART typename Erased<Value>::V shared_call(const Erased<Value> &s) {
    return Walk<Api, Erased<Value>>::from_start(s);
}

// Slot as its own code knows it. Info is the slot's member of the
// interface's api_info table.
template <typename Api, auto Slot, auto Info, typename R, typename... A>
struct Own {
    static constexpr bool value_form = !std::is_void_v<R>;
    using V = std::conditional_t<value_form, R, int>;
    using hook_t = std::remove_reference_t<decltype(std::declval<typename Api::table_t &>().*Slot)>;
    static_assert(sizeof(hook_t) == sizeof(any_fn), "a slot is one function pointer");
    static constexpr size_t offset = slot_index<Slot>::value * sizeof(any_fn);
    static constexpr int loglevel = slot_level<Slot>::value;

    // routed_calls when the slot was last counted in it.
    static inline unsigned counted_at;
    static void count() { counted_at = ++routed_calls; }
    // The walk of a hooked call is apart from the search before it, so that
    // a call which reaches no hook does not prepare for the walk.
    static constexpr bool walk_apart = true;

    static const api_info_t &row() { return Api::info().*Info; }
    static constexpr V default_result() {
        if constexpr (value_form)
            return route_default<Slot, R>::value();
        else
            return 0;
    }
    KV_ROUTE_INLINE static V call(any_fn fn, A... args) {
        const hook_t f = reinterpret_cast<hook_t>(fn);
        if constexpr (value_form)
            return f(args...);
        else {
            f(args...);
            return 0;
        }
    }
};

// One routed call of Slot, in the void form when R is void and in the value
// form otherwise.
template <typename Api, auto Slot, auto Info, typename R, typename... A>
class Route {
    using S = Own<Api, Slot, Info, R, A...>;
    using W = Walk<Api, S, A...>;
    static constexpr bool value_form = S::value_form;
    using V = typename S::V;
    using E = Erased<value_form>;
    using holders = held<Api>;
    static_assert(!value_form || (sizeof(V) <= sizeof(AnyResult) && std::is_trivially_copyable_v<V>),
                  "the shared body keeps the result");

    static R result(V v) {
        if constexpr (value_form)
            return v;
    }

    KV_ROUTE_INLINE static bool called_again() { return routed_calls - S::counted_at <= kCalledAgainWithin; }

    // A hook or the real function of the slot, on the arguments the
    // shared body was handed.
    static typename E::V invoke(any_fn fn, const void *args) {
        const V v = std::apply([fn](const A &...a) { return S::call(fn, a...); },
                               *static_cast<const std::tuple<A...> *>(args));
        if constexpr (value_form) {
            AnyResult r{};
            memcpy(r.bytes, &v, sizeof v);
            return r;
        } else
            return v;
    }

    // The call in the body all slots of the interface share, handed the
    // arguments where the slot's invoke finds them.
    KV_ROUTE_APART static R shared(A... args) {
        S::count();
        const std::tuple<A...> kept{args...};
        E s{S::offset, S::loglevel, &S::row(), {}, &invoke, &kept};
        if constexpr (value_form) {
            const V d = S::default_result();
            memcpy(s.dflt.bytes, &d, sizeof d);
            const AnyResult r = shared_call<Api, true>(s);
            V v;
            memcpy(&v, r.bytes, sizeof v);
            return v;
        } else
            shared_call<Api, false>(s);
    }

    KV_ROUTE_WALK static R with_holders(A... args) { return result(W::from_start(S{}, args...)); }

    // A call of an interface whose tables no record holds: the real call
    // and its lines alone, and one byte tested after it.
    KV_ROUTE_INLINE static R quiet(A... args) {
        V real_result = S::default_result();
        W::real_step(S{}, MRES_UNSET, &real_result, args...);
        // Unchanged, the list still has no table of the interface.
        if (KV_RARELY(!holders::quiet_now()))
            return result(W::post_only(S{}, real_result, args...));
        return result(real_result);
    }
    // The same in a function of its own, for a call with arguments: they
    // must outlive the real call, and saved on entry of the call that
    // chooses the way, they would be saved and given back on the other ways
    // through too. Apart, that call only passes them on, and the choosing
    // calls of all slots lie close together.
    KV_ROUTE_APART static R quiet_apart(A... args) { return quiet(args...); }

public:
    // A call of an interface whose tables no record holds is the quiet
    // call, with one byte tested before it; any other runs the slot's own
    // code while the slot is called again and again, and the shared body
    // otherwise.
    KV_ROUTE_INLINE static R call(A... args) {
        if (!holders::quiet_now())
            return called_again() ? with_holders(args...) : shared(args...);
        if constexpr (sizeof...(A) == 0)
            return quiet();
        else
            return quiet_apart(args...);
    }
};

template <typename Api, auto Slot, auto Info, typename R, typename... A>
KV_ROUTE_INLINE R route(A... args) {
    return Route<Api, Slot, Info, R, A...>::call(args...);
}

// The routing wrapper of one slot: the slot's own signature, derived from
// its member pointer, and the template as its body.
template <typename Api, auto Slot, auto Info>
struct Routed;

template <typename Api, typename Table, typename R, typename... A, R (*Table::*Slot)(A...), auto Info>
struct Routed<Api, Slot, Info> {
    static_assert(std::is_same_v<Table, typename Api::table_t>, "slot of another interface");
    static R call(A... args) { return route<Api, Slot, Info, R>(args...); }
};

}  // namespace

}  // namespace routing

#endif
