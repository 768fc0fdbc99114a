// The host's log forms. Each formats into a buffer of its own call and hands
// the text to the engine as the argument of a fixed line format, so a percent
// sign in a plug-in's name is printed as it is.
#include "log_korv.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "korvane.h"

namespace {

void alert_line(const char *line_fmt, const char *fmt, va_list ap) {
    char buf[1024];
    vsnprintf(buf, sizeof(buf), fmt, ap);
    g_engfuncs.pfnAlertMessage(at_logged, const_cast<char *>(line_fmt), buf);
}

}  // namespace

bool korv_developer_on(void) { return std::fabs(g_engfuncs.pfnCVarGetFloat("developer")) >= 1.0f; }

void KORV_LOG(const char *fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    alert_line("[KORV] %s\n", fmt, ap);
    va_end(ap);
}

void KORV_ERROR(const char *fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    alert_line("[KORV] ERROR: %s\n", fmt, ap);
    va_end(ap);
}

void KORV_DEV(const char *fmt, ...) {
    if (!korv_developer_on())
        return;
    va_list ap;
    va_start(ap, fmt);
    alert_line("[KORV] dev: %s\n", fmt, ap);
    va_end(ap);
}

void KORV_CONS(const char *fmt, ...) {
    char buf[1024];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(buf, sizeof(buf), fmt, ap);
    va_end(ap);
    size_t n = strlen(buf);
    // A reply is at most 1023 characters with its newline.
    if (n > 1021)
        buf[n - 1] = '\n';
    else {
        buf[n] = '\n';
        buf[n + 1] = '\0';
    }
    g_engfuncs.pfnServerPrint(buf);
}

// Not built with UTIL_VarArgs: its shared buffer may be one of our arguments.
void korv_debug_line(int level, const char *fmt, ...) {
    char buf[1024];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(buf, sizeof(buf), fmt, ap);
    va_end(ap);
    g_engfuncs.pfnAlertMessage(at_logged, const_cast<char *>("[KORV] (debug:%d) %s\n"), level, buf);
}
