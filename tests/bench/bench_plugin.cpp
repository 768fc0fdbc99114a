// The benchmark's plug-in: pre and post hooks of StartFrame and of the
// engine's Time that only report MRES_IGNORED.
#include "korv_api.h"
#include "osdep.h"

namespace {

korv_globals_t *gpKorvGlobals = nullptr;
plugin_info_t Plugin_info = {KORV_INTERFACE_VERSION, "bench_hooks", "1.0", "2001/02/04", "tests", "none",
                             "BENCH", PT_ANYTIME, PT_ANYPAUSE};

void StartFrame(void) { gpKorvGlobals->mres = MRES_IGNORED; }
void StartFrame_Post(void) { gpKorvGlobals->mres = MRES_IGNORED; }
float Time(void) {
    gpKorvGlobals->mres = MRES_IGNORED;
    return 0.0f;
}
float Time_Post(void) {
    gpKorvGlobals->mres = MRES_IGNORED;
    return 0.0f;
}

template <typename Table>
int give(Table *out, int *version, int ours, void (*fill)(Table *)) {
    if (!out)
        return 0;
    if (*version != ours) {
        *version = ours;
        return 0;
    }
    *out = Table{};
    fill(out);
    return 1;
}

int GetEntityAPI2(DLL_FUNCTIONS *t, int *v) {
    return give<DLL_FUNCTIONS>(t, v, ENTITY_API_VERSION, [](DLL_FUNCTIONS *d) { d->pfnStartFrame = StartFrame; });
}
int GetEntityAPI2_Post(DLL_FUNCTIONS *t, int *v) {
    return give<DLL_FUNCTIONS>(t, v, ENTITY_API_VERSION, [](DLL_FUNCTIONS *d) { d->pfnStartFrame = StartFrame_Post; });
}
int GetEngineFunctions(enginefuncs_t *t, int *v) {
    return give<enginefuncs_t>(t, v, ENGINE_API_VERSION, [](enginefuncs_t *e) { e->pfnTime = Time; });
}
int GetEngineFunctions_Post(enginefuncs_t *t, int *v) {
    return give<enginefuncs_t>(t, v, ENGINE_API_VERSION, [](enginefuncs_t *e) { e->pfnTime = Time_Post; });
}

}  // namespace

KV_EXPORT void KV_WINAPI GiveFnptrsToDll(enginefuncs_t *, globalvars_t *) {}

KV_EXPORT int Korv_Query(const char *, plugin_info_t **pPlugInfo) {
    *pPlugInfo = &Plugin_info;
    return 1;
}

KV_EXPORT int Korv_Attach(PLUG_LOADTIME, KORV_FUNCTIONS *pFunctionTable, korv_globals_t *pMGlobals) {
    gpKorvGlobals = pMGlobals;
    pFunctionTable->pfnGetEntityAPI2 = GetEntityAPI2;
    pFunctionTable->pfnGetEntityAPI2_Post = GetEntityAPI2_Post;
    pFunctionTable->pfnGetEngineFunctions = GetEngineFunctions;
    pFunctionTable->pfnGetEngineFunctions_Post = GetEngineFunctions_Post;
    return 1;
}

KV_EXPORT int Korv_Detach(PLUG_LOADTIME, PL_UNLOAD_REASON) { return 1; }
