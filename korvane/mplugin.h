// The host's record of one plug-in and the operations of its life cycle.
#ifndef KORVANE_MPLUGIN_H
#define KORVANE_MPLUGIN_H

#include <ctime>

#include "korv_api.h"
#include "osdep.h"
#include "watched.h"

// Each enumeration holds any int (a fixed underlying type), so that a value
// out of its range is still a value: its text form says "unknown".
typedef enum : int {
    PL_EMPTY = 0,  // the slot is free
    PL_VALID,      // filled; the library is not open
    PL_OPENED,     // open and queried, not attached
    PL_FAILED,     // the last load (or close) failed
    PL_RUNNING,    // attached; its hooks are called
    PL_PAUSED,     // attached; its hooks are not called
} PLUG_STATUS;

typedef enum : int {
    PA_NULL = 0,
    PA_NONE,
    PA_KEEP,
    PA_LOAD,
    PA_ATTACH,
    PA_UNLOAD,
    PA_RELOAD,
} PLUG_ACTION;

typedef enum : int {
    PS_INI = 0,
    PS_CMD,
} PLOAD_SOURCE;

typedef enum : int { ST_SIMPLE = 0, ST_SHOW } STR_STATUS;
typedef enum : int { SA_SIMPLE = 0, SA_SHOW } STR_ACTION;
typedef enum : int { SL_SIMPLE = 0, SL_SHOW, SL_ALLOWED, SL_NOW } STR_LOADTIME;

#define KV_PATH_MAX 255  // characters of a path buffer, with terminator
#define KV_DESC_MAX 256  // characters of a description buffer, with terminator

// A plain record: the list clears and numbers every slot. The fields that
// decide whom a routed call reaches are watched (see watched.h).
class MPlugin {
public:
    int index;
    char filename[KV_PATH_MAX];
    char *file;
    char desc[KV_DESC_MAX];
    char pathname[KV_PATH_MAX];
    MWatched<PLUG_STATUS> status;
    PLUG_ACTION action;
    PLOAD_SOURCE source;
    DLHANDLE handle;
    plugin_info_t *info;
    time_t time_loaded;
    MWatched<DLL_FUNCTIONS *> dllapi_table;
    MWatched<DLL_FUNCTIONS *> dllapi_post_table;
    MWatched<NEW_DLL_FUNCTIONS *> newapi_table;
    MWatched<NEW_DLL_FUNCTIONS *> newapi_post_table;
    MWatched<enginefuncs_t *> engine_table;
    MWatched<enginefuncs_t *> engine_post_table;
    // The later of the file's modification and status-change times when its
    // library was opened (0 while none was): a file whose stamp differs is
    // another build. The clock of attach says nothing about the file.
    time_t file_stamp;
    // The reason an unload or reload was asked with when it had to wait for
    // a map change, so that the map change carries it out for that reason
    // (PNL_NULL when none waited).
    PL_UNLOAD_REASON pending_reason;

    // Every change of status goes through here (and, as every write of a
    // watched field, advances the routing's generation).
    void set_status(PLUG_STATUS s) { status = s; }

    // Open the library, hand it the engine table, query and check it.
    mBOOL query(void);
    // Korv_Attach, then fetch the hook tables its getters offer.
    mBOOL attach(PLUG_LOADTIME now);
    mBOOL detach(PLUG_LOADTIME now, PL_UNLOAD_REASON reason);

    // One korvane.ini line into this record; the line is cut in place.
    mBOOL ini_parseline(char *line);
    // The arguments of korv load (the subcommand word, the path, an optional
    // description) into this record.
    mBOOL cmd_parseline(const char *line);
    // Fields an operation needs are present; fills an empty desc.
    mBOOL check_input(void);
    // An empty desc becomes the file name, cut at its last dot.
    void default_desc(void);

    // The typed path of korv load turned into an existing library file.
    mBOOL resolve(void);
    // Search steps of resolve; each returns a buffer of its own, valid until
    // the same step runs again, or null when nothing was found.
    char *resolve_dirs(const char *path);
    char *resolve_prefix(const char *path);
    char *resolve_suffix(const char *path);

    mBOOL load(PLUG_LOADTIME now);
    mBOOL unload(PLUG_LOADTIME now, PL_UNLOAD_REASON reason);
    mBOOL reload(PLUG_LOADTIME now, PL_UNLOAD_REASON reason);
    mBOOL pause(void);
    mBOOL unpause(void);
    mBOOL retry(PLUG_LOADTIME now, PL_UNLOAD_REASON reason);
    mBOOL clear(void);
    // Its load waits for the close of a library that the running call into
    // plug-in code keeps mapped (a load, reload or retry said ME_DELAYED).
    bool load_waits_for_close(void) const;

    // Every detail of the plug-in on the console (korv info).
    void show(void);

    // The file on disk changed after the plug-in was last attached.
    mBOOL newer_file(void);

    // Text forms. Fixed texts are constants; the text of an out-of-range
    // value lives in a buffer of its own form, valid for a few more calls of
    // that form, so that one line can show several of them.
    const char *str_status(STR_STATUS fmt);
    const char *str_status(void) { return str_status(ST_SIMPLE); }
    const char *str_action(STR_ACTION fmt);
    const char *str_action(void) { return str_action(SA_SIMPLE); }
    const char *str_source(PLOAD_SOURCE psource);
    const char *str_source(void) { return str_source(source); }
    const char *str_reason(PL_UNLOAD_REASON preason);
    const char *str_loadtime(PLUG_LOADTIME ptime, STR_LOADTIME fmt);
    // The declared load and unload times in the given form; " -" without info.
    const char *str_loadable(STR_LOADTIME fmt);
    const char *str_loadable(void) { return str_loadable(SL_SIMPLE); }
    const char *str_unloadable(STR_LOADTIME fmt);
    const char *str_unloadable(void) { return str_unloadable(SL_SIMPLE); }
};

static_assert(std::is_trivial_v<MPlugin>, "records are cleared with memset");

// A plug-in's text for a log line: never a null pointer.
inline const char *plugin_text(const char *s) { return s ? s : " -"; }

#endif
