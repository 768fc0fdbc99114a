// The engine interface hooks after the call, their table
// korv_engfuncs_post, and the getter that hands it to the host.
#include <cstdio>

#include "trace_hooks.h"

using trace::EngineApi;
using trace::Post;
using trace::call_result;
using trace::shown;

#define KV_ENGINE_TEXT(slot, params, ...) KV_TRACE_TEXT(Post, &enginefuncs_t::slot, params, __VA_ARGS__)

KV_ENGINE_TEXT(pfnCmd_Args, (void), "returning %s", shown(call_result<const char *>()));
KV_ENGINE_TEXT(pfnCmd_Argv, (int), "returning %s", shown(call_result<const char *>()));
KV_ENGINE_TEXT(pfnCmd_Argc, (void), "returning %d", call_result<int>());
KV_ENGINE_TEXT(pfnRandomLong, (int, int), "returning %d", call_result<int>());
KV_ENGINE_TEXT(pfnRandomFloat, (float, float), "returning %f", (double)call_result<float>());
// The function has no result: the text is what the engine wrote into the
// caller's buffer.
KV_ENGINE_TEXT(pfnGetGameDir, (char *szGetGameDir), "returning %s", shown(szGetGameDir));
KV_ENGINE_TEXT(pfnInfoKeyValue, (char *, char *), "returning %s", shown(call_result<char *>()));

namespace {

// The slots with a format: none of their arguments is read.
void engClientCommand_Post(edict_t *, char *, ...) {
    trace::trace_call<EngineApi, Post>(engine_info.pfnClientCommand, [] { return ""; });
}

void AlertMessage_Post(ALERT_TYPE, char *, ...) {
    trace::trace_call<EngineApi, Post>(engine_info.pfnAlertMessage, [] { return ""; });
}

void EngineFprintf_Post(FILE *, char *, ...) {
    trace::trace_call<EngineApi, Post>(engine_info.pfnEngineFprintf, [] { return ""; });
}

template <auto Slot, auto Info>
constexpr auto engine_hook = &trace::Hook<EngineApi, Post, Slot, Info>::call;
template <>
constexpr auto engine_hook<&enginefuncs_t::pfnClientCommand, &engine_info_t::pfnClientCommand> =
    &engClientCommand_Post;
template <>
constexpr auto engine_hook<&enginefuncs_t::pfnAlertMessage, &engine_info_t::pfnAlertMessage> = &AlertMessage_Post;
template <>
constexpr auto engine_hook<&enginefuncs_t::pfnEngineFprintf, &engine_info_t::pfnEngineFprintf> =
    &EngineFprintf_Post;

}  // namespace

enginefuncs_t korv_engfuncs_post = {
#define KV_ENGINE_FN(idx, slot, name, level, ret, params) engine_hook<&enginefuncs_t::slot, &engine_info_t::slot>,
#include "sdk/engine_funcs.def"
#define KV_ENGINE_PASS(idx, slot, ret, params) nullptr,  // passed through by the host, never hooked
#include "sdk/engine_passthru.def"
};

KV_EXPORT int GetEngineFunctions_Post(enginefuncs_t *pengfuncsFromEngine, int *interfaceVersion) {
    return trace::give_table("GetEngineFunctions_Post", "pengfuncsFromEngine", pengfuncsFromEngine,
                             interfaceVersion, ENGINE_API_VERSION, korv_engfuncs_post);
}
