// The trace plug-in's shared records: the engine's tables and globals as the
// host handed them, the host's shared call state, the plug-in's description,
// its trace variables and its entry points.
#ifndef KV_TRACE_TRACE_H
#define KV_TRACE_TRACE_H

#include "api_info.h"
#include "korv_api.h"
#include "osdep.h"
#include "sdk_util.h"

extern globalvars_t *gpGlobals;        // the engine's; the hooks read its string base
extern korv_globals_t *gpKorvGlobals;  // the host's; null until attached
extern plugin_info_t Plugin_info;
extern KORV_FUNCTIONS gKorvFunctionTable;

// One variable per interface: a value v traces every function of that
// interface whose level is at most v.
extern cvar_t dllapi_trace, newapi_trace, engine_trace;

// The records the hooks read: the registered variables, once registered.
// Under this host the engine holds a copy that the host registered, so the
// plug-in's own records would never see a value set on the console.
extern cvar_t *dllapi_trace_var, *newapi_trace_var, *engine_trace_var;

extern DLL_FUNCTIONS gFunctionTable, gFunctionTable_Post;
extern NEW_DLL_FUNCTIONS gNewFunctionTable, gNewFunctionTable_Post;
extern enginefuncs_t korv_engfuncs, korv_engfuncs_post;

void plugin_init(void);
void trace_init(void);

KV_EXPORT void KV_WINAPI GiveFnptrsToDll(enginefuncs_t *pengfuncsFromEngine, globalvars_t *pGlobals);
KV_EXPORT int Korv_Query(const char *ifvers, plugin_info_t **pPlugInfo);
KV_EXPORT int Korv_Attach(PLUG_LOADTIME now, KORV_FUNCTIONS *pFunctionTable, korv_globals_t *pMGlobals);
KV_EXPORT int Korv_Detach(PLUG_LOADTIME now, PL_UNLOAD_REASON reason);
KV_EXPORT int GetEntityAPI(DLL_FUNCTIONS *pFunctionTable, int interfaceVersion);
KV_EXPORT int GetEntityAPI_Post(DLL_FUNCTIONS *pFunctionTable, int interfaceVersion);
KV_EXPORT int GetEntityAPI2(DLL_FUNCTIONS *pFunctionTable, int *interfaceVersion);
KV_EXPORT int GetEntityAPI2_Post(DLL_FUNCTIONS *pFunctionTable, int *interfaceVersion);
KV_EXPORT int GetNewDLLFunctions(NEW_DLL_FUNCTIONS *pNewFunctionTable, int *interfaceVersion);
KV_EXPORT int GetNewDLLFunctions_Post(NEW_DLL_FUNCTIONS *pNewFunctionTable, int *interfaceVersion);
KV_EXPORT int GetEngineFunctions(enginefuncs_t *pengfuncsFromEngine, int *interfaceVersion);
KV_EXPORT int GetEngineFunctions_Post(enginefuncs_t *pengfuncsFromEngine, int *interfaceVersion);

#endif
