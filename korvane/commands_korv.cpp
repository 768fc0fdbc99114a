// The console command korv and its subcommands.
#include "commands_korv.h"

#include "korvane.h"
#include "log_korv.h"
#include "sdk_util.h"
#include "vdate.h"

void svr_korv(void) {
    const char *cmd = g_engfuncs.pfnCmd_Argv(1);
    if (!cmd)
        cmd = "";
    if (FStrEq(cmd, "version")) {
        cmd_korv_version();
        return;
    }
    KORV_CONS("Unrecognized korv command: %s", cmd);
    cmd_korv_usage();
}

void cmd_korv_usage(void) {
    KORV_CONS("usage: korv <command> [<arguments>]");
    KORV_CONS("valid commands are:");
    KORV_CONS("   version          - display korvane version info");
    KORV_CONS("   refresh          - load/unload any new/deleted/updated plugins");
    KORV_CONS("   list             - list plugins currently loaded");
    KORV_CONS("   cmds             - list console cmds registered by plugins");
    KORV_CONS("   cvars            - list cvars registered by plugins");
    KORV_CONS("   pause <plugin>   - pause a loaded, running plugin");
    KORV_CONS("   unpause <plugin> - unpause a previously paused plugin");
    KORV_CONS("   unload <plugin>  - unload a loaded plugin");
    KORV_CONS("   force_unload <plugin>  - forcibly unload a loaded plugin");
    KORV_CONS("   reload <plugin>  - unload a plugin and load it again");
    KORV_CONS("   retry <plugin>   - retry a plugin that previously failed to load, etc");
    KORV_CONS("   clear <plugin>   - clear a failed plugin from the list");
    KORV_CONS("   info <plugin>    - show all information about a plugin");
}

void cmd_korv_version(void) { korv_show_banner(KORV_CONS); }
