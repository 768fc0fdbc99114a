// The entry points the engine finds in the host by name.
#ifndef KORVANE_H_EXPORT_H
#define KORVANE_H_EXPORT_H

#include "osdep.h"
#include "sdk/sdk_tables.h"

KV_EXPORT void KV_WINAPI GiveFnptrsToDll(enginefuncs_t *pengfuncsFromEngine, globalvars_t *pGlobals);

#endif
