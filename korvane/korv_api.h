// The plug-in interface: what every plug-in exports, the records passed
// through its entry points, and the interface version. A plug-in author
// builds against this header and the engine declarations under sdk/.
#ifndef KORVANE_KORV_API_H
#define KORVANE_KORV_API_H

#include "sdk/sdk_tables.h"
#include "types_korv.h"

#define KORV_INTERFACE_VERSION "5:1"
#define ENGINE_API_VERSION ENGINE_INTERFACE_VERSION

// Moments of the server's life, in increasing order: a plug-in's declared
// latest load and unload times, and the moment the host passes as now. Its
// underlying type is int, so that any value a plug-in declares is one.
typedef enum : int {
    PT_NEVER = 0,
    PT_STARTUP,      // start-up load of the plug-in list
    PT_CHANGELEVEL,  // refresh at a map change
    PT_ANYTIME,      // console commands
    PT_ANYPAUSE,     // as a declaration: any time, and pausable
} PLUG_LOADTIME;

typedef enum : int {
    PNL_NULL = 0,
    PNL_INI_DELETED,  // no longer listed in korvane.ini
    PNL_FILE_NEWER,   // the file on disk is newer than the loaded one
    PNL_COMMAND,      // korv unload, reload, retry
    PNL_CMD_FORCED,   // korv force_unload: goes ahead even if refused
} PL_UNLOAD_REASON;

// A hook's result code. Codes of one routed call combine by maximum; a hook
// may write any int, so the type holds any.
typedef enum : int {
    MRES_UNSET = 0,   // the hook set nothing: reported as an error
    MRES_IGNORED,
    MRES_HANDLED,
    MRES_OVERRIDE,    // from a post hook: its return value replaces the result
    MRES_SUPERCEDE,   // from a pre hook: the real function is skipped
} KORV_RES;

typedef struct plugin_info_s {
    const char *ifvers;  // interface version built for, "major:minor"
    const char *name;
    const char *version;
    const char *date;
    const char *author;
    const char *url;
    const char *logtag;
    PLUG_LOADTIME loadable;    // latest moment it may be loaded
    PLUG_LOADTIME unloadable;  // latest moment it may be unloaded; PT_ANYPAUSE also permits pausing
} plugin_info_t;

// State of one routed call, shared by the host and the hooks.
typedef struct korv_globals_s {
    KORV_RES mres;        // set by the hook
    KORV_RES prev_mres;   // code of the previous hook of the same phase
    KORV_RES status;      // highest code so far in the call
    void *orig_ret;       // the result before any override (value-form calls only)
    void *override_ret;   // the replacing value (value-form calls only)
} korv_globals_t;

typedef int (*GET_ENGINE_FUNCTIONS_FN)(enginefuncs_t *pengfuncsFromEngine, int *interfaceVersion);

// Table getters a plug-in fills in Korv_Attach; null for a table it lacks.
typedef struct {
    GETENTITYAPI_FN pfnGetEntityAPI;
    GETENTITYAPI_FN pfnGetEntityAPI_Post;
    GETENTITYAPI2_FN pfnGetEntityAPI2;
    GETENTITYAPI2_FN pfnGetEntityAPI2_Post;
    GETNEWDLLFUNCTIONS_FN pfnGetNewDLLFunctions;
    GETNEWDLLFUNCTIONS_FN pfnGetNewDLLFunctions_Post;
    GET_ENGINE_FUNCTIONS_FN pfnGetEngineFunctions;
    GET_ENGINE_FUNCTIONS_FN pfnGetEngineFunctions_Post;
} KORV_FUNCTIONS;

// The entry points every plug-in exports, besides GiveFnptrsToDll.
typedef int (*KORV_QUERY_FN)(const char *ifvers, plugin_info_t **pPlugInfo);
typedef int (*KORV_ATTACH_FN)(PLUG_LOADTIME now, KORV_FUNCTIONS *pFunctionTable, korv_globals_t *pMGlobals);
typedef int (*KORV_DETACH_FN)(PLUG_LOADTIME now, PL_UNLOAD_REASON reason);

#endif
