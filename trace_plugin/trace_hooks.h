// The one template of all trace hooks. A hook of slot S in family F writes
// the trace line of S when S is traced, reports MRES_IGNORED whatever
// happens, and returns a neutral value. What differs per slot is its
// argument text (ArgText) and its neutral value (Neutral), specialised by
// the units that fill the six hook tables; a slot that is never logged says
// so with Silent.
#ifndef KV_TRACE_TRACE_HOOKS_H
#define KV_TRACE_TRACE_HOOKS_H

#include <type_traits>

#include "log_plugin.h"
#include "trace.h"

namespace trace {

// Phases: the hooks before the call and the hooks after it.
struct Pre {
    static constexpr const char *suffix = "";
};
struct Post {
    static constexpr const char *suffix = "_Post";
};

// Interfaces: the word of their trace lines, their information table and
// their trace variable.
struct DllApi {
    static constexpr const char *word = "dllapi";
    static dllapi_info_t &info() { return dllapi_info; }
    static const cvar_t &var() { return *dllapi_trace_var; }
};
struct NewApi {
    static constexpr const char *word = "newapi";
    static newapi_info_t &info() { return newapi_info; }
    static const cvar_t &var() { return *newapi_trace_var; }
};
struct EngineApi {
    static constexpr const char *word = "engine";
    static engine_info_t &info() { return engine_info; }
    static const cvar_t &var() { return *engine_trace_var; }
};

// The argument text of a slot in a phase: the empty text unless the slot's
// unit says otherwise. A specialisation takes the slot's own parameters and
// is called only for a line that is written.
template <typename Phase, auto Slot>
struct ArgText {
    template <typename... A>
    static const char *text(A...) {
        return "";
    }
};

// What a hook returns; the host never uses it, every hook reporting
// MRES_IGNORED.
template <typename Phase, auto Slot, typename R>
struct Neutral {
    static R value() { return R(); }
};

// Slots whose hooks never write a line, traced or not.
template <auto Slot>
inline constexpr bool Silent = false;
// Sound messages and events are built for every client in every frame:
// their lines would drown everything else, so they are never logged.
template <>
inline constexpr bool Silent<&enginefuncs_t::pfnBuildSoundMsg> = true;
template <>
inline constexpr bool Silent<&enginefuncs_t::pfnPlaybackEvent> = true;

// Whether a call is traced: the variable reaches the row's level (a value
// that is not a number never does), or the row's flag is set. Both are
// tested, with one branch on the two.
template <typename Api>
inline bool traced(const api_info_t &row) {
    return (Api::var().value >= (float)row.loglevel) | (row.trace != 0);
}

template <typename Api, typename Phase>
KV_COLD void trace_line(const api_info_t &row, const char *text) {
    g_engfuncs.pfnAlertMessage(at_logged, const_cast<char *>("[%s] %s(%d): called: %s%s; %s\n"), Plugin_info.logtag,
                               Api::word, row.loglevel, row.name, Phase::suffix, text);
}

// The result of the call, during the post phase.
template <typename R>
inline R call_result(void) {
    return *static_cast<R *>(gpKorvGlobals->orig_ret);
}

// A text argument as it is shown: a null pointer is shown, not formatted.
inline const char *shown(const char *s) { return s ? s : "(null)"; }

// The name behind a string-table index of the engine.
inline const char *string_of(int index) {
    return gpGlobals && gpGlobals->pStringBase ? gpGlobals->pStringBase + index : "(null)";
}

// A player's name, from the entity's netname.
inline const char *netname_of(const edict_t *e) { return e ? string_of(e->v.netname) : "(null)"; }

// Steps 1 to 3 of every hook: the line when traced, then MRES_IGNORED. The
// text is made only for a line that is written, in code apart from the
// hook's straight way through: most of a server's calls are not traced.
template <typename Api, typename Phase, typename TextFn>
inline void trace_call(const api_info_t &row, TextFn text) {
    if (KV_RARELY(traced<Api>(row)))
        trace_line<Api, Phase>(row, text());
    gpKorvGlobals->mres = MRES_IGNORED;
}

// The key-value record of DispatchKeyValue, before and after the call.
inline const char *kvd_text(const KeyValueData *pkvd) {
    return UTIL_VarArgs("classname=%s keyname=%s value=%s", pkvd ? shown(pkvd->szClassName) : "(null)",
                        pkvd ? shown(pkvd->szKeyName) : "(null)", pkvd ? shown(pkvd->szValue) : "(null)");
}

template <typename Api, typename Phase, auto Slot, auto Info>
struct Hook;

template <typename Api, typename Phase, typename Table, typename R, typename... A, R (*Table::*Slot)(A...),
          auto Info>
struct Hook<Api, Phase, Slot, Info> {
    static R call(A... args) {
        if constexpr (Silent<Slot>)
            gpKorvGlobals->mres = MRES_IGNORED;
        else
            trace_call<Api, Phase>(Api::info().*Info, [&] { return ArgText<Phase, Slot>::text(args...); });
        if constexpr (!std::is_void_v<R>)
            return Neutral<Phase, Slot, R>::value();
    }
};

}  // namespace trace

// A slot's argument text in a phase: its parameters, then the format and
// the values that fill it.
#define KV_TRACE_TEXT(phase, slot, params, ...)                              \
    namespace trace {                                                        \
    template <>                                                              \
    struct ArgText<phase, slot> {                                            \
        static const char *text params { return UTIL_VarArgs(__VA_ARGS__); } \
    };                                                                       \
    }

#define KV_TRACE_NEUTRAL(phase, slot, value_) \
    namespace trace {                         \
    template <typename R>                     \
    struct Neutral<phase, slot, R> {          \
        static R value() { return value_; }   \
    };                                        \
    }

namespace trace {

// The table getter rule, for the plug-in's eight getters: a null table is
// refused; a version other than ours is refused, and through a pointer our
// version is written back; otherwise the whole table is copied.
template <typename Table>
int give_table(const char *getter, const char *table_arg, Table *out, int requested, int *write_back, int ours,
               const Table &own) {
    LOG_DEV("called: %s; version=%d", getter, requested);
    if (!out) {
        LOG_ERROR("%s called with null %s", getter, table_arg);
        return 0;
    }
    if (requested != ours) {
        LOG_ERROR("%s version mismatch; requested=%d ours=%d", getter, requested, ours);
        if (write_back)
            *write_back = ours;
        return 0;
    }
    *out = own;
    return 1;
}

// The pointer forms: a null version pointer is refused like a null table,
// there being nothing to compare and nowhere to write our version.
template <typename Table>
int give_table(const char *getter, const char *table_arg, Table *out, int *version, int ours, const Table &own) {
    if (!version) {
        LOG_ERROR("%s called with null interfaceVersion", getter);
        return 0;
    }
    return give_table(getter, table_arg, out, *version, version, ours, own);
}

}  // namespace trace

#endif
