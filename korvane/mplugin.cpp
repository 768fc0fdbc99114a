// The host's record of one plug-in: the calls into the plug-in (query,
// attach, detach), its life cycle, its korvane.ini line and its text forms.
#include "mplugin.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <type_traits>

#include "api_info.h"
#include "game_support.h"
#include "korvane.h"
#include "log_korv.h"
#include "mlist.h"
#include "mreg.h"
#include "plugin_calls.h"
#include "sdk_util.h"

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

// The tables of the last attach belong to the host; they are given up when
// the next attach replaces them, when the library closes and when the record
// is cleared. The plug-in may keep their pointers and write a slot from code
// that is still running (a self-unload from its own command), so the memory
// goes only once no call into plug-in code is running.
void free_tables(MPlugin *p) {
    void *tables[] = {p->dllapi_table,  p->dllapi_post_table, p->newapi_table,
                      p->newapi_post_table, p->engine_table,   p->engine_post_table};
    p->dllapi_table = p->dllapi_post_table = nullptr;
    p->newapi_table = p->newapi_post_table = nullptr;
    p->engine_table = p->engine_post_table = nullptr;
    for (void *t : tables)
        korv_free_when_out(t);
}

// Closes the record's library and forgets its info and its hook tables (no
// listing shows the hooks of a library that is gone; the next attach
// fetches fresh ones); on failure logs why and marks the record failed,
// keeping the handle. Whatever the plug-in registered is disabled first:
// its functions go with the library, and a later plug-in in the slot must
// not be taken for their owner. While a call into plug-in code is running
// the library stays mapped until it returns (waited is then set, when asked
// for).
mBOOL close_library(MPlugin *p, bool *waited = nullptr) {
    RegFuncs->disable(p->index);
    RegFuncs->disable_library(p->handle);
    RegCvars->disable(p->index);
    bool put_off = false;
    if (!korv_close_plugin_library(p->handle, plugin_text(p->file), &put_off)) {
        KORV_ERROR("dll: Couldn't close plugin file '%s': %s", plugin_text(p->file), str_GetLastError());
        p->set_status(PL_FAILED);
        return mFALSE;
    }
    if (waited)
        *waited = put_off;
    p->handle = nullptr;
    p->info = nullptr;
    free_tables(p);
    return mTRUE;
}

// The later of a file's modification and status-change times; 0 for a file
// that cannot be examined.
time_t stamp_of(const char *path) {
    time_t mtime = 0, ctime_ = 0;
    if (!os_file_status(path, &mtime, &ctime_, nullptr))
        return 0;
    return mtime > ctime_ ? mtime : ctime_;
}

// The records, by slot, that a load or an unload is under way for. The
// plug-in's entry points and getters run inside it and may type korv
// commands that name their own record: a load (a retry, a refresh) or a
// clear of a record being loaded, or an unload of one being unloaded, is
// refused rather than done under the operation, which would go on with a
// record that is gone or attach it twice.
bool loading[PLUGIN_SLOTS + 1];
bool detaching[PLUGIN_SLOTS + 1];

// Sets a mark for as long as it lives, or until released.
class Mark {
public:
    explicit Mark(bool &mark) : mark_(mark), was_(mark) { mark_ = true; }
    ~Mark() { release(); }
    void release() { mark_ = was_; }
    Mark(const Mark &) = delete;
    Mark &operator=(const Mark &) = delete;

private:
    bool &mark_;
    bool was_;
};

// Whether the last unload's close of its library waits for a running call.
bool unload_close_waited = false;

// The loads that wait for the close of their record's old library: opened
// while it is still mapped, the loader would hand back that library, not
// the file on disk. In the order they were put off, each with the moment it
// was asked at and whether a reload asked; a record waits once at most.
struct WaitingLoad {
    int index;
    PLUG_LOADTIME now;
    bool reload;
};
WaitingLoad waiting_loads[PLUGIN_SLOTS];
int nwaiting_loads = 0;
bool load_waits[PLUGIN_SLOTS + 1];

void run_waiting_loads(void) {
    WaitingLoad due[PLUGIN_SLOTS];
    int n = nwaiting_loads;
    memcpy(due, waiting_loads, sizeof(WaitingLoad) * (size_t)n);
    nwaiting_loads = 0;
    for (int i = 0; i < n; i++) {
        load_waits[due[i].index] = false;
        MPlugin *p = Plugins->find(due[i].index);
        // Only a record still waiting for that load gets it: an operator
        // may have changed it in the meantime. A load delayed to a map change
        // stays pending, as it would have without the wait.
        if (!p || p->status != PL_VALID || (p->action != PA_LOAD && p->action != PA_ATTACH) || p->load(due[i].now))
            continue;
        if (due[i].reload && korv_errno != ME_DELAYED)
            KORV_ERROR("dll: Failed to reload plugin '%s' after unloading", p->desc);
    }
}

// The record's load follows the close of its old library, which waits for
// the call into plug-in code that is running.
void load_after_close(MPlugin *p, PLUG_LOADTIME now, bool reload) {
    if (!load_waits[p->index]) {
        load_waits[p->index] = true;
        waiting_loads[nwaiting_loads++] = {p->index, now, reload};
    }
    korv_after_waiting_closes(run_waiting_loads);
}

// A library the host must never take for a plug-in: itself (which would
// start the host anew inside itself) or the game library (whose engine table
// GiveFnptrsToDll would replace with the plug-ins' one). Null for any other.
const char *not_a_plugin(DLHANDLE handle) {
    if (os_same_library(handle, (void *)&korv_errno))
        return "is korvane itself";
    if (GameDLL.handle && handle == GameDLL.handle)
        return "is the game library";
    return nullptr;
}

int call_getter(GETENTITYAPI_FN getter, DLL_FUNCTIONS *table, int *version) { return getter(table, *version); }
int call_getter(GETENTITYAPI2_FN getter, DLL_FUNCTIONS *table, int *version) { return getter(table, version); }
int call_getter(GETNEWDLLFUNCTIONS_FN getter, NEW_DLL_FUNCTIONS *table, int *version) {
    return getter(table, version);
}
int call_getter(GET_ENGINE_FUNCTIONS_FN getter, enginefuncs_t *table, int *version) { return getter(table, version); }

// One table from one of the plug-in's getters: a new table the getter has
// filled, or null when the getter is not offered, refuses, or no memory is
// left for the table (the getter is not called then).
template <typename Table, typename Getter>
Table *fetch_table(const MPlugin *p, Getter getter, const char *name, int ours) {
    if (!getter) {
        KORV_DEBUG(5, "dll: Plugin '%s': No %s", p->desc, name);
        return nullptr;
    }
    Table *table = static_cast<Table *>(calloc(1, sizeof(Table)));
    int version = ours;
    if (table && call_getter(getter, table, &version)) {
        KORV_DEBUG(3, "dll: Plugin '%s': Found %s", p->desc, name);
        return table;
    }
    KORV_ERROR("dll: Failure calling %s in plugin '%s'", name, p->desc);
    if (table && version != ours)
        KORV_ERROR("dll: Interface version didn't match; expected %d, found %d", ours, version);
    korv_free_when_out(table);  // the getter saw it
    return nullptr;
}

}  // namespace

// ---- the calls into the plug-in -------------------------------------------

mBOOL MPlugin::query(void) {
    // Taken before the file is opened: a build installed in between then
    // counts as newer than the one opened.
    file_stamp = stamp_of(pathname);
    info = nullptr;
    handle = os_dlopen(pathname);
    if (!handle) {
        KORV_ERROR("dll: Failed query plugin '%s'; Couldn't open file '%s': %s", desc, pathname, str_GetLastError());
        korv_errno = ME_DLOPEN;
        return mFALSE;
    }
    if (const char *what = not_a_plugin(handle)) {
        KORV_ERROR("dll: Failed query plugin '%s'; file '%s' %s", desc, pathname, what);
        korv_errno = ME_BADREQ;
        return mFALSE;
    }
    // Both entry points are looked up before either is called: a library
    // that is no plug-in is never handed the plug-ins' engine table.
    auto give_fnptrs = (GIVE_ENGINE_FUNCTIONS_FN)os_dlsym(handle, "GiveFnptrsToDll");
    if (!give_fnptrs) {
        KORV_ERROR("dll: Failed query plugin '%s'; Couldn't find GiveFnptrsToDll(): %s", desc, str_GetLastError());
        korv_errno = ME_DLMISSING;
        return mFALSE;
    }
    auto query_fn = (KORV_QUERY_FN)os_dlsym(handle, "Korv_Query");
    if (!query_fn) {
        KORV_ERROR("dll: Failed query plugin '%s'; Couldn't find Korv_Query(): %s", desc, str_GetLastError());
        korv_errno = ME_DLMISSING;
        return mFALSE;
    }
    {
        // Its library stays, whatever the two calls have korv do.
        const PluginCall in_plugin;
        give_fnptrs(Engine.pl_funcs, Engine.globals);
        KORV_DEBUG(6, "dll: Plugin '%s': Called GiveFnptrsToDll()", desc);

        korv_errno = ME_NOERROR;
        info = nullptr;
        if (query_fn(KORV_INTERFACE_VERSION, &info) != 1) {
            KORV_ERROR("dll: Failed query plugin '%s'; Korv_Query returned error", desc);
            korv_errno = ME_DLERROR;
        } else {
            KORV_DEBUG(6, "dll: Plugin '%s': Called Korv_Query() successfully", desc);
        }
    }

    // A plug-in that gives no version text is judged as one with an empty text.
    const char *ifvers = info && info->ifvers ? info->ifvers : "";
    if (info && strcmp(ifvers, KORV_INTERFACE_VERSION) != 0) {
        KORV_ERROR("dll: Plugin '%s' interface version didn't match; expected %s, found %s", desc,
                   KORV_INTERFACE_VERSION, plugin_text(info->ifvers));
        int mmajor = 0, mminor = 0, pmajor = 0, pminor = 0;
        sscanf(KORV_INTERFACE_VERSION, "%d:%d", &mmajor, &mminor);
        sscanf(ifvers, "%d:%d", &pmajor, &pminor);
        if (pmajor > mmajor || (pmajor == mmajor && pminor > mminor)) {
            KORV_ERROR("dll: Plugin '%s' requires a newer version of Korvane", desc);
            korv_errno = ME_IFVERSION;
        } else if (pmajor < mmajor) {
            KORV_ERROR("dll: Plugin '%s' is out of date and incompatible with this version of Korvane; please find "
                       "a newer version of the plugin",
                       desc);
            korv_errno = ME_IFVERSION;
        } else if (pminor < mminor) {
            KORV_LOG("dll: Note: plugin '%s' is not using the latest interface version; you may want to find an "
                     "updated version of the plugin",
                     desc);
        } else {
            KORV_LOG("dll: Plugin '%s': unexpected version comparision; korvvers=%s, mmajor=%d, mminor=%d; "
                     "plugvers=%s, pmajor=%d, pminor=%d",
                     desc, KORV_INTERFACE_VERSION, mmajor, mminor, plugin_text(info->ifvers), pmajor, pminor);
        }
    }

    if (korv_errno == ME_IFVERSION) {
        KORV_ERROR("dll: Rejected plugin '%s' due to interface version incompatibility", desc);
        return mFALSE;
    }
    if (korv_errno != ME_NOERROR)
        return mFALSE;
    if (!info) {
        KORV_ERROR("dll: Failed query plugin '%s'; Empty info structure", desc);
        korv_errno = ME_NULLRESULT;
        return mFALSE;
    }
    KORV_DEBUG(6, "dll: Plugin '%s': Query successful", desc);
    return mTRUE;
}

mBOOL MPlugin::attach(PLUG_LOADTIME now) {
    auto attach_fn = (KORV_ATTACH_FN)os_dlsym(handle, "Korv_Attach");
    if (!attach_fn) {
        KORV_ERROR("dll: Failed attach plugin '%s': Couldn't find Korv_Attach(): %s", desc, str_GetLastError());
        korv_errno = ME_DLMISSING;
        return mFALSE;
    }
    // Korv_Attach and the getters are plug-in code, from here to the end.
    const PluginCall in_plugin;
    KORV_FUNCTIONS korv_table;
    memset(&korv_table, 0, sizeof(korv_table));
    int ret = attach_fn(now, &korv_table, &PublicKorvGlobals);
    if (ret != 1) {
        KORV_ERROR("dll: Failed attach plugin '%s': Error from Korv_Attach(): %d", desc, ret);
        korv_errno = ME_DLERROR;
        return mFALSE;
    }
    KORV_DEBUG(6, "dll: Plugin '%s': Called Korv_Attach() successfully", desc);

    free_tables(this);
    newapi_table = fetch_table<NEW_DLL_FUNCTIONS>(this, korv_table.pfnGetNewDLLFunctions, "GetNewDLLFunctions",
                                                  NEWAPI_VERSION);
    newapi_post_table = fetch_table<NEW_DLL_FUNCTIONS>(this, korv_table.pfnGetNewDLLFunctions_Post,
                                                       "GetNewDLLFunctions_Post", NEWAPI_VERSION);
    dllapi_table =
        fetch_table<DLL_FUNCTIONS>(this, korv_table.pfnGetEntityAPI2, "GetEntityAPI2", ENTITY_API_VERSION);
    dllapi_post_table = fetch_table<DLL_FUNCTIONS>(this, korv_table.pfnGetEntityAPI2_Post, "GetEntityAPI2_Post",
                                                   ENTITY_API_VERSION);
    // The older getters only stand in for a plug-in that offers neither newer one.
    if (!korv_table.pfnGetEntityAPI2 && !korv_table.pfnGetEntityAPI2_Post) {
        dllapi_table =
            fetch_table<DLL_FUNCTIONS>(this, korv_table.pfnGetEntityAPI, "GetEntityAPI", ENTITY_API_VERSION);
        dllapi_post_table = fetch_table<DLL_FUNCTIONS>(this, korv_table.pfnGetEntityAPI_Post, "GetEntityAPI_Post",
                                                       ENTITY_API_VERSION);
    }
    engine_table = fetch_table<enginefuncs_t>(this, korv_table.pfnGetEngineFunctions, "GetEngineFunctions",
                                              ENGINE_API_VERSION);
    engine_post_table = fetch_table<enginefuncs_t>(this, korv_table.pfnGetEngineFunctions_Post,
                                                   "GetEngineFunctions_Post", ENGINE_API_VERSION);

    if (!dllapi_table && !dllapi_post_table && !newapi_table && !newapi_post_table && !engine_table &&
        !engine_post_table)
        KORV_LOG("dll: Plugin '%s' isn't catching _any_ functions ??", desc);

    // The moment of attach, as korv info shows it; whether the file is newer
    // is judged by file_stamp, not by this clock.
    time_loaded = time(nullptr);
    return mTRUE;
}

mBOOL MPlugin::detach(PLUG_LOADTIME now, PL_UNLOAD_REASON reason) {
    auto detach_fn = (KORV_DETACH_FN)os_dlsym(handle, "Korv_Detach");
    if (!detach_fn) {
        KORV_ERROR("dll: Error detach plugin '%s': Couldn't find Korv_detach(): %s", desc, str_GetLastError());
        korv_errno = ME_DLMISSING;
        return mFALSE;
    }
    int ret;
    {
        const PluginCall in_plugin;
        ret = detach_fn(now, reason);
    }
    if (ret != 1) {
        KORV_ERROR("dll: Failed detach plugin '%s': Error from Korv_Detach(): %d", desc, ret);
        korv_errno = ME_DLERROR;
        return mFALSE;
    }
    KORV_DEBUG(6, "dll: Plugin '%s': Called Korv_Detach() successfully", desc);
    return mTRUE;
}

// ---- korvane.ini lines and checks -----------------------------------------

namespace {

// A path as a line or a command gives it, into the record's path fields; a
// relative one is the game directory's.
void take_path(MPlugin *p, const char *path) {
    safe_snprintf(p->filename, sizeof(p->filename), "%s", path);
    p->file = const_cast<char *>(os_file_part(p->filename));
    if (os_path_absolute(p->filename))
        safe_snprintf(p->pathname, sizeof(p->pathname), "%s", p->filename);
    else
        safe_snprintf(p->pathname, sizeof(p->pathname), "%s/%s", Gamedir, p->filename);
}

}  // namespace

mBOOL MPlugin::ini_parseline(char *line) {
    if (line[0] == '#' || strncmp(line, "//", 2) == 0) {
        KORV_DEBUG(7, "ini: Ignoring commented line: %s", line);
        korv_errno = ME_COMMENT;
        return mFALSE;
    }

    char *rest = nullptr;
    // The tokenizer does not skip separators in front of a field: a line
    // that begins with a blank has an empty keyword.
    const char *keyword = my_strtok_r(line, " \t", &rest);
    if (!keyword || !FStrEq(keyword, OS_INI_KEYWORD)) {
        KORV_DEBUG(7, "ini: Ignoring entry for %s", keyword ? keyword : "");
        korv_errno = ME_OSNOTSUP;
        return mFALSE;
    }

    const char *path = my_strtok_r(nullptr, " \t", &rest);
    if (!path) {
        korv_errno = ME_FORMAT;
        return mFALSE;
    }
    take_path(this, path);

    const char *description = my_strtok_r(nullptr, "\r", &rest);
    if (!description) {
        korv_errno = ME_FORMAT;
        return mFALSE;
    }
    description += strspn(description, " \t");
    safe_snprintf(desc, sizeof(desc), "%s", description);
    source = PS_INI;
    set_status(PL_VALID);
    return mTRUE;
}

mBOOL MPlugin::cmd_parseline(const char *line) {
    char buf[766];
    safe_snprintf(buf, sizeof(buf), "%s", line ? line : "");
    char *rest = nullptr;
    // The subcommand word is the caller's and is skipped untested: text that
    // begins with a blank gives an empty first token, and the next token is
    // the path.
    const char *word = my_strtok_r(buf, " \t", &rest);
    const char *path = word ? my_strtok_r(nullptr, " \t", &rest) : nullptr;
    if (!path || !*path) {
        korv_errno = ME_FORMAT;
        return mFALSE;
    }
    // A path cut to fit would name another file.
    if (strlen(path) >= sizeof(filename)) {
        korv_errno = ME_FORMAT;
        return mFALSE;
    }
    take_path(this, path);
    // The description is the rest of the text, inner blanks included.
    safe_snprintf(desc, sizeof(desc), "%s", rest ? rest : "");
    source = PS_CMD;
    set_status(PL_VALID);
    return mTRUE;
}

mBOOL MPlugin::check_input(void) {
    if (status <= PL_EMPTY) {
        KORV_ERROR("dll: Tried to operate on plugin[%d] with a non-valid status (%d)", index, (int)status);
        korv_errno = ME_ARGUMENT;
        return mFALSE;
    }
    if (!file || !file[0]) {
        KORV_ERROR("dll: Tried to operate on plugin[%d] with an empty file", index);
        korv_errno = ME_ARGUMENT;
        return mFALSE;
    }
    if (!filename[0]) {
        KORV_ERROR("dll: Tried to operate on plugin[%d] with an empty filename", index);
        korv_errno = ME_ARGUMENT;
        return mFALSE;
    }
    if (!pathname[0]) {
        KORV_ERROR("dll: Tried to operate on plugin[%d] with an empty pathname", index);
        korv_errno = ME_ARGUMENT;
        return mFALSE;
    }
    default_desc();
    return mTRUE;
}

void MPlugin::default_desc(void) {
    if (desc[0] || !file)
        return;
    safe_snprintf(desc, sizeof(desc), "%s", file);
    if (char *dot = strrchr(desc, '.'))
        *dot = '\0';
}

mBOOL MPlugin::newer_file(void) {
    time_t mtime = 0, ctime_ = 0;
    if (!os_file_status(pathname, &mtime, &ctime_, nullptr)) {
        korv_errno = ME_NOFILE;
        return mFALSE;
    }
    time_t t = mtime > ctime_ ? mtime : ctime_;
    KORV_DEBUG(5, "newer_file? file=%s; load=%lld, file=%lld; ctime=%lld, mtime=%lld", plugin_text(file),
               (long long)time_loaded, (long long)t, (long long)ctime_, (long long)mtime);
    // Another stamp than the opened file had is another file, later or not:
    // a build stamped ahead by another machine's clock must not hide the
    // next one.
    if (t != file_stamp)
        return mTRUE;
    korv_errno = ME_NOERROR;
    return mFALSE;
}

// ---- the search of korv load ----------------------------------------------

namespace {

const char *const PLUGIN_PREFIX = "kv_";

// A candidate the search may try: one that fits a path field whole. A cut
// candidate would name another file.
char *candidate(char *buf, size_t size, const char *fmt, ...) KV_PRINTF(3, 4);
char *candidate(char *buf, size_t size, const char *fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    int n = vsnprintf(buf, size, fmt, ap);
    va_end(ap);
    return n >= 0 && (size_t)n < KV_PATH_MAX ? buf : nullptr;
}

bool is_regular_file(const char *path) {
    mBOOL regular = mFALSE;
    return path && os_file_status(path, nullptr, nullptr, &regular) && regular;
}

}  // namespace

mBOOL MPlugin::resolve(void) {
    if (!check_input())
        return mFALSE;

    const char *found;
    // An absolute path is tried as typed first, as a relative one is.
    if (os_path_absolute(filename))
        found = is_regular_file(filename) ? filename : resolve_prefix(filename);
    else
        found = resolve_dirs(filename);
    if (!found) {
        KORV_DEBUG(2, "Couldn't resolve '%s' to file", filename);
        korv_errno = ME_NOTFOUND;
        return mFALSE;
    }
    KORV_DEBUG(2, "Resolved '%s' to file '%s'", filename, found);

    safe_snprintf(pathname, sizeof(pathname), "%s", found);
    file = const_cast<char *>(os_file_part(pathname));

    // Relative to the game directory only when the file lies inside it: a
    // sibling directory whose name begins with the same text does not.
    size_t gd = strlen(Gamedir);
    if (gd && strncmp(pathname, Gamedir, gd) == 0 && pathname[gd] == '/')
        safe_snprintf(filename, sizeof(filename), "%s", pathname + gd + 1);
    else
        safe_snprintf(filename, sizeof(filename), "%s", pathname);
    return mTRUE;
}

char *MPlugin::resolve_dirs(const char *path) {
    static char buf[KV_PATH_MAX + 1];
    if (candidate(buf, sizeof(buf), "%s/%s", Gamedir, path)) {
        if (is_regular_file(buf))
            return buf;
        if (char *found = resolve_prefix(buf))
            return found;
    }
    if (candidate(buf, sizeof(buf), "%s/dlls/%s", Gamedir, path)) {
        if (is_regular_file(buf))
            return buf;
        if (char *found = resolve_prefix(buf))
            return found;
    }
    return nullptr;
}

char *MPlugin::resolve_prefix(const char *path) {
    static char buf[KV_PATH_MAX + 1];
    const char *slash = strrchr(path, '/');
    bool built;
    if (slash) {
        built = candidate(buf, sizeof(buf), "%.*s/%s%s", (int)(slash - path), path, PLUGIN_PREFIX, slash + 1);
    } else {
        built = candidate(buf, sizeof(buf), "%s%s", PLUGIN_PREFIX, path);
    }
    if (built) {
        if (is_regular_file(buf))
            return buf;
        if (char *found = resolve_suffix(buf))
            return found;
    }
    return resolve_suffix(path);
}

char *MPlugin::resolve_suffix(const char *path) {
    static char buf[KV_PATH_MAX + 1];
    if (candidate(buf, sizeof(buf), "%s%s", path, OS_PLUGIN_SUFFIX) && is_regular_file(buf))
        return buf;
    return nullptr;
}

// ---- life cycle -----------------------------------------------------------

mBOOL MPlugin::load(PLUG_LOADTIME now) {
    if (!check_input()) {
        korv_errno = ME_ARGUMENT;
        return mFALSE;
    }
    if (status == PL_RUNNING || status == PL_PAUSED) {
        KORV_ERROR("dll: Not loading plugin '%s'; already loaded (status=%s)", desc, str_status());
        korv_errno = ME_ALREADY;
        return mFALSE;
    }
    if (action != PA_LOAD && action != PA_ATTACH) {
        KORV_ERROR("dll: Not loading plugin '%s'; not marked for load (action=%s)", desc, str_action());
        korv_errno = ME_BADREQ;
        return mFALSE;
    }
    // Asked for by code that runs inside its load (its entry points and
    // getters, through korv): the load under way goes on.
    if (loading[index]) {
        KORV_ERROR("dll: Not loading plugin '%s'; already being loaded", desc);
        korv_errno = ME_ALREADY;
        return mFALSE;
    }
    // It is loaded as soon as its old library is closed.
    if (load_waits[index]) {
        KORV_DEBUG(2, "dll: Loading plugin '%s' once no call into it is running", desc);
        korv_errno = ME_DELAYED;
        return mFALSE;
    }
    Mark being_loaded(loading[index]);

    // An opened record whose file was replaced since holds the old build,
    // which must not be the one attached: it is opened afresh, once the old
    // library is gone.
    if (status == PL_OPENED && info && stamp_of(pathname) != file_stamp) {
        KORV_DEBUG(2, "dll: Plugin '%s' has a newer file than the one opened; opening it again", desc);
        if (!close_library(this)) {
            korv_errno = ME_DLERROR;
            return mFALSE;
        }
        set_status(PL_VALID);
    }

    // An opened record without info has nothing to attach: it is opened again.
    if (status != PL_OPENED || !info) {
        // The file's library may still be mapped, its close waiting for the
        // call that is running (this record's old library, or that of one
        // unloaded just before under the same path): opened now, the loader
        // would hand back the old build. The load follows the close.
        if (korv_close_waits(os_dlloaded(pathname))) {
            set_status(PL_VALID);
            load_after_close(this, now, false);
            KORV_DEBUG(2, "dll: Loading plugin '%s' once no call into it is running", desc);
            korv_errno = ME_DELAYED;
            return mFALSE;
        }
        if (!query()) {
            KORV_ERRNO why = korv_errno;
            KORV_ERROR("dll: Skipping plugin '%s'; couldn't query", desc);
            if (why != ME_DLOPEN)
                close_library(this);
            set_status(PL_FAILED);
            korv_errno = why;
            return mFALSE;
        }
        set_status(PL_OPENED);
    }

    if (info->loadable < now) {
        if (info->loadable > PT_STARTUP) {
            KORV_DEBUG(2, "dll: Delaying load plugin '%s'; can't attach now: allowed=%s; now=%s", desc, str_loadable(),
                       str_loadtime(now, SL_SIMPLE));
            korv_errno = ME_DELAYED;
            return mFALSE;
        }
        KORV_DEBUG(2, "dll: Failed load plugin '%s'; can't attach now: allowed=%s; now=%s", desc, str_loadable(),
                   str_loadtime(now, SL_SIMPLE));
        action = PA_NONE;
        korv_errno = ME_NOTALLOWED;
        return mFALSE;
    }

    if (!attach(now)) {
        KORV_ERRNO why = korv_errno;
        KORV_ERROR("dll: Failed to attach plugin '%s'", desc);
        close_library(this);
        set_status(PL_FAILED);
        korv_errno = why;
        return mFALSE;
    }
    set_status(PL_RUNNING);
    action = PA_NONE;
    // Attached, it is unloaded as any running plug-in is, also from its
    // GameInit hook below.
    being_loaded.release();
    // Attached after start-up, the plug-in missed the game's initialisation.
    // Only its own hook is called, with the shared record cleared as at the
    // start of a routed call. A load can come from inside another hook (a
    // console command it runs), so that hook finds the record as it left
    // it, as after any call made inside a hook.
    // The hook may unload its own plug-in: its library, and with it the
    // texts of the line below, stay until this function returns.
    const PluginCall in_plugin;
    const plugin_info_t *attached = info;
    if (now != PT_STARTUP && dllapi_table && dllapi_table->pfnGameInit) {
        const korv_globals_t outer = PublicKorvGlobals;
        PublicKorvGlobals = korv_globals_t{};
        dllapi_table->pfnGameInit();
        PublicKorvGlobals = outer;
    }
    KORV_LOG("dll: Loaded plugin '%s': %s v%s %s, %s", desc, plugin_text(attached->name),
             plugin_text(attached->version), plugin_text(attached->date), plugin_text(attached->author));
    return mTRUE;
}

mBOOL MPlugin::unload(PLUG_LOADTIME now, PL_UNLOAD_REASON reason) {
    if (!check_input()) {
        korv_errno = ME_ARGUMENT;
        return mFALSE;
    }
    if (status <= PL_FAILED) {
        KORV_ERROR("dll: Not unloading plugin '%s'; already unloaded (status=%s)", desc, str_status());
        korv_errno = ME_ALREADY;
        return mFALSE;
    }
    if (action != PA_UNLOAD && action != PA_RELOAD) {
        KORV_ERROR("dll: Not unloading plugin '%s'; not marked for unload (action=%s)", desc, str_action());
        korv_errno = ME_BADREQ;
        return mFALSE;
    }

    // Its own Korv_Detach asked for it: the unload under way goes on.
    if (detaching[index]) {
        KORV_ERROR("dll: Not unloading plugin '%s'; already being unloaded", desc);
        korv_errno = ME_ALREADY;
        return mFALSE;
    }

    PLUG_LOADTIME unloadable = info ? info->unloadable : PT_NEVER;
    if (unloadable < now) {
        if (reason == PNL_CMD_FORCED) {
            KORV_DEBUG(2, "dll: Forced unload plugin '%s' overriding allowed times: allowed=%s; now=%s", desc,
                       str_unloadable(), str_loadtime(now, SL_SIMPLE));
        } else if (unloadable > PT_STARTUP) {
            KORV_DEBUG(2, "dll: Delaying unload plugin '%s'; can't detach now: allowed=%s; now=%s", desc,
                       str_unloadable(), str_loadtime(now, SL_SIMPLE));
            pending_reason = reason;
            korv_errno = ME_DELAYED;
            return mFALSE;
        } else {
            KORV_DEBUG(2, "dll: Failed unload plugin '%s'; can't detach now: allowed=%s; now=%s", desc,
                       str_unloadable(), str_loadtime(now, SL_SIMPLE));
            action = PA_NONE;
            korv_errno = ME_NOTALLOWED;
            return mFALSE;
        }
    }

    // What the unload ends in is decided by what it was asked for: a command
    // that Korv_Detach has korv run may change the pending action.
    const PLUG_ACTION asked = action;
    const Mark being_unloaded(detaching[index]);
    if (!detach(now, reason)) {
        if (reason != PNL_CMD_FORCED) {
            KORV_ERROR("dll: Failed to detach plugin '%s'; ", desc);
            return mFALSE;
        }
        KORV_DEBUG(2, "dll: Forced unload plugin '%s' overriding failed detach", desc);
    }

    // From here on its commands answer that the plug-in is unloaded (closing
    // the library disables them); no hook of it is called again.
    if (!close_library(this, &unload_close_waited)) {
        korv_errno = ME_DLERROR;
        return mFALSE;
    }
    pending_reason = PNL_NULL;
    if (asked == PA_UNLOAD) {
        set_status(PL_EMPTY);
        clear();
    } else {
        set_status(PL_VALID);
        action = PA_LOAD;
    }
    KORV_LOG("dll: Unloaded plugin '%s' for reason '%s'", desc, str_reason(reason));
    return mTRUE;
}

bool MPlugin::load_waits_for_close(void) const { return load_waits[index]; }

mBOOL MPlugin::reload(PLUG_LOADTIME now, PL_UNLOAD_REASON reason) {
    unload_close_waited = false;
    if (!unload(now, reason)) {
        KORV_ERROR("dll: Failed to unload plugin '%s' for reloading", desc);
        return mFALSE;
    }
    // Its old library is still mapped under a call that is running; opened
    // now, it would be that library again and not the file on disk. The load
    // follows the close; until then the reload counts as delayed.
    if (unload_close_waited) {
        load_after_close(this, now, true);
        KORV_DEBUG(2, "dll: Reloading plugin '%s' once no call into it is running", desc);
        korv_errno = ME_DELAYED;
        return mFALSE;
    }
    if (!load(now)) {
        KORV_ERROR("dll: Failed to reload plugin '%s' after unloading", desc);
        return mFALSE;
    }
    return mTRUE;
}

mBOOL MPlugin::pause(void) {
    if (status == PL_PAUSED) {
        KORV_ERROR("Not pausing plugin '%s'; already paused", desc);
        korv_errno = ME_ALREADY;
        return mFALSE;
    }
    if (status != PL_RUNNING) {
        KORV_ERROR("Cannot pause plugin '%s'; not currently running (status=%s)", desc, str_status());
        korv_errno = ME_BADREQ;
        return mFALSE;
    }
    if (!info || info->unloadable != PT_ANYPAUSE) {
        KORV_ERROR("Cannot pause plugin '%s'; not allowed by plugin (allowed=%s)", desc, str_unloadable());
        action = PA_NONE;
        korv_errno = ME_NOTALLOWED;
        return mFALSE;
    }
    set_status(PL_PAUSED);
    KORV_LOG("Paused plugin '%s'", desc);
    return mTRUE;
}

mBOOL MPlugin::unpause(void) {
    if (status != PL_PAUSED) {
        KORV_ERROR("Cannot unpause plugin '%s'; not currently paused (status=%s)", desc, str_status());
        korv_errno = ME_BADREQ;
        return mFALSE;
    }
    set_status(PL_RUNNING);
    KORV_LOG("Unpaused plugin '%s'", desc);
    return mTRUE;
}

mBOOL MPlugin::retry(PLUG_LOADTIME now, PL_UNLOAD_REASON reason) {
    switch (action) {
    case PA_LOAD:
    case PA_ATTACH: return load(now);
    case PA_UNLOAD: return unload(now, reason);
    case PA_RELOAD: return reload(now, reason);
    default: break;  // PA_NULL, PA_NONE, PA_KEEP and values out of range
    }
    KORV_ERROR("No pending action to retry for plugin '%s'; (status=%s, action=%s)", desc, str_status(),
               str_action());
    korv_errno = ME_BADREQ;
    return mFALSE;
}

mBOOL MPlugin::clear(void) {
    if (status != PL_FAILED && status != PL_EMPTY && status != PL_OPENED) {
        KORV_ERROR("Cannot clear plugin '%s'; not marked as failed, empty, or open (status=%s)", desc, str_status());
        korv_errno = ME_BADREQ;
        return mFALSE;
    }
    // Asked for by code that runs inside its load: the load under way goes
    // on with the record.
    if (loading[index]) {
        KORV_ERROR("Cannot clear plugin '%s'; it is being loaded", desc);
        korv_errno = ME_BADREQ;
        return mFALSE;
    }
    if (handle && !close_library(this)) {
        korv_errno = ME_DLERROR;
        return mFALSE;
    }
    set_status(PL_EMPTY);
    action = PA_NULL;
    info = nullptr;
    time_loaded = 0;
    file_stamp = 0;
    pending_reason = PNL_NULL;
    free_tables(this);
    return mTRUE;
}

// ---- korv info ------------------------------------------------------------

namespace {

// The functions one hook table fills, by their display names, and their count.
// Each slot is visited in slot order through the interface's row list.
template <typename Table, typename Info>
void show_table(const MWatched<Table *> &table, const Info &info, const char *title, const char *suffix,
                const char *count) {
    if (!table) {
        KORV_CONS("No %s functions.", title);
        return;
    }
    KORV_CONS("%s functions:", title);
    int n = 0;
    auto line = [&](bool set, const api_info_t &row) {
        if (!set)
            return;
        KORV_CONS("   %s%s", plugin_text(row.name), suffix);
        n++;
    };
    if constexpr (std::is_same_v<Table, DLL_FUNCTIONS>) {
#define KV_GAME_FN(idx, slot, name, level, ret, params) line(table->slot != nullptr, info.slot);
#include "sdk/game_funcs.def"
    } else if constexpr (std::is_same_v<Table, NEW_DLL_FUNCTIONS>) {
#define KV_NEWGAME_FN(idx, slot, name, level, ret, params) line(table->slot != nullptr, info.slot);
#include "sdk/newgame_funcs.def"
    } else {
#define KV_ENGINE_FN(idx, slot, name, level, ret, params) line(table->slot != nullptr, info.slot);
#include "sdk/engine_funcs.def"
    }
    KORV_CONS("%d functions (%s)", n, count);
}

}  // namespace

void MPlugin::show(void) {
    const int width = 13;
    // ctime's text ends in a line break; a time it cannot show has no text.
    char loaded[64] = " -";
    if (const char *t = ctime(&time_loaded)) {
        safe_snprintf(loaded, sizeof(loaded), "%s", t);
        loaded[strcspn(loaded, "\n")] = '\0';
    }
    KORV_CONS("%*s: %s", width, "name", plugin_text(info ? info->name : nullptr));
    KORV_CONS("%*s: %s", width, "desc", desc);
    KORV_CONS("%*s: %s", width, "status", str_status());
    KORV_CONS("%*s: %s", width, "action", str_action());
    KORV_CONS("%*s: %s", width, "filename", filename);
    KORV_CONS("%*s: %s", width, "file", plugin_text(file));
    KORV_CONS("%*s: %s", width, "pathname", pathname);
    KORV_CONS("%*s: %d", width, "index", index);
    KORV_CONS("%*s: %s", width, "source", str_source());
    KORV_CONS("%*s: %s", width, "loadable", str_loadable(SL_ALLOWED));
    KORV_CONS("%*s: %s", width, "unloadable", str_unloadable(SL_ALLOWED));
    KORV_CONS("%*s: %s", width, "version", plugin_text(info ? info->version : nullptr));
    KORV_CONS("%*s: %s", width, "date", plugin_text(info ? info->date : nullptr));
    KORV_CONS("%*s: %s", width, "author", plugin_text(info ? info->author : nullptr));
    KORV_CONS("%*s: %s", width, "url", plugin_text(info ? info->url : nullptr));
    KORV_CONS("%*s: %s", width, "logtag", plugin_text(info ? info->logtag : nullptr));
    KORV_CONS("%*s: %s", width, "last loaded", loaded);

    show_table(dllapi_table, dllapi_info, "DLLAPI", "", "dllapi");
    show_table(dllapi_post_table, dllapi_info, "DLLAPI-Post", "_Post", "dllapi post");
    show_table(newapi_table, newapi_info, "NEWAPI", "", "newapi");
    show_table(newapi_post_table, newapi_info, "NEWAPI-Post", "_Post", "newapi post");
    show_table(engine_table, engine_info, "Engine", "", "engine");
    show_table(engine_post_table, engine_info, "Engine-Post", "_Post", "engine post");

    RegFuncs->show(index);
    RegCvars->show(index);
}

// ---- text forms -----------------------------------------------------------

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

