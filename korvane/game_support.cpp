// Recognising the running game by its directory name.
#include "game_support.h"

#include <cstdio>

#include "log_korv.h"
#include "sdk_util.h"

// Turns the name of the running game's directory into the path of its server library.
// korv_load_gamedll first fills name and gamedir in GameDLL, then lookup_game searches known_games
// and adds desc, file and pathname, from which the library is opened.
gamedll_t GameDLL;

// Rows are keyed by directory name alone, so library names may repeat, as mp_i386.so does. The
// null row must stay last, since it ends the search.
const game_modinfo_t known_games[] = {
    {"valve", "hl_i386.so", "hl.dll", "Half-Life Deathmatch"},
    {"tfc", "tfc_i386.so", "tfc.dll", "Team Fortress Classic"},
    {"cstrike", "cs_i386.so", "mp.dll", "Counter-Strike"},
    {"gearbox", "opfor_i386.so", "opfor.dll", "Opposing Force"},
    {"action", "mp_i386.so", "mp.dll", "Action Half-Life"},
    {"arg", "arg_i386.so", "hl.dll", "Arg!"},
    {"bot", "bot_i386.so", "bot.dll", "Bot"},
    {"dod", "dod_i386.so", "hl.dll", "Day of Defeat"},
    {"firearms", "fa_i386.so", "firearms.dll", "Firearms"},
    {"freeze", "mp_i386.so", "mp.dll", "Freeze"},
    {"frontline", "front_i386.so", "frontline.dll", "Frontline Force"},
    {"gangstawars", "gansta_i386.so", "hl.dll", "GangstaWars"},
    {"goldeneye", "golden_i386.so", "mp.dll", "Goldeneye"},
    {"oz", "mp_i386.so", "mp.dll", "Oz Deathmatch"},
    {"phineas", "phineas_i386.so", "phineas.dll", "Phineas Bot"},
    {"si", "si_i386.so", "si.dll", "Science & Industry"},
    {"svencoop", "hl_i386.so", "hl.dll", "Sven Coop"},
    {"swarm", "swarm_i386.so", "swarm.dll", "Swarm"},
    {"wasteland", "whl_linux.so", "hl.dll", "Wasteland"},
    {"wizwars", "mp_i386.so", "hl.dll", "Wizard Wars"},
    {nullptr, nullptr, nullptr, nullptr},
};

mBOOL lookup_game(gamedll_t *gamedll) {
    for (const game_modinfo_t *row = known_games; row->name; ++row) {
        if (!FStrEq(gamedll->name, row->name))
            continue;
        gamedll->desc = row->desc;
        // file and desc point into the table's constant strings and are not to be freed.
        gamedll->file = OS_GAME_LIBRARY_COLUMN(row);
        // On Linux, gamedir "/srv/cstrike" gives "/srv/cstrike/dlls/cs_i386.so".
        safe_snprintf(gamedll->pathname, sizeof(gamedll->pathname), "%s/dlls/%s", gamedll->gamedir,
                      gamedll->file);
        KORV_LOG("Recognized game '%s'; using dllfile '%s'", gamedll->name, gamedll->file);
        return mTRUE;
    }
    // Without a matching row the record stays as the caller filled it.
    korv_errno = ME_NOTFOUND;
    return mFALSE;
}
