// The host's list of plug-in records: 50 fixed slots.
#ifndef KORVANE_MLIST_H
#define KORVANE_MLIST_H

#include "mplugin.h"

#define PLUGIN_SLOTS 50

class MPluginList {
public:
    char inifile[KV_PATH_MAX];
    MPlugin plist[PLUGIN_SLOTS];
    int size;
    MWatched<int> endlist;  // highest slot number ever used; only grows

    explicit MPluginList(const char *ifile);

    MPlugin *find(int pindex);
    MPlugin *find(const char *findpath);
    // The record whose library is the same file, however either path is
    // spelled (links, "./", doubled slashes): the loader would hand both one
    // library, whose unload would disable the other's registrations.
    MPlugin *find_same_file(const char *findpath);
    MPlugin *find_memloc(void *memptr);
    // The one record above PL_EMPTY whose desc, file or plug-in name begins
    // with prefix, case ignored; null (ME_NOTFOUND, ME_NOTUNIQ) otherwise.
    MPlugin *find_match(const char *prefix);
    MPlugin *add(MPlugin *padd);

    // Read korvane.ini into the empty list at start-up.
    mBOOL ini_startup(void);
    // Read it again, marking each listed plug-in for load, reload or keep.
    mBOOL ini_refresh(void);
    // korv load: args is the command's whole argument text.
    mBOOL cmd_addload(const char *args);

    mBOOL load(void);
    // A refresh asked for while the start-up load or another refresh goes
    // through the list runs once that has finished.
    mBOOL refresh(PLUG_LOADTIME now);
    void unpause_all(void);
    // The table of listed plug-ins on the console (korv list).
    void show(void);

private:
    // One re-read of korvane.ini and the pass over the list that carries it out.
    mBOOL update(PLUG_LOADTIME now);
    void run_asked_refresh(void);
};

extern MPluginList *Plugins KV_OWN;

// The one shared record of the routed call in progress.
extern korv_globals_t PublicKorvGlobals KV_OWN;

#endif
