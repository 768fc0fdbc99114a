// The plain routing tables (plain_table.cpp): a wrapper for every routed
// slot of the three interfaces, each running the plain walk of the plug-in
// list. The benchmark calls through them as it calls through the host's.
#ifndef KVBENCH_PLAIN_TABLE_H
#define KVBENCH_PLAIN_TABLE_H

#include "sdk/sdk_tables.h"

// Written nowhere, but not const: the benchmark's loops then read a slot as
// they read one of the host's tables, and no call is bound at compile time.
extern DLL_FUNCTIONS plain_dll;
extern NEW_DLL_FUNCTIONS plain_newdll;
extern enginefuncs_t plain_engfuncs;

#endif
