// The fuzz targets' host: started once, with a table whose console and log
// functions and command arguments belong to the target.
#include "fuzz_host.h"

#include <dlfcn.h>
#include <link.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>

#include "korvane.h"
#include "log_korv.h"
#include "mlist.h"
#include "mreg.h"
#include "run_engine.h"
#include "stand_engine.h"

namespace kvfuzz {

namespace {

// Both stay null until start_host and are never deleted, as the host holds pointers into the
// engine for the rest of the process.
kvtest::GameDir *dir = nullptr;
kvtest::StandEngine *engine = nullptr;
// Filled before the replacements go in. Were it copied afterwards, the functions below that pass a
// call on would call themselves.
enginefuncs_t stand_funcs;  // the stand-in's own table, which ours passes on to
std::map<std::string, REG_CMD_FN> commands;
// Holds words only while run_command is running a command; at other times the argument count is 0.
std::vector<std::string> argv_now;
std::string args_now, log_text, console_text;

// Only at_logged text goes to the log; every other alert type joins the server's prints in the
// console text.
void fz_AlertMessage(ALERT_TYPE atype, char *fmt, ...) {
    // Larger than any line the host may write, so that an overlong one shows.
    char buf[8192];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(buf, sizeof(buf), fmt ? fmt : "", ap);
    va_end(ap);
    (atype == at_logged ? log_text : console_text) += buf;
}

std::string ini_text;
std::vector<void *> ini_buffers;

byte *fz_LoadFileForMe(char *filename, int *length) {
    if (!filename || strcmp(filename, "korvane.ini") != 0)
        return stand_funcs.pfnLoadFileForMe(filename, length);
    // Exactly the bytes, without a terminator, as the engine gives a file.
    void *copy = malloc(ini_text.size() ? ini_text.size() : 1);
    // An empty text still gets one byte, so the caller sees a non-null pointer with length 0, an
    // empty file rather than a failed load.
    memcpy(copy, ini_text.data(), ini_text.size());
    ini_buffers.push_back(copy);
    if (length)
        *length = (int)ini_text.size();
    return static_cast<byte *>(copy);
}

void fz_FreeFile(void *buffer) {
    for (size_t i = 0; i < ini_buffers.size(); i++) {
        if (ini_buffers[i] == buffer) {
            // The erase makes the index stale, so the function returns straight after the free.
            ini_buffers.erase(ini_buffers.begin() + (long)i);
            free(buffer);
            return;
        }
    }
    stand_funcs.pfnFreeFile(buffer);
}

void fz_ServerPrint(const char *msg) { console_text += msg ? msg : "(null)"; }

// The first function registered under a name is the one run_command calls. Each registration is
// still passed on, repeated or not.
void fz_AddServerCommand(char *name, REG_CMD_FN fn) {
    if (name && !commands.count(name))
        commands[name] = fn;
    stand_funcs.pfnAddServerCommand(name, fn);
}

const char *fz_Cmd_Args(void) { return args_now.c_str(); }
// An index out of range gives an empty text, not null. A pointer returned here is valid only until
// run_command clears the words.
const char *fz_Cmd_Argv(int i) { return i >= 0 && i < (int)argv_now.size() ? argv_now[i].c_str() : ""; }
int fz_Cmd_Argc(void) { return (int)argv_now.size(); }

// The libraries of the game directory that the process has mapped.
std::vector<std::string> mapped_from_gamedir() {
    struct Search {
        const std::string *root;
        std::vector<std::string> found;
    } s = {&dir->root(), {}};
    // The callback is a plain C function pointer, so the lambda can capture nothing and gets its
    // state through the data pointer.
    dl_iterate_phdr(
        [](struct dl_phdr_info *info, size_t, void *data) -> int {
            auto *s = static_cast<Search *>(data);
            if (info->dlpi_name && strncmp(info->dlpi_name, s->root->c_str(), s->root->size()) == 0)
                s->found.push_back(info->dlpi_name);
            // Any other value would end the walk at the first library.
            return 0;
        },
        &s);
    return s.found;
}

void lay_out_gamedir() {
    const std::string built = kvtest::build_dir();
    dir->install(built + "/stub_plugin/kv_stub.so", "addons/kv_stub.so");
    dir->install(built + "/trace_plugin/kv_trace.so", "addons/kv_trace.so");
    // Test plug-ins whose file names choose how they answer.
    for (const char *name : {"fx", "fx-register", "fx-load=startup", "fx-load=changelevel", "fx-unload=never",
                             "fx-unload=anytime", "fx-attach=0", "fx-detach=0", "fx-vers=4:1", "fx-info=null"})
        dir->install(kvtest::fixture_library("plugin"), std::string("addons/") + name + ".so");
    // These two copies lie outside addons, one of them with no suffix, so that a search by name
    // has other places and spellings to find.
    dir->install(kvtest::fixture_library("plugin"), "dlls/kv_fx2.so");
    dir->install(kvtest::fixture_library("plugin"), "fx3");
    dir->install(kvtest::fixture_library("no_query"), "addons/noquery.so");
    dir->write_file("addons/notalib.so", "not a library\n");
    // Writing a file inside it makes dir.so a folder, a path that looks like a library but cannot
    // be opened as one.
    dir->write_file("addons/dir.so/keep", "");
}

}  // namespace

void finding(const char *file, int line, const std::string &what) {
    fprintf(stderr, "%s:%d: finding: %s\n", file, line, what.c_str());
    fprintf(stderr, "---- log ----\n%s\n---- console ----\n%s\n", log_text.c_str(), console_text.c_str());
    // The abort signal is what makes the fuzzer report the input and keep it.
    abort();
}

void start_host() {
    // Targets call this for every input; only the first call does anything.
    if (engine)
        return;
    dir = new kvtest::GameDir("valve", "");
    lay_out_gamedir();
    kvtest::EngineOptions o;
    o.gamedir = dir->path();
    o.developer = 1;  // the developer lines are formatted too
    engine = new kvtest::StandEngine(o);
    stand_funcs = engine->funcs;
    enginefuncs_t t = engine->funcs;
    t.pfnAlertMessage = fz_AlertMessage;
    t.pfnServerPrint = fz_ServerPrint;
    t.pfnAddServerCommand = fz_AddServerCommand;
    t.pfnCmd_Args = fz_Cmd_Args;
    t.pfnCmd_Argv = fz_Cmd_Argv;
    t.pfnCmd_Argc = fz_Cmd_Argc;
    t.pfnLoadFileForMe = fz_LoadFileForMe;
    t.pfnFreeFile = fz_FreeFile;
    g_engfuncs = t;
    // Points at the global table, not at the local t, which ends with this function.
    Engine.funcs = &g_engfuncs;
    Engine.globals = &engine->globals;
    korv_get_gamedir(Gamedir);
    // Follows the table swap, since the commands must pass through fz_AddServerCommand for
    // run_command to know them.
    korv_register_cmdcvar();
    // The log target relies on this value: a message of level 2 must appear and one of level 4
    // must not.
    g_engfuncs.pfnCVarSetFloat("korv_debug", 3);
    // The registries live as long as the process, as the engine keeps the
    // host's variable records.
    RegFuncs = new MRegFuncList();
    RegCvars = new MRegCvarList();
    korv_build_plugin_engfuncs();
    fresh_list();
}

const std::string &gamedir() { return dir->path(); }

void set_ini(const std::string &contents) { ini_text = contents; }

void fresh_list() {
    // The pointer is null on the first call and after a target has called end_list itself, so both
    // may be followed by this.
    if (Plugins)
        end_list();
    Plugins = new MPluginList("korvane.ini");
}

void end_list() {
    // Leaves Plugins null, so a target needs fresh_list before it touches the list again. Running
    // and paused plug-ins are unloaded by force first; a record which that leaves in any state but
    // empty is then cleared.
    for (MPlugin &p : Plugins->plist) {
        if (p.status == PL_RUNNING || p.status == PL_PAUSED) {
            p.action = PA_UNLOAD;
            KVFUZZ_CHECK(p.unload(PT_ANYTIME, PNL_CMD_FORCED), std::string("forced unload of ") + p.desc);
        }
        // A record in this state holds no library, as check_list demands, so it needs no unload
        // before the clear.
        if (p.status == PL_VALID)
            p.status = PL_FAILED;
        if (p.status != PL_EMPTY)
            KVFUZZ_CHECK(p.clear(), std::string("clear of ") + p.desc);
    }
    // A library left mapped would carry its state into the next input. A target that opens one
    // from this directory for itself, as the log target does with the trace plug-in, would fail
    // here and in check_list.
    std::vector<std::string> left = mapped_from_gamedir();
    KVFUZZ_CHECK(left.empty(), "no record holds " + (left.empty() ? "" : left[0]) + ", but it is mapped");
    delete Plugins;
    Plugins = nullptr;
    // Drops the unload messages, so that the next input starts with empty texts; the log lines are
    // still checked on the way.
    take_log();
    take_console();
}

void check_list() {
    KVFUZZ_CHECK(Plugins->endlist >= 0 && Plugins->endlist <= PLUGIN_SLOTS, "endlist in range");
    std::vector<std::string> mapped = mapped_from_gamedir();
    for (int i = 0; i < PLUGIN_SLOTS; i++) {
        const MPlugin &p = Plugins->plist[i];
        std::string who = "slot " + std::to_string(i + 1);
        // Numbers start at 1: the record at position 0 has index 1.
        KVFUZZ_CHECK(p.index == i + 1, who + " keeps its number");
        KVFUZZ_CHECK(p.status >= PL_EMPTY && p.status <= PL_PAUSED, who + " has a known status");
        // Empty records below endlist are allowed; one in use at or past it is not.
        KVFUZZ_CHECK(i < Plugins->endlist || p.status == PL_EMPTY, who + " beyond endlist is empty");
        KVFUZZ_CHECK(memchr(p.desc, 0, sizeof(p.desc)) && memchr(p.filename, 0, sizeof(p.filename)) &&
                         memchr(p.pathname, 0, sizeof(p.pathname)),
                     who + " texts are terminated");
        if (p.status == PL_EMPTY)
            continue;
        // A pointer into another record's texts, such as one left by copying a record, fails this
        // test.
        auto within = [&](const char *buf, size_t n) { return p.file >= buf && p.file < buf + n; };
        KVFUZZ_CHECK(!p.file || within(p.filename, sizeof(p.filename)) || within(p.pathname, sizeof(p.pathname)),
                     who + " file lies in its own texts");
        bool attached = p.status == PL_RUNNING || p.status == PL_PAUSED;
        if (attached || p.status == PL_OPENED)
            KVFUZZ_CHECK(p.handle && p.info, who + " is open with its info");
        if (p.status == PL_VALID)
            KVFUZZ_CHECK(!p.handle, who + " not yet opened holds no library");
    }
    // By handle: one file opened under two spellings of its path is one
    // library, named by the first.
    for (const std::string &m : mapped) {
        // RTLD_NOLOAD opens nothing new: it gives the handle of a library that is already mapped,
        // or null. Success adds a reference, which the dlclose below gives back; otherwise the
        // library would stay mapped after its plug-in is unloaded.
        void *h = dlopen(m.c_str(), RTLD_NOW | RTLD_NOLOAD);
        bool held = false;
        for (const MPlugin &p : Plugins->plist)
            held = held || (h && p.handle == h);
        if (h)
            dlclose(h);
        KVFUZZ_CHECK(held, "no record holds " + m + ", but it is mapped");
    }
}

void run_command(const std::vector<std::string> &argv) {
    auto it = argv.empty() ? commands.end() : commands.find(argv[0]);
    KVFUZZ_CHECK(it != commands.end(), "command " + (argv.empty() ? std::string() : argv[0]) + " is registered");
    argv_now = argv;
    args_now.clear();
    // The words korv, load, fx give the argument text "load fx"; a command without arguments gives
    // an empty one.
    for (size_t i = 1; i < argv.size(); i++)
        args_now += (i > 1 ? " " : "") + argv[i];
    it->second();
    argv_now.clear();
    args_now.clear();
}

bool have_command(const std::string &name) { return commands.count(name) != 0; }

std::string take_log(bool whole_lines) {
    const std::string &text = log_text;
    KVFUZZ_CHECK(!whole_lines || text.empty() || text.back() == '\n', "the log ends with a whole line");
    size_t start = 0;
    for (size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1) {
        // The tag measured is the longest, with a one-digit level: 17 characters, so a line may
        // have 1040 before its break. A last piece without a break is not measured.
        if (text.compare(start, 6, "[KORV]") == 0)
            KVFUZZ_CHECK(nl - start <= 1023 + strlen("[KORV] (debug:9) "), "a host line is cut to its buffer");
    }
    // Moved only after the checks, so that a finding can still print the log. The clear is needed
    // because a moved-from string has no promised content.
    std::string taken = std::move(log_text);
    log_text.clear();
    return taken;
}
std::string take_console() {
    std::string text = std::move(console_text);
    console_text.clear();
    return text;
}

std::vector<std::string> words_of(const uint8_t *data, size_t size, size_t max_words, size_t max_word) {
    std::vector<std::string> out;
    size_t start = 0;
    // The test is <= so that an empty last line counts: "a\nb\n" gives "a", "b" and an empty word,
    // and an empty input gives one empty word.
    while (start <= size && out.size() < max_words) {
        const uint8_t *nl = static_cast<const uint8_t *>(memchr(data + start, '\n', size - start));
        size_t end = nl ? (size_t)(nl - data) : size;
        std::string w(reinterpret_cast<const char *>(data + start), end - start);
        // An engine's argument is a C text: it ends at its first NUL.
        w = w.substr(0, std::min(strlen(w.c_str()), max_word));
        out.push_back(w);
        if (!nl)
            break;
        start = end + 1;
    }
    return out;
}

}  // namespace kvfuzz
