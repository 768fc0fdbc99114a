// Game interface routing: one wrapper per slot of DLL_FUNCTIONS and
// NEW_DLL_FUNCTIONS, the two routing tables, and the engine's getters.
#include "dllapi.h"

#include "routing.h"

using routing::GameApi;
using routing::NewGameApi;
using routing::Routed;

// The engine admits a client unless the game library or a hook says no.
template <>
struct routing::route_default<&DLL_FUNCTIONS::pfnClientConnect, qboolean> {
    static constexpr qboolean value() { return TRUE; }
};

namespace {

// The host's map-change point: after the call has been routed, whatever the
// hooks reported and whether or not the game's function ran, plug-ins load
// and unload as korvane.ini now says, and paused plug-ins run again. The
// engine learns nothing of either result.
void ServerDeactivate(void) {
    Routed<GameApi, &DLL_FUNCTIONS::pfnServerDeactivate, &dllapi_info_t::pfnServerDeactivate>::call();
    Plugins->refresh(PT_CHANGELEVEL);
    Plugins->unpause_all();
}

// The wrapper of a slot: the routing template, unless the slot does more.
template <auto Slot, auto Info>
constexpr auto game_wrapper = &Routed<GameApi, Slot, Info>::call;
template <>
constexpr auto game_wrapper<&DLL_FUNCTIONS::pfnServerDeactivate, &dllapi_info_t::pfnServerDeactivate> =
    &ServerDeactivate;

template <auto Slot, auto Info>
constexpr auto newgame_wrapper = &Routed<NewGameApi, Slot, Info>::call;

const DLL_FUNCTIONS gFunctionTable = {
#define KV_GAME_FN(idx, slot, name, level, ret, params) game_wrapper<&DLL_FUNCTIONS::slot, &dllapi_info_t::slot>,
#include "sdk/game_funcs.def"
};

const NEW_DLL_FUNCTIONS gNewFunctionTable = {
#define KV_NEWGAME_FN(idx, slot, name, level, ret, params) \
    newgame_wrapper<&NEW_DLL_FUNCTIONS::slot, &newapi_info_t::slot>,
#include "sdk/newgame_funcs.def"
};

}  // namespace

KV_EXPORT int GetEntityAPI(DLL_FUNCTIONS *pFunctionTable, int interfaceVersion) {
    KORV_DEBUG(6, "called: GetEntityAPI; version=%d", interfaceVersion);
    if (!pFunctionTable) {
        KORV_ERROR("GetEntityAPI called with null pFunctionTable");
        return 0;
    }
    if (interfaceVersion != ENTITY_API_VERSION) {
        KORV_ERROR("GetEntityAPI version mismatch; requested=%d ours=%d", interfaceVersion, ENTITY_API_VERSION);
        return 0;
    }
    *pFunctionTable = gFunctionTable;
    return 1;
}

// A null version pointer is refused like a null table: there is nothing to
// compare and nowhere to write our version.
KV_EXPORT int GetEntityAPI2(DLL_FUNCTIONS *pFunctionTable, int *interfaceVersion) {
    if (!interfaceVersion) {
        KORV_ERROR("GetEntityAPI2 called with null interfaceVersion");
        return 0;
    }
    KORV_DEBUG(6, "called: GetEntityAPI2; version=%d", *interfaceVersion);
    if (!pFunctionTable) {
        KORV_ERROR("GetEntityAPI2 called with null pFunctionTable");
        return 0;
    }
    if (*interfaceVersion != ENTITY_API_VERSION) {
        KORV_ERROR("GetEntityAPI2 version mismatch; requested=%d ours=%d", *interfaceVersion, ENTITY_API_VERSION);
        *interfaceVersion = ENTITY_API_VERSION;
        return 0;
    }
    *pFunctionTable = gFunctionTable;
    return 1;
}

KV_EXPORT int GetNewDLLFunctions(NEW_DLL_FUNCTIONS *pNewFunctionTable, int *interfaceVersion) {
    if (!interfaceVersion) {
        KORV_ERROR("GetNewDLLFunctions called with null interfaceVersion");
        return 0;
    }
    KORV_DEBUG(6, "called: GetNewDLLFunctions; version=%d", *interfaceVersion);
    if (!pNewFunctionTable) {
        KORV_ERROR("GetNewDLLFunctions called with null pNewFunctionTable");
        return 0;
    }
    if (*interfaceVersion != NEWAPI_VERSION) {
        KORV_ERROR("GetNewDLLFunctions version mismatch; requested=%d ours=%d", *interfaceVersion, NEWAPI_VERSION);
        *interfaceVersion = NEWAPI_VERSION;
        return 0;
    }
    *pNewFunctionTable = gNewFunctionTable;
    return 1;
}
