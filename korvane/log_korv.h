// The host's log forms: every line it writes into the engine's log or onto
// the server console goes through these.
#ifndef KORVANE_LOG_KORV_H
#define KORVANE_LOG_KORV_H

#include "sdk/sdk_types.h"
#include "types_korv.h"

extern cvar_t korv_debug;

void KORV_LOG(const char *fmt, ...) KV_PRINTF(1, 2);
void KORV_ERROR(const char *fmt, ...) KV_PRINTF(1, 2);
void KORV_DEV(const char *fmt, ...) KV_PRINTF(1, 2);
void KORV_CONS(const char *fmt, ...) KV_PRINTF(1, 2);

// Writes "[KORV] (debug:%d) %s\n"; call it only through KORV_DEBUG.
void korv_debug_line(int level, const char *fmt, ...) KV_PRINTF(2, 3);

// Costs one comparison while the gate is closed: nothing is formatted then.
// A value that is not a number never passes.
#define KORV_DEBUG(level, ...)                        \
    do {                                              \
        if (korv_debug.value >= (float)(level))       \
            korv_debug_line((level), __VA_ARGS__);    \
    } while (0)

#endif
