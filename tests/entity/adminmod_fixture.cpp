// A stand-in for the other maker's plug-in that serves the plug-in entity: it
// keeps to the plug-in interface, hooks nothing, and exports adminmod_timer,
// which writes one line into the engine's log for every call. Its own name
// does not begin with adminmod, so only its description or file makes it
// match. Build options select the variants:
//   KVA_LOADABLE=PT_x   its declared load time (default PT_STARTUP)
//   KVA_NO_EXPORT       no adminmod_timer
//   KVA_NO_INFO         Korv_Query succeeds but gives no plugin_info_t
//   KVA_BUILD=N         the build number in its lines (default 1); build 2
//                       places adminmod_timer at another address
//   KVA_SELF_UNLOAD     adminmod_timer types "korv unload adminmod" through
//                       ServerCommand and ServerExecute, then writes its line
#include "korv_api.h"
#include "osdep.h"

#ifndef KVA_LOADABLE
#define KVA_LOADABLE PT_STARTUP
#endif
#ifndef KVA_BUILD
#define KVA_BUILD 1
#endif

namespace {

enginefuncs_t engfuncs;
globalvars_t *gpGlobals = nullptr;

[[maybe_unused]] plugin_info_t info = {
    KORV_INTERFACE_VERSION, "kv timer stand-in", "1.0", "2001/02/04", "the Korvane developers", "none", "TIMER",
    KVA_LOADABLE, PT_ANYPAUSE,
};

}  // namespace

KV_EXPORT void KV_WINAPI GiveFnptrsToDll(enginefuncs_t *pengfuncsFromEngine, globalvars_t *pGlobals) {
    engfuncs = *pengfuncsFromEngine;
    gpGlobals = pGlobals;
}

KV_EXPORT int Korv_Query(const char *, plugin_info_t **pPlugInfo) {
#ifdef KVA_NO_INFO
    *pPlugInfo = nullptr;
#else
    *pPlugInfo = &info;
#endif
    return 1;
}

KV_EXPORT int Korv_Attach(PLUG_LOADTIME, KORV_FUNCTIONS *, korv_globals_t *) { return 1; }
KV_EXPORT int Korv_Detach(PLUG_LOADTIME, PL_UNLOAD_REASON) { return 1; }

#if KVA_BUILD == 2
// Pushes the entity function to another place in the library.
KV_EXPORT __attribute__((noinline)) int kv_timer_padding(int n) {
    volatile int sum = 0;
    for (int i = 0; i < n; ++i)
        sum = sum + i * (n ^ i) + (sum >> 3);
    return sum;
}
#endif

#ifndef KVA_NO_EXPORT
KV_EXPORT void adminmod_timer(entvars_t *pev) {
#ifdef KVA_SELF_UNLOAD
    engfuncs.pfnServerCommand(const_cast<char *>("korv unload adminmod\n"));
    engfuncs.pfnServerExecute();
#endif
    char *fmt = const_cast<char *>("[kv_timer] build %d: adminmod_timer(\"%s\", edict:%d)\n");
    if (pev)
        engfuncs.pfnAlertMessage(at_logged, fmt, KVA_BUILD, gpGlobals->pStringBase + pev->classname,
                                 pev->pContainingEntity ? pev->pContainingEntity->serialnumber : -1);
    else
        engfuncs.pfnAlertMessage(at_logged, const_cast<char *>("[kv_timer] build %d: adminmod_timer(null)\n"),
                                 KVA_BUILD);
}
#endif
