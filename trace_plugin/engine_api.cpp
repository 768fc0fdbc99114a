// The engine interface hooks before the call, their table korv_engfuncs,
// and the getter that hands it to the host.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "trace_hooks.h"

using trace::EngineApi;
using trace::Pre;
using trace::netname_of;
using trace::shown;
using trace::string_of;

// Fixes the phase and the table, leaving the slot, its parameters and the format. The parameter
// list must stay in parentheses, or its commas would split it into several macro arguments.
#define KV_ENGINE_TEXT(slot, params, ...) KV_TRACE_TEXT(Pre, &enginefuncs_t::slot, params, __VA_ARGS__)

KV_ENGINE_TEXT(pfnPrecacheModel, (char *s), "model=%s", shown(s));
KV_ENGINE_TEXT(pfnPrecacheSound, (char *s), "sound=%s", shown(s));
KV_ENGINE_TEXT(pfnSetModel, (edict_t *, const char *m), "model=%s", shown(m));
KV_ENGINE_TEXT(pfnModelIndex, (const char *m), "model=%s", shown(m));
KV_ENGINE_TEXT(pfnModelFrames, (int modelIndex), "index=%d", modelIndex);
KV_ENGINE_TEXT(pfnChangeLevel, (char *s1, char *s2), "s1=%s, s2=%s", shown(s1), shown(s2));
// The null test comes first because the class name is read through the pointer.
KV_ENGINE_TEXT(pfnRemoveEntity, (edict_t *e), "name=%s", e ? string_of(e->v.classname) : "(null)");
// The class name arrives as an integer string handle, not a pointer, so string_of has to turn it
// into text.
KV_ENGINE_TEXT(pfnCreateNamedEntity, (int className), "name=%s", string_of(className));
KV_ENGINE_TEXT(pfnEmitSound, (edict_t *, int, const char *sample, float, float, int, int), "sample=%s",
               shown(sample));
KV_ENGINE_TEXT(pfnEmitAmbientSound, (edict_t *, float *, const char *samp, float, float, int, int), "sample=%s",
               shown(samp));
KV_ENGINE_TEXT(pfnServerCommand, (char *str), "cmd=%s", shown(str));
// The test guards the read of the name member; the name itself still goes through shown.
KV_ENGINE_TEXT(pfnCVarRegister, (cvar_t *pCvar), "cvar=%s", pCvar ? shown(pCvar->name) : "(null)");
KV_ENGINE_TEXT(pfnCVarGetFloat, (const char *szVarName), "cvar=%s", shown(szVarName));
KV_ENGINE_TEXT(pfnCVarGetString, (const char *szVarName), "cvar=%s", shown(szVarName));
// %f prints six decimals, so setting a variable to 0.5 shows val=0.500000.
KV_ENGINE_TEXT(pfnCVarSetFloat, (const char *szVarName, float flValue), "cvar=%s, val=%f", shown(szVarName),
               (double)flValue);
KV_ENGINE_TEXT(pfnCVarSetString, (const char *szVarName, const char *szValue), "cvar=%s, val=%s", shown(szVarName),
               shown(szValue));
KV_ENGINE_TEXT(pfnAllocString, (const char *szValue), "string=%s", shown(szValue));
KV_ENGINE_TEXT(pfnRegUserMsg, (const char *pszName, int iSize), "msg=%s, size=%d", shown(pszName), iSize);
KV_ENGINE_TEXT(pfnFunctionFromName, (const char *pName), "name=%s", shown(pName));
KV_ENGINE_TEXT(pfnClientPrintf, (edict_t *, PRINT_TYPE, const char *szMsg), "msg=%s", shown(szMsg));
// Despite its name, argc is the index of the argument asked for: a request for the command word
// prints argc=0.
KV_ENGINE_TEXT(pfnCmd_Argv, (int argc), "argc=%d", argc);
KV_ENGINE_TEXT(pfnRandomLong, (int lLow, int lHigh), "low=%d, high=%d", lLow, lHigh);
KV_ENGINE_TEXT(pfnRandomFloat, (float flLow, float flHigh), "low=%f, high=%f", (double)flLow, (double)flHigh);
KV_ENGINE_TEXT(pfnLoadFileForMe, (char *filename, int *), "file=%s", shown(filename));
KV_ENGINE_TEXT(pfnEndSection, (const char *pszSectionName), "section=%s", shown(pszSectionName));
// The integer pointer receives the comparison's outcome, which does not exist yet before the call,
// so it is left unnamed.
KV_ENGINE_TEXT(pfnCompareFileTime, (char *filename1, char *filename2, int *), "file1=%s, file2=%s",
               shown(filename1), shown(filename2));
KV_ENGINE_TEXT(pfnCvar_RegisterVariable, (cvar_t *variable), "cvar=%s", variable ? shown(variable->name) : "(null)");
KV_ENGINE_TEXT(pfnCreateFakeClient, (const char *netname), "name=%s", shown(netname));
// Shows the key that is looked up; the value found is traced by the Post hook.
KV_ENGINE_TEXT(pfnInfoKeyValue, (char *, char *key), "key=%s", shown(key));
KV_ENGINE_TEXT(pfnSetKeyValue, (char *, char *key, char *value), "key=%s, value=%s", shown(key), shown(value));
KV_ENGINE_TEXT(pfnSetClientKeyValue, (int clientIndex, char *, char *key, char *value),
               "index=%d, key=%s, value=%s", clientIndex, shown(key), shown(value));
KV_ENGINE_TEXT(pfnIsMapValid, (char *filename), "map=%s", shown(filename));
KV_ENGINE_TEXT(pfnPrecacheGeneric, (char *s), "name=%s", shown(s));
KV_ENGINE_TEXT(pfnCVarGetPointer, (const char *szVarName), "cvar=%s", shown(szVarName));
KV_ENGINE_TEXT(pfnInfo_RemoveKey, (char *, const char *key), "key=%s", shown(key));
KV_ENGINE_TEXT(pfnGetPhysicsKeyValue, (const edict_t *, const char *key), "key=%s", shown(key));
KV_ENGINE_TEXT(pfnSetPhysicsKeyValue, (const edict_t *, const char *key, const char *value), "key=%s, value=%s",
               shown(key), shown(value));
KV_ENGINE_TEXT(pfnPrecacheEvent, (int, const char *psz), "event=%s", shown(psz));
KV_ENGINE_TEXT(pfnDeltaSetField, (delta_s *, const char *fieldname), "field=%s", shown(fieldname));
KV_ENGINE_TEXT(pfnDeltaUnsetField, (delta_s *, const char *fieldname), "field=%s", shown(fieldname));
// Unlike pfnCVarSetString, this line names the variable but not the new value.
KV_ENGINE_TEXT(pfnCvar_DirectSet, (cvar_t *var, char *), "cvar=%s", var ? shown(var->name) : "(null)");
KV_ENGINE_TEXT(pfnForceUnmodified, (FORCE_TYPE, float *, float *, const char *filename), "file=%s",
               shown(filename));
// The two integer pointers are outputs that the engine has not filled at this point.
KV_ENGINE_TEXT(pfnGetPlayerStats, (const edict_t *pClient, int *, int *), "name=%s", netname_of(pClient));
KV_ENGINE_TEXT(pfnAddServerCommand, (char *cmd_name, REG_CMD_FN), "cmd=%s", shown(cmd_name));

namespace {

// The client command's text, formatted on every call, without the one
// newline that usually ends it.
void engClientCommand(edict_t *, char *szFmt, ...) {
    char buf[1024];
    va_list ap;
    va_start(ap, szFmt);
    // A null format is replaced by an empty one, since vsnprintf needs a valid string. Text beyond
    // 1023 characters is cut, and the buffer is still terminated.
    vsnprintf(buf, sizeof(buf), szFmt ? szFmt : "", ap);
    va_end(ap);
    size_t len = strlen(buf);
    // The length test keeps an empty text from indexing before the buffer. One newline goes at
    // most: "kill\n" becomes "kill", while "kill\n\n" keeps its first.
    if (len > 0 && buf[len - 1] == '\n')
        buf[len - 1] = '\0';
    // The lambda borrows buf by reference, so it must not be kept beyond this call. The text goes
    // in as a %s argument, so percent signs left in it are not expanded again.
    trace::trace_call<EngineApi, Pre>(engine_info.pfnClientCommand, [&] { return UTIL_VarArgs("cmd='%s'", buf); });
}

// Under the host these receive "%s" and its finished text; neither is read.
void AlertMessage(ALERT_TYPE, char *, ...) {
    trace::trace_call<EngineApi, Pre>(engine_info.pfnAlertMessage, [] { return ""; });
}

void EngineFprintf(FILE *, char *, ...) {
    trace::trace_call<EngineApi, Pre>(engine_info.pfnEngineFprintf, [] { return ""; });
}

// Picks the function for each table entry: the generic Hook unless a specialization below matches.
// The three slots with C variadic arguments get handwritten functions, because such arguments have
// no types that a template could deduce and pass on.
template <auto Slot, auto Info>
constexpr auto engine_hook = &trace::Hook<EngineApi, Pre, Slot, Info>::call;
// A specialization applies when both the slot and the info member match; with another info member
// the table would fall back to the generic Hook. These must also stay above the table, whose
// expansion instantiates engine_hook.
template <>
constexpr auto engine_hook<&enginefuncs_t::pfnClientCommand, &engine_info_t::pfnClientCommand> = &engClientCommand;
template <>
constexpr auto engine_hook<&enginefuncs_t::pfnAlertMessage, &engine_info_t::pfnAlertMessage> = &AlertMessage;
template <>
constexpr auto engine_hook<&enginefuncs_t::pfnEngineFprintf, &engine_info_t::pfnEngineFprintf> = &EngineFprintf;

}  // namespace

// Filled by position, hooked slots first and null ones after, so both lists together must follow
// the member order of enginefuncs_t. The compiler checks each hook against its slot's pointer
// type, which is why the handwritten functions repeat the exact signatures.
enginefuncs_t korv_engfuncs = {
#define KV_ENGINE_FN(idx, slot, name, level, ret, params) engine_hook<&enginefuncs_t::slot, &engine_info_t::slot>,
#include "sdk/engine_funcs.def"
#define KV_ENGINE_PASS(idx, slot, ret, params) nullptr,  // passed through by the host, never hooked
#include "sdk/engine_passthru.def"
};

// The parameter name suggests a source, and in GiveFnptrsToDll the same name is one. Here it is
// the table to be filled, passed in the same place as pFunctionTable in the game getters.
KV_EXPORT int GetEngineFunctions(enginefuncs_t *pengfuncsFromEngine, int *interfaceVersion) {
    return trace::give_table("GetEngineFunctions", "pengfuncsFromEngine", pengfuncsFromEngine, interfaceVersion,
                             ENGINE_API_VERSION, korv_engfuncs);
}
