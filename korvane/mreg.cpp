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
