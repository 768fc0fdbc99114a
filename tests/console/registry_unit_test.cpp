// The registries' limits and their unowned entries, driven in the test
// process: what no plug-in library holds has no owner, a full registry
// refuses, and a command whose library is gone is never called.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "host_harness.h"
#include "osdep.h"

using namespace kvtest;

namespace {

// The registries' copies are never freed by the host, which keeps its lists
// for the life of the process; a test that drops its lists frees them.
class Registry : public HostHarness {
protected:
    void TearDown() override {
        for (int i = 0; i < RegFuncs->endlist; i++)
            free(RegFuncs->flist[i].name);
        for (int i = 0; i < RegCvars->endlist; i++) {
            free(RegCvars->clist[i].data.name);
            free(RegCvars->clist[i].string_copy);
        }
        HostHarness::TearDown();
    }
};

int host_runs = 0;
void host_command(void) { host_runs++; }

// Every way a plug-in's library is closed without an unload: what it
// registered from GiveFnptrsToDll goes with it, and a plug-in loaded into
// the same slot afterwards is not shown as its owner.
struct Closing {
    const char *name;
    const char *plugin;
    void (*close)(MPlugin *p);
};

void PrintTo(const Closing &c, std::ostream *os) { *os << c.name; }

const Closing kClosings[] = {
    {"FailedQuery", "fx-early-query=0", [](MPlugin *p) { EXPECT_FALSE(p->load(PT_STARTUP)); }},
    {"RefusedAttach", "fx-early-attach=0", [](MPlugin *p) { EXPECT_FALSE(p->load(PT_STARTUP)); }},
    {"ClearOfADelayedLoad", "fx-early-load=changelevel",
     [](MPlugin *p) {
         EXPECT_FALSE(p->load(PT_ANYTIME));
         EXPECT_EQ(p->status, PL_OPENED);
         EXPECT_TRUE(p->clear());
     }},
    {"RefusedKorvLoad", "fx-early-load=startup",
     [](MPlugin *p) {
         p->status = PL_EMPTY;  // korv load adds its own record to the slot
         EXPECT_FALSE(Plugins->cmd_addload("load addons/fx-early-load=startup" KVT_SO " Early"));
     }},
};

class RegistryClosing : public Registry, public ::testing::WithParamInterface<Closing> {};

TEST_P(RegistryClosing, DisablesWhatTheLibraryRegistered) {
    const Closing &c = GetParam();
    MPlugin *p = listed(c.plugin, "Early");
    const int slot = p->index;
    c.close(p);
    MRegFunc *f = RegFuncs->find("fx_early");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->status, RG_INVALID);
    if (p->status != PL_EMPTY) {
        ASSERT_TRUE(p->clear());
    }

    MPlugin *next = listed("fx-next", "Next");
    ASSERT_EQ(next->index, slot);
    ASSERT_TRUE(next->load(PT_ANYTIME));
    console();
    engine_->console_command("fx_early");
    RegFuncs->show();
    EXPECT_EQ(console(), (Lines{"[korvane: command 'fx_early' unavailable; plugin unloaded]",
                                "Registered plugin commands:", "       plugin              command",
                                " [  1] (unloaded)          fx_early", "1 commands, 0 available"}));
    next->show();
    Lines info = console();
    ASSERT_GE(info.size(), 2u);
    if (KVT_NAMES_OWNER) {
        EXPECT_EQ(Lines(info.end() - 4, info.end() - 2), (Lines{"Registered commands:", "0 commands"}));
    } else {
        EXPECT_EQ(info.end()[-2], "Registered commands: unknown (can't get info under this OS)");
    }
}

INSTANTIATE_TEST_SUITE_P(EveryClose, RegistryClosing, ::testing::ValuesIn(kClosings),
                         [](const ::testing::TestParamInfo<Closing> &i) { return std::string(i.param.name); });

TEST_F(Registry, AnEntryNoListedLibraryHoldsHasNoOwner) {
    host_runs = 0;
    korv_AddServerCommand(const_cast<char *>("host_cmd"), host_command);
    Lines expected = {"[KORV] (debug:4) called: korv_AddServerCommand; cmd_name=host_cmd, function=" +
                      std::to_string((uintptr_t)host_command)};
    if (KVT_NAMES_OWNER)  // elsewhere no address has an owner to look for
        expected.push_back("[KORV] ERROR: Failed to find memloc for regcmd 'host_cmd'");
    EXPECT_EQ(host_log(), expected);
    MRegFunc *f = RegFuncs->find("host_cmd");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->plugid, 0);
    EXPECT_EQ(f->status, RG_VALID);
    EXPECT_TRUE(f->call());
    EXPECT_EQ(host_runs, 1);

    // A function in no library at all is never called, and its entry is
    // then invalid.
    korv_AddServerCommand(const_cast<char *>("gone_cmd"), reinterpret_cast<REG_CMD_FN>(0x10));
    host_log();
    MRegFunc *gone = RegFuncs->find("gone_cmd");
    ASSERT_NE(gone, nullptr);
    EXPECT_FALSE(gone->call());
    EXPECT_EQ(korv_errno, ME_BADMEMPTR);
    EXPECT_EQ(gone->status, RG_INVALID);
    EXPECT_EQ(gone->pfnFunc, nullptr);
    EXPECT_EQ(host_log(),
              Lines{"[KORV] (debug:4) Plugin reg_func 'gone_cmd' called after unloaded; removed from list"});
    EXPECT_FALSE(gone->call());
    EXPECT_EQ(korv_errno, ME_BADREQ);
}

// Without a known owner a valid command shows "(unknown)"; once its library
// is gone its first call finds out, and from then on it shows "(unloaded)".
TEST_F(Registry, AnUnownedCommandShowsUnknownUntilItsFirstCallFindsItGone) {
    install("fx-lost");
    DLHANDLE lib = os_dlopen((dir() + "/addons/fx-lost" KVT_SO).c_str());
    ASSERT_NE(lib, nullptr);
    korv_AddServerCommand(const_cast<char *>("lost_cmd"), reinterpret_cast<REG_CMD_FN>(os_dlsym(lib, "Korv_Detach")));
    console();
    RegFuncs->show();
    EXPECT_EQ(console(), (Lines{"Registered plugin commands:", "       plugin              command",
                                " [  1] (unknown)           lost_cmd", "1 commands, 1 available"}));
    ASSERT_TRUE(os_dlclose(lib));
    RegFuncs->show();
    EXPECT_EQ(console().at(2), " [  1] (unknown)           lost_cmd");
    engine_->console_command("lost_cmd");
    RegFuncs->show();
    EXPECT_EQ(console(), (Lines{"[korvane: command 'lost_cmd' unavailable; plugin unloaded]",
                                "Registered plugin commands:", "       plugin              command",
                                " [  1] (unloaded)          lost_cmd", "1 commands, 0 available"}));
}

// The 513th name a plug-in registers is dropped before the engine sees it.
TEST_F(Registry, The513thCommandNeverReachesTheEngine) {
    korv_debug.value = 0;
    for (int i = 0; i <= REG_SLOTS; i++) {
        std::string name = "over" + std::to_string(i);
        korv_AddServerCommand(&name[0], host_command);
    }
    EXPECT_EQ(host_log().back(),
              "[KORV] ERROR: Couldn't add registered command 'over512' to list; reached max cmds (512)");
    host_runs = 0;
    console();
    engine_->console_command("over511");
    engine_->console_command("over512");
    EXPECT_EQ(host_runs, 1);
    EXPECT_EQ(console(), Lines{"Unknown command: over512"});
}

TEST_F(Registry, AFullRegistryRefusesTheNextName) {
    for (int i = 0; i < REG_SLOTS; i++) {
        std::string name = "cmd" + std::to_string(i);
        ASSERT_NE(RegFuncs->add(name.c_str()), nullptr) << i;
        ASSERT_NE(RegCvars->add(name.c_str()), nullptr) << i;
    }
    host_log();
    EXPECT_EQ(RegFuncs->add("one_more"), nullptr);
    EXPECT_EQ(korv_errno, ME_MAXREACHED);
    EXPECT_EQ(RegCvars->add("one_more"), nullptr);
    EXPECT_EQ(korv_errno, ME_MAXREACHED);
    EXPECT_EQ(host_log(),
              (Lines{"[KORV] ERROR: Couldn't add registered command 'one_more' to list; reached max cmds (512)",
                     "[KORV] ERROR: Couldn't add registered cvar 'one_more' to list; reached max cvars (512)"}));
    EXPECT_EQ(RegFuncs->endlist, REG_SLOTS);
    EXPECT_EQ(RegFuncs->find("one_more"), nullptr);
    EXPECT_EQ(korv_errno, ME_NOTFOUND);
}

TEST_F(Registry, AVariableIsSetOnlyFromARecordOfItsName) {
    MRegCvar *c = RegCvars->add("fx_var");
    ASSERT_NE(c, nullptr);
    cvar_t other = {const_cast<char *>("other"), const_cast<char *>("5"), 0, 5.0f, nullptr};
    EXPECT_FALSE(c->set(&other));
    EXPECT_EQ(korv_errno, ME_ARGUMENT);
    EXPECT_EQ(host_log(), Lines{"[KORV] ERROR: Tried to set cvar with mismatched name; src=other dst=fx_var"});

    cvar_t mine = {const_cast<char *>("fx_var"), nullptr, FCVAR_EXTDLL, 3.0f, nullptr};
    ASSERT_TRUE(c->set(&mine));
    EXPECT_STREQ(c->data.string, "");  // a null text is kept as an empty one
    EXPECT_EQ(c->data.flags, FCVAR_EXTDLL);
    EXPECT_EQ(c->data.value, 3.0f);
}

// What reaches the host without a name is refused with a line of its own,
// not passed to the engine.
TEST_F(Registry, RegistrationsWithoutANameAreRefused) {
    korv_AddServerCommand(nullptr, host_command);
    korv_CVarRegister(nullptr);
    cvar_t unnamed = {nullptr, const_cast<char *>("1"), 0, 1.0f, nullptr};
    korv_CVarRegister(&unnamed);
    EXPECT_EQ(korv_RegUserMsg(nullptr, 4), 0);
    EXPECT_EQ(host_log(), (Lines{"[KORV] ERROR: Refused to register a plugin command without a name",
                                 "[KORV] ERROR: Refused to register a plugin cvar without a name",
                                 "[KORV] ERROR: Refused to register a plugin cvar without a name",
                                 "[KORV] ERROR: Refused to register a user message without a name"}));
    EXPECT_EQ(RegFuncs->endlist, 0);
    EXPECT_EQ(RegCvars->endlist, 0);
}

}  // namespace
