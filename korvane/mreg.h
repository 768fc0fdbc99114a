// Registries of the console commands and variables that plug-ins register.
#ifndef KORVANE_MREG_H
#define KORVANE_MREG_H

#include "sdk/sdk_types.h"
#include "types_korv.h"

#define REG_SLOTS 512

typedef enum { RG_INVALID = 0, RG_VALID } REG_STATUS;

class MRegFunc {
public:
    int index = 0;
    char *name = nullptr;
    REG_CMD_FN pfnFunc = nullptr;
    int plugid = 0;
    REG_STATUS status = RG_INVALID;
};

class MRegFuncList {
public:
    MRegFunc flist[REG_SLOTS];
    int size = REG_SLOTS;
    int endlist = 0;
    MRegFuncList();
    // The commands of an unloaded plug-in: they stay listed, and answer that
    // the plug-in is gone until the name is registered again.
    void disable(int plugin_id);
};

class MRegCvar {
public:
    int index = 0;
    cvar_t data = {};
    int plugid = 0;
    REG_STATUS status = RG_INVALID;
};

class MRegCvarList {
public:
    MRegCvar clist[REG_SLOTS];
    int size = REG_SLOTS;
    int endlist = 0;
    MRegCvarList();
    // The variables of an unloaded plug-in: the engine keeps using the host's
    // copies, which no longer have an owner.
    void disable(int plugin_id);
};

extern MRegFuncList *RegFuncs;
extern MRegCvarList *RegCvars;

// The host's functions in g_plugin_engfuncs.
void korv_AddServerCommand(char *cmd_name, REG_CMD_FN function);
void korv_CVarRegister(cvar_t *pCvar);
int korv_RegUserMsg(const char *pszName, int iSize);

#endif
