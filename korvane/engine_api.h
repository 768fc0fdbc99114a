// Engine interface routing: the table the game library calls the engine
// through, one routing wrapper per slot of enginefuncs_t.
#ifndef KORVANE_ENGINE_API_H
#define KORVANE_ENGINE_API_H

#include "sdk/sdk_tables.h"

extern enginefuncs_t korv_engfuncs;

#endif
