// The engine routing table that the game library calls the engine through.
#ifndef KORVANE_ENGINE_API_H
#define KORVANE_ENGINE_API_H

#include "sdk/sdk_tables.h"

extern enginefuncs_t korv_engfuncs;

#endif
