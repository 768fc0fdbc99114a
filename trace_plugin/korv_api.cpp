// The trace plug-in's side of the plug-in interface: what it says of
// itself, its table getters, and its answers to query, attach and detach.
#include <cstdio>

#include "log_plugin.h"
#include "trace.h"

plugin_info_t Plugin_info = {
    KORV_INTERFACE_VERSION,                         // ifvers
    "Quarvel",                                      // name
    "0.90",                                         // version
    "2001/02/04",                                   // date
    "the Korvane developers <korvane@localhost>",   // author
    "no public web address",                        // url
    "QuarvLog",                                     // logtag
    PT_ANYTIME,                                     // loadable
    PT_ANYPAUSE,                                    // unloadable
};

KORV_FUNCTIONS gKorvFunctionTable = {
    GetEntityAPI,             // pfnGetEntityAPI
    GetEntityAPI_Post,        // pfnGetEntityAPI_Post
    GetEntityAPI2,            // pfnGetEntityAPI2
    GetEntityAPI2_Post,       // pfnGetEntityAPI2_Post
    GetNewDLLFunctions,       // pfnGetNewDLLFunctions
    GetNewDLLFunctions_Post,  // pfnGetNewDLLFunctions_Post
    GetEngineFunctions,       // pfnGetEngineFunctions
    GetEngineFunctions_Post,  // pfnGetEngineFunctions_Post
};

korv_globals_t *gpKorvGlobals = nullptr;

// The plug-in's mirror of the host's version rule: the host's version is
// judged against ours. The info is handed over whatever the answer, so the
// host can apply its own rule and name us in its lines.
KV_EXPORT int Korv_Query(const char *ifvers, plugin_info_t **pPlugInfo) {
    LOG_DEV("called: Korv_Query; version=%s, ours=%s", ifvers, Plugin_info.ifvers);
    LOG_DEV("url=%s logtag=%s", Plugin_info.url, Plugin_info.logtag);
    *pPlugInfo = &Plugin_info;
    if (FStrEq(ifvers, Plugin_info.ifvers))
        return 1;
    LOG_ERROR("korv-interface version mismatch; requested=%s ours=%s", ifvers, Plugin_info.ifvers);
    int mmajor = 0, mminor = 0, pmajor = 0, pminor = 0;
    sscanf(ifvers, "%d:%d", &mmajor, &mminor);
    sscanf(Plugin_info.ifvers, "%d:%d", &pmajor, &pminor);
    if (pmajor > mmajor || (pmajor == mmajor && pminor > mminor)) {
        LOG_ERROR("korvane version is too old for this plugin; update korvane");
        return 0;
    }
    if (pmajor < mmajor) {
        LOG_ERROR("korvane version is incompatible with this plugin; please find a newer version of this plugin");
        return 0;
    }
    if (pminor < mminor) {
        LOG_MSG("korvane version is newer than expected; consider finding a newer version of this plugin");
        return 1;
    }
    LOG_MSG("unexpected version comparision; korvvers=%s, mmajor=%d, mminor=%d; plugvers=%s, pmajor=%d, pminor=%d",
            ifvers, mmajor, mminor, Plugin_info.ifvers, pmajor, pminor);
    return 1;
}

KV_EXPORT int Korv_Attach(PLUG_LOADTIME now, KORV_FUNCTIONS *pFunctionTable, korv_globals_t *pMGlobals) {
    if (now > Plugin_info.loadable) {
        LOG_ERROR("Can't load plugin right now");
        return 0;
    }
    if (!pMGlobals) {
        LOG_ERROR("Korv_Attach called with null pMGlobals");
        return 0;
    }
    if (!pFunctionTable) {
        LOG_ERROR("Korv_Attach called with null pFunctionTable");
        return 0;
    }
    // Before the host fetches any table, so that every hook finds it.
    gpKorvGlobals = pMGlobals;
    *pFunctionTable = gKorvFunctionTable;
    plugin_init();
    return 1;
}

// Nothing is torn down: the host disables our commands and variables, and
// closing the library takes the rest.
KV_EXPORT int Korv_Detach(PLUG_LOADTIME now, PL_UNLOAD_REASON reason) {
    if (now > Plugin_info.unloadable && reason != PNL_CMD_FORCED) {
        LOG_ERROR("Can't unload plugin right now");
        return 0;
    }
    return 1;
}
