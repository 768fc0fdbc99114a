// The three function tables that pass between engine and game library, made
// from one row list per interface, with the getter types and versions.
#ifndef KORVANE_SDK_TABLES_H
#define KORVANE_SDK_TABLES_H

#include "../osdep.h"
#include "sdk_types.h"

#define INTERFACE_VERSION 140
#define ENTITY_API_VERSION 140         // DLL_FUNCTIONS
#define NEWAPI_VERSION 1               // NEW_DLL_FUNCTIONS
#define ENGINE_INTERFACE_VERSION 138   // a plug-in's enginefuncs_t hooks

#define KV_TABLE_SLOT(idx, slot, name, level, ret, params) ret(*slot) params;
#define KV_PASS_SLOT(idx, slot, ret, params) ret(*slot) params;

// The routed slots first, then the ones only passed through. Code that
// expands a routed row list (routing, information rows, hooks) sees only
// the routed slots; a copy of the whole table carries every slot.
typedef struct enginefuncs_s {
#define KV_ENGINE_FN KV_TABLE_SLOT
#include "engine_funcs.def"
#define KV_ENGINE_PASS KV_PASS_SLOT
#include "engine_passthru.def"
} enginefuncs_t;

typedef struct {
#define KV_GAME_FN KV_TABLE_SLOT
#include "game_funcs.def"
} DLL_FUNCTIONS;

typedef struct {
#define KV_NEWGAME_FN KV_TABLE_SLOT
#include "newgame_funcs.def"
#define KV_NEWGAME_PASS KV_PASS_SLOT
#include "newgame_passthru.def"
} NEW_DLL_FUNCTIONS;

#undef KV_TABLE_SLOT
#undef KV_PASS_SLOT

// Every slot sits at its index: no padding, nothing missing, nothing moved.
#define KV_CHECK_SLOT(table, idx, slot) \
    static_assert(offsetof(table, slot) == (idx) * sizeof(void (*)()), #table "." #slot " position");
#define KV_ENGINE_FN(idx, slot, name, level, ret, params) KV_CHECK_SLOT(enginefuncs_t, idx, slot)
#include "engine_funcs.def"
#define KV_GAME_FN(idx, slot, name, level, ret, params) KV_CHECK_SLOT(DLL_FUNCTIONS, idx, slot)
#include "game_funcs.def"
#define KV_NEWGAME_FN(idx, slot, name, level, ret, params) KV_CHECK_SLOT(NEW_DLL_FUNCTIONS, idx, slot)
#include "newgame_funcs.def"
#define KV_ENGINE_PASS(idx, slot, ret, params) KV_CHECK_SLOT(enginefuncs_t, idx, slot)
#include "engine_passthru.def"
#define KV_NEWGAME_PASS(idx, slot, ret, params) KV_CHECK_SLOT(NEW_DLL_FUNCTIONS, idx, slot)
#include "newgame_passthru.def"
#undef KV_CHECK_SLOT

// Routed slots, and the whole of each table as real engines and games lay it out.
#define KV_ENGINE_ROUTED 141
#define KV_NEWGAME_ROUTED 3
static_assert(offsetof(enginefuncs_t, pfnVoice_GetClientListening) == KV_ENGINE_ROUTED * sizeof(void (*)()),
              "the passed-through engine slots follow the routed ones");
static_assert(offsetof(NEW_DLL_FUNCTIONS, pfnCvarValue) == KV_NEWGAME_ROUTED * sizeof(void (*)()),
              "the passed-through new game slots follow the routed ones");
static_assert(sizeof(enginefuncs_t) == 159 * sizeof(void (*)()), "enginefuncs_t has 159 slots");
static_assert(sizeof(DLL_FUNCTIONS) == 50 * sizeof(void (*)()), "DLL_FUNCTIONS has 50 slots");
static_assert(sizeof(NEW_DLL_FUNCTIONS) == 5 * sizeof(void (*)()), "NEW_DLL_FUNCTIONS has 5 slots");

// Entry points a game library (and the host, standing in for one) exports.
typedef void(KV_WINAPI *GIVE_ENGINE_FUNCTIONS_FN)(enginefuncs_t *pengfuncsFromEngine, globalvars_t *pGlobals);
typedef int (*GETENTITYAPI_FN)(DLL_FUNCTIONS *pFunctionTable, int interfaceVersion);
typedef int (*GETENTITYAPI2_FN)(DLL_FUNCTIONS *pFunctionTable, int *interfaceVersion);
typedef int (*GETNEWDLLFUNCTIONS_FN)(NEW_DLL_FUNCTIONS *pFunctionTable, int *interfaceVersion);
typedef GETENTITYAPI_FN APIFUNCTION;
typedef GETENTITYAPI2_FN APIFUNCTION2;
typedef GETNEWDLLFUNCTIONS_FN NEW_DLL_FUNCTIONS_FN;

#endif
