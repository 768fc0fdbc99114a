// The depth of the running calls into plug-in code, and the closes of plug-in
// libraries (and the loads behind them) that wait for it to reach zero.
#include "plugin_calls.h"

#include "log_korv.h"
#include "mlist.h"
#include "sdk_util.h"

unsigned korv_plugin_calls = 0;

namespace {

// Within one outermost call each slot's library waits once unless its
// plug-ins load and unload over and over inside that call; past this bound
// a close is no longer put off.
struct WaitingClose {
    DLHANDLE handle;
    char file[KV_PATH_MAX];
    MPlugin *load_after;  // the record to load once the library is closed
    PLUG_LOADTIME now;
};
constexpr int kMaxWaiting = 4 * PLUGIN_SLOTS;
WaitingClose waiting[kMaxWaiting];
int nwaiting = 0;
bool running_waits = false;

}  // namespace

mBOOL korv_close_plugin_library(DLHANDLE handle, const char *file, bool *waited) {
    *waited = false;
    if (korv_plugin_depth() == 0 || nwaiting == kMaxWaiting)
        return os_dlclose(handle);
    WaitingClose &w = waiting[nwaiting++];
    w.handle = handle;
    safe_snprintf(w.file, sizeof(w.file), "%s", plugin_text(file));
    w.load_after = nullptr;
    w.now = PT_NEVER;
    korv_plugin_calls |= kv_closes_waiting;
    *waited = true;
    return mTRUE;
}

void korv_load_after_close(MPlugin *p, PLUG_LOADTIME now) {
    // The close that was put off last is this record's own.
    if (nwaiting == 0)
        return;
    waiting[nwaiting - 1].load_after = p;
    waiting[nwaiting - 1].now = now;
}

void korv_run_waiting_closes(void) {
    // A load below calls into its plug-in, whose return lands here again.
    if (running_waits)
        return;
    running_waits = true;
    // In the order they were put off; a load may put off more of them.
    for (int i = 0; i < nwaiting; i++) {
        WaitingClose w = waiting[i];
        KORV_DEBUG(2, "dll: Closing plugin file '%s' now that no call into it is running", w.file);
        if (!os_dlclose(w.handle))
            KORV_ERROR("dll: Couldn't close plugin file '%s': %s", w.file, str_GetLastError());
        MPlugin *p = w.load_after;
        // Only a record still waiting for that load gets it: an operator
        // may have cleared or replaced it in the meantime.
        if (p && p->status == PL_VALID && p->action == PA_LOAD && !p->load(w.now))
            KORV_ERROR("dll: Failed to reload plugin '%s' after unloading", p->desc);
    }
    nwaiting = 0;
    korv_plugin_calls &= ~kv_closes_waiting;
    running_waits = false;
}
