// The plug-in entity's link over its plug-in's life: the host started in this
// process from korvane.ini, the plug-in paused, others unloaded, it reloaded
// from a newer file and unloaded through the host's own operations, and the
// export called as the engine calls it.
//
// The exports keep their state for the life of the process, as they do in a
// server, so each case needs a process of its own (ctest runs them so).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "h_export.h"
#include "korvane.h"
#include "linkfunc.h"
#include "mlist.h"
#include "run_engine.h"
#include "stand_engine.h"

using namespace kvtest;

namespace {

const char *const kAdminmodFile = "addons/adminmod/dlls/adminmod_mm_i386" KVT_SO;

std::string debug(int level, const std::string &text) {
    return "[KORV] (debug:" + std::to_string(level) + ") " + text;
}

const std::string kLookUp = debug(9, "Looking up plugin entity 'adminmod_timer'");
const std::string kLink = debug(8, "Linking plugin entity 'adminmod_timer'");
const std::string kLost = debug(3, "Plugin entity 'adminmod_timer' lost its plugin's library; searching again");

std::string timer_call(int build, int edict) {
    return "[kv_timer] build " + std::to_string(build) + ": adminmod_timer(\"adminmod_timer\", edict:" +
           std::to_string(edict) + ")";
}

class PluginEntityLink : public ::testing::Test {
protected:
    void SetUp() override {
        static bool started = false;
        if (started)
            GTEST_SKIP() << "the host starts once per process; run each case alone";
        started = true;

        dir_.install(fixture_library("adminmod_startup"), kAdminmodFile);
        dir_.install(fixture_library("adminmod_startup"), "addons/other/other_i386" KVT_SO);
        dir_.write_ini(std::string(KVT_OS " ") + kAdminmodFile + " AdminMod stand-in\n" +
                       KVT_OS " addons/other/other_i386" KVT_SO " unrelated plug-in\n");
        log_ = new Capture();
        EngineOptions o;
        o.gamedir = dir_.path();
        o.log = log_->file();
        engine_ = new StandEngine(o);
        GiveFnptrsToDll(&engine_->funcs, &engine_->globals);
        engine_->console_command("korv_debug 9");
        adminmod_ = Plugins->find_match("adminmod");
        other_ = Plugins->find_match("unrelated");
        ASSERT_NE(adminmod_, nullptr) << log_text();
        ASSERT_NE(other_, nullptr);
        ASSERT_EQ(adminmod_->status, PL_RUNNING) << log_text();
        entity_lines();
    }

    void TearDown() override {
        if (!log_)
            return;
        delete engine_;
        delete log_;
    }

    // Calls the export with a new entity, as the engine does, and returns
    // the entity lines that the call wrote.
    Lines call_timer() {
        edict_t *e = engine_->funcs.pfnCreateNamedEntity(engine_->funcs.pfnAllocString("adminmod_timer"));
        adminmod_timer(e ? &e->v : nullptr);
        return entity_lines();
    }

    // The host's entity lines and the plug-in's calls written since the last
    // look.
    Lines entity_lines() {
        Lines out;
        std::string text = log_text();
        size_t start = 0;
        for (size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1) {
            std::string l = text.substr(start, nl - start);
            if ((l.rfind("[KORV]", 0) == 0 && l.find("entity '") != std::string::npos) ||
                l.rfind("[kv_timer]", 0) == 0)
                out.push_back(l);
        }
        return out;
    }

    std::string log_text() {
        std::string all = log_->text();
        std::string text = all.substr(log_read_);
        log_read_ = all.size();
        return text;
    }

    GameDir dir_;
    StandEngine *engine_ = nullptr;
    MPlugin *adminmod_ = nullptr, *other_ = nullptr;

private:
    Capture *log_ = nullptr;
    size_t log_read_ = 0;
};

}  // namespace

TEST_F(PluginEntityLink, SurvivesPauseAndOthersUnloadButCallsNothingAfterItsUnload) {
    EXPECT_EQ(call_timer(), (Lines{kLookUp, kLink, timer_call(1, 9)}));

    ASSERT_TRUE(adminmod_->pause());
    EXPECT_EQ(call_timer(), (Lines{kLink, timer_call(1, 10)})) << "a paused plug-in keeps its entity";
    ASSERT_TRUE(adminmod_->unpause());

    other_->action = PA_UNLOAD;
    ASSERT_TRUE(other_->unload(PT_ANYTIME, PNL_COMMAND));
    EXPECT_EQ(call_timer(), (Lines{kLink, timer_call(1, 11)})) << "another library's close leaves the link";

    adminmod_->action = PA_UNLOAD;
    ASSERT_TRUE(adminmod_->unload(PT_ANYTIME, PNL_COMMAND));
    EXPECT_EQ(call_timer(),
              (Lines{kLost, "[KORV] ERROR: Couldn't find loaded plugin 'adminmod' for plugin entity 'adminmod_timer'"}));
    EXPECT_EQ(call_timer(), Lines{});
}

// korv reload of a start-up plug-in opens the newer file but cannot attach it
// outside start-up; the entity follows the record to the library now open.
TEST_F(PluginEntityLink, FollowsItsRecordToTheNewerLibraryOfAReload) {
    EXPECT_EQ(call_timer(), (Lines{kLookUp, kLink, timer_call(1, 9)}));

    dir_.install(fixture_library("adminmod_build2"), kAdminmodFile);
    adminmod_->action = PA_RELOAD;
    adminmod_->reload(PT_ANYTIME, PNL_COMMAND);
    ASSERT_EQ(adminmod_->status, PL_OPENED);
    EXPECT_EQ(call_timer(), (Lines{kLost, kLookUp, kLink, timer_call(2, 10)}));
    EXPECT_EQ(call_timer(), (Lines{kLink, timer_call(2, 11)}));

    ASSERT_TRUE(adminmod_->clear());
    EXPECT_EQ(call_timer(),
              (Lines{kLost, "[KORV] ERROR: Couldn't find loaded plugin 'adminmod' for plugin entity 'adminmod_timer'"}));
    EXPECT_EQ(call_timer(), Lines{});
}
