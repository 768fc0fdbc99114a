// Formatting, log and comparison helpers shared by the host and its plug-ins.
#include "sdk_util.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

// The formatters pass their variable arguments to vsnprintf, which cuts text at the given size.
// UTIL_VarArgs and UTIL_LogPrintf keep separate static buffers, so logging leaves an earlier
// UTIL_VarArgs result intact.
char *UTIL_VarArgs(const char *format, ...) {
    static char string[1024];
    va_list ap;
    va_start(ap, format);
    vsnprintf(string, sizeof(string), format, ap);
    va_end(ap);
    return string;
}

void UTIL_LogPrintf(const char *fmt, ...) {
    static char string[1024];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(string, sizeof(string), fmt, ap);
    va_end(ap);
    // Passed through "%s" so that a percent sign in the text is not formatted again.
    g_engfuncs.pfnAlertMessage(at_logged, const_cast<char *>("%s"), string);
}

int safe_snprintf(char *buf, size_t size, const char *fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    int n = vsnprintf(buf, size, fmt, ap);
    va_end(ap);
    return n;
}

mBOOL FStrEq(const char *sz1, const char *sz2) { return strcmp(sz1, sz2) == 0 ? mTRUE : mFALSE; }
