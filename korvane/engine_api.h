// Engine interface routing: the table the game library calls the engine
// through, one routing wrapper per routed slot of enginefuncs_t.
#ifndef KORVANE_ENGINE_API_H
#define KORVANE_ENGINE_API_H

#include "sdk/sdk_tables.h"

extern enginefuncs_t korv_engfuncs;

// Copies the engine's functions into the slots of korv_engfuncs that are
// passed through unrouted, so that the game library reaches them directly.
void korv_pass_engine_slots(const enginefuncs_t *engine);

#endif
