// Calls into plug-in code that are running, and the closes of plug-in
// libraries that wait until none is.
#ifndef KORVANE_PLUGIN_CALLS_H
#define KORVANE_PLUGIN_CALLS_H

#include "korv_api.h"
#include "osdep.h"

// How deep the host's calls into plug-in code are nested right now: the
// routed calls, the plug-in commands, the entity forwards, and the calls of
// the life cycle (GiveFnptrsToDll, Korv_Query, Korv_Attach, the table
// getters, the GameInit hook of a late load, Korv_Detach). While it is above
// zero some plug-in's code may be on the stack, so no plug-in library is
// unmapped: a plug-in that unloads itself (or one beneath it) from its own
// code would return into freed memory. The depth is counted in the low
// bits; kv_closes_waiting above them is set while closes wait for it to
// reach zero, so that leaving a call tests one word.
extern unsigned korv_plugin_calls KV_OWN;
constexpr unsigned kv_closes_waiting = 1u << 30;
inline unsigned korv_plugin_depth() { return korv_plugin_calls & (kv_closes_waiting - 1); }

// Closes the libraries that waited, then runs what was asked to follow
// them. Runs only when no call into a plug-in is running.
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
// then, and the close counts as done), however many closes wait already.
// File names the library in the log. False when closing at once failed.
mBOOL korv_close_plugin_library(DLHANDLE handle, const char *file, bool *waited);

// Whether the library's close waits for the running call: opened again
// meanwhile, the loader would hand back that library, not the file on disk.
bool korv_close_waits(DLHANDLE handle);

// How many times a plug-in library has been given up so far, closed at once
// or put off. A holder of an address in one compares it to know cheaply
// whether that library may have gone, or be going, since it last looked.
unsigned long korv_libraries_given_up(void);

// Frees memory that plug-in code may still reach through a pointer it kept
// (a hook table its getter was handed): at once, or, while a call into
// plug-in code is running, with the closes that wait for it to return.
void korv_free_when_out(void *memory);

// Has then called once, after the closes that wait now are done, with no
// call into plug-in code running: the owner of a library whose close waited
// may open its file again then, and find the file on disk rather than the
// old library still mapped. Only while closes wait; one function at a time.
void korv_after_waiting_closes(void (*then)(void));

#endif
