// The routing template: the one algorithm by which every call between the
// engine and the game library passes the running plug-ins' pre and post
// hooks. dllapi and engine_api instantiate it once per slot of their tables;
// what the result codes decide is decided here and nowhere else.
#ifndef KORVANE_ROUTING_H
#define KORVANE_ROUTING_H

#include <cstdint>
#include <type_traits>
#include <utility>

#include "api_info.h"
#include "game_support.h"
#include "korvane.h"
#include "log_korv.h"
#include "mlist.h"

// The template runs on every call of every frame; its body belongs inside
// each wrapper, not behind one more call.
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
    static constexpr MWatched<table_t *> MPlugin::*pre = &MPlugin::dllapi_table;
    static constexpr MWatched<table_t *> MPlugin::*post = &MPlugin::dllapi_post_table;
    static constexpr bool table_may_be_missing = true;
    static const dllapi_info_t &info() { return dllapi_info; }
    static table_t *real() { return GameDLL.dllapi_table; }
    static const char *real_name() { return GameDLL.file; }
};

struct NewGameApi {
    using table_t = NEW_DLL_FUNCTIONS;
    static constexpr MWatched<table_t *> MPlugin::*pre = &MPlugin::newapi_table;
    static constexpr MWatched<table_t *> MPlugin::*post = &MPlugin::newapi_post_table;
    static constexpr bool table_may_be_missing = true;  // a game may offer no NEW_DLL_FUNCTIONS
    static const newapi_info_t &info() { return newapi_info; }
    static table_t *real() { return GameDLL.newapi_table; }
    static const char *real_name() { return GameDLL.file; }
};

struct EngineApi {
    using table_t = enginefuncs_t;
    static constexpr MWatched<table_t *> MPlugin::*pre = &MPlugin::engine_table;
    static constexpr MWatched<table_t *> MPlugin::*post = &MPlugin::engine_post_table;
    // The host's copy of the engine's table exists before the game library
    // is loaded, so only its slots are tested.
    static constexpr bool table_may_be_missing = false;
    static const engine_info_t &info() { return engine_info; }
    static table_t *real() { return Engine.funcs; }
    static const char *real_name() { return "engine"; }
};

// What a value-form call returns when neither the real function nor a hook
// supplies a value: zero of the result type unless a slot says otherwise.
template <auto Slot, typename R>
struct route_default {
    static constexpr R value() { return R(); }
};

enum { PRE = 0, POST = 1 };

// The records whose hook of one slot a walk of the list would call, per
// phase, in list order (running, with the phase's table, and the slot in
// it), and those hooks. Kept so that a call costs what the hooks that exist
// cost, not what the records in the list cost; good while hook_generation
// stands where it stood when the list was read.
template <typename Api, auto Slot>
struct slot_hooks {
    using table_t = typename Api::table_t;
    using hook_t = std::remove_reference_t<decltype(std::declval<table_t &>().*Slot)>;
    using field_t = MWatched<table_t *> MPlugin::*;

    static inline uint64_t generation = 0;  // below any the list starts at
    static inline int count[2];
    static inline unsigned char at[2][PLUGIN_SLOTS];
    static inline hook_t fn[2][PLUGIN_SLOTS];

    static bool takes_part(const MPlugin &p, field_t table) {
        return p.status == PL_RUNNING && p.*table && (p.*table)->*Slot;
    }

    // Reading the list is rare (it changes at a load, a pause, an attach),
    // and stays out of the wrappers' own code.
    KV_ROUTE_COLD static void read_list() {
        int end = Plugins->endlist;
        if (end > PLUGIN_SLOTS)
            end = PLUGIN_SLOTS;
        int n[2] = {0, 0};
        for (int i = 0; i < end; i++) {
            const MPlugin &p = Plugins->plist[i];
            for (int ph : {PRE, POST}) {
                field_t table = ph == PRE ? Api::pre : Api::post;
                if (!takes_part(p, table))
                    continue;
                at[ph][n[ph]] = (unsigned char)i;
                fn[ph][n[ph]++] = (p.*table)->*Slot;
            }
        }
        count[PRE] = n[PRE];
        count[POST] = n[POST];
        generation = hook_generation;
    }

    KV_ROUTE_INLINE static void refresh() {
        if (generation != hook_generation)
            read_list();
    }
};

// One routed call of Slot, in the void form when R is void and in the value
// form otherwise: the state of the call and its steps. Info is the slot's
// member of the interface's api_info table.
//
// Arguments go to every callee unchanged; one passed by value reaches each
// callee as a copy of its own, so a hook that changes its copy (a vector of
// CreateBaseline) changes nothing the next callee receives.
template <typename Api, auto Slot, auto Info, typename R, typename... A>
class Route {
    static constexpr bool value_form = !std::is_void_v<R>;
    using V = std::conditional_t<value_form, R, int>;  // the void form keeps no values
    using hooks_of = slot_hooks<Api, Slot>;

    static constexpr V default_result() {
        if constexpr (value_form)
            return route_default<Slot, R>::value();
        else
            return 0;
    }

    const int loglevel = (Api::info().*Info).loglevel;
    const char *const pfn_string = (Api::info().*Info).name;

    // Calls nest: the game calls the engine inside a game call, the engine
    // the game inside an engine call. The call around this one must find the
    // shared record as its hook left it, and no pointer to this call's
    // copies may outlive this call. Only hooks read the record, so it is
    // taken over (saved, then cleared) just before this call's first hook,
    // and a call that reaches no hook leaves it alone.
    korv_globals_t outer{};
    bool taken = false;

    KORV_RES mres = MRES_UNSET, status = MRES_UNSET, prev_mres = MRES_UNSET;
    [[maybe_unused]] V dllret = default_result(), orig_ret = default_result(), override_ret = default_result();
    [[maybe_unused]] V pub_orig_ret = default_result(), pub_override_ret = default_result();

    // One hook: pre hooks replace with MRES_SUPERCEDE, post hooks with
    // MRES_OVERRIDE.
    KV_ROUTE_INLINE void call_hook(int ph, const MPlugin *iplug, typename hooks_of::hook_t pfn_routine,
                                   A... args) {
        const char *const suffix = ph == PRE ? "" : "_Post";
        const KORV_RES replacing = ph == PRE ? MRES_SUPERCEDE : MRES_OVERRIDE;
        if (!taken) {
            outer = PublicKorvGlobals;
            PublicKorvGlobals = korv_globals_t{};
            taken = true;
        }

        PublicKorvGlobals.mres = MRES_UNSET;
        PublicKorvGlobals.prev_mres = prev_mres;
        PublicKorvGlobals.status = status;
        if constexpr (value_form) {
            pub_orig_ret = orig_ret;
            PublicKorvGlobals.orig_ret = &pub_orig_ret;
            if (status == replacing) {
                pub_override_ret = override_ret;
                PublicKorvGlobals.override_ret = &pub_override_ret;
            }
        }

        KORV_DEBUG(loglevel, "Calling %s:%s%s()", iplug->file, pfn_string, suffix);
        if constexpr (value_form)
            dllret = pfn_routine(args...);
        else
            pfn_routine(args...);

        mres = PublicKorvGlobals.mres;
        if (mres > status)
            status = mres;
        prev_mres = mres;
        if (mres == MRES_UNSET)
            KORV_ERROR("Plugin didn't set korv_result: %s:%s%s()", iplug->file, pfn_string, suffix);
        if constexpr (value_form) {
            // Any other code drops the hook's return value.
            if (mres == replacing)
                override_ret = pub_override_ret = dllret;
        }
    }

    // One walk over the list's hooks of this slot. Which records hook it is
    // known while the list stays as it was; once a hook changes the list,
    // the walk reads the bound and every record afresh from the next record
    // on, so that the change counts at the next step.
    KV_ROUTE_INLINE void phase(int ph, A... args) {
        prev_mres = MRES_UNSET;
        if constexpr (value_form)
            override_ret = default_result();
        hooks_of::refresh();
        const uint64_t read_at = hook_generation;
        const int n = hooks_of::count[ph];
        for (int k = 0; k < n; k++) {
            int i = hooks_of::at[ph][k];
            call_hook(ph, &Plugins->plist[i], hooks_of::fn[ph][k], args...);
            if (hook_generation != read_at) {
                walk_afresh(ph, i + 1, args...);
                return;
            }
        }
    }

    KV_ROUTE_COLD void walk_afresh(int ph, int from, A... args) {
        const typename hooks_of::field_t table = ph == PRE ? Api::pre : Api::post;
        for (int i = from; i < Plugins->endlist; i++) {
            const MPlugin *iplug = &Plugins->plist[i];
            if (hooks_of::takes_part(*iplug, table))
                call_hook(ph, iplug, (iplug->*table)->*Slot, args...);
        }
    }

    KV_ROUTE_INLINE void real_call(A... args) {
        typename Api::table_t *real = Api::real();
        if (status == MRES_SUPERCEDE) {
            KORV_DEBUG(loglevel, "Skipped (supercede) %s:%s()", Api::real_name(), pfn_string);
            if constexpr (value_form) {
                orig_ret = pub_orig_ret = override_ret;
                PublicKorvGlobals.orig_ret = &pub_orig_ret;
            }
        } else if (Api::table_may_be_missing && !real) {
            KORV_DEBUG(loglevel, "No api table defined for api call: %s:%s", Api::real_name(), pfn_string);
        } else if (!(real->*Slot)) {
            KORV_ERROR("Couldn't find api call: %s:%s", Api::real_name(), pfn_string);
            // The post hooks start as if no pre hook had reported anything.
            status = MRES_UNSET;
        } else {
            KORV_DEBUG(loglevel, "Calling %s:%s()", Api::real_name(), pfn_string);
            if constexpr (value_form)
                dllret = orig_ret = (real->*Slot)(args...);
            else
                (real->*Slot)(args...);
        }
    }

    KV_ROUTE_INLINE R finish() {
        if (taken)
            PublicKorvGlobals = outer;
        if constexpr (value_form) {
            // A post hook's MRES_SUPERCEDE lifts status above MRES_OVERRIDE,
            // and with it the call returns the real result.
            if (status == MRES_OVERRIDE) {
                KORV_DEBUG(loglevel, "Returning (override) %s()", pfn_string);
                return override_ret;
            }
            return orig_ret;
        }
    }

    // The whole call, when a hook of either phase is there.
    KV_ROUTE_APART static R with_hooks(A... args) {
        Route c;
        c.phase(PRE, args...);
        c.real_call(args...);
        c.phase(POST, args...);
        return c.finish();
    }

    // The rest of a call whose real call made post hooks appear (a plug-in
    // loaded by it): no pre hook ran and nothing was published, so the real
    // result is all the state there is.
    KV_ROUTE_COLD static R post_after(V result, A... args) {
        Route c;
        c.dllret = c.orig_ret = result;
        c.phase(POST, args...);
        return c.finish();
    }

public:
    // A call no hook of the slot takes part in is the real call and its
    // lines alone; the rest of the template stays out of the wrapper.
    KV_ROUTE_INLINE static R call(A... args) {
        hooks_of::refresh();
        if (hooks_of::count[PRE] | hooks_of::count[POST])
            return with_hooks(args...);
        Route c;
        c.real_call(args...);
        hooks_of::refresh();
        if (hooks_of::count[POST])
            return post_after(c.orig_ret, args...);
        return c.finish();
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
