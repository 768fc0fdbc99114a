// The console command korv and its subcommands.
#include "commands_korv.h"

#include <cctype>
#include <cstdlib>

#include "korvane.h"
#include "log_korv.h"
#include "mlist.h"
#include "mreg.h"
#include "sdk_util.h"
#include "vdate.h"

namespace {

// The engine's argument i, never a null text.
const char *arg(int i) {
    const char *a = g_engfuncs.pfnCmd_Argv(i);
    return a ? a : "";
}

// Each row has either a run function or a pcmd other than PC_NULL. A null run sends the command to
// cmd_doplug with the row's pcmd, and plug_cmd_word reads the same rows backwards to find the word
// for a usage text. A row with neither would reach cmd_doplug as PC_NULL and be refused there.
const struct {
    const char *word;
    void (*run)(void);
    PLUG_CMD pcmd;  // PC_NULL: run takes no plug-in
} subcommands[] = {
    {"version", cmd_korv_version, PC_NULL},
    {"refresh", cmd_korv_refresh, PC_NULL},
    {"list", cmd_korv_pluginlist, PC_NULL},
    {"cmds", cmd_korv_cmdlist, PC_NULL},
    {"cvars", cmd_korv_cvarlist, PC_NULL},
    {"pause", nullptr, PC_PAUSE},
    {"unpause", nullptr, PC_UNPAUSE},
    {"unload", nullptr, PC_UNLOAD},
    {"force_unload", nullptr, PC_FORCE_UNLOAD},
    {"reload", nullptr, PC_RELOAD},
    {"retry", nullptr, PC_RETRY},
    {"clear", nullptr, PC_CLEAR},
    {"info", nullptr, PC_INFO},
    {"load", cmd_korv_load, PC_NULL},
};

// The argument's leading number; one too large for any index gives 0, which
// names no plug-in.
int leading_number(const char *text) {
    // The caller passes only text that starts with a digit, so n is never negative. Trailing text
    // is ignored: "3abc" gives 3. A number too long for a long comes back from strtol as LONG_MAX,
    // so the limit check catches it before the cast to int could cut it down to a valid index.
    long n = strtol(text, nullptr, 10);
    return n > PLUGIN_SLOTS ? 0 : (int)n;
}

// The subcommand word of an action that names plug-ins; null for PC_NULL
// and for a value no subcommand has.
const char *plug_cmd_word(PLUG_CMD pcmd) {
    for (const auto &s : subcommands) {
        if (s.pcmd != PC_NULL && s.pcmd == pcmd)
            return s.word;
    }
    return nullptr;
}

// After a command's unload or reload failed for good (not delayed), the
// record goes back to the action it had: a pending unload left behind would
// be tried, and fail again, at every refresh.
void keep_pending(MPlugin *p, PLUG_ACTION asked, PLUG_ACTION before) {
    // The old action returns only while the record still holds the one this command set; if the
    // failed call has put another there, that one stands.
    if (p->action == asked)
        p->action = before;
}

// One named plug-in's action and its reply. PC_NULL and values outside the
// list never come here: cmd_doplug has refused them by their missing word.
void do_one(PLUG_CMD pcmd, MPlugin *p) {
    switch (pcmd) {
    case PC_PAUSE:
        if (p->pause())
            KORV_CONS("Paused plugin '%s'", p->desc);
        else
            KORV_CONS("Pause failed for plugin '%s'", p->desc);
        break;
    case PC_UNPAUSE:
        if (p->unpause())
            KORV_CONS("Unpaused plugin '%s'", p->desc);
        else
            KORV_CONS("Unpause failed for plugin '%s'", p->desc);
        break;
    case PC_UNLOAD:
    case PC_FORCE_UNLOAD: {
        bool forced = pcmd == PC_FORCE_UNLOAD;
        // A successful unload empties the record: its description is kept
        // for the reply.
        char desc[KV_DESC_MAX];
        safe_snprintf(desc, sizeof(desc), "%s", p->desc);
        PLUG_ACTION before = p->action;
        // The action is set before the call and stays set when the unload is delayed, so the
        // request remains pending in the record.
        p->action = PA_UNLOAD;
        if (p->unload(PT_ANYTIME, forced ? PNL_CMD_FORCED : PNL_COMMAND)) {
            // Both texts take exactly one string, so either can serve as the format for desc.
            KORV_CONS(forced ? "Forced unload plugin '%s'" : "Unloaded plugin '%s'", desc);
            cmd_korv_pluginlist();
        } else if (korv_errno == ME_DELAYED) {
            KORV_CONS("Unload of plugin '%s' delayed until changelevel", desc);
        } else {
            keep_pending(p, PA_UNLOAD, before);
            KORV_CONS(forced ? "Forced unload failed for plugin '%s'" : "Unload failed for plugin '%s'", desc);
        }
        break;
    }
    case PC_RELOAD: {
        PLUG_ACTION before = p->action;
        p->action = PA_RELOAD;
        if (p->reload(PT_ANYTIME, PNL_COMMAND)) {
            // Unlike after an unload, the record is still in use here, so its description is read
            // directly.
            KORV_CONS("Reloaded plugin '%s'", p->desc);
        } else if (korv_errno == ME_DELAYED) {
            KORV_CONS("Reload of plugin '%s' delayed", p->desc);
        } else {
            keep_pending(p, PA_RELOAD, before);
            KORV_CONS("Reload failed for plugin '%s'", p->desc);
        }
        break;
    }
    case PC_RETRY:
        if (p->retry(PT_ANYTIME, PNL_COMMAND))
            KORV_CONS("Retry succeeded for plugin '%s'", p->desc);
        else if (korv_errno == ME_DELAYED && p->load_waits_for_close())
            KORV_CONS("Retry of plugin '%s' delayed", p->desc);
        else
            KORV_CONS("Retry failed for plugin '%s'", p->desc);
        break;
    case PC_CLEAR: {
        char desc[KV_DESC_MAX];
        // Copied first, since the reply comes after clear and must not depend on what is left in
        // the record.
        safe_snprintf(desc, sizeof(desc), "%s", p->desc);
        if (p->clear()) {
            KORV_CONS("Cleared failed plugin '%s' from list", desc);
            cmd_korv_pluginlist();
        } else {
            KORV_CONS("Clear failed for plugin '%s'", desc);
        }
        break;
    }
    case PC_INFO:
        p->show();
        break;
    case PC_NULL: break;
    }
}

}  // namespace

// Word 0 is korv itself, so in "korv pause foo" the subcommand is word 1. The first matching row
// ends the search; a missing or unknown word matches none and gets the usage text.
void svr_korv(void) {
    const char *cmd = arg(1);
    for (const auto &s : subcommands) {
        if (!FStrEq(cmd, s.word))
            continue;
        if (s.run)
            s.run();
        else
            cmd_doplug(s.pcmd);
        return;
    }
    KORV_CONS("Unrecognized korv command: %s", cmd);
    cmd_korv_usage();
}

// This text is kept apart from the subcommands table, so a subcommand added there needs its own
// line here.
void cmd_korv_usage(void) {
    KORV_CONS("usage: korv <command> [<arguments>]");
    KORV_CONS("valid commands are:");
    KORV_CONS("   version          - display korvane version info");
    KORV_CONS("   refresh          - load/unload any new/deleted/updated plugins");
    KORV_CONS("   list             - list plugins currently loaded");
    KORV_CONS("   cmds             - list console cmds registered by plugins");
    KORV_CONS("   cvars            - list cvars registered by plugins");
    KORV_CONS("   pause <plugin>   - pause a loaded, running plugin");
    KORV_CONS("   unpause <plugin> - unpause a previously paused plugin");
    KORV_CONS("   unload <plugin>  - unload a loaded plugin");
    KORV_CONS("   force_unload <plugin>  - forcibly unload a loaded plugin");
    KORV_CONS("   reload <plugin>  - unload a plugin and load it again");
    KORV_CONS("   retry <plugin>   - retry a plugin that previously failed to load, etc");
    KORV_CONS("   clear <plugin>   - clear a failed plugin from the list");
    KORV_CONS("   info <plugin>    - show all information about a plugin");
}

void cmd_korv_version(void) { korv_show_banner(KORV_CONS); }

void cmd_korv_refresh(void) {
    KORV_LOG("Refreshing the plugins on demand...");
    // PT_ANYTIME marks this as a console request; the refresh at a map change passes
    // PT_CHANGELEVEL instead.
    if (!Plugins->refresh(PT_ANYTIME))
        KORV_LOG("Refresh failed.");
}

void cmd_korv_pluginlist(void) { Plugins->show(); }

void cmd_korv_cmdlist(void) { RegFuncs->show(); }

void cmd_korv_cvarlist(void) { RegCvars->show(); }

void cmd_korv_load(void) {
    // The count includes korv and load: "korv load" alone gives 2, and a pathname makes it 3.
    if (g_engfuncs.pfnCmd_Argc() <= 2) {
        KORV_CONS("usage: korv load <pathname> [<description>]");
        KORV_CONS("   where <pathname> is the path to the plugin file to load,");
        KORV_CONS("   and can be either an absolute pathname, or a pathname relative");
        KORV_CONS("   to the game directory.");
        return;
    }
    // The argument text is handed over whole, not word by word, so a description of several words
    // stays together.
    const char *args = g_engfuncs.pfnCmd_Args();
    Plugins->cmd_addload(args ? args : "");
}

// Handles the plug-ins named from word 2 onwards, one after another. The pcmd is checked first,
// because its word is needed even for the usage text.
void cmd_doplug(PLUG_CMD pcmd) {
    const char *word = plug_cmd_word(pcmd);
    if (!word) {
        KORV_ERROR("Unknown plug_cmd: %d", (int)pcmd);
        KORV_CONS("Command failed; see log");
        return;
    }
    int argc = g_engfuncs.pfnCmd_Argc();
    if (argc <= 2) {
        KORV_CONS("usage: korv %s <plugin>", word);
        KORV_CONS("   where <plugin> can be either the plugin index #");
        KORV_CONS("   or a non-ambiguous prefix string matching desc, file, or name");
        return;
    }
    for (int i = 2; i < argc; i++) {
        // Each name is looked up only when its turn comes, since an earlier action may have
        // changed the list. The first name not found ends the command, but actions already done
        // stay done: in "korv pause 1 nosuch 2", plug-in 1 has been handled and 2 is never
        // reached.
        const char *name = arg(i);
        // A leading digit always means an index, so a plug-in whose name starts with one cannot be
        // found here by that name. The cast keeps isdigit defined for characters with negative
        // values.
        MPlugin *p = isdigit((unsigned char)name[0]) ? Plugins->find(leading_number(name)) : Plugins->find_match(name);
        if (!p) {
            if (korv_errno == ME_NOTUNIQ)
                KORV_CONS("Couldn't find unique plugin matching '%s'", name);
            else
                KORV_CONS("Couldn't find plugin matching '%s'", name);
            return;
        }
        do_one(pcmd, p);
    }
}
