// The routing template: the one algorithm by which every call between the
// engine and the game library passes the running plug-ins' pre and post
// hooks. dllapi and engine_api instantiate it once per slot of their tables;
// what the result codes decide is decided here and nowhere else.
#ifndef KORVANE_ROUTING_H
#define KORVANE_ROUTING_H

#include <type_traits>

#include "api_info.h"
#include "game_support.h"
#include "korvane.h"
#include "log_korv.h"
#include "mlist.h"
#include "plugin_calls.h"

// The template runs on every call of every frame; its body belongs inside
// each wrapper, not behind one more call.
#if defined(__GNUC__)
#define KV_ROUTE_INLINE inline __attribute__((always_inline))
#define KV_ROUTE_INLINE_LAMBDA __attribute__((always_inline))
#else
#define KV_ROUTE_INLINE inline
#define KV_ROUTE_INLINE_LAMBDA
#endif

namespace routing {

// Where each interface keeps a plug-in's hooks and its real functions, and
// the name by which the lines of the real call refer to the real side.
struct GameApi {
    using table_t = DLL_FUNCTIONS;
    static constexpr table_t *MPlugin::*pre = &MPlugin::dllapi_table;
    static constexpr table_t *MPlugin::*post = &MPlugin::dllapi_post_table;
    static constexpr bool table_may_be_missing = true;
    static const dllapi_info_t &info() { return dllapi_info; }
    static table_t *real() { return GameDLL.dllapi_table; }
    static const char *real_name() { return GameDLL.file; }
};

struct NewGameApi {
    using table_t = NEW_DLL_FUNCTIONS;
    static constexpr table_t *MPlugin::*pre = &MPlugin::newapi_table;
    static constexpr table_t *MPlugin::*post = &MPlugin::newapi_post_table;
    static constexpr bool table_may_be_missing = true;  // a game may offer no NEW_DLL_FUNCTIONS
    static const newapi_info_t &info() { return newapi_info; }
    static table_t *real() { return GameDLL.newapi_table; }
    static const char *real_name() { return GameDLL.file; }
};

struct EngineApi {
    using table_t = enginefuncs_t;
    static constexpr table_t *MPlugin::*pre = &MPlugin::engine_table;
    static constexpr table_t *MPlugin::*post = &MPlugin::engine_post_table;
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

// One routed call of Slot with the given arguments, in the void form when R
// is void and in the value form otherwise. Info is the slot's member of the
// interface's api_info table.
//
// Arguments go to every callee unchanged; one passed by value reaches each
// callee as a copy of its own, so a hook that changes its copy (a vector of
// CreateBaseline) changes nothing the next callee receives.
template <typename Api, auto Slot, auto Info, typename R, typename... A>
KV_ROUTE_INLINE R route(A... args) {
    constexpr bool value_form = !std::is_void_v<R>;
    using V = std::conditional_t<value_form, R, int>;  // the void form keeps no values

    // Hooks run plug-in code: a library that one of them unloads is closed
    // only once the outermost call has returned.
    const PluginCall in_plugins;

    const api_info_t &row = Api::info().*Info;
    const int loglevel = row.loglevel;
    const char *const pfn_string = row.name;

    // Calls nest: the game calls the engine inside a game call, the engine
    // the game inside an engine call. The call around this one must find the
    // shared record as its hook left it, and no pointer to this call's
    // copies may outlive this call.
    const korv_globals_t outer = PublicKorvGlobals;

    KORV_RES mres = MRES_UNSET, status = MRES_UNSET, prev_mres = MRES_UNSET;
    const V dflt = [] {
        if constexpr (value_form)
            return route_default<Slot, R>::value();
        else
            return 0;
    }();
    [[maybe_unused]] V dllret = dflt, orig_ret = dflt, override_ret = dflt;
    [[maybe_unused]] V pub_orig_ret = dflt, pub_override_ret = dflt;

    PublicKorvGlobals = korv_globals_t{};

    // One walk over the list: pre hooks (replacing is MRES_SUPERCEDE) or post
    // hooks (MRES_OVERRIDE). The bound and every record are read afresh at
    // each step, so a change a hook makes to the list counts at the next one.
    auto phase = [&](typename Api::table_t *MPlugin::*hooks, const char *suffix, KORV_RES replacing)
        KV_ROUTE_INLINE_LAMBDA {
        prev_mres = MRES_UNSET;
        if constexpr (value_form)
            override_ret = dflt;
        for (int i = 0; i < Plugins->endlist; i++) {
            MPlugin *iplug = &Plugins->plist[i];
            if (iplug->status != PL_RUNNING)
                continue;
            const typename Api::table_t *table = iplug->*hooks;
            if (!table)
                continue;
            auto pfn_routine = table->*Slot;
            if (!pfn_routine)
                continue;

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
    };

    phase(Api::pre, "", MRES_SUPERCEDE);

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

    phase(Api::post, "_Post", MRES_OVERRIDE);

    PublicKorvGlobals = outer;
    if constexpr (value_form) {
        // A post hook's MRES_SUPERCEDE lifts status above MRES_OVERRIDE, and
        // with it the call returns the real result.
        if (status == MRES_OVERRIDE) {
            KORV_DEBUG(loglevel, "Returning (override) %s()", pfn_string);
            return override_ret;
        }
        return orig_ret;
    }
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
