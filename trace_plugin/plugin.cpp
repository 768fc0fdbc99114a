// What the plug-in sets up at every attach: its debug variable, then the
// trace variables and commands.
#include "log_plugin.h"
#include "trace.h"

void plugin_init(void) {
    log_init("trace_debug");
    trace_init();
}
