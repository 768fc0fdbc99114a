// Which functions are traced: the trace flags of the plug-in's own copy of
// the information tables, the per-interface trace variables, and the
// console commands that set, clear and show them.
#include "log_plugin.h"
#include "trace.h"

cvar_t dllapi_trace = {const_cast<char *>("trace_dllapi"), const_cast<char *>("0"), FCVAR_EXTDLL, 0, nullptr};
cvar_t newapi_trace = {const_cast<char *>("trace_newapi"), const_cast<char *>("0"), FCVAR_EXTDLL, 0, nullptr};
cvar_t engine_trace = {const_cast<char *>("trace_engine"), const_cast<char *>("0"), FCVAR_EXTDLL, 0, nullptr};

cvar_t *dllapi_trace_var = &dllapi_trace;
cvar_t *newapi_trace_var = &newapi_trace;
cvar_t *engine_trace_var = &engine_trace;

typedef enum {
    TR_FAILURE = 0,  // no function of that name
    TR_SUCCESS,      // the flag was changed
    TR_ALREADY,      // the flag already had the requested value
} TRACE_RESULT;

namespace {

// ASCII case folding, the same on every platform: the display names are
// plain ASCII.
bool same_name_nocase(const char *a, const char *b) {
    for (;; ++a, ++b) {
        char ca = (*a >= 'A' && *a <= 'Z') ? (char)(*a - 'A' + 'a') : *a;
        char cb = (*b >= 'A' && *b <= 'Z') ? (char)(*b - 'A' + 'a') : *b;
        if (ca != cb)
            return false;
        if (!ca)
            return true;
    }
}

// Registers the record and returns the one the engine now keeps under its
// name: the host registers a copy of its own, and a value typed on the
// console reaches only that copy.
cvar_t *register_trace_var(cvar_t *record) {
    g_engfuncs.pfnCVarRegister(record);
    cvar_t *registered = g_engfuncs.pfnCVarGetPointer(record->name);
    return registered ? registered : record;
}

TRACE_RESULT set_in(api_info_t *rows, const char *pfn_string, mBOOL set, bool *found) {
    for (api_info_t *row = rows; row->name; ++row) {
        if (!same_name_nocase(row->name, pfn_string))
            continue;
        *found = true;
        if (row->trace == set)
            return TR_ALREADY;
        row->trace = set;
        return TR_SUCCESS;
    }
    return TR_FAILURE;
}

// Sets or clears, never toggles. The display names differ even when case
// is ignored, so the first match is the only one.
TRACE_RESULT trace_set(const char *pfn_string, mBOOL set, const char **api) {
    struct Table {
        api_info_t *rows;
        const char *word;
    };
    const Table tables[] = {
        {api_rows(dllapi_info), "dll"},
        {api_rows(newapi_info), "new"},
        {api_rows(engine_info), "engine"},
    };
    for (const Table &t : tables) {
        bool found = false;
        TRACE_RESULT r = set_in(t.rows, pfn_string, set, &found);
        if (found) {
            *api = t.word;
            return r;
        }
    }
    return TR_FAILURE;
}

struct Replies {
    const char *usage, *changed, *already;
};

void set_each(mBOOL set, const Replies &says) {
    int argc = g_engfuncs.pfnCmd_Argc();
    if (argc == 1) {
        g_engfuncs.pfnAlertMessage(at_console, const_cast<char *>("%s"), says.usage);
        return;
    }
    for (int i = 1; i < argc; i++) {
        const char *arg = g_engfuncs.pfnCmd_Argv(i);
        const char *api = nullptr;
        switch (trace_set(arg, set, &api)) {
        case TR_SUCCESS:
            g_engfuncs.pfnAlertMessage(at_logged, const_cast<char *>(says.changed), api, arg);
            break;
        case TR_ALREADY:
            g_engfuncs.pfnAlertMessage(at_console, const_cast<char *>(says.already), api, arg);
            break;
        case TR_FAILURE:
            g_engfuncs.pfnAlertMessage(at_console, const_cast<char *>("Unrecognized API call '%s'\n"), arg);
            break;
        }
    }
}

void svr_trace(void) {
    set_each(mTRUE, {"usage: trace <APIroutine>\n", "Tracing '%s' API call '%s'\n",
                     "Already tracing '%s' API call '%s'\n"});
}

void svr_untrace(void) {
    set_each(mFALSE, {"usage: untrace <APIroutine>\n", "Un-Tracing '%s' API call '%s'\n",
                      "Already not tracing '%s' API call '%s'\n"});
}

void svr_trace_version(void) {
    g_engfuncs.pfnAlertMessage(at_console, const_cast<char *>("%s v%s, %s\n"), Plugin_info.name,
                               Plugin_info.version, Plugin_info.date);
    g_engfuncs.pfnAlertMessage(at_console, const_cast<char *>("%s\n"), Plugin_info.author);
    g_engfuncs.pfnAlertMessage(at_console, const_cast<char *>("   %s\n"), Plugin_info.url);
}

int show_traced(api_info_t *rows, const char *line) {
    int n = 0;
    for (api_info_t *row = rows; row->name; ++row) {
        if (row->trace) {
            g_engfuncs.pfnAlertMessage(at_console, const_cast<char *>(line), row->name);
            n++;
        }
    }
    return n;
}

void svr_showtrace(void) {
    g_engfuncs.pfnAlertMessage(at_console, const_cast<char *>("Tracing routines:\n"));
    int n = show_traced(api_rows(dllapi_info), "   %s (dll)\n");
    n += show_traced(api_rows(newapi_info), "   %s (dll)\n");
    n += show_traced(api_rows(engine_info), "   %s (engine)\n");
    g_engfuncs.pfnAlertMessage(at_console, const_cast<char *>("%d routines\n"), n);
}

}  // namespace

void trace_init(void) {
    LOG_MSG("%s v%s, %s", Plugin_info.name, Plugin_info.version, Plugin_info.date);
    LOG_MSG("%s", Plugin_info.author);
    LOG_MSG("   %s", Plugin_info.url);
    dllapi_trace_var = register_trace_var(&dllapi_trace);
    newapi_trace_var = register_trace_var(&newapi_trace);
    engine_trace_var = register_trace_var(&engine_trace);
    g_engfuncs.pfnAddServerCommand(const_cast<char *>("trace_version"), svr_trace_version);
    g_engfuncs.pfnAddServerCommand(const_cast<char *>("trace"), svr_trace);
    g_engfuncs.pfnAddServerCommand(const_cast<char *>("untrace"), svr_untrace);
    g_engfuncs.pfnAddServerCommand(const_cast<char *>("showtrace"), svr_showtrace);
}
