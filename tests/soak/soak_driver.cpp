// kv_soak: a long, seeded run of the host under the stand-in engine. Up to 50
// test plug-ins come and go through korv, korvane.ini and map changes, while
// frames and routed calls run, files are replaced by rename and registered
// commands and variables are used. After every step the driver compares what
// the host shows with its own model of the plug-in records.
//
//   kv_soak [--seed N] [--steps N] [--plugins N] [--self] [--verbose]
//
// --self adds plug-ins that unload or reload themselves from their own
// command and from a hook.
#include <link.h>
#include <sys/stat.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <algorithm>
#include <deque>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "run_engine.h"
#include "stand_engine.h"

namespace {

struct Options {
    unsigned seed = 1;
    long steps = 2000;
    int plugins = 50;
    bool self = false;
    bool verbose = false;
};

// A failed record's pending action, which retry and the refresh follow.
enum Pending { P_NONE, P_LOAD };

// The driver's model of one plug-in file and of the record that holds it.
struct Plug {
    std::string tag, file;
    bool in_ini = false;
    int record = 0;  // the record's index in korv list; 0 when none holds it
    bool paused = false;
    bool failed = false;  // its last load failed: the record stays, unloaded
    Pending pending = P_NONE;
    bool running() const { return record && !failed; }
    bool from_ini = false;  // the record came from korvane.ini, not korv load
    int loaded_version = 0, disk_version = 1;  // 0: the file is no library
    // The file's stamp when its record last opened it: the refresh reloads
    // it when the file's stamp is another one now.
    time_t opened_stamp = 0;
    bool registered = false;          // its command and variable exist
    std::string value = "0";          // its variable's last value
    std::string hook_action;          // what its next StartFrame hook does
};

class Soak {
public:
    explicit Soak(const Options &o) : opt_(o), rng_(o.seed) {}
    ~Soak() { finish(); }
    int run();

private:
    // The engine goes, with the game directory; the host stays mapped, as a
    // server's game library does until the process ends.
    void finish() {
        delete engine_;
        engine_ = nullptr;
        delete dir_;
        dir_ = nullptr;
        for (FILE **f : {&log_, &console_}) {
            if (*f)
                fclose(*f);
            *f = nullptr;
        }
        free(log_buf_);
        free(console_buf_);
        log_buf_ = console_buf_ = nullptr;
    }

    // ---- the engine side ----
    void step(const std::string &line) {
        if (opt_.verbose)
            printf("step %ld: %s\n", step_no_, line.c_str());
        if (!checking_)
            remember(line);
        engine_->step(line);
    }
    void type(const std::string &line) { step("cmd " + line); }
    // What the driver did outside the engine, for the trail.
    void note(const std::string &what) { remember("(" + what + ")"); }
    void remember(const std::string &what) {
        trail_.push_back("step " + std::to_string(step_no_) + ": " + what);
        if (trail_.size() > kTrail)
            trail_.pop_front();
    }
    // What the engine wrote since the last take. The stream starts again at
    // its beginning, or a long run would keep every line it ever wrote.
    std::string take(FILE *f, char *&buf, size_t &len) {
        fflush(f);
        std::string text(buf, len);
        rewind(f);
        return text;
    }
    std::string take_log() {
        std::string text = take(log_, log_buf_, log_len_);
        if (!checking_)
            last_log_ = text;
        return text;
    }
    std::string take_console() { return take(console_, console_buf_, console_len_); }

    // ---- the model ----
    int add_record();
    // The later of the file's modification and status-change times, which
    // the host compares.
    time_t stamp_of(const Plug &p) {
        struct stat st;
        if (stat(path_of(p).c_str(), &st) != 0)
            fail("stat " + path_of(p));
        return st.st_mtime > st.st_ctime ? st.st_mtime : st.st_ctime;
    }
    void attached(Plug &p) {
        p.loaded_version = p.disk_version;
        p.opened_stamp = stamp_of(p);
        p.paused = false;
        p.failed = false;
        p.registered = true;
        // A fresh copy of the library: what its old copy's command asked its
        // hook to do went with the old copy.
        p.hook_action.clear();
    }
    // A load of the file on disk: it attaches, or the record stays failed
    // with its pending action.
    bool load_attempt(Plug &p) {
        if (p.disk_version) {
            attached(p);
            return true;
        }
        p.opened_stamp = stamp_of(p);
        p.failed = true;
        p.paused = false;
        p.hook_action.clear();
        return false;
    }
    void dropped(Plug &p) {
        owner_[p.record] = -1;
        p.record = 0;
        p.paused = false;
        p.failed = false;
        p.hook_action.clear();
    }
    void new_record(Plug &p, bool from_ini) {
        p.record = add_record();
        owner_[p.record] = (int)(&p - plugs_.data());
        p.from_ini = from_ini;
        p.pending = P_LOAD;
    }
    void write_ini();
    std::string path_of(const Plug &p) const { return dir_->path() + "/addons/" + p.file; }

    // ---- operations ----
    void op_frames();
    void op_engcall();
    void op_map();
    void op_edit_ini();
    void op_replace();
    void op_load();
    void op_plug_command();
    void op_missing();
    void op_type_command();
    void op_set_variable();
    void op_self();
    void self_acted(Plug &p, const std::string &action, const std::string &console);

    // ---- checks ----
    void check();
    void check_list();
    void check_commands();
    void check_mapped();
    [[noreturn]] void fail(const std::string &what);
    void expect_reply(const std::string &reply, const std::string &first_line);

    Plug &pick() { return plugs_[rng_() % plugs_.size()]; }
    int chance(int n) { return (int)(rng_() % (unsigned)n); }

    Options opt_;
    std::mt19937 rng_;
    kvtest::GameDir *dir_ = nullptr;
    kvtest::StandEngine *engine_ = nullptr;
    FILE *log_ = nullptr, *console_ = nullptr;
    char *log_buf_ = nullptr, *console_buf_ = nullptr;
    size_t log_len_ = 0, console_len_ = 0;

    std::vector<Plug> plugs_;
    int owner_[51];  // record index -> plug, -1 for an empty record
    int endlist_ = 0;
    long step_no_ = 0, frames_ = 0, checks_ = 0;
    int most_loaded_ = 0;
    std::string last_op_;
    // The last operations' engine steps, shown with a failure: a run that
    // depends on the clock may not fail again the same way.
    static constexpr size_t kTrail = 400;
    std::deque<std::string> trail_;
    bool checking_ = false;
    std::string last_log_;  // what the last operation logged
    std::map<std::string, long> ops_;
};

// The host fills the first empty record, else the next after the last used.
int Soak::add_record() {
    for (int i = 1; i <= endlist_; i++) {
        if (owner_[i] < 0)
            return i;
    }
    return ++endlist_;
}

void Soak::write_ini() {
    std::string text = "# written by the soak driver\n";
    for (const Plug &p : plugs_) {
        if (p.in_ini)
            text += "linux addons/" + p.file + " " + p.tag + "\n";
    }
    dir_->write_ini(text);
}

// ---- operations -------------------------------------------------------------

void Soak::op_frames() {
    int n = 1 + chance(4);
    step("frame " + std::to_string(n));
    frames_ += n;
    ops_["frames"]++;
    std::string console = take_console();
    take_log();
    // A hook that has korv act on its own plug-in runs in the first frame.
    for (Plug &p : plugs_) {
        if (p.hook_action.empty() || !p.running() || p.paused)
            continue;
        std::string action;
        action.swap(p.hook_action);
        self_acted(p, action, console);
    }
}

// korv acted on a plug-in from the plug-in's own code: an unload goes at
// once, a reload is put off until the call into the plug-in has returned.
void Soak::self_acted(Plug &p, const std::string &action, const std::string &console) {
    std::string line = action == "unload" ? "Unloaded plugin '" + p.tag + "'\n"
                                          : "Reload of plugin '" + p.tag + "' delayed\n";
    if (console.find(line) == std::string::npos)
        fail("korv " + action + " of " + p.tag + " from its own code did not answer \"" +
             line.substr(0, line.size() - 1) + "\"; the console showed\n" + console);
    if (action == "unload") {
        dropped(p);
    } else {
        p.pending = P_LOAD;
        load_attempt(p);
    }
}

void Soak::op_engcall() {
    // Slots the stand-in game calls with known arguments.
    static const int slots[] = {0, 41, 59, 61, 83, 84, 90, 91, 99};
    step("engcall " + std::to_string(slots[chance(sizeof(slots) / sizeof(slots[0]))]));
    take_log();
    take_console();
    ops_["engine call"]++;
}

void Soak::op_map() {
    // What the refresh of a map change does, in its order: the file's lines
    // add new records first; then every record is loaded, reloaded or
    // unloaded by its pending action; then the paused ones run again.
    std::vector<Plug *> loads, listed;
    for (Plug &p : plugs_) {
        if (!p.in_ini)
            continue;
        if (!p.record) {
            new_record(p, true);
            loads.push_back(&p);
        } else {
            listed.push_back(&p);  // reloaded if its file is newer
        }
    }
    std::vector<Plug *> unloads, retried;
    for (Plug &p : plugs_) {
        if (p.running() && !p.in_ini && p.from_ini)
            unloads.push_back(&p);
        if (p.record && p.failed && !p.in_ini && p.pending == P_LOAD)
            retried.push_back(&p);
    }
    step("map soak" + std::to_string(step_no_));
    std::string log = take_log();
    auto said = [&](const char *what, const Plug &p) {
        return log.find(std::string("[KORV] (debug:1) ") + what + " plugin '" + p.tag + "'\n") != std::string::npos;
    };
    for (Plug *p : loads)
        load_attempt(*p);
    for (Plug *p : unloads)
        dropped(*p);
    for (Plug *p : retried) {
        if (!said("Loading", *p))
            fail(p->tag + " failed with a pending load, which the refresh did not retry");
        load_attempt(*p);
    }
    for (Plug *p : listed) {
        // Another stamp than the file had when its record opened it is a
        // newer file: a running record is reloaded, a failed one loaded
        // again; an unchanged failed one is kept as it is.
        bool newer = stamp_of(*p) != p->opened_stamp;
        const char *word = p->failed ? "Loading" : "Reloading";
        if (said(word, *p) != newer)
            fail(p->tag + (newer ? " has a newer file but was not " : " has no newer file but was ") +
                 (p->failed ? "loaded again" : "reloaded"));
        if (newer) {
            p->pending = P_LOAD;
            load_attempt(*p);
        } else if (p->failed) {
            p->pending = P_NONE;
        }
    }
    for (Plug &p : plugs_)
        p.paused = false;
    ops_["map change"]++;
}

void Soak::op_edit_ini() {
    Plug &p = pick();
    p.in_ini = !p.in_ini;
    write_ini();
    note(std::string(p.in_ini ? "korvane.ini lists " : "korvane.ini no longer lists ") + p.tag);
    ops_["ini edit"]++;
}

void Soak::op_replace() {
    Plug &p = pick();
    p.disk_version = chance(5) ? 1 + chance(2) : 0;
    if (p.disk_version)
        dir_->install(kvtest::fixture_library(p.disk_version == 1 ? "plugin" : "plugin_v2"), "addons/" + p.file);
    else
        dir_->write_file("addons/" + p.file, "no library\n");
    note(p.file + (p.disk_version ? " replaced by v" + std::to_string(p.disk_version) : " replaced by no library"));
    ops_[p.disk_version ? "file replaced" : "file replaced by no library"]++;
}

void Soak::op_load() {
    Plug &p = pick();
    type("korv load addons/" + p.file + " " + p.tag);
    std::string reply = take_console();
    take_log();
    ops_["korv load"]++;
    if (p.record) {
        expect_reply(reply, "Plugin '" + p.file + "' already in current list; file=" + p.file + " desc='" + p.tag + "'");
        return;
    }
    new_record(p, false);
    if (load_attempt(p))
        expect_reply(reply, "Loaded plugin '" + p.tag + "' successfully");
    else
        expect_reply(reply, "Couldn't load plugin '" + p.tag + "'; see log");
}

// One of the subcommands that act on a listed plug-in, named by its index
// or by its description.
void Soak::op_plug_command() {
    static const char *const words[] = {"pause", "unpause", "unload", "force_unload", "reload", "retry", "clear", "info"};
    std::string word = words[chance(8)];
    Plug *p = nullptr;
    for (int tries = 0; tries < 8 && !p; tries++) {
        Plug &q = pick();
        if (q.record)
            p = &q;
    }
    if (!p)
        return op_load();
    std::string name = chance(2) ? p->tag : std::to_string(p->record);
    type("korv " + word + " " + name);
    std::string reply = take_console();
    take_log();
    ops_["korv " + word + (p->failed ? " of a failed one" : "")]++;
    const std::string &d = p->tag;
    if (p->failed) {
        // Nothing is attached: only retry and clear act, by the pending
        // action; an unload or reload that fails leaves the one it had.
        if (word == "pause" || word == "unpause") {
            expect_reply(reply, (word == "pause" ? "Pause failed for plugin '" : "Unpause failed for plugin '") + d + "'");
        } else if (word == "unload" || word == "force_unload") {
            expect_reply(reply, (word == "unload" ? "Unload failed for plugin '" : "Forced unload failed for plugin '") + d + "'");
        } else if (word == "reload") {
            expect_reply(reply, "Reload failed for plugin '" + d + "'");
        } else if (word == "retry") {
            bool ok = p->pending == P_LOAD && load_attempt(*p);
            expect_reply(reply, (ok ? "Retry succeeded for plugin '" : "Retry failed for plugin '") + d + "'");
        } else if (word == "clear") {
            expect_reply(reply, "Cleared failed plugin '" + d + "' from list");
            dropped(*p);
        }
        return;
    }
    if (word == "pause") {
        expect_reply(reply, (p->paused ? "Pause failed for plugin '" : "Paused plugin '") + d + "'");
        p->paused = true;
    } else if (word == "unpause") {
        expect_reply(reply, (p->paused ? "Unpaused plugin '" : "Unpause failed for plugin '") + d + "'");
        p->paused = false;
    } else if (word == "unload" || word == "force_unload") {
        expect_reply(reply, (word == "unload" ? "Unloaded plugin '" : "Forced unload plugin '") + d + "'");
        dropped(*p);
    } else if (word == "reload") {
        p->pending = P_LOAD;
        bool ok = load_attempt(*p);
        expect_reply(reply, (ok ? "Reloaded plugin '" : "Reload failed for plugin '") + d + "'");
    } else if (word == "retry") {
        expect_reply(reply, "Retry failed for plugin '" + d + "'");
    } else if (word == "clear") {
        expect_reply(reply, "Clear failed for plugin '" + d + "'");
    }
}

// A subcommand naming a plug-in no record holds, or an empty slot.
void Soak::op_missing() {
    std::string name;
    for (int tries = 0; tries < 8 && name.empty(); tries++) {
        Plug &q = pick();
        if (!q.record)
            name = chance(2) ? q.tag : "nothing";
    }
    if (name.empty())
        return;
    type("korv pause " + name);
    expect_reply(take_console(), "Couldn't find plugin matching '" + name + "'");
    take_log();
    ops_["korv on a missing plug-in"]++;
}

void Soak::op_type_command() {
    Plug &p = pick();
    type(p.tag + "_cmd");
    take_console();
    take_log();
    ops_["command typed"]++;
}

void Soak::op_set_variable() {
    Plug &p = pick();
    std::string value = "v" + std::to_string(rng_() % 100000);
    type(p.tag + "_var " + value);
    if (p.registered)
        p.value = value;
    take_console();
    ops_["variable set"]++;
}

// A plug-in has korv unload or reload itself from its own command, or from
// its next StartFrame hook.
void Soak::op_self() {
    Plug &p = pick();
    if (!p.running())
        return;
    bool reload = chance(2);
    bool from_hook = chance(2);
    std::string action = reload ? "reload" : "unload";
    type(p.tag + "_cmd " + (from_hook ? "hook " : "") + action);
    std::string console = take_console();
    take_log();
    ops_["self " + action + (from_hook ? " from a hook" : " from its command")]++;
    if (from_hook)
        p.hook_action = action;
    else
        self_acted(p, action, console);
}

// ---- checks -----------------------------------------------------------------

void Soak::fail(const std::string &what) {
    fprintf(stderr, "soak: seed %u, step %ld (%s): %s\n", opt_.seed, step_no_, last_op_.c_str(), what.c_str());
    fprintf(stderr, "---- the last operations ----\n");
    for (const std::string &line : trail_)
        fprintf(stderr, "%s\n", line.c_str());
    fprintf(stderr, "---- the last operation's log ----\n%s", last_log_.c_str());
    fprintf(stderr, "---- console ----\n%s---- log ----\n%s", take_console().c_str(), take_log().c_str());
    finish();
    exit(1);
}

void Soak::expect_reply(const std::string &reply, const std::string &first_line) {
    std::string got = reply.substr(0, reply.find('\n'));
    if (got != first_line)
        fail("reply \"" + got + "\", expected \"" + first_line + "\"");
}

// korv list shows exactly the model's records, by index, description,
// status and pending action.
void Soak::check_list() {
    // Whatever korv answered during the step has been read by now.
    if (std::string left = take_console(); !left.empty())
        fail("the step left console text unread:\n" + left);
    type("korv list");
    std::string text = take_console();
    std::map<int, std::string> shown;
    int total = 0, running = 0;
    size_t start = 0;
    for (size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1) {
        std::string line = text.substr(start, nl - start);
        if (line.rfind(" [", 0) == 0 && line.size() > 27) {
            std::string desc = line.substr(6, 15);
            desc = desc.substr(0, desc.find(' '));
            std::string stat = line.substr(23, 4);
            stat = stat.substr(0, stat.find(' '));
            std::string pend = line.substr(28, 4);
            shown[atoi(line.c_str() + 2)] = desc + " " + stat + " " + (pend == " -  " ? "-" : pend);
        } else if (sscanf(line.c_str(), "%d plugins, %d running", &total, &running) == 2) {
        }
    }
    std::map<int, std::string> expected;
    int expected_running = 0;
    for (const Plug &p : plugs_) {
        if (p.record) {
            expected[p.record] = p.tag + " " + (p.failed ? "fail" : p.paused ? "PAUS" : "RUN") + " " +
                                 (p.failed && p.pending == P_LOAD ? "load" : "-");
            expected_running += p.running() && !p.paused ? 1 : 0;
        }
    }
    most_loaded_ = std::max(most_loaded_, (int)expected.size());
    if (shown != expected || total != (int)expected.size() || running != expected_running) {
        std::string e;
        for (auto &[i, s] : expected)
            e += " [" + std::to_string(i) + "] " + s + "\n";
        fail("korv list differs from the model; expected\n" + e + "shown\n" + text);
    }
}

// Every command runs its current plug-in's function, or says it is gone;
// every variable keeps the value last set.
void Soak::check_commands() {
    for (const Plug &p : plugs_) {
        if (!p.registered)
            continue;
        type(p.tag + "_cmd");
        std::string log = take_log(), console = take_console();
        if (p.running()) {
            std::string line = "[FX] " + p.tag + "_cmd v" + std::to_string(p.loaded_version) + ".0 in " + p.file +
                               "; " + p.tag + "_var=" + p.value + "\n";
            if (log != line)
                fail("command of " + p.tag + " logged \"" + log + "\", expected \"" + line + "\"");
        } else if (console != "[korvane: command '" + p.tag + "_cmd' unavailable; plugin unloaded]\n") {
            fail("command of unloaded " + p.tag + " answered \"" + console + "\"");
        }
        const char *value = engine_->funcs.pfnCVarGetString((p.tag + "_var").c_str());
        if (!value || p.value != value)
            fail(p.tag + "_var is \"" + (value ? value : "null") + "\", last set \"" + p.value + "\"");
    }
}

// A library is mapped exactly while a record holds it.
void Soak::check_mapped() {
    std::map<std::string, int> mapped;
    dl_iterate_phdr(
        [](struct dl_phdr_info *info, size_t, void *data) -> int {
            if (info->dlpi_name && *info->dlpi_name)
                (*static_cast<std::map<std::string, int> *>(data))[info->dlpi_name]++;
            return 0;
        },
        &mapped);
    for (const Plug &p : plugs_) {
        int n = mapped.count(path_of(p)) ? mapped[path_of(p)] : 0;
        if (n != (p.running() ? 1 : 0))
            fail(p.file + " is mapped " + std::to_string(n) + " times; " +
                 (p.running() ? "its record holds it" : "no record holds it"));
    }
}

void Soak::check() {
    checking_ = true;
    check_list();
    check_commands();
    check_mapped();
    checking_ = false;
    checks_++;
}

int Soak::run() {
    dir_ = new kvtest::GameDir("valve", "full");
    for (int i = 0; i < opt_.plugins; i++) {
        Plug p;
        char tag[16];
        snprintf(tag, sizeof(tag), "p%02d", i);
        p.tag = tag;
        p.file = p.tag + "-own=" + p.tag + "-hooks.so";
        p.in_ini = i % 2 == 0;
        dir_->install(kvtest::fixture_library("plugin"), "addons/" + p.file);
        plugs_.push_back(p);
    }
    for (int &o : owner_)
        o = -1;
    write_ini();

    log_ = open_memstream(&log_buf_, &log_len_);
    console_ = open_memstream(&console_buf_, &console_len_);
    kvtest::EngineOptions o;
    o.gamedir = dir_->path();
    o.log = log_;
    o.console = console_;
    engine_ = new kvtest::StandEngine(o);
    if (!engine_->start(kvtest::host_library()))
        fail("the host did not start");
    for (Plug &p : plugs_) {
        if (p.in_ini) {
            new_record(p, true);
            attached(p);
        }
    }
    type("korv_debug 1");
    step("map soak0");
    take_log();
    take_console();
    check();

    struct Op {
        int weight;
        void (Soak::*run)();
        const char *name;
    };
    std::vector<Op> table = {
        {20, &Soak::op_frames, "frames"},      {8, &Soak::op_engcall, "engine call"},
        {3, &Soak::op_map, "map change"},      {4, &Soak::op_edit_ini, "ini edit"},
        {4, &Soak::op_replace, "file replaced"}, {12, &Soak::op_load, "korv load"},
        {16, &Soak::op_plug_command, "korv"},  {2, &Soak::op_missing, "korv missing"},
        {6, &Soak::op_type_command, "command"}, {6, &Soak::op_set_variable, "variable"},
    };
    if (opt_.self)
        table.push_back({3, &Soak::op_self, "self"});
    int total = 0;
    for (const Op &op : table)
        total += op.weight;
    for (step_no_ = 1; step_no_ <= opt_.steps; step_no_++) {
        int r = chance(total);
        const Op *op = &table[0];
        for (const Op &candidate : table) {
            if (r < candidate.weight) {
                op = &candidate;
                break;
            }
            r -= candidate.weight;
        }
        last_op_ = op->name;
        (this->*op->run)();
        check();
    }
    step("quit");
    long operations = 0;
    for (auto &[name, n] : ops_)
        operations += n;
    printf("soak: seed %u, %ld steps, %ld operations, %ld frames, %ld checks passed, up to %d plug-ins at once\n",
           opt_.seed, opt_.steps, operations, frames_, checks_, most_loaded_);
    for (auto &[name, n] : ops_)
        printf("  %-36s %ld\n", name.c_str(), n);
    return 0;
}

}  // namespace

int main(int argc, char **argv) {
    Options o;
    for (int i = 1; i < argc; i++) {
        std::string a = argv[i];
        auto value = [&]() -> long {
            if (i + 1 >= argc) {
                fprintf(stderr, "kv_soak: %s needs a value\n", a.c_str());
                exit(2);
            }
            return atol(argv[++i]);
        };
        if (a == "--seed") o.seed = (unsigned)value();
        else if (a == "--steps") o.steps = value();
        else if (a == "--plugins") o.plugins = (int)value();
        else if (a == "--self") o.self = true;
        else if (a == "--verbose") o.verbose = true;
        else {
            fprintf(stderr, "usage: kv_soak [--seed N] [--steps N] [--plugins N] [--self] [--verbose]\n");
            return 2;
        }
    }
    if (o.plugins < 1 || o.plugins > 50) {
        fprintf(stderr, "kv_soak: --plugins is 1 to 50\n");
        return 2;
    }
    return Soak(o).run();
}
