// The stand-in game library: exports what a game's server library exports,
// records every call it receives and calls back into the engine as a game
// does. Build options select the variants that fail in each way an engine
// can meet:
//   KVG_NO_GIVEFN         no GiveFnptrsToDll
//   KVG_NO_API2           no GetEntityAPI2 (bound through GetEntityAPI)
//   KVG_NO_GETTERS        none of the three table getters
//   KVG_NO_NEWDLL         no GetNewDLLFunctions
//   KVG_API2_REFUSE=N     GetEntityAPI2 refuses and writes N back
//   KVG_NEWDLL_REFUSE=N   GetNewDLLFunctions refuses and writes N back
//   KVG_ONLY_API1         GetEntityAPI alone (no GetEntityAPI2, no
//                         GetNewDLLFunctions)
//   KVG_API1_REFUSE       GetEntityAPI alone, and it refuses
//   KVG_NO_FACTORY        no CreateInterface
//   KVG_FULL_ABI          built as a game of the current SDK sees the
//                         interface (full_abi.h): copies all 159 engine
//                         slots, fills all 5 slots of NEW_DLL_FUNCTIONS and
//                         takes CreateBaseline's vectors as its own vector
//                         class; kv_call_engine calls engine slots 90
//                         (RandomLong(-5, 5)), 143 (GetPlayerAuthId) and 156
//                         (QueryClientCvarValue2) through its own copy
//
// kv_game_globals() gives the globals record the library was handed.
//
// Calls are appended to the file named by KV_GAME_RECORD, one per line.
//
// kv_call_engine(slot, &sent) makes the library call one slot of the engine
// table it was given, with known arguments (known_args.h); it returns the
// result as text and sets sent to the call as sent, in the record notation.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <type_traits>

#include <string>
#include <tuple>
#include <utility>

#include "full_abi.h"
#include "known_args.h"
#include "record_text.h"
#include "sdk/sdk_tables.h"


#if defined(KVG_ONLY_API1) || defined(KVG_API1_REFUSE)
#define KVG_NO_API2
#define KVG_NO_NEWDLL
#endif

namespace {

enginefuncs_t engfuncs;
globalvars_t *gpGlobals = nullptr;
FILE *record_file = nullptr;

cvar_t game_cvar = {const_cast<char *>("hl_stand"), const_cast<char *>("1"), 0, 0, nullptr};

// The record file is looked for once: a call that records nothing should
// cost what a game's empty entry point costs (the routing benchmark's
// direct call).
bool record_open(void) {
    static bool looked = false;
    if (!record_file && !looked) {
        looked = true;
        const char *path = getenv("KV_GAME_RECORD");
        if (path && *path)
            record_file = fopen(path, "a");
    }
    return record_file != nullptr;
}

void record_line(const std::string &line) {
    if (!record_open())
        return;
    fputs(line.c_str(), record_file);
    fflush(record_file);
}

template <typename... A>
void record(const char *name, A... args) {
    if (record_open())
        record_line(kvtest::call_text(name, args...));
}

// The value a slot returns: each slot its own, so a test can tell whose
// result reached the engine.
template <typename R>
R game_result(int idx) {
    if constexpr (std::is_pointer_v<R>)
        return nullptr;
    else
        return static_cast<R>(2000 + idx);
}

void cmd_stand(void) { record("hl_stand_cmd", engfuncs.pfnCmd_Argc()); }

// Entry points that do more than record.
void game_init(void) {
    engfuncs.pfnCVarRegister(&game_cvar);
    engfuncs.pfnAddServerCommand(const_cast<char *>("hl_stand_cmd"), cmd_stand);
    engfuncs.pfnAlertMessage(at_logged, const_cast<char *>("stand-in game: init %d%% done\n"), 50);
}

qboolean client_connect(edict_t *, const char *name, const char *, char *reject) {
    if (name && strcmp(name, "reject") == 0) {
        strcpy(reject, "stand-in game says no");
        return 0;
    }
    return 1;
}

const char *game_description(void) { return "Stand-in Deathmatch"; }
char find_texture_type(char *) { return 'C'; }

template <auto Slot>
constexpr auto impl_of = nullptr;
template <>
constexpr auto impl_of<&DLL_FUNCTIONS::pfnGameInit> = &game_init;
template <>
constexpr auto impl_of<&DLL_FUNCTIONS::pfnClientConnect> = &client_connect;
template <>
constexpr auto impl_of<&DLL_FUNCTIONS::pfnGetGameDescription> = &game_description;
template <>
constexpr auto impl_of<&DLL_FUNCTIONS::pfnPM_FindTextureType> = &find_texture_type;

template <int Idx, auto Slot, auto Impl>
struct GameSlot;

template <int Idx, typename Table, typename R, typename... A, R (*Table::*Slot)(A...), auto Impl>
struct GameSlot<Idx, Slot, Impl> {
    static const char *name;
    static R call(A... args) {
        record(name, args...);
        if constexpr (!std::is_same_v<decltype(Impl), std::nullptr_t>)
            return Impl(args...);
        else if constexpr (!std::is_void_v<R>)
            return game_result<R>(Idx);
    }
};
template <int Idx, typename Table, typename R, typename... A, R (*Table::*Slot)(A...), auto Impl>
const char *GameSlot<Idx, Slot, Impl>::name = nullptr;

template <int Idx, auto Slot, typename Fn>
void fill_slot(Fn &slot, const char *name) {
    using S = GameSlot<Idx, Slot, impl_of<Slot>>;
    S::name = name;
    slot = &S::call;
}

#ifdef KVG_FULL_ABI
fullabi::EngineTable full_engine;

kvtest::KnownArgs known_full;

Vector recorded(const fullabi::Vector &v) { return Vector(v.x, v.y, v.z); }

void full_create_baseline(int player, int eindex, void *baseline, fullabi::edict_s *entity, int playermodelindex,
                          fullabi::Vector player_mins, fullabi::Vector player_maxs) {
    record("CreateBaseline", player, eindex, baseline, reinterpret_cast<edict_t *>(entity), playermodelindex,
           recorded(player_mins), recorded(player_maxs));
}

void full_cvar_value(const fullabi::edict_s *pEnt, const char *value) {
    record("CvarValue", reinterpret_cast<const edict_t *>(pEnt), value);
}

void full_cvar_value2(const fullabi::edict_s *pEnt, int requestID, const char *cvarName, const char *value) {
    record("CvarValue2", reinterpret_cast<const edict_t *>(pEnt), requestID, cvarName, value);
}
#endif

[[maybe_unused]] DLL_FUNCTIONS make_dll_table() {
    DLL_FUNCTIONS t = {};
#define KV_GAME_FN(idx, slot, name, level, ret, params) fill_slot<idx, &DLL_FUNCTIONS::slot>(t.slot, #name);
#include "sdk/game_funcs.def"
#ifdef KVG_FULL_ABI
    fullabi::slot_t own = fullabi::to_slot(&full_create_baseline);
    memcpy(reinterpret_cast<char *>(&t) + fullabi::kCreateBaseline * sizeof(own), &own, sizeof(own));
#endif
    return t;
}

[[maybe_unused]] NEW_DLL_FUNCTIONS make_newdll_table() {
    NEW_DLL_FUNCTIONS t = {};
#define KV_NEWGAME_FN(idx, slot, name, level, ret, params) \
    fill_slot<idx, &NEW_DLL_FUNCTIONS::slot>(t.slot, #name);
#include "sdk/newgame_funcs.def"
    return t;
}

// A table getter: null table refused; another version refused (written back
// through a pointer); otherwise the whole table copied.
template <typename Table>
[[maybe_unused]] int give_table(Table *out, int *version, int ours, Table (*make)()) {
    if (!out)
        return 0;
    if (*version != ours) {
        *version = ours;
        return 0;
    }
    *out = make();
    return 1;
}

}  // namespace

namespace {
[[maybe_unused]] void take_engine(const enginefuncs_t *pengfuncsFromEngine, globalvars_t *pGlobals) {
    engfuncs = *pengfuncsFromEngine;
    gpGlobals = pGlobals;
    record("GiveFnptrsToDll", gpGlobals != nullptr);
}
}  // namespace

#if defined(KVG_FULL_ABI)
// Declared as a game of the current SDK declares it, with its records and
// its convention, so that the host must call it the way the engine does.
KV_EXPORT void KVT_ENTRY_CALL GiveFnptrsToDll(fullabi::EngineTable *pengfuncsFromEngine,
                                              fullabi::globalvars_s *pGlobals) {
    full_engine = *pengfuncsFromEngine;
    take_engine(reinterpret_cast<enginefuncs_t *>(pengfuncsFromEngine), reinterpret_cast<globalvars_t *>(pGlobals));
}
[[maybe_unused]] const fullabi::GiveFnptrsToDll_t<fullabi::EngineTable, fullabi::globalvars_s> sdk_entry =
    &GiveFnptrsToDll;
#elif !defined(KVG_NO_GIVEFN)
KV_EXPORT void KV_WINAPI GiveFnptrsToDll(enginefuncs_t *pengfuncsFromEngine, globalvars_t *pGlobals) {
    take_engine(pengfuncsFromEngine, pGlobals);
}
#endif

KV_EXPORT globalvars_t *kv_game_globals(void) { return gpGlobals; }

#ifndef KVG_NO_GETTERS

#ifndef KVG_NO_API2
KV_EXPORT int GetEntityAPI2(DLL_FUNCTIONS *pFunctionTable, int *interfaceVersion) {
    record("GetEntityAPI2", *interfaceVersion);
#ifdef KVG_API2_REFUSE
    *interfaceVersion = KVG_API2_REFUSE;
    (void)pFunctionTable;
    return 0;
#else
    return give_table(pFunctionTable, interfaceVersion, ENTITY_API_VERSION, make_dll_table);
#endif
}
#endif

KV_EXPORT int GetEntityAPI(DLL_FUNCTIONS *pFunctionTable, int interfaceVersion) {
    record("GetEntityAPI", interfaceVersion);
#ifdef KVG_API1_REFUSE
    (void)pFunctionTable;
    return 0;
#endif
    return give_table(pFunctionTable, &interfaceVersion, ENTITY_API_VERSION, make_dll_table);
}

#ifndef KVG_NO_NEWDLL
KV_EXPORT int GetNewDLLFunctions(NEW_DLL_FUNCTIONS *pFunctionTable, int *interfaceVersion) {
    record("GetNewDLLFunctions", *interfaceVersion);
#ifdef KVG_NEWDLL_REFUSE
    *interfaceVersion = KVG_NEWDLL_REFUSE;
    (void)pFunctionTable;
    return 0;
#elif defined(KVG_FULL_ABI)
    if (!pFunctionTable || *interfaceVersion != NEWAPI_VERSION)
        return give_table(pFunctionTable, interfaceVersion, NEWAPI_VERSION, make_newdll_table);
    NEW_DLL_FUNCTIONS routed = make_newdll_table();
    fullabi::NewTable whole = {};
    memcpy(whole.slot, &routed, KV_NEWGAME_ROUTED * sizeof(fullabi::slot_t));
    whole.slot[fullabi::kCvarValue] = fullabi::to_slot(&full_cvar_value);
    whole.slot[fullabi::kCvarValue2] = fullabi::to_slot(&full_cvar_value2);
    memcpy(pFunctionTable, &whole, sizeof(whole));
    return 1;
#else
    return give_table(pFunctionTable, interfaceVersion, NEWAPI_VERSION, make_newdll_table);
#endif
}
#endif

#endif  // KVG_NO_GETTERS

// ---- calling the engine by slot -------------------------------------------

namespace {

kvtest::KnownArgs known;
std::string last_sent, last_got;

template <int Idx, auto Slot>
struct EngineCall;

template <int Idx, typename R, typename... A, R (*enginefuncs_t::*Slot)(A...)>
struct EngineCall<Idx, Slot> {
    static void run(const char *name) { run_with(name, std::index_sequence_for<A...>{}); }

    template <size_t... I>
    static void run_with(const char *name, std::index_sequence<I...>) {
        std::tuple<A...> args{kvtest::known_arg<A>(known, Idx, (int)I)...};
        last_sent = kvtest::call_text(name, std::get<I>(args)...);
        last_sent.pop_back();  // the line break
        if constexpr (std::is_void_v<R>) {
            (engfuncs.*Slot)(std::get<I>(args)...);
            last_got.clear();
        } else {
            last_got = kvtest::result_text((engfuncs.*Slot)(std::get<I>(args)...));
        }
    }
};

// The slots with a format get a format with a conversion and a percent sign;
// the file of EngineFprintf is null, so the engine writes nowhere.
template <int Idx, typename F>
void call_text_slot(const char *name, void (*fn)(F, char *, ...), F first) {
    char fmt[] = "kv %s %d%%\n";
    char word[16];
    snprintf(word, sizeof(word), "s%d", Idx);
    last_sent = kvtest::call_text(name, first, (const char *)fmt, (const char *)word, Idx);
    last_sent.pop_back();
    fn(first, fmt, word, Idx);
    last_got.clear();
}

template <int Idx, auto Slot>
void call_engine_slot(const char *name) {
    if constexpr (kvtest::same_slot<Slot, &enginefuncs_t::pfnClientCommand>::value)
        call_text_slot<Idx>(name, engfuncs.pfnClientCommand, kvtest::known_arg<edict_t *>(known, Idx, 0));
    else if constexpr (kvtest::same_slot<Slot, &enginefuncs_t::pfnAlertMessage>::value)
        call_text_slot<Idx>(name, engfuncs.pfnAlertMessage, at_console);
    else if constexpr (kvtest::same_slot<Slot, &enginefuncs_t::pfnEngineFprintf>::value)
        call_text_slot<Idx>(name, engfuncs.pfnEngineFprintf, (FILE *)nullptr);
    else
        EngineCall<Idx, Slot>::run(name);
}

}  // namespace

#ifdef KVG_FULL_ABI
namespace {

// The slots this game calls through its own declarations and its own copy
// of the engine's table, with values of its own; false for any other slot.
bool call_own_declaration(int slot) {
    switch (slot) {
    case fullabi::kRandomLong: {
        last_sent = "RandomLong(-5, 5)";
        auto fn = fullabi::from_slot<fullabi::RandomLong_t>(full_engine.slot[fullabi::kRandomLong]);
        last_got = std::to_string(fn(-5, 5));
        return true;
    }
    case fullabi::kGetPlayerAuthId: {
        edict_t *e = kvtest::known_arg<edict_t *>(known_full, slot, 0);
        last_sent = kvtest::call_text("GetPlayerAuthId", e);
        last_sent.pop_back();
        auto fn = fullabi::from_slot<fullabi::GetPlayerAuthId_t>(full_engine.slot[fullabi::kGetPlayerAuthId]);
        last_got = kvtest::quoted(fn(reinterpret_cast<fullabi::edict_s *>(e)));
        return true;
    }
    case fullabi::kQueryClientCvarValue2: {
        edict_t *e = kvtest::known_arg<edict_t *>(known_full, slot, 0);
        last_sent = kvtest::call_text("QueryClientCvarValue2", e, "developer", 7);
        last_sent.pop_back();
        auto fn =
            fullabi::from_slot<fullabi::QueryClientCvarValue2_t>(full_engine.slot[fullabi::kQueryClientCvarValue2]);
        fn(reinterpret_cast<fullabi::edict_s *>(e), "developer", 7);
        return true;
    }
    }
    return false;
}

}  // namespace
#endif

KV_EXPORT const char *kv_call_engine(int slot, const char **sent) {
    last_sent = last_got = "";
#ifdef KVG_FULL_ABI
    if (!call_own_declaration(slot))
#endif
        switch (slot) {
#define KV_ENGINE_FN(idx, slot, name, level, ret, params) \
    case idx: call_engine_slot<idx, &enginefuncs_t::slot>(#slot + 3); break;
#include "sdk/engine_funcs.def"
        default: return nullptr;
        }
    record_line("kv_call_engine: " + last_sent + (last_got.empty() ? "" : " = " + last_got) + "\n");
    if (sent)
        *sent = last_sent.c_str();
    return last_got.c_str();
}

// A few entity functions, as a game library exports them for the engine (and
// not weapon_aug, which this game lacks). The class name is read as a game
// reads it, through the engine's string base.
static void entity_called(const char *name, entvars_t *pev) {
    if (pev)
        record(name, gpGlobals->pStringBase + pev->classname, pev->pContainingEntity);
    else
        record(name, pev);
}
KV_EXPORT void weapon_ak47(entvars_t *pev) { entity_called("weapon_ak47", pev); }
KV_EXPORT void info_player_start(entvars_t *pev) { entity_called("info_player_start", pev); }
KV_EXPORT void worldspawn(entvars_t *pev) { entity_called("worldspawn", pev); }

// The interface factory: every name is found, and the interface is a text
// naming it, so that the engine can tell whose pointer came back.
#ifndef KVG_NO_FACTORY
KV_EXPORT void *CreateInterface(const char *pName, int *pReturnCode) {
    static char interface_text[128];
    record("CreateInterface", pName);
    snprintf(interface_text, sizeof(interface_text), "stand-in interface %s", pName ? pName : "");
    if (pReturnCode)
        *pReturnCode = 0;
    return interface_text;
}
#endif

KV_EXPORT void GetChaseOrigin(entvars_t *pev) { entity_called("GetChaseOrigin", pev); }
