// The game interface hooks before the call, their two tables, and the
// getters that hand those tables to the host.
#include "trace_hooks.h"

using trace::Pre;
using trace::netname_of;
using trace::shown;

namespace {

// The command the player runs, as the engine holds it during the call.
const char *client_command_text(const edict_t *pEntity) {
    // With no tokens held, the engine is not asked for the argument text and an empty string
    // stands in for it.
    const char *rest = g_engfuncs.pfnCmd_Argc() > 0 ? g_engfuncs.pfnCmd_Args() : "";
    // Argv(0) is the command word and Args the rest, so "say hello" gives cmd='say hello'. Both
    // are passed as %s arguments, so a percent sign typed by the player is printed and not read as
    // a format.
    return UTIL_VarArgs("name=%s, cmd='%s %s'", netname_of(pEntity), shown(g_engfuncs.pfnCmd_Argv(0)), shown(rest));
}

}  // namespace

// Both phases format this record through trace::kvd_text, so a change there alters the lines
// before and after the call alike.
template <>
struct trace::ArgText<Pre, &DLL_FUNCTIONS::pfnKeyValue> {
    static const char *text(edict_t *, KeyValueData *pkvd) { return trace::kvd_text(pkvd); }
};
template <>
struct trace::ArgText<Pre, &DLL_FUNCTIONS::pfnClientCommand> {
    static const char *text(edict_t *pEntity) { return client_command_text(pEntity); }
};
// The last parameter stays unnamed because the game writes its refusal there during the call; the
// Post form reads it.
KV_TRACE_TEXT(Pre, &DLL_FUNCTIONS::pfnClientConnect,
              (edict_t *, const char *pszName, const char *pszAddress, char *), "name=%s, addr=%s", shown(pszName),
              shown(pszAddress));
KV_TRACE_TEXT(Pre, &DLL_FUNCTIONS::pfnClientDisconnect, (edict_t *pEntity), "name=%s", netname_of(pEntity));
KV_TRACE_TEXT(Pre, &DLL_FUNCTIONS::pfnClientKill, (edict_t *pEntity), "name=%s", netname_of(pEntity));
KV_TRACE_TEXT(Pre, &DLL_FUNCTIONS::pfnClientPutInServer, (edict_t *pEntity), "name=%s", netname_of(pEntity));
KV_TRACE_TEXT(Pre, &DLL_FUNCTIONS::pfnClientUserInfoChanged, (edict_t *pEntity, char *), "name=%s",
              netname_of(pEntity));
KV_TRACE_TEXT(Pre, &DLL_FUNCTIONS::pfnServerActivate, (edict_t *, int edictCount, int clientMax), "count=%d, max=%d",
              edictCount, clientMax);
KV_TRACE_TEXT(Pre, &DLL_FUNCTIONS::pfnPlayerPreThink, (edict_t *pEntity), "name=%s", netname_of(pEntity));
KV_TRACE_TEXT(Pre, &DLL_FUNCTIONS::pfnPlayerPostThink, (edict_t *pEntity), "name=%s", netname_of(pEntity));
KV_TRACE_TEXT(Pre, &DLL_FUNCTIONS::pfnPlayerCustomization, (edict_t *pEntity, customization_t *), "name=%s",
              netname_of(pEntity));
KV_TRACE_TEXT(Pre, &DLL_FUNCTIONS::pfnSys_Error, (const char *error_string), "string=%s", shown(error_string));
KV_TRACE_TEXT(Pre, &DLL_FUNCTIONS::pfnPM_FindTextureType, (char *name), "name=%s", shown(name));
// The cast fits the unsigned seed to %d, so seeds above 2147483647 print as negative: 4294967295
// shows as -1.
KV_TRACE_TEXT(Pre, &DLL_FUNCTIONS::pfnCmdStart, (const edict_t *player, const usercmd_s *, unsigned int random_seed),
              "name=%s, rand=%d", netname_of(player), (int)random_seed);
KV_TRACE_TEXT(Pre, &DLL_FUNCTIONS::pfnCmdEnd, (const edict_t *player), "name=%s", netname_of(player));
KV_TRACE_TEXT(Pre, &DLL_FUNCTIONS::pfnInconsistentFile,
              (const edict_t *player, const char *filename, char *), "name=%s, file=%s", netname_of(player),
              shown(filename));

KV_TRACE_NEUTRAL(Pre, &DLL_FUNCTIONS::pfnClientConnect, 1);
// An empty string, unlike null, can still be read as a C string.
KV_TRACE_NEUTRAL(Pre, &DLL_FUNCTIONS::pfnGetGameDescription, "");
KV_TRACE_NEUTRAL(Pre, &DLL_FUNCTIONS::pfnGetWeaponData, 1);
KV_TRACE_NEUTRAL(Pre, &DLL_FUNCTIONS::pfnAllowLagCompensation, 1);
KV_TRACE_NEUTRAL(Pre, &NEW_DLL_FUNCTIONS::pfnShouldCollide, 1);

// The initializers are positional, so the .def order must match the member order of DLL_FUNCTIONS.
// Neighbours with the same signature, such as pfnClientKill and pfnClientPutInServer, could be
// swapped without a compile error. The ArgText forms stand above this table because a
// specialization must be declared before the use that would instantiate it.
DLL_FUNCTIONS gFunctionTable = {
#define KV_GAME_FN(idx, slot, name, level, ret, params) \
    &trace::Hook<trace::DllApi, Pre, &DLL_FUNCTIONS::slot, &dllapi_info_t::slot>::call,
#include "sdk/game_funcs.def"
};

// The null entries follow the hooked ones, which is right only while the passed-through slots are
// the last members of the struct.
NEW_DLL_FUNCTIONS gNewFunctionTable = {
#define KV_NEWGAME_FN(idx, slot, name, level, ret, params) \
    &trace::Hook<trace::NewApi, Pre, &NEW_DLL_FUNCTIONS::slot, &newapi_info_t::slot>::call,
#include "sdk/newgame_funcs.def"
#define KV_NEWGAME_PASS(idx, slot, ret, params) nullptr,  // passed through by the host, never hooked
#include "sdk/newgame_passthru.def"
};

// The version arrives by value here, so there is no caller's variable to point at and nullptr
// takes that place.
KV_EXPORT int GetEntityAPI(DLL_FUNCTIONS *pFunctionTable, int interfaceVersion) {
    return trace::give_table("GetEntityAPI", "pFunctionTable", pFunctionTable, interfaceVersion, nullptr,
                             ENTITY_API_VERSION, gFunctionTable);
}

KV_EXPORT int GetEntityAPI2(DLL_FUNCTIONS *pFunctionTable, int *interfaceVersion) {
    return trace::give_table("GetEntityAPI2", "pFunctionTable", pFunctionTable, interfaceVersion, ENTITY_API_VERSION,
                             gFunctionTable);
}

// This interface is checked against NEWAPI_VERSION, a number separate from the one for the main
// game table.
KV_EXPORT int GetNewDLLFunctions(NEW_DLL_FUNCTIONS *pNewFunctionTable, int *interfaceVersion) {
    return trace::give_table("GetNewDLLFunctions", "pNewFunctionTable", pNewFunctionTable, interfaceVersion,
                             NEWAPI_VERSION, gNewFunctionTable);
}
