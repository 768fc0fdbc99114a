// The stand-in engine's table and driver. The slots the system relies on
// behave as a server's do; every other slot records its call and returns a
// zero of its type (or, on request, a value naming the slot).
#include "stand_engine.h"

#include "c_engine_calls.h"
#include "record_text.h"
#include "test_os.h"

#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>
#include <sstream>
#include <type_traits>

namespace kvtest {

namespace {

StandEngine *current = nullptr;

constexpr int kMaxEdicts = 64;
constexpr int kMaxClients = 8;
edict_t edicts[kMaxEdicts];

// The string table behind globals.pStringBase; offset 0 is the empty text.
constexpr size_t kStringSpace = 1 << 16;
char string_space[kStringSpace];
size_t string_used = 1;

struct EngineCvar {
    cvar_t *record = nullptr;      // the registered record
    std::string value;             // the engine's copy of its text
};
std::map<std::string, EngineCvar> cvars;
cvar_t developer_cvar = {const_cast<char *>("developer"), const_cast<char *>("0"), 0, 0, nullptr};

std::map<std::string, REG_CMD_FN> commands;
std::vector<std::string> cmd_argv;
std::string cmd_args;
int user_msgs = 64;
unsigned rand_state = 12345;

// ---- recording ------------------------------------------------------------

template <typename... A>
void record(const char *slot, A... args) {
    if (!current || !current->calls_file())
        return;
    std::string line = call_text(slot + 3, args...);  // without "pfn"
    fputs(line.c_str(), current->calls_file());
    fflush(current->calls_file());
}

template <typename R>
R tagged(int slot) {
    if (!current || !current->identify())
        return R();
    if constexpr (std::is_pointer_v<R>)
        return reinterpret_cast<R>(static_cast<uintptr_t>(0x10000 + slot * 16));
    else
        return static_cast<R>(slot_tag(slot));
}

// One slot: records the call, then runs the engine's own implementation if
// it has one, else answers with a zero (or the slot's tag).
template <int Idx, auto Slot, auto Impl>
struct EngineSlot;

template <int Idx, typename R, typename... A, R (*enginefuncs_t::*Slot)(A...), auto Impl>
struct EngineSlot<Idx, Slot, Impl> {
    static const char *name;
    static R call(A... args) {
        record(name, args...);
        if constexpr (std::is_void_v<R>) {
            if constexpr (!std::is_same_v<decltype(Impl), std::nullptr_t>)
                Impl(args...);
        } else {
            R r;
            if constexpr (!std::is_same_v<decltype(Impl), std::nullptr_t>)
                r = Impl(args...);
            else
                r = tagged<R>(Idx);
            if (current && current->calls_file())
                current->last_result = result_text(r);
            return r;
        }
    }
};
template <int Idx, typename R, typename... A, R (*enginefuncs_t::*Slot)(A...), auto Impl>
const char *EngineSlot<Idx, Slot, Impl>::name = nullptr;

// ---- the slots a server answers for real ----------------------------------

// -1 for an edict that is not the engine's (a test's own).
int index_of(const edict_t *e) {
    if (!e)
        return 0;
    uintptr_t at = reinterpret_cast<uintptr_t>(e), first = reinterpret_cast<uintptr_t>(edicts);
    if (at < first || at >= first + sizeof(edicts))
        return -1;
    return (int)(e - edicts);
}

EngineCvar *find_cvar(const char *name) {
    auto it = cvars.find(name ? name : "");
    return it == cvars.end() ? nullptr : &it->second;
}

void set_cvar_text(EngineCvar &c, const char *text) {
    c.value = text ? text : "";
    c.record->string = const_cast<char *>(c.value.c_str());
    // strtod reads "inf" and "nan" with every runtime; the Windows one's atof
    // gives 0 for them.
    c.record->value = (float)strtod(c.value.c_str(), nullptr);
}

void impl_CVarRegister(cvar_t *pCvar) {
    if (!pCvar || !pCvar->name || find_cvar(pCvar->name))
        return;
    EngineCvar &c = cvars[pCvar->name];
    c.record = pCvar;
    set_cvar_text(c, pCvar->string);
}

float impl_CVarGetFloat(const char *name) {
    EngineCvar *c = find_cvar(name);
    return c ? c->record->value : 0.0f;
}

const char *impl_CVarGetString(const char *name) {
    EngineCvar *c = find_cvar(name);
    return c ? c->record->string : "";
}

void impl_CVarSetFloat(const char *name, float value) {
    EngineCvar *c = find_cvar(name);
    if (!c)
        return;
    char buf[64];
    snprintf(buf, sizeof(buf), "%g", (double)value);
    set_cvar_text(*c, buf);
    c->record->value = value;
}

void impl_CVarSetString(const char *name, const char *value) {
    if (EngineCvar *c = find_cvar(name))
        set_cvar_text(*c, value);
}

cvar_t *impl_CVarGetPointer(const char *name) {
    EngineCvar *c = find_cvar(name);
    return c ? c->record : nullptr;
}

void impl_Cvar_DirectSet(cvar_t *var, char *value) {
    if (var && var->name)
        impl_CVarSetString(var->name, value);
}

void impl_ServerPrint(const char *msg) {
    if (current)
        current->console_text(msg ? msg : "");
}

void impl_AddServerCommand(char *name, REG_CMD_FN fn) {
    if (name && !commands.count(name))
        commands[name] = fn;
}

// Console text the game or a plug-in queued with ServerCommand; the engine
// runs it at ServerExecute and at the start of each frame, line by line, a
// ';' outside quotes ending a command as a '\n' does.
std::string command_buffer;

void impl_ServerCommand(char *str) {
    if (str)
        command_buffer += str;
}

void impl_ServerExecute(void) {
    // A command may queue more text while the buffer runs; it runs too.
    while (!command_buffer.empty() && current) {
        size_t end = 0;
        bool quoted = false;
        while (end < command_buffer.size() &&
               (quoted || (command_buffer[end] != '\n' && command_buffer[end] != ';'))) {
            if (command_buffer[end] == '"')
                quoted = !quoted;
            ++end;
        }
        std::string line = command_buffer.substr(0, end);
        command_buffer.erase(0, end < command_buffer.size() ? end + 1 : end);
        // The arguments of the command running now must survive the nested one.
        std::vector<std::string> argv = cmd_argv;
        std::string args = cmd_args;
        current->console_command(line);
        cmd_argv = argv;
        cmd_args = args;
    }
}

const char *impl_Cmd_Args(void) { return cmd_args.c_str(); }
const char *impl_Cmd_Argv(int i) { return i >= 0 && i < (int)cmd_argv.size() ? cmd_argv[i].c_str() : ""; }
int impl_Cmd_Argc(void) { return (int)cmd_argv.size(); }

void impl_GetGameDir(char *out) {
    if (out && current)
        strcpy(out, current->gamedir().c_str());
}

std::set<void *> file_buffers;  // given out by LoadFileForMe, not yet freed

// Loads a file of the game directory (or an absolute path). The buffer holds
// exactly the file's bytes: like the engine's, it is not terminated.
byte *impl_LoadFileForMe(char *filename, int *pLength) {
    if (pLength)
        *pLength = 0;
    if (!filename || !current)
        return nullptr;
    std::string path = filename[0] == '/' ? filename : current->gamedir() + "/" + filename;
    FILE *f = fopen(path.c_str(), "rb");
    if (!f)
        return nullptr;
    fseek(f, 0, SEEK_END);
    long size = ftell(f);
    fseek(f, 0, SEEK_SET);
    byte *buf = static_cast<byte *>(malloc(size > 0 ? (size_t)size : 1));
    size_t got = buf ? fread(buf, 1, (size_t)size, f) : 0;
    fclose(f);
    if (pLength)
        *pLength = (int)got;
    if (buf)
        file_buffers.insert(buf);
    return buf;
}

// Frees only what LoadFileForMe gave out, as the engine's own file buffers.
void impl_FreeFile(void *buffer) {
    if (file_buffers.erase(buffer))
        free(buffer);
}

int impl_AllocString(const char *text) {
    if (!text)
        text = "";
    size_t n = strlen(text) + 1;
    if (string_used + n > kStringSpace)
        return 0;
    memcpy(string_space + string_used, text, n);
    int offset = (int)string_used;
    string_used += n;
    return offset;
}

const char *impl_SzFromIndex(int offset) {
    return offset >= 0 && (size_t)offset < kStringSpace ? string_space + offset : "";
}

edict_t *impl_PEntityOfEntIndex(int i) { return i >= 0 && i < kMaxEdicts ? &edicts[i] : nullptr; }
edict_t *impl_PEntityOfEntOffset(int off) { return impl_PEntityOfEntIndex(off / (int)sizeof(edict_t)); }
int impl_EntOffsetOfPEntity(const edict_t *e) { return index_of(e) * (int)sizeof(edict_t); }
int impl_IndexOfEdict(const edict_t *e) { return index_of(e); }
entvars_t *impl_GetVarsOfEnt(edict_t *e) { return e ? &e->v : nullptr; }
edict_t *impl_FindEntityByVars(entvars_t *pev) {
    for (edict_t &e : edicts)
        if (&e.v == pev)
            return &e;
    return nullptr;
}

edict_t *impl_CreateEntity(void) {
    for (int i = kMaxClients + 1; i < kMaxEdicts; ++i) {
        if (edicts[i].free) {
            edicts[i] = edict_t{};
            edicts[i].v.pContainingEntity = &edicts[i];
            edicts[i].serialnumber = i;
            return &edicts[i];
        }
    }
    return nullptr;
}

edict_t *new_named_entity(int className) {
    edict_t *e = impl_CreateEntity();
    if (e)
        e->v.classname = className;
    return e;
}

// As a server spawns one: the loaded library's export of the class name
// initialises it. A host driven in the test process has no library here.
edict_t *impl_CreateNamedEntity(int className) {
    edict_t *e = new_named_entity(className);
    if (e && current && current->library) {
        auto init = reinterpret_cast<ENTITY_FN>(library_symbol(current->library, impl_SzFromIndex(className)));
        if (init)
            init(&e->v);
    }
    return e;
}

void impl_RemoveEntity(edict_t *e) {
    if (e)
        e->free = 1;
}

int impl_NumberOfEntities(void) {
    int n = 0;
    for (edict_t &e : edicts)
        n += !e.free;
    return n;
}

float impl_Time(void) { return current ? current->globals.time : 0.0f; }

int impl_RandomLong(int lo, int hi) {
    rand_state = rand_state * 1103515245u + 12345u;
    if (hi <= lo)
        return lo;
    // In unsigned arithmetic, so that the whole range of int neither
    // overflows nor divides by zero.
    unsigned span = (unsigned)hi - (unsigned)lo + 1u, r = rand_state >> 8;
    return (int)((unsigned)lo + (span ? r % span : r));
}

float impl_RandomFloat(float lo, float hi) {
    rand_state = rand_state * 1103515245u + 12345u;
    return lo + (hi - lo) * (float)((rand_state >> 8) & 0xffff) / 65535.0f;
}

// The engine keeps the name it is given for the life of the process (past
// the static destructors, as a leak check at exit sees it).
std::vector<const char *> &user_msg_names = *new std::vector<const char *>;
int impl_RegUserMsg(const char *name, int) {
    user_msg_names.push_back(name);
    return user_msgs++;
}

int impl_IsDedicatedServer(void) { return 1; }

// A player's id as a server gives it, from the edict's number.
const char *impl_GetPlayerAuthId(edict_t *e) {
    static char id[32];
    snprintf(id, sizeof(id), "STEAM_0:0:%d", e ? e->serialnumber : 0);
    return id;
}

// The client answers at once: its value of a variable the engine knows, or
// what a server answers for one it does not. The answer goes to the game
// as the engine, written in C, calls it.
void impl_QueryClientCvarValue2(const edict_t *player, const char *cvarName, int requestID) {
    if (!current || !current->have_newdll)
        return;
    EngineCvar *c = find_cvar(cvarName);
    kv_c_cvar_value2(&current->newdll, player, requestID, cvarName, c ? c->value.c_str() : "Bad CVAR request");
}

// The three slots with a format: each formats once and records the text.
void eng_ClientCommand(edict_t *pEdict, char *szFmt, ...) {
    char buf[2048];
    va_list ap;
    va_start(ap, szFmt);
    vsnprintf(buf, sizeof(buf), szFmt ? szFmt : "", ap);
    va_end(ap);
    record("pfnClientCommand", pEdict, szFmt, (const char *)buf);
}

const char *alert_name(ALERT_TYPE atype) {
    switch (atype) {
    case at_notice: return "notice";
    case at_console: return "console";
    case at_aiconsole: return "aiconsole";
    case at_warning: return "warning";
    case at_error: return "error";
    case at_logged: return "logged";
    }
    return "unknown";
}

// Writes the log: a logged line as it is; any other alert type is marked
// with its name, so a test can see which type a line came with.
void eng_AlertMessage(ALERT_TYPE atype, char *szFmt, ...) {
    char buf[2048];
    va_list ap;
    va_start(ap, szFmt);
    vsnprintf(buf, sizeof(buf), szFmt ? szFmt : "", ap);
    va_end(ap);
    record("pfnAlertMessage", atype, szFmt, (const char *)buf);
    if (!current)
        return;
    if (atype == at_logged) {
        current->log_text(buf);
    } else {
        std::string line = std::string("(") + alert_name(atype) + ") " + buf;
        current->log_text(line.c_str());
    }
}

void eng_EngineFprintf(FILE *pfile, char *szFmt, ...) {
    char buf[2048];
    va_list ap;
    va_start(ap, szFmt);
    vsnprintf(buf, sizeof(buf), szFmt ? szFmt : "", ap);
    va_end(ap);
    record("pfnEngineFprintf", (void *)pfile, szFmt, (const char *)buf);
    if (pfile)
        fputs(buf, pfile);
}

// Slots with an implementation of their own; the rest answer as stubs.
template <auto Slot>
constexpr auto impl_of = nullptr;
#define KV_IMPL(slot) \
    template <>       \
    constexpr auto impl_of<&enginefuncs_t::pfn##slot> = &impl_##slot;
KV_IMPL(CVarRegister)
KV_IMPL(CVarGetFloat)
KV_IMPL(CVarGetString)
KV_IMPL(CVarSetFloat)
KV_IMPL(CVarSetString)
KV_IMPL(CVarGetPointer)
KV_IMPL(Cvar_DirectSet)
KV_IMPL(ServerPrint)
KV_IMPL(AddServerCommand)
KV_IMPL(ServerCommand)
KV_IMPL(ServerExecute)
KV_IMPL(Cmd_Args)
KV_IMPL(Cmd_Argv)
KV_IMPL(Cmd_Argc)
KV_IMPL(GetGameDir)
KV_IMPL(LoadFileForMe)
KV_IMPL(FreeFile)
KV_IMPL(AllocString)
KV_IMPL(SzFromIndex)
KV_IMPL(PEntityOfEntIndex)
KV_IMPL(PEntityOfEntOffset)
KV_IMPL(EntOffsetOfPEntity)
KV_IMPL(IndexOfEdict)
KV_IMPL(GetVarsOfEnt)
KV_IMPL(FindEntityByVars)
KV_IMPL(CreateEntity)
KV_IMPL(CreateNamedEntity)
KV_IMPL(RemoveEntity)
KV_IMPL(NumberOfEntities)
KV_IMPL(Time)
KV_IMPL(RandomLong)
KV_IMPL(RandomFloat)
KV_IMPL(RegUserMsg)
KV_IMPL(IsDedicatedServer)
KV_IMPL(GetPlayerAuthId)
KV_IMPL(QueryClientCvarValue2)
#undef KV_IMPL

template <>
constexpr auto impl_of<&enginefuncs_t::pfnCvar_RegisterVariable> = &impl_CVarRegister;

template <typename F>
struct is_c_variadic : std::false_type {};
template <typename R, typename... A>
struct is_c_variadic<R (*)(A..., ...)> : std::true_type {};

// The slots with a format get their own functions after the table is filled.
template <int Idx, auto Slot, typename Fn>
void fill_slot(Fn &slot, const char *name) {
    if constexpr (!is_c_variadic<Fn>::value) {
        using S = EngineSlot<Idx, Slot, impl_of<Slot>>;
        S::name = name;
        slot = &S::call;
    } else {
        (void)slot;
        (void)name;
    }
}

// Every slot a real engine offers, the ones the host only passes on included.
void fill_table(enginefuncs_t &t) {
#define KV_ENGINE_FN(idx, slot, name, level, ret, params) fill_slot<idx, &enginefuncs_t::slot>(t.slot, #slot);
#include "sdk/engine_funcs.def"
#define KV_ENGINE_PASS(idx, slot, ret, params) fill_slot<idx, &enginefuncs_t::slot>(t.slot, #slot);
#include "sdk/engine_passthru.def"
}

}  // namespace

int slot_tag(int slot) { return 1000 + slot; }

StandEngine &engine() { return *current; }

StandEngine::StandEngine(const EngineOptions &options) : options_(options) {
    current = this;
    globals = globalvars_t{};
    for (int i = 0; i < kMaxEdicts; ++i) {
        edicts[i] = edict_t{};
        edicts[i].free = i > kMaxClients;  // the world and the client slots exist
        edicts[i].serialnumber = i;
        edicts[i].v.pContainingEntity = &edicts[i];
    }
    globals.pStringBase = string_space;
    globals.maxClients = kMaxClients;
    globals.maxEntities = kMaxEdicts;
    globals.time = 1.0f;

    memset(&funcs, 0, sizeof(funcs));
    fill_table(funcs);
    funcs.pfnClientCommand = eng_ClientCommand;
    funcs.pfnAlertMessage = eng_AlertMessage;
    funcs.pfnEngineFprintf = eng_EngineFprintf;

    impl_CVarRegister(&developer_cvar);
    impl_CVarSetFloat("developer", options.developer);
}

StandEngine::~StandEngine() {
    // The library stays mapped, as a server's game library does until exit.
    current = nullptr;
}

edict_t *StandEngine::edict(int index) { return impl_PEntityOfEntIndex(index); }

void StandEngine::log_text(const char *text) {
    if (options_.log) {
        fputs(text, options_.log);
        fflush(options_.log);
    }
}

void StandEngine::console_text(const char *text) {
    if (options_.console) {
        fputs(text, options_.console);
        fflush(options_.console);
    }
}

// The first library of the process, other than the host, that exports name:
// the engine has no handle of the game library, which the host opened.
void *StandEngine::find_loaded_export(const char *name) { return kvtest::find_loaded_export(name, library); }

template <typename Fn>
static Fn find_export(void *library, const char *name) {
    return reinterpret_cast<Fn>(library_symbol(library, name));
}

bool StandEngine::start(const std::string &host_path) {
    library = open_library(host_path);
    if (!library) {
        fprintf(stderr, "engine: couldn't load %s: %s\n", host_path.c_str(), library_error().c_str());
        return false;
    }
    auto give = find_export<GIVE_ENGINE_FUNCTIONS_FN>(library, "GiveFnptrsToDll");
    if (!give) {
        fprintf(stderr, "engine: %s has no GiveFnptrsToDll\n", host_path.c_str());
        return false;
    }
    if (!call_engine_entry(reinterpret_cast<void *>(give), &funcs, &globals)) {
        fprintf(stderr, "engine: GiveFnptrsToDll of %s left the stack off the engine's calling convention\n",
                host_path.c_str());
        return false;
    }

    if (auto getnew = find_export<GETNEWDLLFUNCTIONS_FN>(library, "GetNewDLLFunctions")) {
        int version = NEWAPI_VERSION;
        have_newdll = getnew(&newdll, &version) != 0;
    }
    if (auto get2 = find_export<GETENTITYAPI2_FN>(library, "GetEntityAPI2")) {
        int version = ENTITY_API_VERSION;
        have_dll = get2(&dll, &version) != 0;
    }
    if (!have_dll) {
        if (auto get1 = find_export<GETENTITYAPI_FN>(library, "GetEntityAPI"))
            have_dll = get1(&dll, ENTITY_API_VERSION) != 0;
    }
    if (!have_dll) {
        // A real server stops here; we go on, so that a host's start-up can be
        // seen on its own.
        fprintf(stderr, "engine: %s gave no DLL_FUNCTIONS\n", host_path.c_str());
        return true;
    }
    if (dll.pfnGameInit)
        dll.pfnGameInit();
    return true;
}

// Splits a console line as the engine does: blanks separate, quotes group.
// The argument text (rest) is what follows the command's name and the one
// blank that ends it, so that further blanks before the first argument
// stay in it, as an engine hands them on.
static std::vector<std::string> tokenize(const std::string &line, std::string *rest) {
    std::vector<std::string> out;
    size_t i = 0;
    rest->clear();
    while (i < line.size()) {
        if (out.size() == 1)
            *rest = line.substr(i + 1);
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
            ++i;
        if (i >= line.size())
            break;
        std::string tok;
        if (line[i] == '"') {
            ++i;
            while (i < line.size() && line[i] != '"')
                tok += line[i++];
            if (i < line.size())
                ++i;
        } else {
            while (i < line.size() && line[i] != ' ' && line[i] != '\t')
                tok += line[i++];
        }
        out.push_back(tok);
    }
    return out;
}

void StandEngine::console_command(const std::string &line) {
    if (options_.echo)
        console_text(("] " + line + "\n").c_str());
    std::string rest;
    std::vector<std::string> argv = tokenize(line, &rest);
    if (argv.empty())
        return;
    auto it = commands.find(argv[0]);
    if (it != commands.end()) {
        cmd_argv = argv;
        cmd_args = rest;
        it->second();
        cmd_argv.clear();
        cmd_args.clear();
        return;
    }
    if (EngineCvar *c = find_cvar(argv[0].c_str())) {
        if (argv.size() > 1)
            set_cvar_text(*c, argv[1].c_str());
        else
            console_text(("\"" + argv[0] + "\" is \"" + c->value + "\"\n").c_str());
        return;
    }
    console_text(("Unknown command: " + argv[0] + "\n").c_str());
}

bool StandEngine::step(const std::string &line) {
    std::string rest;
    std::vector<std::string> words = tokenize(line, &rest);
    if (words.empty())
        return true;
    const std::string &what = words[0];
    if (what == "cmd") {
        console_command(rest);
    } else if (what == "frame") {
        int n = words.size() > 1 ? atoi(words[1].c_str()) : 1;
        for (int i = 0; i < n; ++i) {
            impl_ServerExecute();
            globals.time += 0.1f;
            if (dll.pfnStartFrame)
                dll.pfnStartFrame();
        }
    } else if (what == "map") {
        if (dll.pfnServerDeactivate)
            dll.pfnServerDeactivate();
        globals.mapname = impl_AllocString(words.size() > 1 ? words[1].c_str() : "");
        if (dll.pfnServerActivate)
            dll.pfnServerActivate(edicts, kMaxEdicts, kMaxClients);
    } else if (what == "connect") {
        if (next_client_ > kMaxClients)
            return true;
        edict_t *client = &edicts[next_client_++];
        client->v.netname = impl_AllocString(words.size() > 1 ? words[1].c_str() : "player");
        char reject[128] = "";
        qboolean ok = dll.pfnClientConnect
                          ? dll.pfnClientConnect(client, words.size() > 1 ? words[1].c_str() : "player",
                                                 words.size() > 2 ? words[2].c_str() : "127.0.0.1", reject)
                          : 1;
        if (ok) {
            if (dll.pfnClientPutInServer)
                dll.pfnClientPutInServer(client);
        } else {
            console_text(("Client rejected: " + std::string(reject) + "\n").c_str());
        }
    } else if (what == "entity") {
        const char *name = words.size() > 1 ? words[1].c_str() : "";
        auto fn = find_export<ENTITY_FN>(library, name);
        if (!fn) {
            console_text(("No entity export: " + std::string(name) + "\n").c_str());
            return true;
        }
        entvars_t *pev = nullptr;
        if (words.size() < 3 || words[2] != "null") {
            edict_t *e = new_named_entity(impl_AllocString(name));
            pev = e ? &e->v : nullptr;
        }
        fn(pev);
    } else if (what == "factory") {
        // Asks the library's CreateInterface for an interface, as an engine
        // asks a factory, and shows what came back.
        auto fn = find_export<CREATEINTERFACE_FN>(library, "CreateInterface");
        if (!fn) {
            console_text("No CreateInterface export\n");
            return true;
        }
        const char *name = words.size() > 1 ? words[1].c_str() : "";
        int retcode = -1;
        void *iface = fn(name, &retcode);
        std::string got = iface ? quoted(static_cast<const char *>(iface)) : "null";
        console_text(("CreateInterface(" + quoted(name) + ") = " + got + ", retcode " + std::to_string(retcode) +
                      "\n").c_str());
    } else if (what == "baseline") {
        // As the engine calls it for a player's baseline: vectors as C passes them.
        const float mins[3] = {-16, -16, -36}, maxs[3] = {16, 16, 36};
        if (have_dll)
            kv_c_create_baseline(&dll, 1, 1, &edicts[1], 2, mins, maxs);
    } else if (what == "engcall") {
        // Makes the game library call one engine slot, with known arguments,
        // through the table it was given.
        auto fn = reinterpret_cast<const char *(*)(int, const char **)>(find_loaded_export("kv_call_engine"));
        if (!fn) {
            console_text("No game library with kv_call_engine\n");
            return true;
        }
        fn(words.size() > 1 ? atoi(words[1].c_str()) : 0, nullptr);
    } else if (what == "globals") {
        // Whether the game library holds the engine's own globals record.
        auto fn = reinterpret_cast<globalvars_t *(*)(void)>(find_loaded_export("kv_game_globals"));
        console_text(!fn ? "No game library with kv_game_globals\n"
                         : fn() == &globals ? "game globals: the engine's\n"
                                            : "game globals: another record\n");
    } else if (what == "quit") {
        if (have_newdll && newdll.pfnGameShutdown)
            newdll.pfnGameShutdown();
        return false;
    } else {
        fprintf(stderr, "engine: unknown step: %s\n", line.c_str());
        return false;
    }
    return true;
}

}  // namespace kvtest
