/* The stand-in engine's calls into the game's tables made as the engine,
   written in C, makes them: declared here from the engine's side, apart from
   the host's declarations, so that a test sees where those differ. In C a
   vector is three floats and is passed as a pointer to them. */
#include "c_engine_calls.h"

typedef float vec3_t[3];
struct entity_state_s;

/* DLL_FUNCTIONS up to slot 40, the one slot with vectors. */
typedef struct {
    void (*earlier[40])(void);
    void (*pfnCreateBaseline)(int player, int eindex, struct entity_state_s *baseline, struct edict_s *entity,
                              int playermodelindex, vec3_t player_mins, vec3_t player_maxs);
} c_dll_functions;

/* NEW_DLL_FUNCTIONS up to slot 4, the answer to a query with a request id. */
typedef struct {
    void (*earlier[4])(void);
    void (*pfnCvarValue2)(const struct edict_s *pEnt, int requestID, const char *cvarName, const char *value);
} c_new_dll_functions;

_Static_assert(sizeof(c_dll_functions) == 41 * sizeof(void (*)(void)), "CreateBaseline is slot 40");
_Static_assert(sizeof(c_new_dll_functions) == 5 * sizeof(void (*)(void)), "pfnCvarValue2 is slot 4");

void kv_c_create_baseline(const void *dll, int player, int eindex, struct edict_s *entity, int playermodelindex,
                          const float *mins, const float *maxs) {
    vec3_t player_mins = {mins[0], mins[1], mins[2]};
    vec3_t player_maxs = {maxs[0], maxs[1], maxs[2]};
    ((const c_dll_functions *)dll)
        ->pfnCreateBaseline(player, eindex, 0, entity, playermodelindex, player_mins, player_maxs);
}

int kv_c_cvar_value2(const void *newdll, const struct edict_s *pEnt, int requestID, const char *cvarName,
                     const char *value) {
    const c_new_dll_functions *t = (const c_new_dll_functions *)newdll;
    if (!t->pfnCvarValue2)
        return 0;
    t->pfnCvarValue2(pEnt, requestID, cvarName, value);
    return 1;
}
