// A test plug-in whose engine pre hooks supersede two calls of the game:
// RandomLong with -7 and Cmd_Argc with 3, so that the real functions are
// skipped and the post hooks see the superseding values.
#include "korv_api.h"
#include "osdep.h"

namespace {

korv_globals_t *globals = nullptr;

plugin_info_t info = {
    KORV_INTERFACE_VERSION, "supersede", "1.0", "2026/01/02", "the tests", "none", "SUP", PT_ANYTIME, PT_ANYPAUSE,
};

int random_long(int, int) {
    globals->mres = MRES_SUPERCEDE;
    return -7;
}

int cmd_argc(void) {
    globals->mres = MRES_SUPERCEDE;
    return 3;
}

int get_engine_functions(enginefuncs_t *table, int *version) {
    if (!table || !version || *version != ENGINE_API_VERSION)
        return 0;
    *table = enginefuncs_t{};
    table->pfnRandomLong = random_long;
    table->pfnCmd_Argc = cmd_argc;
    return 1;
}

}  // namespace

KV_EXPORT void KV_WINAPI GiveFnptrsToDll(enginefuncs_t *, globalvars_t *) {}

KV_EXPORT int Korv_Query(const char *, plugin_info_t **pPlugInfo) {
    *pPlugInfo = &info;
    return 1;
}

KV_EXPORT int Korv_Attach(PLUG_LOADTIME, KORV_FUNCTIONS *pFunctionTable, korv_globals_t *pMGlobals) {
    globals = pMGlobals;
    *pFunctionTable = KORV_FUNCTIONS{};
    pFunctionTable->pfnGetEngineFunctions = get_engine_functions;
    return 1;
}

KV_EXPORT int Korv_Detach(PLUG_LOADTIME, PL_UNLOAD_REASON) { return 1; }
