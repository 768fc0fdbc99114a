// Start-up of the host inside the engine's first call, and the loading of
// the real game library.
#include "korvane.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "commands_korv.h"
#include "engine_api.h"
#include "game_support.h"
#include "log_korv.h"
#include "mlist.h"
#include "mreg.h"
#include "osdep.h"
#include "sdk_util.h"
#include "vdate.h"

// Brings the host up while the engine waits in GiveFnptrsToDll: command and cvar first, then the
// registration lists, the plug-ins' engine table, the plug-ins, and last the real game library.
// The order matters, as each step uses what earlier ones set up, and Engine and g_engfuncs must be
// filled before korvane_startup runs. A plug-in failure is only logged, whereas a missing game
// library ends the process.
KORV_ERRNO korv_errno = ME_NOERROR;

engine_t Engine;
enginefuncs_t g_engfuncs;
enginefuncs_t g_plugin_engfuncs;
char Gamedir[KV_GAMEDIR_MAX];

// The engine links this record into its own list of cvars, so it needs static storage.
cvar_t korv_debug = {const_cast<char *>("korv_debug"), const_cast<char *>("0"), FCVAR_EXTDLL, 0, nullptr};

void korv_get_gamedir(char *buf) {
    char full[OS_PATH_MAX + 1];
    // The buffer starts empty in case nothing is written, and its last byte is forced to zero
    // before it is read as a string. The caller's buf must hold KV_GAMEDIR_MAX bytes.
    full[0] = '\0';
    g_engfuncs.pfnGetGameDir(full);
    full[OS_PATH_MAX] = '\0';
    safe_snprintf(buf, KV_GAMEDIR_MAX, "%s", full);
}

void korv_register_cmdcvar(void) {
    g_engfuncs.pfnCVarRegister(&korv_debug);
    g_engfuncs.pfnAddServerCommand(const_cast<char *>("korv"), svr_korv);
}

void korv_build_plugin_engfuncs(void) {
    // The copy must come first, or it would overwrite the four replacements below. Plug-ins thus
    // reach the engine directly in every other slot, while their registrations go through the
    // host; both cvar slots lead to the same function.
    g_plugin_engfuncs = *Engine.funcs;
    Engine.pl_funcs = &g_plugin_engfuncs;
    g_plugin_engfuncs.pfnAddServerCommand = korv_AddServerCommand;
    g_plugin_engfuncs.pfnCVarRegister = korv_CVarRegister;
    g_plugin_engfuncs.pfnCvar_RegisterVariable = korv_CVarRegister;
    g_plugin_engfuncs.pfnRegUserMsg = korv_RegUserMsg;
}

void korvane_startup(void) {
    korv_show_banner(KORV_LOG);

    if (korv_developer_on())
        os_sleep_seconds(1);

    korv_get_gamedir(Gamedir);

    korv_register_cmdcvar();

    // The cvar is set by name, so this has to follow its registration.
    if (korv_developer_on())
        g_engfuncs.pfnCVarSetFloat("korv_debug", 3.0f);

    // Both lists exist before any plug-in loads, since a plug-in may register commands and cvars
    // as soon as it is attached.
    RegFuncs = new MRegFuncList();
    RegCvars = new MRegCvarList();

    korv_build_plugin_engfuncs();

    Plugins = new MPluginList("korvane.ini");
    if (!Plugins->load())
        KORV_ERROR("Failure to load plugins...");

    if (!korv_load_gamedll()) {
        KORV_ERROR("Failure to load game DLL; exiting...");
        exit(1);
    }
}

// A getter refused and wrote another interface version back.
static void report_version_mismatch(int ours, int theirs) {
    KORV_ERROR("dll: Interface version didn't match; we wanted %d, they had %d", ours, theirs);
    KORV_CONS("==================");
    KORV_CONS("Game DLL version mismatch");
    KORV_CONS("DLL version is %d, engine version is %d", theirs, ours);
    // With ours 5 and theirs 4 the game library is the older side; the caller has already ruled
    // out equal versions.
    if (theirs < ours)
        KORV_CONS("The game DLL for %s appears to be outdated, check for updates", GameDLL.name);
    else
        KORV_CONS("Engine appears to be outdated, check for updates");
    KORV_CONS("==================");
    g_engfuncs.pfnAlertMessage(at_error, const_cast<char *>("Exiting...\n"));
}

// Runs one of the game library's table getters; version is the caller's
// variable for the pointer forms. Returns the filled table, or null. With
// no memory for the table the getter is not called, as if it had refused.
template <typename Table, typename Call>
static Table *fetch_game_table(const char *getter, Call call, int *version, int ours) {
    // A missing getter is no error at this level: the caller decides whether the table is
    // optional.
    void *sym = os_dlsym(GameDLL.handle, getter);
    if (!sym) {
        KORV_DEBUG(5, "dll: Game '%s': No %s", GameDLL.name, getter);
        return nullptr;
    }
    // Zeroed memory leaves null in each slot the getter does not fill. On success the table passes
    // to the caller; on refusal it is freed below.
    Table *table = static_cast<Table *>(calloc(1, sizeof(Table)));
    if (!table)
        KORV_ERROR("malloc failed for gamedll struct_field: %s", getter);
    if (table && call(sym, table)) {
        KORV_DEBUG(3, "dll: Game '%s': Found %s", GameDLL.name, getter);
        return table;
    }
    KORV_ERROR("dll: Failure calling %s in game '%s'", getter, GameDLL.name);
    // A refusal with the version unchanged has some other cause and gets no mismatch report. The
    // by-value getter passes a null version and skips this too.
    if (table && version && *version != ours)
        report_version_mismatch(ours, *version);
    free(table);
    return nullptr;
}

mBOOL korv_load_gamedll(void) {
    memset(&GameDLL, 0, sizeof(GameDLL));
    korv_get_gamedir(GameDLL.gamedir);

    // "/srv/cstrike" gives "cstrike"; a path without a slash is taken whole.
    const char *slash = strrchr(GameDLL.gamedir, '/');
    safe_snprintf(GameDLL.name, sizeof(GameDLL.name), "%s", slash ? slash + 1 : GameDLL.gamedir);
    KORV_DEBUG(3, "Game: %s", GameDLL.name);

    if (!lookup_game(&GameDLL)) {
        KORV_ERROR("dll: Unrecognized game: %s", GameDLL.name);
        return mFALSE;
    }

    // The handle goes into GameDLL at once because fetch_game_table looks its getters up there.
    GameDLL.handle = os_dlopen(GameDLL.pathname);
    if (!GameDLL.handle) {
        KORV_ERROR("dll: Couldn't load game DLL %s: %s", GameDLL.pathname, str_GetLastError());
        korv_errno = ME_DLOPEN;
        return mFALSE;
    }

    auto give_fnptrs = (GIVE_ENGINE_FUNCTIONS_FN)os_dlsym(GameDLL.handle, "GiveFnptrsToDll");
    if (!give_fnptrs) {
        KORV_ERROR("dll: Couldn't find GiveFnptrsToDll() in game DLL '%s': %s", GameDLL.name, str_GetLastError());
        korv_errno = ME_DLMISSING;
        return mFALSE;
    }
    // The game receives the routing table, not the engine's own, so its engine calls pass through
    // the hooks. The unrouted slots were filled earlier by korv_pass_engine_slots.
    give_fnptrs(&korv_engfuncs, Engine.globals);
    KORV_DEBUG(4, "dll: Game '%s': Called GiveFnptrsToDll()", GameDLL.name);

    int version = NEWAPI_VERSION;
    // This table is optional: a null result is kept and loading goes on.
    GameDLL.newapi_table = fetch_game_table<NEW_DLL_FUNCTIONS>(
        "GetNewDLLFunctions",
        [&](void *fn, NEW_DLL_FUNCTIONS *t) { return ((GETNEWDLLFUNCTIONS_FN)fn)(t, &version); }, &version,
        NEWAPI_VERSION);

    // The same variable serves both getters, and a refusal may have changed it, so it is set
    // afresh.
    version = ENTITY_API_VERSION;
    GameDLL.dllapi_table = fetch_game_table<DLL_FUNCTIONS>(
        "GetEntityAPI2", [&](void *fn, DLL_FUNCTIONS *t) { return ((GETENTITYAPI2_FN)fn)(t, &version); },
        &version, ENTITY_API_VERSION);
    // The older getter is tried after a refusal as well as when GetEntityAPI2 is missing.
    if (!GameDLL.dllapi_table) {
        // The version goes by value here, so it cannot come back changed.
        GameDLL.dllapi_table = fetch_game_table<DLL_FUNCTIONS>(
            "GetEntityAPI",
            [&](void *fn, DLL_FUNCTIONS *t) { return ((GETENTITYAPI_FN)fn)(t, ENTITY_API_VERSION); }, nullptr,
            ENTITY_API_VERSION);
    }
    if (!GameDLL.dllapi_table) {
        KORV_ERROR("dll: Couldn't find either GetEntityAPI nor GetEntityAPI2 in game DLL '%s'", GameDLL.name);
        korv_errno = ME_DLMISSING;
        return mFALSE;
    }

    KORV_LOG("Game DLL for '%s' loaded successfully", GameDLL.desc);
    return mTRUE;
}
