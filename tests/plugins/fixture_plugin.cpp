// A test plug-in. One library, installed under different file names, shows
// every way a plug-in can behave: its behaviour is read from its own file
// name. Build options take away what a name cannot: an entry point.
//
// Build options:
//   KVP_NO_GIVEFN, KVP_NO_QUERY, KVP_NO_ATTACH, KVP_NO_DETACH   leave it out
//   KVP_VERSION="2.0"   the version it reports (default "1.0"), so that a
//                       test can tell which build of a file was loaded
//
// Words of the file name before its suffix, separated by '-' (the first word
// is only a name):
//   vers=TEXT | vers=null     ifvers (default 5:1)
//   query=0                   Korv_Query answers 0
//   info=null                 Korv_Query stores no info
//   texts=null                every text of the info is null
//   load=TIME, unload=TIME    loadable, unloadable (never, startup,
//                             changelevel, anytime, pausable; default anytime
//                             and pausable)
//   attach=0, detach=0        Korv_Attach, Korv_Detach refuse
//   get=G,G,... | get=none | get=all   the getters offered, by their names
//                             without pfn (default GetEntityAPI2)
//   refuse=G | refuse=G:N     getter G answers 0; with N it follows the
//                             getter rule with N as its own version
//   register                  registers a variable and a user message from
//                             GiveFnptrsToDll, a command (fx_cmd) and a
//                             variable from Korv_Attach
//   tablecheck                each getter logs whether the table it was
//                             handed is all zero
//   early                     registers a command (fx_early) from
//                             GiveFnptrsToDll
//   from=WHERE                types "korv DOES TARGET" through ServerCommand
//                             and ServerExecute from its own code: frame (a
//                             StartFrame pre hook), cmd (its command fx_self),
//                             givefn (GiveFnptrsToDll), query (Korv_Query),
//                             attach (Korv_Attach), getter (each table
//                             getter), detach (Korv_Detach) or gameinit (the
//                             GameInit hook); then logs that it is back there
//   does=WORD                 the korv subcommand (default unload)
//   target=PREFIX             whom it names (default its own file name)
//   swap                      with from: first puts the build waiting at
//                             addons/TARGET<suffix>.new in place of
//                             addons/TARGET<suffix>, and after the korv
//                             command types korv load addons/TARGET<suffix>,
//                             as an admin plug-in that updates another does
//   spawn=CLASS               with from: after the korv command has the
//                             engine create an entity of that class
//   churn=N                   registers a command fx_churn (from Korv_Attach)
//                             that has korv load addons/TARGET and unload
//                             TARGET N times, then unload this plug-in
//   whole                     built as a plug-in of the current game SDK
//                             sees the interface (full_abi.h): copies all 159
//                             engine slots and calls GetPlayerAuthId (slot
//                             143) for edict 1 through its copy; its getters
//                             write whole tables (159 and 5 slots) with hooks
//                             in slots the host only passes through, which
//                             must never run
//   own=TAG                   registers the command TAG_cmd and the variable
//                             TAG_var ("0") from Korv_Attach; the command logs
//                             "[FX] TAG_cmd v<version> in <file>; TAG_var=<value>"
//                             and, given "unload" or "reload", has korv do that
//                             to TAG at once, or given "hook unload" or "hook
//                             reload", from its next StartFrame hook
//   hooks                     offers every getter, with a hook in every slot
//                             of the six tables
//   inplace                   keeps the pointer of each game and engine table
//                             its getters were handed and registers the
//                             command fx_slot, which writes one slot of the
//                             kept tables in place (StartFrame in a game
//                             table, Time in an engine table): "fx_slot fill",
//                             "fx_slot replace" (with another hook) or
//                             "fx_slot clear", then "pre" or "post" for one
//                             phase only; each of these hooks logs
//                             "[FX] <slot> <phase> hook <1 or 2>"
//   filled                    with inplace: the getters hand back hook 1 in
//                             the slot
//   chain                     with inplace: the pre getters hand back hook 1
//                             in the slot, and that hook fills the same slot
//                             of the kept post table when it is empty
//
// Every entry point, getter and the GameInit hook log a line "[FX] ..."
// through the engine table it was given.

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <type_traits>

#include "full_abi.h"
#include "korv_api.h"
#include "osdep.h"
#include "test_os.h"

#ifndef KVP_VERSION
#define KVP_VERSION "1.0"
#endif

namespace {

enginefuncs_t g_engfuncs;
bool have_engine = false;
korv_globals_t *gpKorvGlobals = nullptr;

enum Getter {
    G_API, G_API_POST, G_API2, G_API2_POST, G_NEW, G_NEW_POST, G_ENGINE, G_ENGINE_POST, G_COUNT
};
const char *const getter_names[G_COUNT] = {
    "GetEntityAPI", "GetEntityAPI_Post", "GetEntityAPI2", "GetEntityAPI2_Post",
    "GetNewDLLFunctions", "GetNewDLLFunctions_Post", "GetEngineFunctions", "GetEngineFunctions_Post",
};
[[maybe_unused]] const int getter_versions[G_COUNT] = {
    ENTITY_API_VERSION, ENTITY_API_VERSION, ENTITY_API_VERSION, ENTITY_API_VERSION,
    NEWAPI_VERSION,     NEWAPI_VERSION,     ENGINE_API_VERSION, ENGINE_API_VERSION,
};

struct Config {
    std::string ifvers = KORV_INTERFACE_VERSION;
    bool null_ifvers = false, query_fails = false, null_info = false, null_texts = false;
    PLUG_LOADTIME loadable = PT_ANYTIME, unloadable = PT_ANYPAUSE;
    bool attach_refuses = false, detach_refuses = false, registers = false, early = false, tablecheck = false;
    bool whole = false, all_hooks = false, inplace = false, filled = false, chain = false;
    bool swap = false;
    std::string from, does = "unload", target, own, self, spawn;
    int churn = 0;
    bool offered[G_COUNT] = {false, false, true, false, false, false, false, false};
    bool refuses[G_COUNT] = {};
    int own_version[G_COUNT] = {};
};

void fx_log(const char *fmt, ...) {
    if (!have_engine)
        return;
    char buf[512];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(buf, sizeof(buf), fmt, ap);
    va_end(ap);
    g_engfuncs.pfnAlertMessage(at_logged, const_cast<char *>("[FX] %s\n"), buf);
}

PLUG_LOADTIME loadtime_of(const std::string &word) {
    const char *names[] = {"never", "startup", "changelevel", "anytime", "pausable"};
    for (int i = 0; i < 5; i++)
        if (word == names[i])
            return (PLUG_LOADTIME)i;
    return (PLUG_LOADTIME)atoi(word.c_str());
}

int getter_of(const std::string &name) {
    for (int i = 0; i < G_COUNT; i++)
        if (name == getter_names[i])
            return i;
    return -1;
}

void apply(Config &c, const std::string &key, const std::string &value) {
    if (key == "vers") {
        c.null_ifvers = value == "null";
        c.ifvers = value;
    } else if (key == "query") {
        c.query_fails = value == "0";
    } else if (key == "info") {
        c.null_info = value == "null";
    } else if (key == "texts") {
        c.null_texts = value == "null";
    } else if (key == "load") {
        c.loadable = loadtime_of(value);
    } else if (key == "unload") {
        c.unloadable = loadtime_of(value);
    } else if (key == "attach") {
        c.attach_refuses = value == "0";
    } else if (key == "detach") {
        c.detach_refuses = value == "0";
    } else if (key == "register") {
        c.registers = true;
    } else if (key == "tablecheck") {
        c.tablecheck = true;
    } else if (key == "early") {
        c.early = true;
    } else if (key == "from") {
        c.from = value;
    } else if (key == "does") {
        c.does = value;
    } else if (key == "target") {
        c.target = value;
    } else if (key == "swap") {
        c.swap = true;
    } else if (key == "spawn") {
        c.spawn = value;
    } else if (key == "whole") {
        c.whole = true;
    } else if (key == "own") {
        c.own = value;
    } else if (key == "churn") {
        c.churn = atoi(value.c_str());
    } else if (key == "inplace") {
        c.inplace = true;
    } else if (key == "filled") {
        c.filled = true;
    } else if (key == "chain") {
        c.chain = true;
    } else if (key == "hooks") {
        c.all_hooks = true;
        for (bool &o : c.offered)
            o = true;
    } else if (key == "get") {
        for (bool &o : c.offered)
            o = value == "all";
        size_t start = 0;
        while (start <= value.size()) {
            size_t comma = value.find(',', start);
            std::string name = value.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
            int g = getter_of(name);
            if (g >= 0)
                c.offered[g] = true;
            if (comma == std::string::npos)
                break;
            start = comma + 1;
        }
    } else if (key == "refuse") {
        size_t colon = value.find(':');
        int g = getter_of(value.substr(0, colon));
        if (g >= 0) {
            c.refuses[g] = colon == std::string::npos;
            if (colon != std::string::npos)
                c.own_version[g] = atoi(value.c_str() + colon + 1);
        }
    }
}

// Read once from the library's own file name; a fresh load reads it afresh.
const Config &config() {
    static Config c;
    static bool read = false;
    if (read)
        return c;
    read = true;
    std::string name = kvtest::library_file_of((void *)&config);
    if (name.empty())
        return c;
    name = name.substr(0, name.rfind('.'));
    c.target = c.self = name;
    size_t start = name.find('-');
    while (start != std::string::npos) {
        size_t end = name.find('-', start + 1);
        std::string word = name.substr(start + 1, end == std::string::npos ? std::string::npos : end - start - 1);
        size_t eq = word.find('=');
        apply(c, word.substr(0, eq), eq == std::string::npos ? "" : word.substr(eq + 1));
        start = end;
    }
    return c;
}

[[maybe_unused]] plugin_info_t Plugin_info;

// ---- hooks and getters --------------------------------------------------

// Types a korv command as an admin plug-in does, from the place named, and
// shows that its code runs on after the command returned.
void type_command(const char *where) {
    const Config &c = config();
    if (c.from != where)
        return;
    std::string line = "korv " + c.does + " " + c.target + "\n";
    if (c.swap) {
        char gamedir[512] = "";
        g_engfuncs.pfnGetGameDir(gamedir);
        std::string file = std::string(gamedir) + "/addons/" + c.target + KVT_SO;
        if (!kvtest::replace_file(file + ".new", file))
            fx_log("couldn't put the new build of %s in place", c.target.c_str());
        line += "korv load addons/" + c.target + KVT_SO "\n";
    }
    g_engfuncs.pfnServerCommand(const_cast<char *>(line.c_str()));
    g_engfuncs.pfnServerExecute();
    if (!c.spawn.empty())
        g_engfuncs.pfnCreateNamedEntity(g_engfuncs.pfnAllocString(c.spawn.c_str()));
    fx_log("back in %s after korv %s", where, c.does.c_str());
}

[[maybe_unused]] void hook_GameInit(void) {
    korv_globals_t *g = gpKorvGlobals;
    bool clear = g && g->mres == MRES_UNSET && g->prev_mres == MRES_UNSET && g->status == MRES_UNSET &&
                 !g->orig_ret && !g->override_ret;
    fx_log("GameInit; globals %s", clear ? "clear" : "set");
    if (g)
        g->mres = MRES_IGNORED;
    type_command("gameinit");
}

template <int Phase>
void write_slot(int n);

// With inplace, it then lets go of its hooks in the tables it kept, as a
// plug-in does on its way out: the tables must still be there.
[[maybe_unused]] void fx_self(void) {
    type_command("cmd");
    if (config().inplace) {
        write_slot<0>(0);
        write_slot<1>(0);
        fx_log("kept slots cleared");
    }
}

// Loads and unloads another plug-in over and over from inside its own
// command, then unloads itself: every close waits for the command.
[[maybe_unused]] void fx_churn(void) {
    const Config &c = config();
    for (int i = 0; i < c.churn; i++) {
        std::string lines = "korv load addons/" + c.target + KVT_SO "\nkorv unload " + c.target + "\n";
        g_engfuncs.pfnServerCommand(const_cast<char *>(lines.c_str()));
    }
    std::string last = "korv unload " + c.self + "\n";
    g_engfuncs.pfnServerCommand(const_cast<char *>(last.c_str()));
    g_engfuncs.pfnServerExecute();
    fx_log("back in churn after %d loads", c.churn);
}
[[maybe_unused]] void fx_early(void) { fx_log("fx_early"); }

// What the own command asked its next StartFrame hook to have korv do.
std::string hook_action;
void korv_on_self(const std::string &action);

[[maybe_unused]] void hook_StartFrame(void) {
    if (gpKorvGlobals)
        gpKorvGlobals->mres = MRES_IGNORED;
    type_command("frame");
    if (hook_action.empty())
        return;
    std::string action;
    action.swap(hook_action);
    korv_on_self(action);
}

// A hook that lets the call go on as it is, for a slot of any signature.
template <auto Slot>
struct AnyHook;
template <typename Table, typename R, typename... A, R (*Table::*Slot)(A...)>
struct AnyHook<Slot> {
    static R call(A...) {
        if (gpKorvGlobals)
            gpKorvGlobals->mres = MRES_IGNORED;
        if constexpr (!std::is_void_v<R>)
            return R{};
    }
};
template <typename F>
struct AnyTextHook;
template <typename F>
struct AnyTextHook<void (*)(F, char *, ...)> {
    static void call(F, char *, ...) {
        if (gpKorvGlobals)
            gpKorvGlobals->mres = MRES_IGNORED;
    }
};
template <typename F>
struct is_c_variadic : std::false_type {};
template <typename R, typename... A>
struct is_c_variadic<R (*)(A..., ...)> : std::true_type {};

template <auto Slot, typename Fn>
void any_hook(Fn &slot) {
    if constexpr (is_c_variadic<Fn>::value)
        slot = &AnyTextHook<Fn>::call;
    else
        slot = &AnyHook<Slot>::call;
}

[[maybe_unused]] void fill_all(DLL_FUNCTIONS &t) {
#define KV_GAME_FN(idx, slot, name, level, ret, params) any_hook<&DLL_FUNCTIONS::slot>(t.slot);
#include "sdk/game_funcs.def"
}
[[maybe_unused]] void fill_all(NEW_DLL_FUNCTIONS &t) {
#define KV_NEWGAME_FN(idx, slot, name, level, ret, params) any_hook<&NEW_DLL_FUNCTIONS::slot>(t.slot);
#include "sdk/newgame_funcs.def"
}
[[maybe_unused]] void fill_all(enginefuncs_t &t) {
#define KV_ENGINE_FN(idx, slot, name, level, ret, params) any_hook<&enginefuncs_t::slot>(t.slot);
#include "sdk/engine_funcs.def"
}

// A pre table with a GameInit hook; the others are empty, unless every slot
// is hooked.
template <typename Table>
Table hooks_of(int g) {
    Table t;
    memset(&t, 0, sizeof(t));
    if (config().all_hooks)
        fill_all(t);
    if constexpr (std::is_same_v<Table, DLL_FUNCTIONS>) {
        if (g == G_API || g == G_API2) {
            t.pfnGameInit = hook_GameInit;
            if (config().from == "frame" || config().all_hooks)
                t.pfnStartFrame = hook_StartFrame;
        }
    }
    return t;
}

// Whether a table the host hands over is a fresh one, all zero.
template <typename Table>
void check_table(int g, const Table *table) {
    if (!config().tablecheck || !table)
        return;
    const unsigned char *bytes = reinterpret_cast<const unsigned char *>(table);
    bool clear = true;
    for (size_t i = 0; i < sizeof(Table); i++)
        clear = clear && bytes[i] == 0;
    fx_log("%s given a %s table", getter_names[g], clear ? "clear" : "used");
}

// Hooks in slots that the host passes through unrouted: a call of one is
// a fault of the host.
[[maybe_unused]] const char *fx_auth_id_hook(fullabi::edict_s *) {
    fx_log("GetPlayerAuthId hook ran");
    return "hooked";
}
[[maybe_unused]] void fx_cvar_value2_hook(const fullabi::edict_s *, int, const char *, const char *) {
    fx_log("CvarValue2 hook ran");
}

// What a plug-in of the current SDK writes: its whole table of each kind.
template <typename Table>
void write_whole(Table *table, int g) {
    if constexpr (std::is_same_v<Table, enginefuncs_t>) {
        fullabi::EngineTable t = {};
        t.slot[fullabi::kGetPlayerAuthId] = fullabi::to_slot(&fx_auth_id_hook);
        memcpy(table, &t, sizeof(t));
    } else if constexpr (std::is_same_v<Table, NEW_DLL_FUNCTIONS>) {
        fullabi::NewTable t = {};
        t.slot[fullabi::kCvarValue2] = fullabi::to_slot(&fx_cvar_value2_hook);
        memcpy(table, &t, sizeof(t));
    } else {
        *table = hooks_of<Table>(g);
    }
}

// ---- slots written in place ------------------------------------------------

// The tables the getters were handed, [pre, post], kept as a plug-in keeps
// them to change its hooks later; the host's until it attaches anew.
DLL_FUNCTIONS *kept_dll[2];
enginefuncs_t *kept_engine[2];

const char *const phase_names[2] = {"pre", "post"};

// Fills the same slot of the kept post table from the pre hook, so that
// the post hook takes part in the call under way.
template <typename Table, typename Fn>
void chain_post(Table *post, Fn Table::*slot, Fn hook) {
    if (config().chain && post && !(post->*slot))
        post->*slot = hook;
}

template <int Phase, int N>
void inplace_StartFrame(void) {
    if (gpKorvGlobals)
        gpKorvGlobals->mres = MRES_IGNORED;
    fx_log("StartFrame %s hook %d", phase_names[Phase], N);
    if constexpr (Phase == 0)
        chain_post(kept_dll[1], &DLL_FUNCTIONS::pfnStartFrame, &inplace_StartFrame<1, 1>);
}

template <int Phase, int N>
float inplace_Time(void) {
    if (gpKorvGlobals)
        gpKorvGlobals->mres = MRES_IGNORED;
    fx_log("Time %s hook %d", phase_names[Phase], N);
    if constexpr (Phase == 0)
        chain_post(kept_engine[1], &enginefuncs_t::pfnTime, &inplace_Time<1, 1>);
    return 0;
}

// Writes the slot of one kept table: hook n (1 or 2), or nothing for 0.
template <int Phase>
void write_slot(int n) {
    if (DLL_FUNCTIONS *t = kept_dll[Phase])
        t->pfnStartFrame = n == 1 ? &inplace_StartFrame<Phase, 1> : n == 2 ? &inplace_StartFrame<Phase, 2> : nullptr;
    if (enginefuncs_t *t = kept_engine[Phase])
        t->pfnTime = n == 1 ? &inplace_Time<Phase, 1> : n == 2 ? &inplace_Time<Phase, 2> : nullptr;
}

// Keeps the table a getter just filled, with hook 1 in it when asked.
template <typename Table>
void keep_table(int g, Table *table) {
    const Config &c = config();
    if (!c.inplace)
        return;
    const int phase = g == G_API_POST || g == G_API2_POST || g == G_ENGINE_POST ? 1 : 0;
    if constexpr (std::is_same_v<Table, DLL_FUNCTIONS>)
        kept_dll[phase] = table;
    else if constexpr (std::is_same_v<Table, enginefuncs_t>)
        kept_engine[phase] = table;
    else
        return;
    if (phase == 0 && (c.filled || c.chain))
        write_slot<0>(1);
    else if (phase == 1 && c.filled)
        write_slot<1>(1);
}

// fx_slot fill|replace|clear [pre|post]
[[maybe_unused]] void fx_slot(void) {
    std::string what = g_engfuncs.pfnCmd_Argc() > 1 ? g_engfuncs.pfnCmd_Argv(1) : "";
    std::string phase = g_engfuncs.pfnCmd_Argc() > 2 ? g_engfuncs.pfnCmd_Argv(2) : "";
    int n = what == "fill" ? 1 : what == "replace" ? 2 : 0;
    fx_log("fx_slot %s%s%s", what.c_str(), phase.empty() ? "" : " ", phase.c_str());
    if (phase != "post")
        write_slot<0>(n);
    if (phase != "pre")
        write_slot<1>(n);
}

template <int G, typename Table>
int getter_by_pointer(Table *table, int *version) {
    const Config &c = config();
    fx_log("%s(%d)", getter_names[G], version ? *version : -1);
    type_command("getter");
    check_table(G, table);
    int ours = c.own_version[G] ? c.own_version[G] : getter_versions[G];
    if (c.refuses[G] || !table || !version)
        return 0;
    if (*version != ours) {
        *version = ours;
        return 0;
    }
    if (c.whole)
        write_whole(table, G);
    else
        *table = hooks_of<Table>(G);
    keep_table(G, table);
    return 1;
}

template <int G>
int getter_by_value(DLL_FUNCTIONS *table, int version) {
    const Config &c = config();
    fx_log("%s(%d)", getter_names[G], version);
    type_command("getter");
    check_table(G, table);
    int ours = c.own_version[G] ? c.own_version[G] : getter_versions[G];
    if (c.refuses[G] || !table || version != ours)
        return 0;
    *table = hooks_of<DLL_FUNCTIONS>(G);
    keep_table(G, table);
    return 1;
}

// ---- registrations --------------------------------------------------------

[[maybe_unused]] cvar_t fx_var = {const_cast<char *>("fx_var"), const_cast<char *>("1"), FCVAR_EXTDLL, 0, nullptr};
[[maybe_unused]] cvar_t fx_var2 = {const_cast<char *>("fx_var2"), const_cast<char *>("2"), FCVAR_EXTDLL, 0, nullptr};

// Which library holds a function of the table the plug-in was given.
[[maybe_unused]] std::string library_of(void *fn) {
    std::string name = kvtest::library_file_of(fn);
    return name.empty() ? "nowhere" : name;
}

// Names the copy that ran and the value of the plug-in's own record, which
// the host copied rather than handed to the engine.
[[maybe_unused]] void fx_cmd(void) {
    fx_log("fx_cmd in %s; own fx_var=%s", library_of((void *)&fx_cmd).c_str(), fx_var.string);
}

// The own command's and variable's names, kept for the engine's lifetime of
// this copy of the library.
std::string own_cmd_name, own_var_name;
[[maybe_unused]] cvar_t own_var = {nullptr, const_cast<char *>("0"), FCVAR_EXTDLL, 0, nullptr};

// korv acting on this plug-in from inside its own call, as a plug-in that
// replaces itself does.
void korv_on_self(const std::string &action) {
    std::string line = "korv " + action + " " + config().own + "\n";
    g_engfuncs.pfnServerCommand(const_cast<char *>(line.c_str()));
    g_engfuncs.pfnServerExecute();
}

// Tells which build and which copy ran, and the value the host's registered
// copy of the variable holds.
[[maybe_unused]] void own_cmd(void) {
    const char *value = g_engfuncs.pfnCVarGetString(own_var_name.c_str());
    fx_log("%s v%s in %s; %s=%s", own_cmd_name.c_str(), KVP_VERSION, library_of((void *)&own_cmd).c_str(),
           own_var_name.c_str(), value ? value : "null");
    std::string first = g_engfuncs.pfnCmd_Argc() > 1 ? g_engfuncs.pfnCmd_Argv(1) : "";
    std::string second = g_engfuncs.pfnCmd_Argc() > 2 ? g_engfuncs.pfnCmd_Argv(2) : "";
    if (first == "unload" || first == "reload")
        korv_on_self(first);
    else if (first == "hook" && (second == "unload" || second == "reload"))
        hook_action = second;
}

}  // namespace

#ifndef KVP_NO_GIVEFN
KV_EXPORT void KV_WINAPI GiveFnptrsToDll(enginefuncs_t *pengfuncsFromEngine, globalvars_t *) {
    g_engfuncs = *pengfuncsFromEngine;
    have_engine = true;
    const Config &c = config();
    fx_log("GiveFnptrsToDll");
    if (c.whole) {
        fullabi::EngineTable whole;
        memcpy(&whole, pengfuncsFromEngine, sizeof(whole));
        auto auth_id = fullabi::from_slot<fullabi::GetPlayerAuthId_t>(whole.slot[fullabi::kGetPlayerAuthId]);
        edict_t *player = g_engfuncs.pfnPEntityOfEntIndex(1);
        fx_log("GetPlayerAuthId gave %s", auth_id ? auth_id(reinterpret_cast<fullabi::edict_s *>(player)) : "(no slot)");
    }
    if (c.registers) {
        fx_log("AddServerCommand in %s; CVarRegister in %s; Cvar_RegisterVariable in %s; RegUserMsg in %s; "
               "AlertMessage in %s",
               library_of((void *)g_engfuncs.pfnAddServerCommand).c_str(),
               library_of((void *)g_engfuncs.pfnCVarRegister).c_str(),
               library_of((void *)g_engfuncs.pfnCvar_RegisterVariable).c_str(),
               library_of((void *)g_engfuncs.pfnRegUserMsg).c_str(),
               library_of((void *)g_engfuncs.pfnAlertMessage).c_str());
        g_engfuncs.pfnCVarRegister(&fx_var);
        fx_log("RegUserMsg gave %d", g_engfuncs.pfnRegUserMsg("FxMsg", 4));
    }
    if (c.early)
        g_engfuncs.pfnAddServerCommand(const_cast<char *>("fx_early"), fx_early);
    type_command("givefn");
}
// A plug-in of the current SDK, "whole" above, declares its entry with the
// SDK's convention: the host's declaration must be the same.
[[maybe_unused]] const fullabi::GiveFnptrsToDll_t<enginefuncs_t, globalvars_t> sdk_entry = &GiveFnptrsToDll;
#endif

#ifndef KVP_NO_QUERY
KV_EXPORT int Korv_Query(const char *ifvers, plugin_info_t **pPlugInfo) {
    const Config &c = config();
    fx_log("Korv_Query(%s)", ifvers ? ifvers : "null");
    Plugin_info = {c.null_ifvers ? nullptr : c.ifvers.c_str(), "fixture", KVP_VERSION, "2026/01/02", "the tests",
                   "none", "FX", c.loadable, c.unloadable};
    if (c.null_texts)
        Plugin_info.ifvers = Plugin_info.name = Plugin_info.version = Plugin_info.date = Plugin_info.author =
            Plugin_info.url = Plugin_info.logtag = nullptr;
    *pPlugInfo = c.null_info ? nullptr : &Plugin_info;
    type_command("query");
    return c.query_fails ? 0 : 1;
}
#endif

#ifndef KVP_NO_ATTACH
KV_EXPORT int Korv_Attach(PLUG_LOADTIME now, KORV_FUNCTIONS *pFunctionTable, korv_globals_t *pMGlobals) {
    const Config &c = config();
    fx_log("Korv_Attach(%d)", (int)now);
    if (c.attach_refuses)
        return 0;
    gpKorvGlobals = pMGlobals;
    KORV_FUNCTIONS t = {};
    if (c.offered[G_API]) t.pfnGetEntityAPI = getter_by_value<G_API>;
    if (c.offered[G_API_POST]) t.pfnGetEntityAPI_Post = getter_by_value<G_API_POST>;
    if (c.offered[G_API2]) t.pfnGetEntityAPI2 = getter_by_pointer<G_API2, DLL_FUNCTIONS>;
    if (c.offered[G_API2_POST]) t.pfnGetEntityAPI2_Post = getter_by_pointer<G_API2_POST, DLL_FUNCTIONS>;
    if (c.offered[G_NEW]) t.pfnGetNewDLLFunctions = getter_by_pointer<G_NEW, NEW_DLL_FUNCTIONS>;
    if (c.offered[G_NEW_POST]) t.pfnGetNewDLLFunctions_Post = getter_by_pointer<G_NEW_POST, NEW_DLL_FUNCTIONS>;
    if (c.offered[G_ENGINE]) t.pfnGetEngineFunctions = getter_by_pointer<G_ENGINE, enginefuncs_t>;
    if (c.offered[G_ENGINE_POST]) t.pfnGetEngineFunctions_Post = getter_by_pointer<G_ENGINE_POST, enginefuncs_t>;
    *pFunctionTable = t;
    type_command("attach");
    if (c.registers) {
        g_engfuncs.pfnAddServerCommand(const_cast<char *>("fx_cmd"), fx_cmd);
        g_engfuncs.pfnCvar_RegisterVariable(&fx_var2);
    }
    if (c.from == "cmd")
        g_engfuncs.pfnAddServerCommand(const_cast<char *>("fx_self"), fx_self);
    if (c.churn)
        g_engfuncs.pfnAddServerCommand(const_cast<char *>("fx_churn"), fx_churn);
    if (c.inplace)
        g_engfuncs.pfnAddServerCommand(const_cast<char *>("fx_slot"), fx_slot);
    if (!c.own.empty()) {
        own_cmd_name = c.own + "_cmd";
        own_var_name = c.own + "_var";
        own_var.name = const_cast<char *>(own_var_name.c_str());
        g_engfuncs.pfnAddServerCommand(const_cast<char *>(own_cmd_name.c_str()), own_cmd);
        g_engfuncs.pfnCVarRegister(&own_var);
    }
    return 1;
}
#endif

#ifndef KVP_NO_DETACH
KV_EXPORT int Korv_Detach(PLUG_LOADTIME now, PL_UNLOAD_REASON reason) {
    fx_log("Korv_Detach(%d, %d)", (int)now, (int)reason);
    type_command("detach");
    return config().detach_refuses ? 0 : 1;
}
#endif
