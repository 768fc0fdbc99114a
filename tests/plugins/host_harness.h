// A host driven in the test process: the host's objects with the stand-in
// engine's table, set up as start-up leaves them before the plug-ins are
// loaded, on a game directory of the test's own. The log is captured.
#ifndef KVTEST_HOST_HARNESS_H
#define KVTEST_HOST_HARNESS_H

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "korvane.h"
#include "log_korv.h"
#include "mlist.h"
#include "mreg.h"
#include "run_engine.h"
#include "stand_engine.h"

namespace kvtest {

// Set to make the host's next closing of a library fail (the unit tests
// link with the loader's close wrapped).
extern bool fail_next_dlclose;

// The lines of v that start with prefix, with "{dir}" in expected texts
// standing for the game directory.
Lines lines_with(const Lines &v, const std::string &prefix);
std::string with_dir(std::string text, const std::string &dir);
Lines with_dir(Lines lines, const std::string &dir);

class HostHarness : public ::testing::Test {
protected:
    void SetUp() override {
        log_ = new Capture();
        console_ = new Capture();
        EngineOptions o;
        o.gamedir = dir_.path();
        o.log = log_->file();
        o.console = console_->file();
        engine_ = new StandEngine(o);
        g_engfuncs = engine_->funcs;
        Engine.funcs = &g_engfuncs;
        Engine.globals = &engine_->globals;
        korv_get_gamedir(Gamedir);
        korv_debug.value = 9;
        RegFuncs = new MRegFuncList();
        RegCvars = new MRegCvarList();
        korv_build_plugin_engfuncs();
        Plugins = new MPluginList("korvane.ini");
    }

    void TearDown() override {
        // Every library a test left open is closed, so that the next test
        // opens its files afresh.
        for (MPlugin &p : Plugins->plist) {
            if (p.status == PL_RUNNING || p.status == PL_PAUSED || p.status == PL_VALID)
                p.status = PL_FAILED;
            if (p.status != PL_EMPTY)
                p.clear();
        }
        delete Plugins;
        delete RegFuncs;
        delete RegCvars;
        Plugins = nullptr;
        delete engine_;
        delete log_;
        delete console_;
    }

    // The log's text written since the last read.
    std::string raw_log() {
        std::string text = log_->text();
        std::string fresh = text.substr(log_read_);
        log_read_ = text.size();
        return fresh;
    }

    // The log lines written since the last read.
    Lines log() {
        std::string text = raw_log();
        Lines out;
        size_t start = 0;
        for (size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1)
            out.push_back(text.substr(start, nl - start));
        if (start < text.size())
            out.push_back(text.substr(start));
        return out;
    }

    // A copy of a test plug-in in the game directory as addons/<name>.so (the
    // words of the name select its behaviour; no copy for an empty build),
    // added to the list as a line of korvane.ini adds it: PL_VALID, PA_LOAD.
    MPlugin *listed(const std::string &name, const std::string &desc = "P", const std::string &build = "plugin") {
        if (!build.empty())
            install(name, build);
        MPlugin scratch;
        memset(&scratch, 0, sizeof(scratch));
        std::string line = KVT_OS " addons/" + name + KVT_SO " " + desc;
        EXPECT_TRUE(scratch.ini_parseline(&line[0])) << line;
        MPlugin *p = Plugins->add(&scratch);
        p->action = PA_LOAD;
        return p;
    }
    void install(const std::string &name, const std::string &build = "plugin") {
        dir_.install(fixture_library(build), "addons/" + name + KVT_SO);
    }
    // The console lines written since the last call.
    Lines console() {
        std::string text = console_->fresh();
        Lines out;
        size_t start = 0;
        for (size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1)
            out.push_back(text.substr(start, nl - start));
        return out;
    }

    // The host's lines, or the test plug-ins' lines, written since the last
    // call of either.
    Lines host_log() { return lines_with(log(), "[KORV]"); }
    Lines fx_log() { return lines_with(log(), "[FX]"); }
    std::string dir() const { return dir_.path(); }

    GameDir dir_{"valve", ""};
    StandEngine *engine_ = nullptr;

private:
    Capture *log_ = nullptr, *console_ = nullptr;
    size_t log_read_ = 0;
};

}  // namespace kvtest

#endif
