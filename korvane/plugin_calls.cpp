// The depth of the running calls into plug-in code, and the closes of plug-in
// libraries that wait for it to reach zero.
#include "plugin_calls.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "log_korv.h"
#include "sdk_util.h"

unsigned korv_plugin_calls = 0;

namespace {

// A plug-in that loads and unloads others over and over inside one call puts
// off a close each time: the list grows as it must. It is grown when a close
// is put off and never shrinks, so that no call into plug-in code allocates.
struct WaitingClose {
    DLHANDLE handle;
    char file[256];  // the library's file name, as its record holds it, for the log
};
WaitingClose *waiting = nullptr;
size_t nwaiting = 0, capacity = 0;
bool running_waits = false;
unsigned long given_up = 0;
void (*after_closes)(void) = nullptr;

// The memory freed with the closes, in a list that grows the same way.
void **waiting_frees = nullptr;
size_t nfrees = 0, frees_capacity = 0;

// Room for one more entry of a list that grows as it must.
template <typename T>
bool room_for_one_more(T *&list, size_t n, size_t &capacity) {
    if (n < capacity)
        return true;
    size_t grown = capacity ? 2 * capacity : 16;
    void *more = realloc(list, grown * sizeof(T));
    if (!more)
        return false;
    list = static_cast<T *>(more);
    capacity = grown;
    return true;
}

}  // namespace

mBOOL korv_close_plugin_library(DLHANDLE handle, const char *file, bool *waited) {
    *waited = false;
    ++given_up;
    if (korv_plugin_depth() == 0)
        return os_dlclose(handle);
    // Closing now could unmap code that is on the stack; kept open for good,
    // the library only costs its memory.
    if (!room_for_one_more(waiting, nwaiting, capacity)) {
        KORV_ERROR("dll: Couldn't malloc for closing plugin file '%s' later: %s; it stays open", file,
                   strerror(errno));
        return mTRUE;
    }
    WaitingClose &w = waiting[nwaiting++];
    w.handle = handle;
    safe_snprintf(w.file, sizeof(w.file), "%s", file);
    korv_plugin_calls |= kv_closes_waiting;
    *waited = true;
    return mTRUE;
}

bool korv_close_waits(DLHANDLE handle) {
    for (size_t i = 0; handle && i < nwaiting; i++)
        if (waiting[i].handle == handle)
            return true;
    return false;
}

unsigned long korv_libraries_given_up(void) { return given_up; }

void korv_free_when_out(void *memory) {
    if (!memory)
        return;
    if (korv_plugin_depth() == 0) {
        free(memory);
        return;
    }
    // Without room to keep it, the memory is left to the plug-in: a table
    // or two, where freeing it now could let plug-in code write into the
    // heap.
    if (!room_for_one_more(waiting_frees, nfrees, frees_capacity))
        return;
    waiting_frees[nfrees++] = memory;
    korv_plugin_calls |= kv_closes_waiting;
}

void korv_after_waiting_closes(void (*then)(void)) { after_closes = then; }

void korv_run_waiting_closes(void) {
    // What follows the closes calls into plug-ins, whose return lands here
    // again; the closes it puts off are taken up by the loop below.
    if (running_waits)
        return;
    running_waits = true;
    while (nwaiting > 0 || nfrees > 0 || after_closes) {
        // In the order they were put off.
        for (size_t i = 0; i < nwaiting; i++) {
            const WaitingClose &w = waiting[i];
            KORV_DEBUG(2, "dll: Closing plugin file '%s' now that no call into it is running", w.file);
            if (!os_dlclose(w.handle))
                KORV_ERROR("dll: Couldn't close plugin file '%s': %s", w.file, str_GetLastError());
        }
        nwaiting = 0;
        for (size_t i = 0; i < nfrees; i++)
            free(waiting_frees[i]);
        nfrees = 0;
        korv_plugin_calls &= ~kv_closes_waiting;
        if (void (*then)(void) = after_closes) {
            after_closes = nullptr;
            then();
        }
    }
    running_waits = false;
}
