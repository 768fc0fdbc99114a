// Small helpers shared by the host and the plug-ins; each library's copy
// writes through its own g_engfuncs.
#ifndef KORVANE_SDK_UTIL_H
#define KORVANE_SDK_UTIL_H

#include "osdep.h"
#include "sdk/sdk_tables.h"
#include "types_korv.h"

extern enginefuncs_t g_engfuncs KV_OWN;

// Formats into a static buffer, valid until the next call by anyone.
char *UTIL_VarArgs(const char *format, ...) KV_PRINTF(1, 2);

// Sends the formatted text to the log as it is: no tag, no newline added.
void UTIL_LogPrintf(const char *fmt, ...) KV_PRINTF(1, 2);

// Bounded formatting: cuts at size less one and always terminates.
int safe_snprintf(char *buf, size_t size, const char *fmt, ...) KV_PRINTF(3, 4);

mBOOL FStrEq(const char *sz1, const char *sz2);

#endif
