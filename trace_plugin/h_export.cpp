// The engine's table and globals, as the host hands them to the plug-in.
#include "log_plugin.h"
#include "trace.h"

enginefuncs_t g_engfuncs;
globalvars_t *gpGlobals = nullptr;

KV_EXPORT void KV_WINAPI GiveFnptrsToDll(enginefuncs_t *pengfuncsFromEngine, globalvars_t *pGlobals) {
    g_engfuncs = *pengfuncsFromEngine;
    gpGlobals = pGlobals;
    LOG_DEV("called: GiveFnptrsToDll");
}

KV_LIBRARY_MAIN()
