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

// Placeholders until the plug-in life cycle is in place.
MPlugin *MPluginList::find(int) { korv_errno = ME_NOTFOUND; return nullptr; }
MPlugin *MPluginList::find(const char *) { korv_errno = ME_NOTFOUND; return nullptr; }
MPlugin *MPluginList::find_memloc(void *) { korv_errno = ME_NOTFOUND; return nullptr; }
MPlugin *MPluginList::find_match(const char *) { korv_errno = ME_NOTFOUND; return nullptr; }
MPlugin *MPluginList::add(MPlugin *) { korv_errno = ME_MAXREACHED; return nullptr; }
mBOOL MPluginList::load(void) { return mTRUE; }
mBOOL MPluginList::refresh(PLUG_LOADTIME) { return mTRUE; }
void MPluginList::unpause_all(void) {}
const char *MPlugin::str_loadable(STR_LOADTIME) { return info ? "unknown" : " -"; }
