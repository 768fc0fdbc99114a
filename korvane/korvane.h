// The host's records of the engine and its start-up.
#ifndef KORVANE_KORVANE_H
#define KORVANE_KORVANE_H

#include "osdep.h"
#include "sdk/sdk_tables.h"
#include "types_korv.h"

typedef struct {
    enginefuncs_t *funcs;      // always g_engfuncs
    globalvars_t *globals;     // as the engine gave it; only passed on
    enginefuncs_t *pl_funcs;   // always g_plugin_engfuncs
} engine_t;

extern engine_t Engine;
extern enginefuncs_t g_engfuncs KV_OWN;  // the engine's table, copied once
extern enginefuncs_t g_plugin_engfuncs;  // what every plug-in receives
extern char Gamedir[];                   // as pfnGetGameDir gives it
extern cvar_t korv_debug KV_OWN;

#define KV_GAMEDIR_MAX 255  // characters kept of the game directory, with terminator

void korvane_startup(void);
void korv_register_cmdcvar(void);
// Makes g_plugin_engfuncs: the engine's table with the host's own functions
// for registering commands, variables and user messages.
void korv_build_plugin_engfuncs(void);
mBOOL korv_load_gamedll(void);

// Fills buf (KV_GAMEDIR_MAX bytes) with the engine's game directory, cut to
// 254 characters. The engine writes without a size, so it is handed a buffer
// of the platform's path limit first.
void korv_get_gamedir(char *buf);

#endif
