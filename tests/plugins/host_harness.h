// A host driven in the test process: the host's objects with the stand-in
// engine's table, set up as start-up leaves them before the plug-ins are
// loaded, on a game directory of the test's own. The log is captured.
#ifndef KVTEST_HOST_HARNESS_H
#define KVTEST_HOST_HARNESS_H

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "korvane.h"
#include "log_korv.h"
#include "mlist.h"
#include "mreg.h"
#include "run_engine.h"
#include "stand_engine.h"

namespace kvtest {

class HostHarness : public ::testing::Test {
protected:
    void SetUp() override {
        log_ = open_memstream(&log_buf_, &log_len_);
        EngineOptions o;
        o.gamedir = dir_.path();
        o.log = log_;
        engine_ = new StandEngine(o);
        g_engfuncs = engine_->funcs;
        Engine.funcs = &g_engfuncs;
        Engine.globals = &engine_->globals;
        korv_get_gamedir(Gamedir);
        korv_debug.value = 9;
        RegFuncs = new MRegFuncList();
        RegCvars = new MRegCvarList();
        g_plugin_engfuncs = *Engine.funcs;
        Engine.pl_funcs = &g_plugin_engfuncs;
        g_plugin_engfuncs.pfnAddServerCommand = korv_AddServerCommand;
        g_plugin_engfuncs.pfnCVarRegister = korv_CVarRegister;
        g_plugin_engfuncs.pfnCvar_RegisterVariable = korv_CVarRegister;
        g_plugin_engfuncs.pfnRegUserMsg = korv_RegUserMsg;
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
        fclose(log_);
        free(log_buf_);
    }

    // The log lines written since the last call.
    Lines log() {
        fflush(log_);
        std::string text(log_buf_ + log_read_, log_len_ - log_read_);
        log_read_ = log_len_;
        Lines out;
        size_t start = 0;
        for (size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1)
            out.push_back(text.substr(start, nl - start));
        if (start < text.size())
            out.push_back(text.substr(start));
        return out;
    }

    GameDir dir_{"valve", ""};
    StandEngine *engine_ = nullptr;

private:
    FILE *log_ = nullptr;
    char *log_buf_ = nullptr;
    size_t log_len_ = 0, log_read_ = 0;
};

}  // namespace kvtest

#endif
