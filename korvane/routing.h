// The routing template: the one algorithm by which every call between the
// engine and the game library passes the running plug-ins' pre and post
// hooks. dllapi and engine_api instantiate it once per slot of their tables;
// what the result codes decide is decided here and in routing.cpp, which
// holds the steps all slots share, and nowhere else.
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
// the way (KV_ROUTE_COLD).
#if defined(__GNUC__)
#define KV_ROUTE_INLINE inline __attribute__((always_inline))
#define KV_ROUTE_INLINE_LAMBDA __attribute__((always_inline))
#define KV_ROUTE_APART __attribute__((noinline))
#define KV_ROUTE_COLD __attribute__((noinline, cold))
#else
#define KV_ROUTE_APART
#define KV_ROUTE_INLINE inline
#define KV_ROUTE_INLINE_LAMBDA
#define KV_ROUTE_COLD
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
// And its position in its table, which the shared walk reads it at.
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
// its code, and the next step of any call must see that.
//
// A call that hooks take part in runs either the slot's own code, where
// each hook is called directly, or one walk all slots share (routing.cpp),
// which calls each hook, and the real function, through the slot's invoke:
// a server whose plug-ins hook many slots a little then keeps one body of
// it in the cache, not one per slot. The slot's own code serves a slot that
// many hooks took part in at its last call, or that is called again right
// after itself. When a hook changes the list (a plug-in paused, unloaded,
// loaded) the rest of that phase goes on in the shared walk, which then
// reads the bound and every record afresh; so does the post phase of a call
// whose real call made post hooks appear. What the shared walk works on
// follows.

enum { PRE = 0, POST = 1 };

// A value of any result type: what the shared record's two pointers point
// at. Every result type is trivially copyable and at most 8 bytes, and its
// value sits at the start.
struct Cell {
    alignas(8) unsigned char bytes[8];
};

template <typename R>
Cell cell_of(R v) {
    static_assert(sizeof(R) <= sizeof(Cell) && std::is_trivially_copyable_v<R>, "a result fits a cell");
    Cell c = {};
    memcpy(c.bytes, &v, sizeof v);
    return c;
}

template <typename R>
R value_of(const Cell &c) {
    R v;
    memcpy(&v, c.bytes, sizeof v);
    return v;
}

using any_fn = void (*)(void);

// The records of the list that hold one interface's table, per phase, in
// list order: running, with the phase's table. Good while hook_generation
// stands where it stood when the list was read; what their tables hold is
// never kept.
struct alignas(64) Holders {
    uint64_t generation;  // of the list when it was read
    int count[2];
    const void *table[2][PLUGIN_SLOTS];
    unsigned char at[2][PLUGIN_SLOTS];  // the record's index in the list
};

// The hook at byte `offset` of a table, null when the slot is empty.
KV_ROUTE_INLINE any_fn slot_at(const void *table, size_t offset) {
    any_fn f;
    memcpy(&f, static_cast<const char *>(table) + offset, sizeof f);
    return f;
}

// The first of the tables k to n-1 whose slot at `offset` holds a hook, or
// n. Where plug-ins hook the same slot the next table has one; otherwise
// most plug-ins hook a few slots of the tables they hold, so most tables
// are passed over, four at a time with one test.
KV_ROUTE_INLINE int next_hook(const void *const *tables, int k, int n, size_t offset) {
    if (k < n && slot_at(tables[k], offset))
        return k;
    for (; k + 4 <= n; k += 4) {
        const uintptr_t any = reinterpret_cast<uintptr_t>(slot_at(tables[k], offset)) |
                              reinterpret_cast<uintptr_t>(slot_at(tables[k + 1], offset)) |
                              reinterpret_cast<uintptr_t>(slot_at(tables[k + 2], offset)) |
                              reinterpret_cast<uintptr_t>(slot_at(tables[k + 3], offset));
        if (any)
            break;
    }
    while (k < n && !slot_at(tables[k], offset))
        k++;
    return k;
}

// One interface's holders, and how they are read.
template <typename Api>
struct held {
    static inline Holders list = {};  // its generation starts below any the list starts at

    // Reading the list is rare (it changes at a load, a pause, an attach),
    // and stays out of the wrappers' own code.
    KV_ROUTE_COLD static void read() {
        int end = Plugins->endlist;
        if (end > PLUGIN_SLOTS)
            end = PLUGIN_SLOTS;
        int n[2] = {0, 0};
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
        list.count[PRE] = n[PRE];
        list.count[POST] = n[POST];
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

// One slot, as the shared walk sees it: the records that hold its tables,
// where its hooks sit in them, how to read a record afresh, and how to call
// one of its hooks with the call's arguments.
struct SlotDesc {
    const char *(*real_name)(void);  // of the real side, for the lines
    const Holders *holders;
    void (*read_holders)(void);
    size_t offset;  // of the slot in its tables
    any_fn (*hook_of)(const MPlugin &p, int ph);  // null when the record takes no part
    void (*invoke)(any_fn hook, const void *args, Cell *ret);
    unsigned char *met;  // the slot's hooks at its last call; also what names the slot
};

// The state of one call that walks holders, its own in each activation.
// While the slot's own code runs hooks, the codes and values live in its
// registers; only the copies the shared record points at are here
// throughout, and the rest when the shared walk takes over.
struct CallState {
    const api_info_t *row;  // the slot's debug level and name, for the shared walk's lines

    // Calls nest: the game calls the engine inside a game call, the engine
    // the game inside an engine call. The call around this one must find the
    // shared record as its hook left it, and no pointer to this call's
    // copies may outlive this call. So a call saves the record and clears it
    // before its first hook, and puts it back at the end; a call that
    // reaches no hook leaves it alone. Taken says whether this call has
    // saved it yet.
    bool taken;
    korv_globals_t outer;

    int met;  // hooks the shared walk called so far
    KORV_RES mres, status, prev_mres;
    Cell dflt, dllret, orig_ret, override_ret, pub_orig_ret, pub_override_ret;
};

// Before a call's first hook: saves the shared record for the call around
// this one and clears it.
KV_ROUTE_INLINE void take_over(CallState &c) {
    if (c.taken)
        return;
    korv_globals_t &pub = PublicKorvGlobals;
    c.outer = pub;
    pub = korv_globals_t{};
    c.taken = true;
}

KV_ROUTE_INLINE void give_back(const CallState &c) {
    if (c.taken)
        PublicKorvGlobals = c.outer;
}

// The lines about record i's hook of the slot `row` names: "Calling ..."
// once the debug level lets it through, and the complaint about a hook that
// set no result.
KV_ROUTE_COLD void line_calling(const api_info_t &row, int i, int ph);
KV_ROUTE_COLD void line_unset(const api_info_t &row, int i, int ph);

// What record i's hook reported does to the phase: the status is the highest
// code so far, the next hook sees this one as the previous, and a hook that
// set nothing is an error. Both walks take a hook's code through here.
KV_ROUTE_INLINE void take_result(const api_info_t &row, int i, int ph, KORV_RES mres, KORV_RES &status,
                                 KORV_RES &prev_mres) {
    if (mres > status)
        status = mres;
    prev_mres = mres;
    if (KV_RARELY(mres == MRES_UNSET))
        line_unset(row, i, ph);
}

// A whole call in the shared walk: both phases, and between them the real
// function (its slot at real_slot, in the real table; null when the game
// offers no such table), called through the slot's invoke as the hooks
// are. dflt is what the call returns when nothing supplies a value, ret
// what it returns. The first pre hook is in the first-th pre table: the
// call's wrapper found it.
template <bool value_form>
void walk_call(const SlotDesc &s, const api_info_t &row, const void *args, const void *real_slot, Cell dflt,
               Cell *ret, int first);

// One phase, with one body for each form, calling each hook through
// SlotDesc::invoke. From record `from` on (from >= 0) it reads the bound and
// every record afresh, with the phase's state as the call left it: what a
// phase goes on with once a hook has changed the list, so that the change
// counts at the next step. With from < 0 it is the whole phase, over the
// holders while the list stays as it was.
template <bool value_form>
void walk(CallState &c, const SlotDesc &s, int ph, const void *args, int from);

// A slot: where its hooks sit, and how a record is read afresh for them.
template <typename Api, auto Slot>
struct slot_hooks {
    using table_t = typename Api::table_t;
    using hook_t = std::remove_reference_t<decltype(std::declval<table_t &>().*Slot)>;
    using field_t = MWatched<table_t *> MPlugin::*;

    static constexpr size_t offset = slot_index<Slot>::value * sizeof(any_fn);
    static_assert(sizeof(hook_t) == sizeof(any_fn), "a slot is one function pointer");

    // How many hooks took part in its last call: what chooses its code.
    static inline unsigned char met = 0;

    static hook_t hook(const MPlugin &p, field_t table) {
        return p.status == PL_RUNNING && p.*table ? (p.*table)->*Slot : nullptr;
    }
    static any_fn hook_of(const MPlugin &p, int ph) {
        return reinterpret_cast<any_fn>(hook(p, ph == PRE ? Api::pre : Api::post));
    }
};

// From how many hooks of one slot's last call (both phases) on a call of it
// runs the slot's own code rather than the shared walk, unless the slot's
// last call came just before: where calling each hook through the shared
// walk's one indirection more costs more than the slot's own code taking
// room in the cache. A slot's own code is kilobytes, which a call that
// finds it out of the cache fetches whole, and a hook through the walk
// costs one indirect call more: only with a dozen hooks does the own code
// pay for itself (a server-like run whose slots two or three plug-ins hook
// each runs faster with all of them in the walk than with those from 4
// hooks on in their own code). Both give the same calls, which a test
// shows by moving the bound to either end.
inline int many_hooks = 12;

// The slot (its count of hooks met) of the last call that walked holders.
inline const void *last_hooked_slot = nullptr;

// One routed call of Slot, in the void form when R is void and in the value
// form otherwise. Info is the slot's member of the interface's api_info
// table.
//
// Arguments go to every callee unchanged; one passed by value reaches each
// callee as a copy of its own, so a hook that changes its copy (a vector of
// CreateBaseline) changes nothing the next callee receives.
template <typename Api, auto Slot, auto Info, typename R, typename... A>
class Route {
    static constexpr bool value_form = !std::is_void_v<R>;
    using V = std::conditional_t<value_form, R, int>;  // the void form keeps no values
    using hooks_of = slot_hooks<Api, Slot>;
    using holders = held<Api>;
    using table_t = typename Api::table_t;
    using hook_t = typename hooks_of::hook_t;
    using Args = std::tuple<A...>;

    static constexpr V default_result() {
        if constexpr (value_form)
            return route_default<Slot, R>::value();
        else
            return 0;
    }
    static const api_info_t &row() { return Api::info().*Info; }
    static constexpr int loglevel = slot_level<Slot>::value;

    static void invoke(any_fn hook, const void *args, Cell *ret) {
        auto fn = reinterpret_cast<hook_t>(hook);
        const Args &pack = *static_cast<const Args *>(args);
        if constexpr (value_form) {
            // Only the value's own bytes count; the rest of the cell is
            // never read.
            const R value = std::apply(fn, pack);
            memcpy(ret->bytes, &value, sizeof value);
        } else {
            std::apply(fn, pack);
        }
    }

    static constexpr SlotDesc desc = {&Api::real_name,       &holders::list,      &holders::read, hooks_of::offset,
                                      &hooks_of::hook_of, &invoke, &hooks_of::met};

    enum RealStep { REAL_CALLED, REAL_NO_TABLE, REAL_NO_SLOT };

    // The real function, when no pre hook superseded it.
    KV_ROUTE_INLINE static RealStep real_step(V *result, A... args) {
        table_t *real = Api::real();
        if (KV_RARELY(Api::table_may_be_missing && !real)) {
            KORV_DEBUG(loglevel, "No api table defined for api call: %s:%s", Api::real_name(), row().name);
            return REAL_NO_TABLE;
        }
        // Read once: writing the line changes no table, and the call then
        // keeps nothing of the table.
        const auto fn = real->*Slot;
        if (KV_RARELY(!fn)) {
            KORV_ERROR("Couldn't find api call: %s:%s", Api::real_name(), row().name);
            return REAL_NO_SLOT;
        }
        KORV_DEBUG(loglevel, "Calling %s:%s()", Api::real_name(), row().name);
        if constexpr (value_form)
            *result = fn(args...);
        else
            fn(args...);
        return REAL_CALLED;
    }

    // What a phase leaves: its status and the replacing value.
    struct PhaseEnd {
        KORV_RES status;
        V override_ret;
    };

    // The rest of a phase once a hook changed the list: afresh, from the
    // record after it, in the shared walk, which takes over the phase's
    // state and gives back its end. (By value: the phase's own state then
    // has no address and stays in registers.)
    KV_ROUTE_COLD static PhaseEnd resume(CallState &c, int ph, int from, KORV_RES mres, KORV_RES status,
                                         KORV_RES prev_mres, V orig_ret, V override_ret, A... args) {
        c.row = &row();
        c.mres = mres;
        c.status = status;
        c.prev_mres = prev_mres;
        c.orig_ret = cell_of<V>(orig_ret);
        c.override_ret = cell_of<V>(override_ret);
        const Args pack(args...);
        walk<value_form>(c, desc, ph, &pack, from);
        return {c.status, value_of<V>(c.override_ret)};
    }

    // One phase of the slot over the records that hold the phase's table,
    // in list order, each slot read as the step reaches it: per hook only
    // its publication, the call, its result and the two lines' tests, so
    // that a hook costs little more than calling it directly. The status
    // goes in and out; the replacing value comes out.
    // The first table with a hook of the phase is the first one at or
    // after `from`.
    template <int ph>
    KV_ROUTE_INLINE static void phase(CallState &c, int from, KORV_RES &status_io, V orig_ret, V &override_io,
                                      int &met, A... args) {
        constexpr KORV_RES replacing = ph == PRE ? MRES_SUPERCEDE : MRES_OVERRIDE;
        V override_ret = default_result();
        override_io = override_ret;
        const Holders &h = holders::list;
        const int n = h.count[ph];
        int k = next_hook(h.table[ph], from, n, hooks_of::offset);
        if (k == n)
            return;

        korv_globals_t &pub = PublicKorvGlobals;
        KORV_RES status = status_io, prev_mres = MRES_UNSET;
        const uint64_t read_at = hook_generation;
        for (; k < n; k = next_hook(h.table[ph], k + 1, n, hooks_of::offset)) {
            // Read before the hook: a call from inside it may read the list
            // again into the same place.
            const int i = h.at[ph][k];
            const hook_t hook = static_cast<const table_t *>(h.table[ph][k])->*Slot;
            take_over(c);
            met++;
            pub.mres = MRES_UNSET;
            pub.prev_mres = prev_mres;
            pub.status = status;
            if constexpr (value_form) {
                memcpy(c.pub_orig_ret.bytes, &orig_ret, sizeof orig_ret);
                pub.orig_ret = c.pub_orig_ret.bytes;
                if (status == replacing) {
                    memcpy(c.pub_override_ret.bytes, &override_ret, sizeof override_ret);
                    pub.override_ret = c.pub_override_ret.bytes;
                }
            }

            if (KV_RARELY(korv_debug_open(loglevel)))
                line_calling(row(), i, ph);
            [[maybe_unused]] V ret;
            if constexpr (value_form)
                ret = hook(args...);
            else
                hook(args...);

            const KORV_RES mres = pub.mres;
            take_result(row(), i, ph, mres, status, prev_mres);
            // Any other code drops the hook's return value.
            if constexpr (value_form) {
                if (mres == replacing) {
                    override_ret = ret;
                    memcpy(c.pub_override_ret.bytes, &ret, sizeof ret);
                }
            }
            if (KV_RARELY(hook_generation != read_at)) {
                const PhaseEnd end = resume(c, ph, i + 1, mres, status, prev_mres, orig_ret, override_ret, args...);
                status = end.status;
                override_ret = end.override_ret;
                break;
            }
        }
        status_io = status;
        override_io = override_ret;
    }

    // A call of an interface whose tables no record holds, or of a slot
    // that no pre hook holds: the real call and its lines alone, then the
    // post phase if a post hook is there.
    KV_ROUTE_INLINE static R without_hooks(A... args) {
        V result = default_result();
        real_step(&result, args...);
        // Unchanged, the list still has no table of the interface; else
        // the post phase reads the tables there are.
        if (KV_RARELY(!holders::quiet_now()))
            return with_post_hooks(result, args...);
        if constexpr (value_form)
            return result;
    }

    // The first call after a change of the list that left the interface
    // without holders; the calls after it take the short way.
    KV_ROUTE_COLD static R first_without_hooks(A... args) { return without_hooks(args...); }

    // The first call after any change of the list.
    KV_ROUTE_COLD static R after_reading(A... args) {
        holders::read();
        return with_hooks(args...);
    }

    // Between the phases: the real function, unless a pre hook superseded
    // it.
    KV_ROUTE_INLINE static void between(CallState &c, KORV_RES &status, V &orig_ret, V override_ret, A... args) {
        if (status == MRES_SUPERCEDE) {
            KORV_DEBUG(loglevel, "Skipped (supercede) %s:%s()", Api::real_name(), row().name);
            if constexpr (value_form) {
                orig_ret = override_ret;
                memcpy(c.pub_orig_ret.bytes, &orig_ret, sizeof orig_ret);
                PublicKorvGlobals.orig_ret = c.pub_orig_ret.bytes;
            }
            return;
        }
        V result = V();
        switch (real_step(&result, args...)) {
        case REAL_CALLED: orig_ret = result; break;
        case REAL_NO_SLOT:
            // The post hooks start as if no pre hook had reported anything.
            status = MRES_UNSET;
            break;
        case REAL_NO_TABLE: break;
        }
    }

    // What the call returns once the post phase is over.
    KV_ROUTE_INLINE static R outcome(KORV_RES status, V orig_ret, V override_ret) {
        if constexpr (value_form) {
            // A post hook's MRES_SUPERCEDE lifts status above MRES_OVERRIDE,
            // and with it the call returns the real result.
            if (status == MRES_OVERRIDE) {
                KORV_DEBUG(loglevel, "Returning (override) %s()", row().name);
                return override_ret;
            }
            return orig_ret;
        } else {
            (void)status, (void)orig_ret, (void)override_ret;
        }
    }

    // Marks the slot as the last one that walked holders, once everything
    // the call did (and the calls inside it) is over, with the hooks it
    // met.
    KV_ROUTE_INLINE static void done(int met) {
        hooks_of::met = (unsigned char)(met < 255 ? met : 255);
        last_hooked_slot = &hooks_of::met;
    }

    // The whole call, when some record holds a table of the interface: the
    // holders are known as the call begins. Also where a call finds that
    // the list changed since the interface last looked.
    KV_ROUTE_APART static R with_hooks(A... args) {
        // Every way on is a jump: nothing here needs a frame.
        if (KV_RARELY(!holders::fresh()))
            return after_reading(args...);
        const Holders &h = holders::list;
        if (KV_RARELY(!(h.count[PRE] | h.count[POST])))
            return first_without_hooks(args...);
        const int first = next_hook(h.table[PRE], 0, h.count[PRE], hooks_of::offset);
        if (first == h.count[PRE])
            return without_pre_hooks(args...);
        // A slot called again and again (a trace in a loop) keeps its own
        // code in the cache, and runs it; one whose calls come between
        // others' leaves the cache to the walk all slots share. The calls a
        // hook or the real function makes inside this one do not count.
        const bool again = last_hooked_slot == &hooks_of::met;
        if (!again && hooks_of::met < many_hooks)
            return with_few_hooks(first, args...);
        return with_own_code(first, args...);
    }

    // A call that no pre hook takes part in: the commonest call of a server
    // whose plug-ins hook a few slots each. Post hooks are looked for once
    // the real call is over.
    KV_ROUTE_APART static R without_pre_hooks(A... args) {
        V result = default_result();
        real_step(&result, args...);
        const Holders &h = holders::list;
        if (KV_RARELY(!holders::fresh()) ||
            next_hook(h.table[POST], 0, h.count[POST], hooks_of::offset) != h.count[POST])
            return with_post_hooks(result, args...);
        if constexpr (value_form)
            return result;
    }

    // The call in the slot's own code; the first pre hook is in the
    // first-th table.
    KV_ROUTE_APART static R with_own_code(int first, A... args) {
        // Hooks run plug-in code: a library that one of them unloads is
        // closed only once the outermost call into plug-in code has
        // returned.
        const PluginCall in_plugins;
        CallState c;
        c.taken = false;
        int met = 0;

        KORV_RES status = MRES_UNSET;
        V orig_ret = default_result(), override_ret;
        phase<PRE>(c, first, status, orig_ret, override_ret, met, args...);
        between(c, status, orig_ret, override_ret, args...);
        // The real call may have changed the list.
        holders::refresh();
        phase<POST>(c, 0, status, orig_ret, override_ret, met, args...);
        give_back(c);
        done(met);
        return outcome(status, orig_ret, override_ret);
    }

    // The same call in the walk all slots share, which calls each hook and
    // the real function through the slot's invoke: all a slot has of its
    // own here is the packing of its arguments.
    KV_ROUTE_APART static R with_few_hooks(int first, A... args) {
        table_t *real = Api::real();
        const void *real_slot = nullptr;
        if (!Api::table_may_be_missing || real)
            real_slot = &(real->*Slot);
        const Args pack(args...);
        Cell ret;
        walk_call<value_form>(desc, row(), &pack, real_slot, cell_of<V>(default_result()), &ret, first);
        if constexpr (value_form)
            return value_of<R>(ret);
    }

    // The rest of a call that no pre hook took part in, once its real call
    // is over: post hooks are there, or may have appeared (a plug-in loaded
    // by the real call, a slot written by it). Nothing was published, so
    // the real result is all the state there is.
    KV_ROUTE_APART static R with_post_hooks(V result, A... args) {
        holders::refresh();
        if (holders::list.count[POST] == 0) {
            if constexpr (value_form)
                return result;
            else
                return;
        }
        const PluginCall in_plugins;
        const Args pack(args...);
        CallState c;
        c.row = &row();
        c.taken = false;
        c.met = 0;
        c.mres = c.status = c.prev_mres = MRES_UNSET;
        c.dflt = cell_of<V>(default_result());
        c.override_ret = c.pub_orig_ret = c.pub_override_ret = c.dflt;
        c.dllret = c.orig_ret = cell_of<V>(result);
        walk<value_form>(c, desc, POST, &pack, -1);
        give_back(c);
        return outcome(c.status, value_of<V>(c.orig_ret), value_of<V>(c.override_ret));
    }

public:
    KV_ROUTE_INLINE static R call(A... args) {
        if (holders::quiet_now())
            return without_hooks(args...);
        return with_hooks(args...);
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

}  // namespace routing

#endif
