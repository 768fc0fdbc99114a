// The console command korv.
#ifndef KORVANE_COMMANDS_KORV_H
#define KORVANE_COMMANDS_KORV_H

void svr_korv(void);
void cmd_korv_usage(void);
void cmd_korv_version(void);

#endif
