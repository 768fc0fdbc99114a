// The plug-in's log forms: each formats into a buffer of its own call and
// passes the text as the argument of its line format, never as a format.
#include "log_plugin.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>

#include "trace.h"

cvar_t init_plugin_debug = {const_cast<char *>("trace_debug"), const_cast<char *>("0"), FCVAR_EXTDLL, 0, nullptr};

namespace {

// Truncated toward zero, not 0; a value that is not a number is off, and one
// past any int is on (converting it to an int would be undefined).
bool developer_on(void) { return std::fabs(g_engfuncs.pfnCVarGetFloat("developer")) >= 1.0f; }

void log_line(const char *line_fmt, const char *fmt, va_list ap) {
    char buf[1024];
    vsnprintf(buf, sizeof(buf), fmt, ap);
    g_engfuncs.pfnAlertMessage(at_logged, const_cast<char *>(line_fmt), Plugin_info.logtag, buf);
}

}  // namespace

void log_init(const char *cvarname) {
    g_engfuncs.pfnCVarRegister(&init_plugin_debug);
    if (developer_on())
        g_engfuncs.pfnCVarSetFloat(cvarname, 3);
}

void LOG_DEV(const char *fmt, ...) {
    if (!developer_on())
        return;
    va_list ap;
    va_start(ap, fmt);
    log_line("[%s] dev: %s\n", fmt, ap);
    va_end(ap);
}

void LOG_ERROR(const char *fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    log_line("[%s] ERROR: %s\n", fmt, ap);
    va_end(ap);
}

void LOG_MSG(const char *fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    log_line("[%s] %s\n", fmt, ap);
    va_end(ap);
}
