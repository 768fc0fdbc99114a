// The stub's side of the plug-in interface: what it says of itself, and its
// answers to the host's query, attach and detach.
#include "stub.h"

plugin_info_t Plugin_info = {
    KORV_INTERFACE_VERSION,        // ifvers
    "stub",                        // name
    "0.90",                        // version
    "2001/02/04",                  // date
    "by the Korvane developers",   // author
    "no public web address",       // url
    "STUB",                        // logtag
    PT_ANYTIME,                    // loadable
    PT_ANYPAUSE,                   // unloadable
};

KORV_FUNCTIONS gKorvFunctionTable = {
    nullptr,        // pfnGetEntityAPI
    nullptr,        // pfnGetEntityAPI_Post
    GetEntityAPI2,  // pfnGetEntityAPI2
    nullptr,        // pfnGetEntityAPI2_Post
    nullptr,        // pfnGetNewDLLFunctions
    nullptr,        // pfnGetNewDLLFunctions_Post
    nullptr,        // pfnGetEngineFunctions
    nullptr,        // pfnGetEngineFunctions_Post
};

korv_globals_t *gpKorvGlobals = nullptr;

// The host judges the version from Plugin_info; its own text is not needed.
KV_EXPORT int Korv_Query(const char *, plugin_info_t **pPlugInfo) {
    *pPlugInfo = &Plugin_info;
    return 1;
}

KV_EXPORT int Korv_Attach(PLUG_LOADTIME, KORV_FUNCTIONS *pFunctionTable, korv_globals_t *pMGlobals) {
    if (!pMGlobals) {
        UTIL_LogPrintf("%s: Korv_Attach called with null pMGlobals\n", Plugin_info.logtag);
        return 0;
    }
    if (!pFunctionTable) {
        UTIL_LogPrintf("%s: Korv_Attach called with null pFunctionTable\n", Plugin_info.logtag);
        return 0;
    }
    gpKorvGlobals = pMGlobals;
    *pFunctionTable = gKorvFunctionTable;
    return 1;
}

KV_EXPORT int Korv_Detach(PLUG_LOADTIME, PL_UNLOAD_REASON) { return 1; }
