// The engine functions that plug-ins reach in place of the engine's own
// registration calls, and the one engine handler of every plug-in command.
// The engine is only ever given the host's copies: a plug-in's library may
// close while the engine still holds what was registered.
#include <cinttypes>
#include <cstdint>
#include <cstring>

#include "korvane.h"
#include "log_korv.h"
#include "mlist.h"
#include "mreg.h"
#include "plugin_calls.h"

namespace {

// The index of the listed plug-in whose library holds memptr, 0 when none
// does; what is registered is kept either way.
int owner_of(void *memptr, const char *what, const char *name) {
    MPlugin *owner = Plugins ? Plugins->find_memloc(memptr) : nullptr;
    if (owner)
        return owner->index;
    if (korv_errno != ME_OSNOTSUP)
        KORV_ERROR("Failed to find memloc for %s '%s'", what, name);
    return 0;
}

}  // namespace

void korv_AddServerCommand(char *cmd_name, REG_CMD_FN function) {
    if (!cmd_name) {
        KORV_ERROR("Refused to register a plugin command without a name");
        korv_errno = ME_ARGUMENT;
        return;
    }
    KORV_DEBUG(4, "called: korv_AddServerCommand; cmd_name=%s, function=%" PRIuPTR, cmd_name,
               (uintptr_t)function);
    int plugid = owner_of((void *)function, "regcmd", cmd_name);

    MRegFunc *f = RegFuncs->find(cmd_name);
    if (!f) {
        f = RegFuncs->add(cmd_name);
        if (!f)
            return;
        g_engfuncs.pfnAddServerCommand(f->name, korv_command_handler);
    }
    f->pfnFunc = function;
    f->status = RG_VALID;
    f->plugid = plugid;
}

void korv_CVarRegister(cvar_t *pCvar) {
    if (!pCvar || !pCvar->name) {
        KORV_ERROR("Refused to register a plugin cvar without a name");
        korv_errno = ME_ARGUMENT;
        return;
    }
    KORV_DEBUG(4, "called: korv_CVarRegister; name=%s", pCvar->name);
    int plugid = owner_of((void *)pCvar, "regcvar", pCvar->name);

    MRegCvar *c = RegCvars->find(pCvar->name);
    if (!c) {
        c = RegCvars->add(pCvar->name);
        if (!c)
            return;
    }
    // An entry whose value could not be copied before was never registered
    // with the engine; it is, once the copy is made.
    if (!c->string_copy) {
        if (!c->set(pCvar))
            return;
        g_engfuncs.pfnCVarRegister(&c->data);
    }
    c->status = RG_VALID;
    c->plugid = plugid;
}

int korv_RegUserMsg(const char *pszName, int iSize) {
    if (!pszName) {
        KORV_ERROR("Refused to register a user message without a name");
        korv_errno = ME_ARGUMENT;
        return 0;
    }
    char *name = strdup(pszName);
    if (!name) {
        KORV_ERROR("Couldn't malloc for registering user message '%s'", pszName);
        korv_errno = ME_NOMEM;
        return 0;
    }
    return g_engfuncs.pfnRegUserMsg(name, iSize);
}

void korv_command_handler(void) {
    const char *arg0 = g_engfuncs.pfnCmd_Argv(0);
    const char *args = g_engfuncs.pfnCmd_Args();
    KORV_DEBUG(5, "called: korv_command_handler; arg0=%s args='%s'", arg0 ? arg0 : "", args ? args : "");
    if (!arg0) {
        KORV_ERROR("Null command name in korv_command_handler() ??");
        return;
    }
    MRegFunc *f = RegFuncs->find(arg0);
    if (!f) {
        KORV_ERROR("Couldn't find registered plugin command: %s", arg0);
        return;
    }
    // The command may unload its own plug-in; its library outlives the call.
    const PluginCall in_plugin;
    if (!f->call())
        KORV_CONS("[korvane: command '%s' unavailable; plugin unloaded]", arg0);
}
