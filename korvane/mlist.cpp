// The plug-in list.
#include "mlist.h"

#include <cctype>
#include <cstdint>
#include <cstring>

#include "log_korv.h"
#include "osdep.h"
#include "sdk_util.h"

MPluginList *Plugins = nullptr;

MPluginList::MPluginList(const char *ifile) : size(PLUGIN_SLOTS), endlist(0) {
    safe_snprintf(inifile, sizeof(inifile), "%s", ifile);
    memset(plist, 0, sizeof(plist));
    for (int i = 0; i < size; i++)
        plist[i].index = i + 1;
}

korv_globals_t PublicKorvGlobals;

namespace {

// The first n characters of text equal prefix, case ignored; a null text
// never matches.
bool prefix_matches(const char *text, const char *prefix, size_t n) {
    if (!text)
        return false;
    for (size_t i = 0; i < n; i++) {
        unsigned char a = (unsigned char)text[i], b = (unsigned char)prefix[i];
        if (tolower(a) != tolower(b))
            return false;
        if (!a)
            return false;
    }
    return true;
}

// The place in to's texts that file has in from's, or null when file points
// elsewhere.
char *file_in(const MPlugin &from, MPlugin &to, const char *file) {
    uintptr_t at = (uintptr_t)file;
    uintptr_t name = (uintptr_t)from.filename, path = (uintptr_t)from.pathname;
    if (at >= name && at < name + sizeof(from.filename))
        return to.filename + (at - name);
    if (at >= path && at < path + sizeof(from.pathname))
        return to.pathname + (at - path);
    return nullptr;
}

}  // namespace

MPlugin *MPluginList::find(int pindex) {
    if (pindex < 1 || pindex > size || plist[pindex - 1].status == PL_EMPTY) {
        korv_errno = ME_NOTFOUND;
        return nullptr;
    }
    return &plist[pindex - 1];
}

MPlugin *MPluginList::find(const char *findpath) {
    for (int i = 0; findpath && i < endlist; i++) {
        if (plist[i].status != PL_EMPTY && strcmp(plist[i].pathname, findpath) == 0)
            return &plist[i];
    }
    korv_errno = ME_NOTFOUND;
    return nullptr;
}

MPlugin *MPluginList::find_memloc(void *memptr) {
    const char *path = DLFNAME(memptr);
    if (!path)
        return nullptr;
    return find(path);
}

MPlugin *MPluginList::find_match(const char *prefix) {
    if (!prefix) {
        korv_errno = ME_NOTFOUND;
        return nullptr;
    }
    size_t n = strlen(prefix);
    MPlugin *found = nullptr;
    for (int i = 0; i < endlist; i++) {
        MPlugin *p = &plist[i];
        if (p->status == PL_EMPTY)
            continue;
        if (!prefix_matches(p->desc, prefix, n) && !prefix_matches(p->file, prefix, n) &&
            !(p->info && prefix_matches(p->info->name, prefix, n)))
            continue;
        if (found) {
            korv_errno = ME_NOTUNIQ;
            return nullptr;
        }
        found = p;
    }
    if (!found)
        korv_errno = ME_NOTFOUND;
    return found;
}

MPlugin *MPluginList::add(MPlugin *padd) {
    int slot = 1;
    while (slot <= endlist && plist[slot - 1].status != PL_EMPTY)
        slot++;
    if (slot > size) {
        KORV_ERROR("Couldn't add plugin '%s' to list; reached max plugins (%d)", plugin_text(padd->file), size);
        korv_errno = ME_MAXREACHED;
        return nullptr;
    }
    if (slot == endlist + 1)
        endlist++;

    MPlugin *p = &plist[slot - 1];
    int index = p->index;
    memset(p, 0, sizeof(*p));
    p->index = index;
    safe_snprintf(p->filename, sizeof(p->filename), "%s", padd->filename);
    safe_snprintf(p->desc, sizeof(p->desc), "%s", padd->desc);
    safe_snprintf(p->pathname, sizeof(p->pathname), "%s", padd->pathname);
    p->file = file_in(*padd, *p, padd->file);
    if (!p->file) {
        char *slash = strrchr(p->filename, '/');
        p->file = slash ? slash + 1 : p->filename;
    }
    p->source = padd->source;
    p->status = padd->status;
    return p;
}

// Placeholders until the plug-in life cycle is in place.
mBOOL MPluginList::load(void) { return mTRUE; }
mBOOL MPluginList::refresh(PLUG_LOADTIME) { return mTRUE; }
void MPluginList::unpause_all(void) {}
