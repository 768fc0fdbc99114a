// Engine interface routing: the wrappers of the 141 routed slots of
// enginefuncs_t and the table korv_engfuncs that holds them.
#include "engine_api.h"

#include <cstdarg>
#include <cstdio>

#include "routing.h"

using routing::EngineApi;
using routing::Routed;

namespace {

// The three slots with a format: the game's text is formatted once, cut to
// 1023 characters, and every hook and the engine receive it as the one
// argument of "%s", so a percent sign in it is never read as a format.
template <auto Slot, auto Info, typename First>
void route_text(First first, const char *szFmt, va_list ap) {
    char buf[1024];
    vsnprintf(buf, sizeof(buf), szFmt ? szFmt : "", ap);
    routing::route<EngineApi, Slot, Info, void>(first, const_cast<char *>("%s"), buf);
}

void engClientCommand(edict_t *pEdict, char *szFmt, ...) {
    va_list ap;
    va_start(ap, szFmt);
    route_text<&enginefuncs_t::pfnClientCommand, &engine_info_t::pfnClientCommand>(pEdict, szFmt, ap);
    va_end(ap);
}

void AlertMessage(ALERT_TYPE atype, char *szFmt, ...) {
    va_list ap;
    va_start(ap, szFmt);
    route_text<&enginefuncs_t::pfnAlertMessage, &engine_info_t::pfnAlertMessage>(atype, szFmt, ap);
    va_end(ap);
}

void EngineFprintf(FILE *pfile, char *szFmt, ...) {
    va_list ap;
    va_start(ap, szFmt);
    route_text<&enginefuncs_t::pfnEngineFprintf, &engine_info_t::pfnEngineFprintf>(pfile, szFmt, ap);
    va_end(ap);
}

// The wrapper of a slot: the routing template, unless the slot has a format.
template <auto Slot, auto Info>
constexpr auto engine_wrapper = &Routed<EngineApi, Slot, Info>::call;
template <>
constexpr auto engine_wrapper<&enginefuncs_t::pfnClientCommand, &engine_info_t::pfnClientCommand> =
    &engClientCommand;
template <>
constexpr auto engine_wrapper<&enginefuncs_t::pfnAlertMessage, &engine_info_t::pfnAlertMessage> = &AlertMessage;
template <>
constexpr auto engine_wrapper<&enginefuncs_t::pfnEngineFprintf, &engine_info_t::pfnEngineFprintf> =
    &EngineFprintf;

}  // namespace

// The slots after the routed ones stay empty until the engine's own fill
// them (korv_pass_engine_slots).
enginefuncs_t korv_engfuncs = {
#define KV_ENGINE_FN(idx, slot, name, level, ret, params) engine_wrapper<&enginefuncs_t::slot, &engine_info_t::slot>,
#include "sdk/engine_funcs.def"
#define KV_ENGINE_PASS(idx, slot, ret, params) nullptr,
#include "sdk/engine_passthru.def"
};

void korv_pass_engine_slots(const enginefuncs_t *engine) {
#define KV_ENGINE_PASS(idx, slot, ret, params) korv_engfuncs.slot = engine->slot;
#include "sdk/engine_passthru.def"
}
