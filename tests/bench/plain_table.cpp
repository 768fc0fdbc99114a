// The plain routing tables: for every routed slot of the three interfaces a
// wrapper that runs the plain walk (plain_walk.h). Built as the host's own
// objects are, in a unit of its own, so that a wrapper here and the host's
// wrapper of the same slot differ only in how they route.
#include "plain_table.h"

#include <cstdarg>
#include <cstdio>
#include <type_traits>

#include "api_info.h"
#include "plain_walk.h"

using kvtest::PlainEngine;
using kvtest::PlainGame;
using kvtest::PlainNewGame;

namespace {

// The information table a row belongs to.
const dllapi_info_t &info_table(api_info_t dllapi_info_t::*) { return dllapi_info; }
const newapi_info_t &info_table(api_info_t newapi_info_t::*) { return newapi_info; }
const engine_info_t &info_table(api_info_t engine_info_t::*) { return engine_info; }

// The engine admits a client unless the game library or a hook says no;
// every other slot's default is zero of its result.
template <auto Slot, typename V>
constexpr V plain_default = V();
template <>
constexpr qboolean plain_default<&DLL_FUNCTIONS::pfnClientConnect, qboolean> = TRUE;

// The wrapper of one slot, its signature derived from the member pointer.
template <typename Api, typename F, F Slot, auto Info>
struct Plain;
template <typename Api, typename Table, typename R, typename... A, R (*Table::*Slot)(A...), auto Info>
struct Plain<Api, R (*Table::*)(A...), Slot, Info> {
    using V = std::conditional_t<std::is_void_v<R>, int, R>;
    static R call(A... args) {
        return kvtest::plain_walk<Api, Slot, R, A...>(info_table(Info).*Info, plain_default<Slot, V>, args...);
    }
};

// The three slots with a format: formatted once, cut to 1023 characters, and
// walked with "%s" and the text, as the host routes them.
template <typename Api, typename Table, typename First, void (*Table::*Slot)(First, char *, ...), auto Info>
struct Plain<Api, void (*Table::*)(First, char *, ...), Slot, Info> {
    static void call(First first, char *szFmt, ...) {
        char buf[1024];
        va_list ap;
        va_start(ap, szFmt);
        vsnprintf(buf, sizeof(buf), szFmt ? szFmt : "", ap);
        va_end(ap);
        kvtest::plain_walk<Api, Slot, void, First, char *, char *>(info_table(Info).*Info, 0, first,
                                                                    const_cast<char *>("%s"), buf);
    }
};

#define KV_PLAIN(api, table, info, slot) &Plain<api, decltype(&table::slot), &table::slot, &info::slot>::call,

}  // namespace

// The slots after the routed ones, which the host passes through, are
// never called here: they stay empty.
DLL_FUNCTIONS plain_dll = {
#define KV_GAME_FN(idx, slot, name, level, ret, params) KV_PLAIN(PlainGame, DLL_FUNCTIONS, dllapi_info_t, slot)
#include "sdk/game_funcs.def"
};

NEW_DLL_FUNCTIONS plain_newdll = {
#define KV_NEWGAME_FN(idx, slot, name, level, ret, params) \
    KV_PLAIN(PlainNewGame, NEW_DLL_FUNCTIONS, newapi_info_t, slot)
#include "sdk/newgame_funcs.def"
#define KV_NEWGAME_PASS(idx, slot, ret, params) nullptr,
#include "sdk/newgame_passthru.def"
};

enginefuncs_t plain_engfuncs = {
#define KV_ENGINE_FN(idx, slot, name, level, ret, params) KV_PLAIN(PlainEngine, enginefuncs_t, engine_info_t, slot)
#include "sdk/engine_funcs.def"
#define KV_ENGINE_PASS(idx, slot, ret, params) nullptr,
#include "sdk/engine_passthru.def"
};
