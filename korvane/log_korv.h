// The host's log forms: every line it writes into the engine's log or onto
// the server console goes through these.
#ifndef KORVANE_LOG_KORV_H
#define KORVANE_LOG_KORV_H

#include <cstdint>
#include <cstring>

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

// Whether korv_debug lets through the lines of a level. While it does not,
// this costs one integer comparison: for a level above zero, a value that
// reaches it is positive, and the bits of positive floats order as their
// values do, so bits below the level's close the gate; the float
// comparison then decides (a value that is not a number never passes).
inline bool korv_debug_open(int level) {
    const float value = korv_debug.value, at = (float)level;
    if (level > 0) {
        int32_t bits, at_bits;
        memcpy(&bits, &value, sizeof bits);
        memcpy(&at_bits, &at, sizeof at_bits);
        // The closed gate is the straight way through.
        if (!KV_RARELY(bits >= at_bits))
            return false;
    }
    return value >= at;
}

// Nothing is formatted while the gate is closed.
#define KORV_DEBUG(level, ...)                        \
    do {                                              \
        if (KV_RARELY(korv_debug_open(level)))        \
            korv_debug_line((level), __VA_ARGS__);    \
    } while (0)

#endif
