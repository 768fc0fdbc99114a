// The stub's one table of game hooks: every entry empty.
#include "stub.h"

// Gives the host a table of null hooks, copied whole once pointer and version pass. On a version
// mismatch the caller's number becomes ours and the table stays untouched.
DLL_FUNCTIONS gFunctionTable = {};

KV_EXPORT int GetEntityAPI2(DLL_FUNCTIONS *pFunctionTable, int *interfaceVersion) {
    if (!pFunctionTable) {
        UTIL_LogPrintf("GetEntityAPI2 called with null pFunctionTable");
        return 0;
    }
    if (*interfaceVersion != ENTITY_API_VERSION) {
        UTIL_LogPrintf("GetEntityAPI2 version mismatch; requested=%d ours=%d", *interfaceVersion, ENTITY_API_VERSION);
        *interfaceVersion = ENTITY_API_VERSION;
        return 0;
    }
    *pFunctionTable = gFunctionTable;
    return 1;
}
