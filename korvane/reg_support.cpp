// The engine functions that plug-ins reach in place of the engine's own
// registration calls.
#include "korvane.h"
#include "mreg.h"

void korv_AddServerCommand(char *cmd_name, REG_CMD_FN function) {
    g_engfuncs.pfnAddServerCommand(cmd_name, function);
}

void korv_CVarRegister(cvar_t *pCvar) { g_engfuncs.pfnCVarRegister(pCvar); }

int korv_RegUserMsg(const char *pszName, int iSize) { return g_engfuncs.pfnRegUserMsg(pszName, iSize); }
