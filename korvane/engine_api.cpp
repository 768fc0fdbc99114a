// The engine routing table handed to the game library.
#include "engine_api.h"

enginefuncs_t korv_engfuncs;
