// The table of known games and the host's record of the real game library.
#ifndef KORVANE_GAME_SUPPORT_H
#define KORVANE_GAME_SUPPORT_H

#include "osdep.h"
#include "sdk/sdk_tables.h"
#include "types_korv.h"

typedef struct {
    const char *name;      // game directory name, compared exactly
    const char *linux_so;  // server library on Linux
    const char *win_dll;   // server library on Windows
    const char *desc;
} game_modinfo_t;

extern const game_modinfo_t known_games[];

typedef struct {
    char name[255];       // last component of the game directory
    const char *desc;
    char gamedir[255];
    char pathname[255];   // full path of the game library
    const char *file;     // the library's file name
    DLHANDLE handle;
    DLL_FUNCTIONS *dllapi_table;
    NEW_DLL_FUNCTIONS *newapi_table;
} gamedll_t;

extern gamedll_t GameDLL KV_OWN;

mBOOL lookup_game(gamedll_t *gamedll);

#endif
