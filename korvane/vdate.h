// The host's version data, shown at start-up and by "korv version".
#ifndef KORVANE_VDATE_H
#define KORVANE_VDATE_H

#define VNAME "Korvane"
#define VVERSION "0.99.0"
#define VDATE "2001/02/04"
#define VAUTHOR "by the Korvane developers"
#define VURL "no public web address"

// The version resource of the Windows library reads the texts above.
#ifndef RC_INVOKED
extern const char *COMPILE_TIME;

// Writes the four banner lines through the given log form.
void korv_show_banner(void (*line)(const char *fmt, ...));
#endif

#endif
