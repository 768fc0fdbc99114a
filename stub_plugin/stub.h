// The stub plug-in's records, shared by its few files.
#ifndef KV_STUB_STUB_H
#define KV_STUB_STUB_H

#include "korv_api.h"
#include "osdep.h"
#include "sdk_util.h"

extern globalvars_t *gpGlobals;          // the engine's; not read
extern korv_globals_t *gpKorvGlobals;    // the host's; no hook reads it
extern plugin_info_t Plugin_info;
extern KORV_FUNCTIONS gKorvFunctionTable;
extern DLL_FUNCTIONS gFunctionTable;

KV_EXPORT void KV_WINAPI GiveFnptrsToDll(enginefuncs_t *pengfuncsFromEngine, globalvars_t *pGlobals);
KV_EXPORT int Korv_Query(const char *ifvers, plugin_info_t **pPlugInfo);
KV_EXPORT int Korv_Attach(PLUG_LOADTIME now, KORV_FUNCTIONS *pFunctionTable, korv_globals_t *pMGlobals);
KV_EXPORT int Korv_Detach(PLUG_LOADTIME now, PL_UNLOAD_REASON reason);
KV_EXPORT int GetEntityAPI2(DLL_FUNCTIONS *pFunctionTable, int *interfaceVersion);

#endif
