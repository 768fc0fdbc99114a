// Registries of plug-in commands and variables.
#include "mreg.h"

#include "korvane.h"

MRegFuncList::MRegFuncList() {
    for (int i = 0; i < size; i++)
        flist[i].index = i + 1;
}

MRegCvarList::MRegCvarList() {
    for (int i = 0; i < size; i++)
        clist[i].index = i + 1;
}

void MRegFuncList::disable(int plugin_id) {
    for (MRegFunc &f : flist) {
        if (f.plugid == plugin_id)
            f.status = RG_INVALID;
    }
}

void MRegCvarList::disable(int plugin_id) {
    for (MRegCvar &c : clist) {
        if (c.plugid == plugin_id) {
            c.status = RG_INVALID;
            c.plugid = 0;
        }
    }
}
