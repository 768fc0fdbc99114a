// The plain walk of the plug-in list: a routed call written step by step,
// with nothing kept between calls. Each step reads the bound, the record's
// status, its table and the table's slot afresh. The differential test
// holds the host's routing to it, and the benchmark measures the routing
// against it.
#ifndef KVTEST_PLAIN_WALK_H
#define KVTEST_PLAIN_WALK_H

#include <type_traits>

#include "api_info.h"
#include "game_support.h"
#include "korvane.h"
#include "log_korv.h"
#include "mlist.h"

namespace kvtest {

// One interface as the walk sees it: where a record keeps its pre and post
// hooks, the real table, the name by which the lines of the real call refer
// to the real side, and whether the real table may be missing. The walk
// needs nothing else of an interface, and keeps to this one of its own so
// that it does not follow the routing's own descriptors.
template <typename Table, MWatched<Table *> MPlugin::*Pre, MWatched<Table *> MPlugin::*Post, Table *(*Real)(),
          const char *(*RealName)(), bool MayBeMissing>
struct PlainApi {
    using table_t = Table;
    static constexpr MWatched<Table *> MPlugin::*pre = Pre;
    static constexpr MWatched<Table *> MPlugin::*post = Post;
    static Table *real() { return Real(); }
    static const char *real_name() { return RealName(); }
    static constexpr bool table_may_be_missing = MayBeMissing;
};

inline DLL_FUNCTIONS *plain_game_table() { return GameDLL.dllapi_table; }
inline NEW_DLL_FUNCTIONS *plain_newgame_table() { return GameDLL.newapi_table; }
inline enginefuncs_t *plain_engine_table() { return Engine.funcs; }
inline const char *plain_game_name() { return GameDLL.file; }
inline const char *plain_engine_name() { return "engine"; }

using PlainGame = PlainApi<DLL_FUNCTIONS, &MPlugin::dllapi_table, &MPlugin::dllapi_post_table, plain_game_table,
                           plain_game_name, true>;
using PlainNewGame = PlainApi<NEW_DLL_FUNCTIONS, &MPlugin::newapi_table, &MPlugin::newapi_post_table,
                              plain_newgame_table, plain_game_name, true>;
// The engine's table is there before the game library is loaded.
using PlainEngine = PlainApi<enginefuncs_t, &MPlugin::engine_table, &MPlugin::engine_post_table, plain_engine_table,
                             plain_engine_name, false>;

// One call of Slot of the interface Api, with the slot's row of its
// information table and its default result (ignored in the void form, when
// R is void). The call around this one gets its shared record back at the
// end.
template <typename Api, auto Slot, typename R, typename... A>
R plain_walk(const api_info_t &row, std::conditional_t<std::is_void_v<R>, int, R> dflt, A... args) {
    constexpr bool value_form = !std::is_void_v<R>;
    using V = std::conditional_t<value_form, R, int>;

    const int loglevel = row.loglevel;
    const char *pfn_string = row.name;
    V dllret = dflt, orig_ret = dflt, override_ret = dflt, pub_orig_ret = dflt, pub_override_ret = dflt;
    KORV_RES mres = MRES_UNSET, status = MRES_UNSET, prev_mres = MRES_UNSET;
    const korv_globals_t outer = PublicKorvGlobals;
    PublicKorvGlobals = korv_globals_t{};

    auto phase = [&](auto hooks, const char *suffix, KORV_RES replacing) {
        prev_mres = MRES_UNSET;
        override_ret = dflt;
        for (int i = 0; i < Plugins->endlist; i++) {
            MPlugin *iplug = &Plugins->plist[i];
            if (iplug->status != PL_RUNNING)
                continue;
            typename Api::table_t *table = iplug->*hooks;
            if (!table)
                continue;
            auto pfn_routine = table->*Slot;
            if (!pfn_routine)
                continue;
            PublicKorvGlobals.mres = MRES_UNSET;
            PublicKorvGlobals.prev_mres = prev_mres;
            PublicKorvGlobals.status = status;
            if (value_form) {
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
            if (value_form && mres == replacing)
                override_ret = pub_override_ret = dllret;
            else if (mres == MRES_UNSET)
                KORV_ERROR("Plugin didn't set korv_result: %s:%s%s()", iplug->file, pfn_string, suffix);
        }
    };

    phase(Api::pre, "", MRES_SUPERCEDE);
    typename Api::table_t *real = Api::real();
    if (status == MRES_SUPERCEDE) {
        KORV_DEBUG(loglevel, "Skipped (supercede) %s:%s()", Api::real_name(), pfn_string);
        if (value_form) {
            orig_ret = pub_orig_ret = override_ret;
            PublicKorvGlobals.orig_ret = &pub_orig_ret;
        }
    } else if (Api::table_may_be_missing && !real) {
        KORV_DEBUG(loglevel, "No api table defined for api call: %s:%s", Api::real_name(), pfn_string);
    } else if (!(real->*Slot)) {
        KORV_ERROR("Couldn't find api call: %s:%s", Api::real_name(), pfn_string);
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
        if (status == MRES_OVERRIDE) {
            KORV_DEBUG(loglevel, "Returning (override) %s()", pfn_string);
            return override_ret;
        }
        return orig_ret;
    }
}

}  // namespace kvtest

#endif
