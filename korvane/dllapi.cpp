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
// The game's own, filled in by GetNewDLLFunctions.
#define KV_NEWGAME_PASS(idx, slot, ret, params) nullptr,
#include "sdk/newgame_passthru.def"
};

// The table getter rule, for the engine's three getters: a null table is
// refused; a version other than ours is refused, and through a pointer our
// version is written back; otherwise the whole routing table is copied.
template <typename Table>
int give_table(const char *getter, const char *table_arg, Table *out, int requested, int *write_back, int ours,
               const Table &routing_table) {
    KORV_DEBUG(6, "called: %s; version=%d", getter, requested);
    if (!out) {
        KORV_ERROR("%s called with null %s", getter, table_arg);
        return 0;
    }
    if (requested != ours) {
        KORV_ERROR("%s version mismatch; requested=%d ours=%d", getter, requested, ours);
        if (write_back)
            *write_back = ours;
        return 0;
    }
    *out = routing_table;
    return 1;
}

}  // namespace

KV_EXPORT int GetEntityAPI(DLL_FUNCTIONS *pFunctionTable, int interfaceVersion) {
    return give_table("GetEntityAPI", "pFunctionTable", pFunctionTable, interfaceVersion, nullptr,
                      ENTITY_API_VERSION, gFunctionTable);
}

// A null version pointer is refused like a null table: there is nothing to
// compare and nowhere to write our version.
KV_EXPORT int GetEntityAPI2(DLL_FUNCTIONS *pFunctionTable, int *interfaceVersion) {
    if (!interfaceVersion) {
        KORV_ERROR("GetEntityAPI2 called with null interfaceVersion");
        return 0;
    }
    return give_table("GetEntityAPI2", "pFunctionTable", pFunctionTable, *interfaceVersion, interfaceVersion,
                      ENTITY_API_VERSION, gFunctionTable);
}

// The slots after the routed ones carry the game's functions as the game
// gave them (null without a game table), so that the engine's answers to
// its queries of client variables still reach the game.
KV_EXPORT int GetNewDLLFunctions(NEW_DLL_FUNCTIONS *pNewFunctionTable, int *interfaceVersion) {
    if (!interfaceVersion) {
        KORV_ERROR("GetNewDLLFunctions called with null interfaceVersion");
        return 0;
    }
    if (!give_table("GetNewDLLFunctions", "pNewFunctionTable", pNewFunctionTable, *interfaceVersion,
                    interfaceVersion, NEWAPI_VERSION, gNewFunctionTable))
        return 0;
    const NEW_DLL_FUNCTIONS *game = GameDLL.newapi_table;
#define KV_NEWGAME_PASS(idx, slot, ret, params) pNewFunctionTable->slot = game ? game->slot : nullptr;
#include "sdk/newgame_passthru.def"
    return 1;
}
