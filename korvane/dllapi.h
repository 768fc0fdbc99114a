// The host's answers to the engine's requests for the game's interface
// tables: copies of its routing tables gFunctionTable and gNewFunctionTable.
#ifndef KORVANE_DLLAPI_H
#define KORVANE_DLLAPI_H

#include "osdep.h"
#include "sdk/sdk_tables.h"

KV_EXPORT int GetEntityAPI(DLL_FUNCTIONS *pFunctionTable, int interfaceVersion);
KV_EXPORT int GetEntityAPI2(DLL_FUNCTIONS *pFunctionTable, int *interfaceVersion);
KV_EXPORT int GetNewDLLFunctions(NEW_DLL_FUNCTIONS *pNewFunctionTable, int *interfaceVersion);

#endif
