// The console command korv.
#ifndef KORVANE_COMMANDS_KORV_H
#define KORVANE_COMMANDS_KORV_H

// The action of a subcommand that names plug-ins. Any int is a value, so
// that a value outside the list is still one to report.
typedef enum : int {
    PC_NULL = 0,
    PC_PAUSE,
    PC_UNPAUSE,
    PC_UNLOAD,
    PC_RELOAD,
    PC_RETRY,
    PC_INFO,
    PC_CLEAR,
    PC_FORCE_UNLOAD,
} PLUG_CMD;

void svr_korv(void);
void cmd_korv_usage(void);
void cmd_korv_version(void);
void cmd_korv_refresh(void);
void cmd_korv_pluginlist(void);
void cmd_korv_cmdlist(void);
void cmd_korv_cvarlist(void);
void cmd_korv_load(void);
void cmd_doplug(PLUG_CMD pcmd);

#endif
