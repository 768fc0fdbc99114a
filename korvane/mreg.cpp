// Registries of plug-in commands and variables: the entries, their look-up
// and addition, and the console listings of korv cmds, korv cvars and the
// end of korv info.
#include "mreg.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "korvane.h"
#include "log_korv.h"
#include "mlist.h"
#include "osdep.h"
#include "sdk_util.h"

// Keeps the console commands and variables that plug-ins register in two fixed arrays, filled in
// order and searched by name from the front. An entry fresh from add has only its index and name,
// so the caller still has to set its owner, its status and its function or value. Retiring an
// entry marks it RG_INVALID, but it keeps its slot and stays in the full listings. Failures return
// false or null, with the cause in korv_errno.
MRegFuncList *RegFuncs = nullptr;
MRegCvarList *RegCvars = nullptr;

MRegFuncList::MRegFuncList() {
    // Listed numbers start at 1: flist[0] shows as 1 and flist[511] as 512.
    for (int i = 0; i < size; i++)
        flist[i].index = i + 1;
}

MRegCvarList::MRegCvarList() {
    for (int i = 0; i < size; i++)
        clist[i].index = i + 1;
}

namespace {

// The owner column of a listing: the owner's description while the entry is
// valid, "(unknown)" when no owner was found, "(unloaded)" once disabled.
const char *owner_text(REG_STATUS status, int plugid) {
    // Status is tested before the owner is looked up, because a disabled command still carries its
    // old index, which could now name another plug-in.
    if (status != RG_VALID)
        return "(unloaded)";
    MPlugin *p = Plugins ? Plugins->find(plugid) : nullptr;
    return p ? p->desc : "(unknown)";
}

// The platform cannot name the library of an address, so no entry has a
// known owner.
bool owners_unknowable(void) {
    // The probe below can change korv_errno, so the caller's value is put back afterwards.
    KORV_ERRNO saved = korv_errno;
    // A null result alone is not enough: where libraries can be named, a null address also gives
    // null, but with ME_NOTFOUND.
    bool unknowable = !DLFNAME(nullptr) && korv_errno == ME_OSNOTSUP;
    korv_errno = saved;
    return unknowable;
}

}  // namespace

// ---- commands -------------------------------------------------------------

mBOOL MRegFunc::call(void) {
    if (status != RG_VALID) {
        korv_errno = ME_BADREQ;
        return mFALSE;
    }
    // An entry without a function is refused but stays valid, unlike one with a bad pointer below.
    if (!pfnFunc) {
        korv_errno = ME_ARGUMENT;
        return mFALSE;
    }
    // os_safe_call runs nothing and returns false when the pointer is not in executable memory of
    // a loaded library. The entry is then retired, so the next call already stops at the status
    // test with ME_BADREQ.
    if (os_safe_call(pfnFunc))
        return mTRUE;
    KORV_DEBUG(4, "Plugin reg_func '%s' called after unloaded; removed from list", name);
    status = RG_INVALID;
    pfnFunc = nullptr;
    korv_errno = ME_BADMEMPTR;
    return mFALSE;
}

// Returns the first match whatever its status, so a disabled command is found too. A null findname
// skips the loop and ends as ME_NOTFOUND.
MRegFunc *MRegFuncList::find(const char *findname) {
    for (int i = 0; findname && i < endlist; i++) {
        if (FStrEq(flist[i].name, findname))
            return &flist[i];
    }
    korv_errno = ME_NOTFOUND;
    return nullptr;
}

// Does not check for duplicates: a second entry of the same name would never be reached by find,
// which stops at the first.
MRegFunc *MRegFuncList::add(const char *addname) {
    if (endlist == size) {
        KORV_ERROR("Couldn't add registered command '%s' to list; reached max cmds (%d)", addname, size);
        korv_errno = ME_MAXREACHED;
        return nullptr;
    }
    MRegFunc *f = &flist[endlist];
    f->name = strdup(addname);
    if (!f->name) {
        KORV_ERROR("Couldn't malloc for adding reg cmd name '%s': %s", addname, strerror(errno));
        korv_errno = ME_NOMEM;
        return nullptr;
    }
    // Counted only once the name is copied, so every slot below endlist has a name. If strdup
    // fails with 5 entries used, the next add takes flist[5] again.
    endlist++;
    return f;
}

void MRegFuncList::disable(int plugin_id) {
    for (MRegFunc &f : flist) {
        if (f.plugid == plugin_id)
            f.status = RG_INVALID;
    }
}

// Has to run while the library is still open, since the handle is compared with the library that
// holds each function. A null handle disables nothing.
void MRegFuncList::disable_library(DLHANDLE handle) {
    for (int i = 0; handle && i < endlist; i++) {
        MRegFunc &f = flist[i];
        if (f.plugid == 0 && f.status == RG_VALID && os_same_library(handle, (void *)f.pfnFunc))
            f.status = RG_INVALID;
    }
}

void MRegFuncList::show(void) {
    KORV_CONS("Registered plugin commands:");
    KORV_CONS("  %*s  %-*s  %-s", 3, "", 18, "plugin", "command");
    int total = 0, available = 0;
    for (int i = 0; i < endlist; i++) {
        MRegFunc &f = flist[i];
        // Width and precision are both 18, so a longer description is cut and the columns stay
        // aligned.
        KORV_CONS(" [%*d] %-*.*s  %-s", 3, f.index, 18, 18, owner_text(f.status, f.plugid), f.name);
        total++;
        if (f.status == RG_VALID)
            available++;
    }
    // With three entries, one of them disabled, this prints "3 commands, 2 available".
    KORV_CONS("%d commands, %d available", total, available);
}

void MRegFuncList::show(int plugin_id) {
    // Where the platform cannot tell owners, korv info says so for the
    // commands in the words it uses for the variables.
    if (owners_unknowable()) {
        KORV_CONS("Registered commands: unknown (can't get info under this OS)");
        return;
    }
    KORV_CONS("Registered commands:");
    int n = 0;
    for (int i = 0; i < endlist; i++) {
        // A disabled command keeps its owner's index, which a plug-in loaded
        // later into the same slot then has as well.
        if (flist[i].plugid != plugin_id || flist[i].status != RG_VALID)
            continue;
        KORV_CONS("   %s", flist[i].name);
        n++;
    }
    KORV_CONS("%d commands", n);
}

// ---- variables ------------------------------------------------------------

mBOOL MRegCvar::set(cvar_t *src) {
    if (!FStrEq(src->name, data.name)) {
        KORV_ERROR("Tried to set cvar with mismatched name; src=%s dst=%s", src->name, data.name);
        korv_errno = ME_ARGUMENT;
        return mFALSE;
    }
    // The engine reads the text of every registered variable: a plug-in's
    // null text is kept as an empty one.
    char *text = strdup(src->string ? src->string : "");
    // The copy is made before any field changes, so a failure here leaves the old value whole.
    if (!text) {
        KORV_ERROR("Couldn't malloc for setting reg cvar '%s': %s", data.name, strerror(errno));
        korv_errno = ME_NOMEM;
        return mFALSE;
    }
    // Both pointers share one block until the engine puts its own text in data.string.
    string_copy = text;
    data.string = text;
    data.flags = src->flags;
    data.value = src->value;
    data.next = src->next;
    return mTRUE;
}

MRegCvar *MRegCvarList::find(const char *findname) {
    for (int i = 0; findname && i < endlist; i++) {
        if (FStrEq(clist[i].data.name, findname))
            return &clist[i];
    }
    korv_errno = ME_NOTFOUND;
    return nullptr;
}

MRegCvar *MRegCvarList::add(const char *addname) {
    if (endlist == size) {
        KORV_ERROR("Couldn't add registered cvar '%s' to list; reached max cvars (%d)", addname, size);
        korv_errno = ME_MAXREACHED;
        return nullptr;
    }
    MRegCvar *c = &clist[endlist];
    c->data.name = strdup(addname);
    if (!c->data.name) {
        KORV_ERROR("Couldn't malloc for adding reg cvar name '%s': %s", addname, strerror(errno));
        korv_errno = ME_NOMEM;
        return nullptr;
    }
    endlist++;
    return c;
}

void MRegCvarList::disable(int plugin_id) {
    for (MRegCvar &c : clist) {
        if (c.plugid == plugin_id) {
            c.status = RG_INVALID;
            // Clearing the owner keeps a plug-in loaded later into the same slot from inheriting
            // these variables.
            c.plugid = 0;
        }
    }
}

void MRegCvarList::show(void) {
    KORV_CONS("Registered plugin cvars:");
    KORV_CONS("  %*s  %-*s  %-*s  %*s  %s", 3, "", 13, "plugin", 20, "cvar", 15, "float value", "string value");
    int total = 0, available = 0;
    for (int i = 0; i < endlist; i++) {
        MRegCvar &c = clist[i];
        // Room for 15 characters and the terminator, matching the column: 800 becomes
        // "800.000000", padded on the left.
        char value[16];
        safe_snprintf(value, sizeof(value), "%f", (double)c.data.value);
        KORV_CONS(" [%*d] %-*.*s  %-*.*s  %*s  %s", 3, c.index, 13, 13, owner_text(c.status, c.plugid), 20, 20,
                  c.data.name, 15, value, c.data.string ? c.data.string : "");
        total++;
        if (c.status == RG_VALID)
            available++;
    }
    KORV_CONS("%d cvars, %d available", total, available);
}

void MRegCvarList::show(int plugin_id) {
    if (owners_unknowable()) {
        KORV_CONS("Registered cvars: unknown (can't get info under this OS)");
        return;
    }
    KORV_CONS("%-*s   %*s  %s", 30, "Registered cvars:", 15, "float value", "string value");
    int n = 0;
    for (int i = 0; i < endlist; i++) {
        MRegCvar &c = clist[i];
        // No status test is needed, unlike for commands, because disable resets plugid to 0.
        if (c.plugid != plugin_id)
            continue;
        char value[16];
        safe_snprintf(value, sizeof(value), "%f", (double)c.data.value);
        KORV_CONS("   %-*.*s  %*s  %s", 30, 30, c.data.name, 15, value, c.data.string ? c.data.string : "");
        n++;
    }
    KORV_CONS("%d cvars", n);
}
