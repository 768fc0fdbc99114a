// The game interface hooks after the call, their two tables, and the
// getters that hand those tables to the host.
#include "trace_hooks.h"

using trace::Post;
using trace::call_result;
using trace::shown;

namespace {

// An int result, whatever the slot's parameters.
template <typename R = int>
struct ReturningInt {
    // The parameter pack accepts any argument list and ignores it, so one base serves slots with
    // different signatures. Each ArgText below inherits this static function unchanged.
    template <typename... A>
    static const char *text(A...) {
        // The result is not among the hook's arguments, so it is fetched through call_result. R is
        // the type it is read as, and the cast then fits it to %d.
        return UTIL_VarArgs("returning %d", (int)call_result<R>());
    }
};

}  // namespace

template <>
struct trace::ArgText<Post, &DLL_FUNCTIONS::pfnKeyValue> {
    static const char *text(edict_t *, KeyValueData *pkvd) { return trace::kvd_text(pkvd); }
};
template <>
struct trace::ArgText<Post, &DLL_FUNCTIONS::pfnSpawn> : ReturningInt<> {};
template <>
struct trace::ArgText<Post, &DLL_FUNCTIONS::pfnRestore> : ReturningInt<> {};
template <>
struct trace::ArgText<Post, &DLL_FUNCTIONS::pfnAddToFullPack> : ReturningInt<> {};
// The traced number is the call's own result, separate from the neutral value set below: a game
// that returns 0 is shown as "returning 0" although the neutral value is 1.
template <>
struct trace::ArgText<Post, &DLL_FUNCTIONS::pfnGetWeaponData> : ReturningInt<> {};
template <>
struct trace::ArgText<Post, &DLL_FUNCTIONS::pfnConnectionlessPacket> : ReturningInt<> {};
template <>
struct trace::ArgText<Post, &DLL_FUNCTIONS::pfnGetHullBounds> : ReturningInt<> {};
template <>
struct trace::ArgText<Post, &DLL_FUNCTIONS::pfnAllowLagCompensation> : ReturningInt<> {};
// The same base works for a slot of the other table, since nothing in it depends on the table
// type.
template <>
struct trace::ArgText<Post, &NEW_DLL_FUNCTIONS::pfnShouldCollide> : ReturningInt<> {};

// An accepted connection shows its result; a refused one also the reason
// the game wrote into the engine's buffer.
template <>
struct trace::ArgText<Post, &DLL_FUNCTIONS::pfnClientConnect> {
    static const char *text(edict_t *, const char *, const char *, char *szRejectReason) {
        // Read once, so that the value tested and the value printed are the same.
        qboolean ret = call_result<qboolean>();
        if (ret)
            return UTIL_VarArgs("returning %d", (int)ret);
        // A result of 0 with "full" in the buffer prints "returning 0, reason=full".
        return UTIL_VarArgs("returning %d, reason=%s", (int)ret, shown(szRejectReason));
    }
};
KV_TRACE_TEXT(Post, &DLL_FUNCTIONS::pfnGetGameDescription, (void), "returning %s",
              shown(call_result<const char *>()));
// The message is an output of the call, so it is traced here, while the Pre form shows the player
// and the file name that went in.
KV_TRACE_TEXT(Post, &DLL_FUNCTIONS::pfnInconsistentFile, (const edict_t *, const char *, char *disconnect_message),
              "returning %d, message=%s", call_result<int>(), shown(disconnect_message));

// Neutral values are keyed by phase as well as slot, so a change here does not reach the Pre
// hooks.
KV_TRACE_NEUTRAL(Post, &DLL_FUNCTIONS::pfnClientConnect, 1);
KV_TRACE_NEUTRAL(Post, &DLL_FUNCTIONS::pfnGetGameDescription, "");
// The literal follows the slot's result type: a character here, a string or an integer for the
// others.
KV_TRACE_NEUTRAL(Post, &DLL_FUNCTIONS::pfnPM_FindTextureType, ' ');
KV_TRACE_NEUTRAL(Post, &DLL_FUNCTIONS::pfnGetWeaponData, 1);
KV_TRACE_NEUTRAL(Post, &DLL_FUNCTIONS::pfnInconsistentFile, 1);
KV_TRACE_NEUTRAL(Post, &DLL_FUNCTIONS::pfnAllowLagCompensation, 1);
KV_TRACE_NEUTRAL(Post, &NEW_DLL_FUNCTIONS::pfnShouldCollide, 1);

// Built from the same .def list as the Pre table, so a given position names the same function in
// both. An entry added to the list reaches both tables at once.
DLL_FUNCTIONS gFunctionTable_Post = {
#define KV_GAME_FN(idx, slot, name, level, ret, params) \
    &trace::Hook<trace::DllApi, Post, &DLL_FUNCTIONS::slot, &dllapi_info_t::slot>::call,
#include "sdk/game_funcs.def"
};

NEW_DLL_FUNCTIONS gNewFunctionTable_Post = {
#define KV_NEWGAME_FN(idx, slot, name, level, ret, params) \
    &trace::Hook<trace::NewApi, Post, &NEW_DLL_FUNCTIONS::slot, &newapi_info_t::slot>::call,
#include "sdk/newgame_funcs.def"
#define KV_NEWGAME_PASS(idx, slot, ret, params) nullptr,  // passed through by the host, never hooked
#include "sdk/newgame_passthru.def"
};

// The Pre and Post tables have the same type, so the compiler would not notice if the wrong one
// were named in this getter or the two below.
KV_EXPORT int GetEntityAPI_Post(DLL_FUNCTIONS *pFunctionTable, int interfaceVersion) {
    return trace::give_table("GetEntityAPI_Post", "pFunctionTable", pFunctionTable, interfaceVersion, nullptr,
                             ENTITY_API_VERSION, gFunctionTable_Post);
}

KV_EXPORT int GetEntityAPI2_Post(DLL_FUNCTIONS *pFunctionTable, int *interfaceVersion) {
    return trace::give_table("GetEntityAPI2_Post", "pFunctionTable", pFunctionTable, interfaceVersion,
                             ENTITY_API_VERSION, gFunctionTable_Post);
}

KV_EXPORT int GetNewDLLFunctions_Post(NEW_DLL_FUNCTIONS *pNewFunctionTable, int *interfaceVersion) {
    return trace::give_table("GetNewDLLFunctions_Post", "pNewFunctionTable", pNewFunctionTable, interfaceVersion,
                             NEWAPI_VERSION, gNewFunctionTable_Post);
}
