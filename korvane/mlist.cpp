// The plug-in list: its slots, its finds, the reading of korvane.ini into it,
// and the start-up load and the refresh of the plug-ins it holds.
#include "mlist.h"

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "korvane.h"
#include "log_korv.h"
#include "osdep.h"
#include "sdk_util.h"

MPluginList *Plugins = nullptr;
korv_globals_t PublicKorvGlobals;

MPluginList::MPluginList(const char *ifile) : size(PLUGIN_SLOTS) {
    safe_snprintf(inifile, sizeof(inifile), "%s", ifile);
    memset(plist, 0, sizeof(plist));
    endlist = 0;  // counts the cleared records as a change, too
    for (int i = 0; i < size; i++)
        plist[i].index = i + 1;
}

namespace {

// Whether the start-up load or a refresh is going through the list, and
// the moment of a refresh that plug-in code asked for meanwhile (from its
// Korv_Attach, its late GameInit, its Korv_Detach). Run inside, that refresh
// would use up the marks of the run under way, which would then unload
// every plug-in the inner run had kept; it follows the run instead.
bool updating = false;
bool refresh_asked = false;
PLUG_LOADTIME refresh_asked_at = PT_ANYTIME;

// Marks the list as being gone through for as long as it lives.
class Updating {
public:
    Updating() { updating = true; }
    ~Updating() { updating = false; }
    Updating(const Updating &) = delete;
    Updating &operator=(const Updating &) = delete;
};

// The reason a pending unload or reload was asked with when an earlier call
// had to put it off (the operator's command); otherwise the refresh's own.
PL_UNLOAD_REASON reason_of(const MPlugin *p, PL_UNLOAD_REASON own) {
    return p->pending_reason != PNL_NULL ? p->pending_reason : own;
}

// The first n characters of text equal prefix (of length n), case ignored; a
// shorter or a null text never matches.
bool prefix_matches(const char *text, const char *prefix, size_t n) {
    if (!text)
        return false;
    for (size_t i = 0; i < n; i++) {
        if (tolower((unsigned char)text[i]) != tolower((unsigned char)prefix[i]))
            return false;
    }
    return true;
}

// Empties a slot; its number stays.
void clear_slot(MPlugin *p) {
    int index = p->index;
    memset(p, 0, sizeof(*p));
    hooks_changed();
    p->index = index;
    p->set_status(PL_EMPTY);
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

MPlugin *MPluginList::find_same_file(const char *findpath) {
    static char wanted[OS_PATH_MAX + 1], listed[OS_PATH_MAX + 1];
    if (!findpath || !os_realpath(findpath, wanted))
        return find(findpath);
    for (int i = 0; i < endlist; i++) {
        if (plist[i].status == PL_EMPTY)
            continue;
        if (strcmp(plist[i].pathname, findpath) == 0 ||
            (os_realpath(plist[i].pathname, listed) && strcmp(listed, wanted) == 0))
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
    clear_slot(p);
    safe_snprintf(p->filename, sizeof(p->filename), "%s", padd->filename);
    safe_snprintf(p->desc, sizeof(p->desc), "%s", padd->desc);
    safe_snprintf(p->pathname, sizeof(p->pathname), "%s", padd->pathname);
    p->file = file_in(*padd, *p, padd->file);
    if (!p->file) {
        p->file = const_cast<char *>(os_file_part(p->filename));
    }
    p->source = padd->source;
    p->set_status(padd->status);
    return p;
}

// ---- korvane.ini ----------------------------------------------------------

namespace {

// The configuration file as one terminated text, which the caller frees; the
// engine's loader does not promise a terminator after the bytes it read.
char *read_ini(const char *inifile) {
    int length = 0;
    byte *raw = g_engfuncs.pfnLoadFileForMe(const_cast<char *>(inifile), &length);
    if (!raw || length <= 0) {
        if (raw)
            g_engfuncs.pfnFreeFile(raw);
        KORV_ERROR("ini: Korvane config file empty or missing: %s/%s", Gamedir, inifile);
        korv_errno = ME_NOFILE;
        return nullptr;
    }
    char *text = static_cast<char *>(malloc((size_t)length + 1));
    if (text) {
        memcpy(text, raw, (size_t)length);
        text[length] = '\0';
    } else {
        KORV_ERROR("ini: Couldn't malloc for reading config %s: %s", inifile, strerror(errno));
        korv_errno = ME_NOMEM;
    }
    g_engfuncs.pfnFreeFile(raw);
    return text;
}

// The lines of the file's text as the tokenizer cuts them out, with the
// number each has in the file (a run of line breaks is one separator to the
// tokenizer, but each break counts here).
class IniLines {
public:
    explicit IniLines(char *text) : text_(text) {}

    char *next() {
        char *line = my_strtok_r(text_, "\n", &rest_);
        text_ = nullptr;
        if (!line)
            return nullptr;
        number_ = next_number_;
        // The first break of the separator became the line's terminator.
        if (rest_)
            next_number_ += (int)(rest_ - (line + strlen(line)));
        return line;
    }
    int number() const { return number_; }

private:
    char *text_;
    char *rest_ = nullptr;
    int number_ = 0, next_number_ = 1;
};

}  // namespace

mBOOL MPluginList::ini_startup(void) {
    char *text = read_ini(inifile);
    if (!text)
        return mFALSE;
    KORV_LOG("ini: Begin reading config: %s", inifile);

    int n = 0;
    IniLines lines(text);
    for (char *line = lines.next(); line && n < size; line = lines.next()) {
        MPlugin *p = &plist[n];
        if (!p->ini_parseline(line)) {
            if (korv_errno == ME_FORMAT)
                KORV_ERROR("ini: Skipping malformed line %d of %s", lines.number(), inifile);
            // Nothing of a rejected line stays in the slot the next line fills.
            clear_slot(p);
            continue;
        }
        p->action = PA_LOAD;
        KORV_LOG("ini: Read plugin config for: %s", p->desc);
        n++;
    }

    KORV_LOG("ini: Finished reading config: %s; Found %d plugins to load", inifile, n);
    free(text);
    endlist = n;
    if (n == 0)
        KORV_ERROR("ini: Warning; no plugins found to load?");
    return mTRUE;
}

mBOOL MPluginList::ini_refresh(void) {
    char *text = read_ini(inifile);
    if (!text)
        return mFALSE;
    KORV_LOG("ini: Begin re-reading config: %s", inifile);

    int n = 0;
    IniLines lines(text);
    for (char *line = lines.next(); line && n < size; line = lines.next()) {
        MPlugin scratch;
        memset(&scratch, 0, sizeof(scratch));
        if (!scratch.ini_parseline(line)) {
            if (korv_errno == ME_FORMAT)
                KORV_ERROR("ini: Skipping malformed line %d of %s", lines.number(), inifile);
            continue;
        }
        // A line without a description names the plug-in as its load at
        // start-up does: by its file name. A kept plug-in is never loaded
        // again to be given it.
        scratch.default_desc();

        MPlugin *p = find(scratch.pathname);
        if (!p) {
            p = add(&scratch);
            if (!p)
                continue;
            p->action = PA_LOAD;
        } else {
            safe_snprintf(p->desc, sizeof(p->desc), "%s", scratch.desc);
            if (p->newer_file()) {
                if (p->status == PL_RUNNING || p->status == PL_PAUSED) {
                    KORV_DEBUG(2, "ini: Plugin '%s' has newer file on disk", p->desc);
                    // An unload the console asked for still goes first, and
                    // a reload it asked for keeps the command's reason.
                    if (p->action != PA_UNLOAD && p->action != PA_RELOAD) {
                        p->action = PA_RELOAD;
                        p->pending_reason = PNL_FILE_NEWER;
                    }
                } else if (p->status > PL_VALID) {
                    // Opened or failed: nothing is attached to unload first,
                    // so the load is tried again (a failed one from the file).
                    KORV_DEBUG(2, "ini: Plugin '%s' has newer file on disk", p->desc);
                    p->action = PA_LOAD;
                } else {
                    KORV_ERROR("ini: Plugin '%s' has newer file, but unexpected status (%s)", p->desc,
                               p->str_status());
                }
            } else if (korv_errno == ME_NOFILE) {
                KORV_ERROR("ini: Skipping plugin, couldn't stat file '%s': %s", p->pathname, strerror(errno));
                continue;
            } else if ((p->status == PL_OPENED || p->status == PL_VALID) &&
                       (p->action == PA_LOAD || p->action == PA_ATTACH)) {
                // A delayed load of an unchanged file stays pending, and so
                // does one under way or waiting for the close of the old
                // library (a refresh that plug-in code has korv run).
            } else if (p->action == PA_UNLOAD || p->action == PA_RELOAD) {
                // So does an unload or reload the console asked for, which
                // waits for a map change.
            } else {
                p->action = PA_KEEP;
            }
        }
        KORV_LOG("ini: Read plugin config for: %s", p->desc);
        n++;
    }

    KORV_LOG("ini: Finished reading config: %s; Found %d plugins", inifile, n);
    free(text);
    if (n == 0)
        KORV_ERROR("ini: Warning; no plugins found to load?");
    return mTRUE;
}

// ---- loading and refreshing -----------------------------------------------

mBOOL MPluginList::load(void) {
    if (!ini_startup()) {
        KORV_ERROR("Problem loading korvane.ini: %s", inifile);
        return mFALSE;
    }
    {
        const Updating going_through;
        KORV_LOG("dll: Loading plugins...");
        int loaded = 0;
        for (int i = 0; i < endlist; i++) {
            MPlugin *p = &plist[i];
            if (p->status == PL_EMPTY)
                continue;
            if (p->load(PT_STARTUP))
                loaded++;
            else
                KORV_ERROR("dll: Failed to load plugin '%s'", plugin_text(p->file));
        }
        KORV_LOG("dll: Finished loading %d plugins", loaded);
    }
    run_asked_refresh();
    return mTRUE;
}

void MPluginList::run_asked_refresh(void) {
    // A refresh that it runs may be asked for again by what it loads.
    while (refresh_asked) {
        refresh_asked = false;
        refresh(refresh_asked_at);
    }
}

mBOOL MPluginList::refresh(PLUG_LOADTIME now) {
    if (updating) {
        KORV_LOG("dll: Updating plugins once the load or update under way has finished");
        refresh_asked = true;
        refresh_asked_at = now;
        return mTRUE;
    }
    mBOOL done = update(now);
    run_asked_refresh();
    return done;
}

mBOOL MPluginList::update(PLUG_LOADTIME now) {
    const Updating going_through;
    if (!ini_refresh()) {
        KORV_ERROR("dll: Problem reloading korvane.ini: %s", inifile);
        return mFALSE;
    }
    KORV_LOG("dll: Updating plugins...");
    int ndone = 0, nkept = 0, nloaded = 0, nunloaded = 0, nreloaded = 0, ndelayed = 0;
    for (int i = 0; i < endlist; i++) {
        MPlugin *p = &plist[i];
        if (p->status == PL_EMPTY)
            continue;
        switch (p->action) {
        case PA_NONE:
            // Only a running plug-in that the file no longer lists; one the
            // console loaded is not the file's to remove.
            if (p->source == PS_INI && (p->status == PL_RUNNING || p->status == PL_PAUSED)) {
                KORV_DEBUG(1, "Unloading plugin '%s'", p->desc);
                p->action = PA_UNLOAD;
                if (p->unload(now, PNL_INI_DELETED))
                    nunloaded++;
                else if (korv_errno == ME_DELAYED)
                    ndelayed++;
                // Still attached, it is still missing from the file: the next
                // refresh tries again for that reason, not as a console's unload.
                if (p->action == PA_UNLOAD)
                    p->action = PA_NONE;
            }
            break;
        case PA_KEEP:
            KORV_DEBUG(1, "Keeping plugin '%s'", p->desc);
            p->action = PA_NONE;
            nkept++;
            break;
        case PA_LOAD:
            KORV_DEBUG(1, "Loading plugin '%s'", p->desc);
            if (p->load(now))
                nloaded++;
            else if (korv_errno == ME_DELAYED)
                ndelayed++;
            break;
        case PA_RELOAD:
            KORV_DEBUG(1, "Reloading plugin '%s'", p->desc);
            if (p->reload(now, reason_of(p, PNL_FILE_NEWER)))
                nreloaded++;
            else if (korv_errno == ME_DELAYED)
                ndelayed++;
            break;
        case PA_UNLOAD:
            // An unload the console asked for and that had to wait for a
            // map change. One that fails for another reason is dropped, so
            // that no refresh repeats it, or its lines.
            KORV_DEBUG(1, "Unloading plugin '%s'", p->desc);
            if (p->unload(now, reason_of(p, PNL_COMMAND)))
                nunloaded++;
            else if (korv_errno == ME_DELAYED)
                ndelayed++;
            else if (p->action == PA_UNLOAD)
                p->action = PA_NONE;
            break;
        case PA_NULL:
        case PA_ATTACH:
            KORV_ERROR("dll: Unexpected action for plugin '%s': '%d'", p->desc, (int)p->action);
            break;
        default:
            KORV_ERROR("dll: Unrecognized action for plugin '%s': '%d'", p->desc, (int)p->action);
            break;
        }
        ndone++;
    }
    KORV_LOG("dll: Finished updating %d plugins; kept %d, loaded %d, unloaded %d, reloaded %d, delayed %d", ndone,
             nkept, nloaded, nunloaded, nreloaded, ndelayed);
    return mTRUE;
}

void MPluginList::unpause_all(void) {
    for (int i = 0; i < endlist; i++) {
        if (plist[i].status == PL_PAUSED)
            plist[i].unpause();
    }
}

// ---- korv load and korv list ---------------------------------------------

mBOOL MPluginList::cmd_addload(const char *args) {
    MPlugin scratch;
    memset(&scratch, 0, sizeof(scratch));
    if (!scratch.cmd_parseline(args)) {
        KORV_CONS("Couldn't parse 'korv load' arguments: %s", args ? args : "");
        return mFALSE;
    }
    if (!scratch.resolve()) {
        KORV_CONS("Couldn't resolve given path into a file: %s", plugin_text(scratch.file));
        return mFALSE;
    }
    if (MPlugin *listed = find_same_file(scratch.pathname)) {
        KORV_CONS("Plugin '%s' already in current list; file=%s desc='%s'", plugin_text(scratch.file),
                  plugin_text(listed->file), listed->desc);
        korv_errno = ME_ALREADY;
        return mFALSE;
    }
    MPlugin *p = add(&scratch);
    if (!p) {
        KORV_CONS("Couldn't add plugin '%s' to list; see log", scratch.desc);
        return mFALSE;
    }

    p->action = PA_LOAD;
    if (p->load(PT_ANYTIME)) {
        KORV_CONS("Loaded plugin '%s' successfully", p->desc);
        show();
        return mTRUE;
    }
    if (korv_errno == ME_DELAYED && p->load_waits_for_close()) {
        KORV_CONS("Load of plugin '%s' delayed", p->desc);
    } else if (korv_errno == ME_DELAYED) {
        KORV_CONS("Loaded plugin '%s', but will wait to become active, %s", p->desc, p->str_loadable(SL_ALLOWED));
    } else if (korv_errno == ME_NOTALLOWED) {
        KORV_CONS("Plugin '%s' couldn't attach; only allowed %s", p->desc, p->str_loadable(SL_ALLOWED));
        p->clear();
    } else if (p->status == PL_OPENED) {
        KORV_CONS("Opened plugin '%s', but failed to attach; see log", p->desc);
    } else {
        KORV_CONS("Couldn't load plugin '%s'; see log", p->desc);
    }
    show();
    return mFALSE;
}

void MPluginList::show(void) {
    KORV_CONS("Currently loaded plugins:");
    KORV_CONS("  %*s  %-*s  %-4s %-4s  %-*s  %-*s v%-*s  %-3s %-3s", 2, "", 15, "description", "stat", "pend", 15,
              "file", 12, "name", 5, "ers", "ld ", "unl");
    int total = 0, running = 0;
    for (int i = 0; i < endlist; i++) {
        MPlugin *p = &plist[i];
        if (p->status <= PL_EMPTY)
            continue;
        const char *name = plugin_text(p->info ? p->info->name : nullptr);
        const char *version = plugin_text(p->info ? p->info->version : nullptr);
        KORV_CONS(" [%*d] %-*.*s  %-4s %-4s  %-*.*s  %-*.*s v%-*.*s  %-3s %-3s", 2, p->index, 15, 15, p->desc,
                  p->str_status(ST_SHOW), p->str_action(SA_SHOW), 15, 15, plugin_text(p->file), 12, 12, name, 5, 5,
                  version, p->str_loadable(SL_SHOW), p->str_unloadable(SL_SHOW));
        total++;
        if (p->status == PL_RUNNING)
            running++;
    }
    KORV_CONS("%d plugins, %d running", total, running);
}
