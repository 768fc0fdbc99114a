// Calls into plug-in code that are running, and the closes of plug-in
// libraries that wait until none is.
#ifndef KORVANE_PLUGIN_CALLS_H
#define KORVANE_PLUGIN_CALLS_H

#include "korv_api.h"
#include "osdep.h"

class MPlugin;

// How deep the engine's calls into plug-in code are nested right now: the
// routed calls, the plug-in commands and the entity forwards. While it is
// above zero some plug-in's code may be on the stack, so no plug-in library
// is unmapped: a plug-in that unloads itself (or one beneath it) from its
// own code would return into freed memory. The depth is counted in the low
// bits; kv_closes_waiting above them is set while closes wait for it to
// reach zero, so that leaving a call tests one word.
extern unsigned korv_plugin_calls KV_OWN;
constexpr unsigned kv_closes_waiting = 1u << 30;
inline unsigned korv_plugin_depth() { return korv_plugin_calls & (kv_closes_waiting - 1); }

// Closes the libraries that waited, and loads again what a reload left for
// after them. Runs only when no call into a plug-in is running.
void korv_run_waiting_closes(void);

// One call into plug-in code, for as long as the object lives. Leaving the
// outermost one runs the closes that waited for it.
class PluginCall {
public:
    PluginCall() { ++korv_plugin_calls; }
    ~PluginCall() {
        if (--korv_plugin_calls == kv_closes_waiting)
            korv_run_waiting_closes();
    }
    PluginCall(const PluginCall &) = delete;
    PluginCall &operator=(const PluginCall &) = delete;
};

// Closes a plug-in's library at once, or, while a call into plug-in code is
// running, puts the close off until the outermost one returns (waited is set
// then, and the close counts as done). False when closing at once failed.
mBOOL korv_close_plugin_library(DLHANDLE handle, const char *file, bool *waited);

// The record's load follows the waiting close of its old library: a reload
// must open the new file, not the old library still mapped.
void korv_load_after_close(MPlugin *p, PLUG_LOADTIME now);

#endif
