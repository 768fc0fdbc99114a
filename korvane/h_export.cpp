// The engine's first call into the host: keep its table, then start up.
#include "h_export.h"

#include "engine_api.h"
#include "korvane.h"
#include "log_korv.h"

KV_EXPORT void KV_WINAPI GiveFnptrsToDll(enginefuncs_t *pengfuncsFromEngine, globalvars_t *pGlobals) {
    g_engfuncs = *pengfuncsFromEngine;
    korv_pass_engine_slots(&g_engfuncs);
    Engine.funcs = &g_engfuncs;
    Engine.globals = pGlobals;
    KORV_DEV("called: GiveFnptrsToDll");
    korvane_startup();
}

KV_LIBRARY_MAIN()
