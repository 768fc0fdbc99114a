// The engine table the host hands the stub, kept for its log lines.
#include "stub.h"

enginefuncs_t g_engfuncs;
globalvars_t *gpGlobals = nullptr;

KV_EXPORT void KV_WINAPI GiveFnptrsToDll(enginefuncs_t *pengfuncsFromEngine, globalvars_t *pGlobals) {
    g_engfuncs = *pengfuncsFromEngine;
    gpGlobals = pGlobals;
}

KV_LIBRARY_MAIN()
