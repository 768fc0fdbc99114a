// The benchmark's plug-in: a pre and a post hook for every slot of the
// three interfaces, each only reporting MRES_IGNORED. The benchmark hands
// each record the few slots it is to hook.
#include <type_traits>

#include "korv_api.h"
#include "osdep.h"

namespace {

// Korv_Attach keeps the host's globals and hands over six getters. Each getter builds the table
// for its phase from the row lists, and give copies it out if the version matches. The hooks in
// those tables write their result through gpKorvGlobals, so Korv_Attach must have run before any
// of them is called.
korv_globals_t *gpKorvGlobals = nullptr;
plugin_info_t Plugin_info = {KORV_INTERFACE_VERSION, "bench_hooks", "1.0", "2001/02/04", "tests", "none",
                             "BENCH", PT_ANYTIME, PT_ANYPAUSE};

template <typename F, F Slot, int Phase>
struct Hook;
// Matching the member pointer's type splits a slot into its return type and parameters, so call
// gets the slot's own signature. Slot and Phase go unused in the body; they give each slot and
// phase its own instantiation.
template <typename Table, typename R, typename... A, R (*Table::*Slot)(A...), int Phase>
struct Hook<R (*Table::*)(A...), Slot, Phase> {
    static R call(A...) {
        gpKorvGlobals->mres = MRES_IGNORED;
        // A void slot returns nothing; any other returns a value-initialised R, such as 0 for int
        // or null for a pointer.
        if constexpr (!std::is_void_v<R>)
            return R();
    }
};

// The three slots with a format.
template <typename Table, typename... A, void (*Table::*Slot)(A..., ...), int Phase>
struct Hook<void (*Table::*)(A..., ...), Slot, Phase> {
    // The ellipsis is part of the function type, so the form above cannot match these slots. The
    // extra arguments are never read.
    static void call(A..., ...) { gpKorvGlobals->mres = MRES_IGNORED; }
};

template <typename Table>
int give(Table *out, int *version, int ours, const Table &hooks) {
    if (!out)
        return 0;
    // Asked for 139 when ours is 140, this writes 140 back and returns 0, leaving the table as it
    // was.
    if (*version != ours) {
        *version = ours;
        return 0;
    }
    *out = hooks;
    return 1;
}

// Every routed slot hooked; the slots the engine's table passes through
// have no hooks.
template <int Phase>
DLL_FUNCTIONS dll_hooks() {
    DLL_FUNCTIONS t = {};
// The row's slot name picks both the field and its Hook, so their types agree for every row.
#define KV_GAME_FN(idx, slot, name, level, ret, params) t.slot = &Hook<decltype(&DLL_FUNCTIONS::slot), &DLL_FUNCTIONS::slot, Phase>::call;
#include "sdk/game_funcs.def"
    return t;
}
template <int Phase>
NEW_DLL_FUNCTIONS newdll_hooks() {
    NEW_DLL_FUNCTIONS t = {};
#define KV_NEWGAME_FN(idx, slot, name, level, ret, params) \
    t.slot = &Hook<decltype(&NEW_DLL_FUNCTIONS::slot), &NEW_DLL_FUNCTIONS::slot, Phase>::call;
#include "sdk/newgame_funcs.def"
    return t;
}
template <int Phase>
enginefuncs_t engine_hooks() {
    // The zeroing leaves slots 141 to 158 null, since the rows below assign only the routed ones.
    enginefuncs_t t = {};
#define KV_ENGINE_FN(idx, slot, name, level, ret, params) \
    t.slot = &Hook<decltype(&enginefuncs_t::slot), &enginefuncs_t::slot, Phase>::call;
#include "sdk/engine_funcs.def"
    return t;
}

int GetEntityAPI2(DLL_FUNCTIONS *t, int *v) { return give(t, v, ENTITY_API_VERSION, dll_hooks<0>()); }
int GetEntityAPI2_Post(DLL_FUNCTIONS *t, int *v) { return give(t, v, ENTITY_API_VERSION, dll_hooks<1>()); }
int GetNewDLLFunctions(NEW_DLL_FUNCTIONS *t, int *v) { return give(t, v, NEWAPI_VERSION, newdll_hooks<0>()); }
int GetNewDLLFunctions_Post(NEW_DLL_FUNCTIONS *t, int *v) { return give(t, v, NEWAPI_VERSION, newdll_hooks<1>()); }
int GetEngineFunctions(enginefuncs_t *t, int *v) { return give(t, v, ENGINE_API_VERSION, engine_hooks<0>()); }
int GetEngineFunctions_Post(enginefuncs_t *t, int *v) { return give(t, v, ENGINE_API_VERSION, engine_hooks<1>()); }

}  // namespace

KV_EXPORT void KV_WINAPI GiveFnptrsToDll(enginefuncs_t *, globalvars_t *) {}

KV_EXPORT int Korv_Query(const char *, plugin_info_t **pPlugInfo) {
    *pPlugInfo = &Plugin_info;
    return 1;
}

KV_EXPORT int Korv_Attach(PLUG_LOADTIME, KORV_FUNCTIONS *pFunctionTable, korv_globals_t *pMGlobals) {
    gpKorvGlobals = pMGlobals;
    // Only these six members are written; pfnGetEntityAPI and pfnGetEntityAPI_Post keep what the
    // host put there.
    pFunctionTable->pfnGetEntityAPI2 = GetEntityAPI2;
    pFunctionTable->pfnGetEntityAPI2_Post = GetEntityAPI2_Post;
    pFunctionTable->pfnGetNewDLLFunctions = GetNewDLLFunctions;
    pFunctionTable->pfnGetNewDLLFunctions_Post = GetNewDLLFunctions_Post;
    pFunctionTable->pfnGetEngineFunctions = GetEngineFunctions;
    pFunctionTable->pfnGetEngineFunctions_Post = GetEngineFunctions_Post;
    return 1;
}

KV_EXPORT int Korv_Detach(PLUG_LOADTIME, PL_UNLOAD_REASON) { return 1; }
