/* The stand-in engine's calls made by its C unit (c_engine_calls.c), as the
   engine makes them. Tables are passed untyped: the C unit has its own
   declarations of them. */
#ifndef KVTEST_C_ENGINE_CALLS_H
#define KVTEST_C_ENGINE_CALLS_H

#ifdef __cplusplus
extern "C" {
#endif

struct edict_s;

/* dll: a DLL_FUNCTIONS the host gave. Calls CreateBaseline with a null
   baseline and the two vectors as the engine passes them. */
void kv_c_create_baseline(const void *dll, int player, int eindex, struct edict_s *entity, int playermodelindex,
                          const float *mins, const float *maxs);

/* newdll: a NEW_DLL_FUNCTIONS the host gave. Calls its pfnCvarValue2;
   0 when that slot is empty. */
int kv_c_cvar_value2(const void *newdll, const struct edict_s *pEnt, int requestID, const char *cvarName,
                     const char *value);

#ifdef __cplusplus
}
#endif

#endif
