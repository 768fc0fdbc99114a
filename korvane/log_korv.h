// The host's log forms: every line it writes into the engine's log or onto
// the server console goes through these.
#ifndef KORVANE_LOG_KORV_H
#define KORVANE_LOG_KORV_H

#include "osdep.h"
#include "sdk/sdk_types.h"
#include "types_korv.h"

extern cvar_t korv_debug KV_OWN;

// The engine's "developer", truncated toward zero, is not 0: true from 1 on
// (also infinity and values past any int), false for a value that is not a
// number. Converting the float itself to an int would be undefined there.
bool korv_developer_on(void);

void KORV_LOG(const char *fmt, ...) KV_PRINTF(1, 2);
void KORV_ERROR(const char *fmt, ...) KV_PRINTF(1, 2) KV_COLD;
void KORV_DEV(const char *fmt, ...) KV_PRINTF(1, 2);
void KORV_CONS(const char *fmt, ...) KV_PRINTF(1, 2);

// Writes "[KORV] (debug:%d) %s\n"; call it only through KORV_DEBUG.
void korv_debug_line(int level, const char *fmt, ...) KV_PRINTF(2, 3) KV_COLD;

// Costs one comparison while the gate is closed: nothing is formatted then.
// A value that is not a number never passes.
#define KORV_DEBUG(level, ...)                              \
    do {                                                    \
        if (KV_RARELY(korv_debug.value >= (float)(level))) \
            korv_debug_line((level), __VA_ARGS__);          \
    } while (0)

#endif
