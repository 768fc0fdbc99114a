// The host's record of one plug-in: the calls into the plug-in (query,
// attach, detach), its life cycle, its korvane.ini line and its text forms.
#include "mplugin.h"

#include <cstdio>
#include <cstdlib>

#include "log_korv.h"

namespace {

// The text of a value outside its enumeration. Each form keeps a few buffers
// of its own, used in turn, so that a line showing a status and an action,
// or two load times, shows each one whole.
class OddText {
public:
    const char *format(const char *fmt, int value) {
        char *buf = bufs_[next_];
        next_ = (next_ + 1) % kCount;
        snprintf(buf, kSize, fmt, value);
        return buf;
    }

private:
    static constexpr int kCount = 4;
    static constexpr int kSize = 32;
    char bufs_[kCount][kSize] = {};
    int next_ = 0;
};

}  // namespace

const char *MPlugin::str_status(STR_STATUS fmt) {
    static OddText odd;
    bool show = fmt == ST_SHOW;
    switch (status) {
    case PL_EMPTY: return show ? "empt" : "empty";
    case PL_VALID: return show ? "info" : "valid";
    case PL_OPENED: return show ? "open" : "opened";
    case PL_FAILED: return show ? "fail" : "failed";
    case PL_RUNNING: return show ? "RUN" : "running";
    case PL_PAUSED: return show ? "PAUS" : "paused";
    }
    return odd.format(show ? "UNK%d" : "unknown (%d)", (int)status);
}

const char *MPlugin::str_action(STR_ACTION fmt) {
    static OddText odd;
    bool show = fmt == SA_SHOW;
    switch (action) {
    case PA_NULL: return show ? "NULL" : "null";
    case PA_NONE: return show ? " -  " : "none";
    case PA_KEEP: return "keep";
    case PA_LOAD: return "load";
    case PA_ATTACH: return show ? "atch" : "attach";
    case PA_UNLOAD: return show ? "unld" : "unload";
    case PA_RELOAD: return show ? "relo" : "reload";
    }
    return odd.format(show ? "UNK%d" : "unknown (%d)", (int)action);
}

const char *MPlugin::str_source(PLOAD_SOURCE psource) {
    static OddText odd;
    switch (psource) {
    case PS_INI: return "ini file";
    case PS_CMD: return "console command";
    }
    return odd.format("unknown (%d)", (int)psource);
}

const char *MPlugin::str_reason(PL_UNLOAD_REASON preason) {
    static OddText odd;
    switch (preason) {
    case PNL_NULL: return "null";
    case PNL_INI_DELETED: return "deleted from ini file";
    case PNL_FILE_NEWER: return "file on disk is newer";
    case PNL_COMMAND: return "server command";
    case PNL_CMD_FORCED: return "forced by server command";
    }
    return odd.format("unknown (%d)", (int)preason);
}

const char *MPlugin::str_loadtime(PLUG_LOADTIME ptime, STR_LOADTIME fmt) {
    static OddText odd;
    // Rows in PLUG_LOADTIME order, columns in STR_LOADTIME order.
    static const char *const texts[][4] = {
        {"never", "Nev", "never", "never"},
        {"startup", "Sta", "at server startup", "during server startup"},
        {"changelevel", "Cha", "at changelevel", "during changelevel"},
        {"anytime", "ANY", "at any time", "during map"},
        {"pausable", "Pau", "at any time, and pausable", "for requested pause"},
    };
    int column = (fmt >= SL_SIMPLE && fmt <= SL_NOW) ? (int)fmt : (int)SL_SIMPLE;
    if (ptime >= PT_NEVER && ptime <= PT_ANYPAUSE)
        return texts[ptime][column];
    return odd.format(column == SL_SHOW ? "UNK%d" : "unknown (%d)", (int)ptime);
}

const char *MPlugin::str_loadable(STR_LOADTIME fmt) { return info ? str_loadtime(info->loadable, fmt) : " -"; }

const char *MPlugin::str_unloadable(STR_LOADTIME fmt) { return info ? str_loadtime(info->unloadable, fmt) : " -"; }

// ---- life cycle -----------------------------------------------------------

// The tables of the last attach belong to the host; nothing calls them once
// the record stops running.
static void free_tables(MPlugin *p) {
    free(p->dllapi_table);
    free(p->dllapi_post_table);
    free(p->newapi_table);
    free(p->newapi_post_table);
    free(p->engine_table);
    free(p->engine_post_table);
    p->dllapi_table = p->dllapi_post_table = nullptr;
    p->newapi_table = p->newapi_post_table = nullptr;
    p->engine_table = p->engine_post_table = nullptr;
}

// Closes the record's library; on failure logs why and marks the record
// failed, keeping the handle.
static mBOOL close_library(MPlugin *p) {
    if (!os_dlclose(p->handle)) {
        KORV_ERROR("dll: Couldn't close plugin file '%s': %s", plugin_text(p->file), str_GetLastError());
        p->status = PL_FAILED;
        return mFALSE;
    }
    p->handle = nullptr;
    p->info = nullptr;
    return mTRUE;
}

mBOOL MPlugin::clear(void) {
    if (status != PL_FAILED && status != PL_EMPTY && status != PL_OPENED) {
        KORV_ERROR("Cannot clear plugin '%s'; not marked as failed, empty, or open (status=%s)", desc, str_status());
        korv_errno = ME_BADREQ;
        return mFALSE;
    }
    if (handle && !close_library(this)) {
        korv_errno = ME_DLERROR;
        return mFALSE;
    }
    handle = nullptr;
    status = PL_EMPTY;
    action = PA_NULL;
    info = nullptr;
    time_loaded = 0;
    free_tables(this);
    return mTRUE;
}
