// The plug-in list.
#include "mlist.h"

#include <cstring>

#include "sdk_util.h"

MPluginList *Plugins = nullptr;

MPluginList::MPluginList(const char *ifile) : size(PLUGIN_SLOTS), endlist(0) {
    safe_snprintf(inifile, sizeof(inifile), "%s", ifile);
    memset(plist, 0, sizeof(plist));
    for (int i = 0; i < size; i++)
        plist[i].index = i + 1;
}

korv_globals_t PublicKorvGlobals;
