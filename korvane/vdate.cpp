// The version banner: product, version, date, author, address and build time.
#include "vdate.h"

const char *COMPILE_TIME = __DATE__ ", " __TIME__;

void korv_show_banner(void (*line)(const char *fmt, ...)) {
    line("%s v%s, %s", VNAME, VVERSION, VDATE);
    line("%s", VAUTHOR);
    line("   %s", VURL);
    line("compiled: %s Eastern", COMPILE_TIME);
}
