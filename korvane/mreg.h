// Registries of the console commands and variables that plug-ins register.
#ifndef KORVANE_MREG_H
#define KORVANE_MREG_H

#include "osdep.h"
#include "sdk/sdk_types.h"
#include "types_korv.h"

#define REG_SLOTS 512

typedef enum { RG_INVALID = 0, RG_VALID } REG_STATUS;

class MRegFunc {
public:
    int index = 0;
    char *name = nullptr;  // the host's copy, which the engine holds: never freed
    REG_CMD_FN pfnFunc = nullptr;
    int plugid = 0;  // the owner's index, 0 when none was found
    REG_STATUS status = RG_INVALID;

    // Runs the plug-in's function unless its library is gone; false
    // (ME_BADREQ, ME_ARGUMENT, ME_BADMEMPTR) when it was not run.
    mBOOL call(void);
};

class MRegFuncList {
public:
    MRegFunc flist[REG_SLOTS];
    int size = REG_SLOTS;
    int endlist = 0;  // entries used; they are never removed or reordered
    MRegFuncList();

    MRegFunc *find(const char *findname);
    MRegFunc *add(const char *addname);
    // The commands of an unloaded plug-in: they stay listed, and answer that
    // the plug-in is gone until the name is registered again.
    void disable(int plugin_id);
    // The commands with no known owner whose function lies in a library
    // about to close: where the platform cannot name an address's library,
    // no command has an owner, and another library can later be mapped
    // where the closed one was.
    void disable_library(DLHANDLE handle);
    void show(void);
    void show(int plugin_id);
};

class MRegCvar {
public:
    int index = 0;
    cvar_t data = {};  // the host's copy: what the engine registers and updates
    int plugid = 0;
    REG_STATUS status = RG_INVALID;
    // The host's copy of the plug-in's text. The engine puts a text of its
    // own in data.string at registration; this one is kept, never freed.
    char *string_copy = nullptr;

    // Takes the plug-in's record's value into the host's copy.
    mBOOL set(cvar_t *src);
};

class MRegCvarList {
public:
    MRegCvar clist[REG_SLOTS];
    int size = REG_SLOTS;
    int endlist = 0;
    MRegCvarList();

    MRegCvar *find(const char *findname);
    MRegCvar *add(const char *addname);
    // The variables of an unloaded plug-in: the engine keeps using the host's
    // copies, which no longer have an owner.
    void disable(int plugin_id);
    void show(void);
    void show(int plugin_id);
};

extern MRegFuncList *RegFuncs;
extern MRegCvarList *RegCvars;

// The host's functions in g_plugin_engfuncs.
void korv_AddServerCommand(char *cmd_name, REG_CMD_FN function);
void korv_CVarRegister(cvar_t *pCvar);
int korv_RegUserMsg(const char *pszName, int iSize);
// The engine's handler of every plug-in command.
void korv_command_handler(void);

#endif
