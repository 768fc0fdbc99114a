// The plug-in list's finds and its add.
#include <gtest/gtest.h>

#include <string>

#include "host_harness.h"
#include "osdep.h"
#include "sdk_util.h"

using namespace kvtest;

namespace {

// Runs the plug-in list's add and its four finds (by number, by path, by text prefix, by address)
// on the list that HostHarness provides. The tests fill slots through add(), open holes through
// free_slot(), then check the returned record, its index, endlist and korv_errno. Numbers start at
// 1, so slot 0 carries index 1. Where an error code matters, korv_errno is usually reset before
// the call, so that the value read afterwards comes from that call.
class PluginList : public HostHarness {
protected:
    // Adds a filled record as the configuration reader makes one.
    MPlugin *add(const std::string &filename, const std::string &desc, PLUG_STATUS status = PL_VALID) {
        MPlugin scratch;
        // Zeroing leaves handle, info and the table pointers null, which the tests on a fresh
        // record rely on.
        memset(&scratch, 0, sizeof(scratch));
        safe_snprintf(scratch.filename, sizeof(scratch.filename), "%s", filename.c_str());
        // file must point into the record's own text: "addons/x" gives filename + 7, and a name
        // without a slash gives the start of filename. The target is this local scratch, so the
        // list has to move the pointer into its own slot.
        char *slash = strrchr(scratch.filename, '/');
        scratch.file = slash ? slash + 1 : scratch.filename;
        safe_snprintf(scratch.desc, sizeof(scratch.desc), "%s", desc.c_str());
        safe_snprintf(scratch.pathname, sizeof(scratch.pathname), "/game/%s", filename.c_str());
        scratch.status = status;
        scratch.source = PS_INI;
        scratch.action = PA_KEEP;  // never copied
        // No slot can have number 99 in a list of 50, so a copied index would show up at once.
        scratch.index = 99;        // never copied
        return Plugins->add(&scratch);
    }
    // Frees a slot as a failed load's clear does.
    static void free_slot(MPlugin *p) {
        // add() leaves the record PL_VALID by default, so the status is changed by hand before
        // clear().
        p->status = PL_FAILED;
        // A fatal assertion returns from this helper alone; the calling test carries on. It also
        // requires the helper to return void.
        ASSERT_TRUE(p->clear());
    }
};

TEST_F(PluginList, AddCopiesTheTextsIntoTheFirstFreeSlot) {
    MPlugin *p = add("addons/trace" KVT_SO, "Trace");
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p, &Plugins->plist[0]);
    EXPECT_EQ(p->index, 1);
    EXPECT_STREQ(p->filename, "addons/trace" KVT_SO);
    // "addons/" is 7 characters long, and the pointer must lie in the slot's own filename, not in
    // the scratch record that is gone by now.
    EXPECT_EQ(p->file, p->filename + 7);
    EXPECT_STREQ(p->desc, "Trace");
    EXPECT_STREQ(p->pathname, "/game/addons/trace" KVT_SO);
    EXPECT_EQ(p->status, PL_VALID);
    // The scratch record asked for PA_KEEP; a new record starts without an action.
    EXPECT_EQ(p->action, PA_NULL);
    EXPECT_EQ(p->source, PS_INI);
    EXPECT_EQ(p->handle, nullptr);
    EXPECT_EQ(Plugins->endlist, 1);
}

TEST_F(PluginList, AddKeepsWhereTheFileNamePointsIntoThePath) {
    MPlugin scratch;
    memset(&scratch, 0, sizeof(scratch));
    // The filename has no library suffix here, so the text behind file tells which of the two
    // buffers it points into.
    strcpy(scratch.filename, "trace");
    strcpy(scratch.pathname, "/game/addons/trace" KVT_SO);
    // "/game/addons/" is 13 characters long, so file starts at the last part of the path.
    scratch.file = scratch.pathname + 13;
    scratch.status = PL_VALID;
    MPlugin *p = Plugins->add(&scratch);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->file, p->pathname + 13);
    EXPECT_STREQ(p->file, "trace" KVT_SO);
}

TEST_F(PluginList, AFreedSlotIsReusedBeforeTheListGrows) {
    add("a" KVT_SO, "A");
    MPlugin *b = add("b" KVT_SO, "B");
    add("c" KVT_SO, "C");
    // Frees the middle one of three slots. endlist stays 3, which leaves a hole below the end of
    // the list.
    free_slot(b);
    MPlugin *d = add("d" KVT_SO, "D");
    EXPECT_EQ(d, b);
    EXPECT_EQ(d->index, 2);
    EXPECT_STREQ(d->desc, "D");
    EXPECT_EQ(Plugins->endlist, 3);
    // With the hole filled again, the next add has to extend the list, to number 4.
    EXPECT_EQ(add("e" KVT_SO, "E")->index, 4);
    EXPECT_EQ(Plugins->endlist, 4);
}

TEST_F(PluginList, The51stPluginIsRefused) {
    for (int i = 1; i <= 50; i++)
        ASSERT_NE(add("p" + std::to_string(i) + KVT_SO, "P"), nullptr);
    // Drops the lines logged while filling the list, so that the check below sees the refusal
    // alone.
    log();
    korv_errno = ME_NOERROR;
    EXPECT_EQ(add("addons/late" KVT_SO, "Late"), nullptr);
    EXPECT_EQ(korv_errno, ME_MAXREACHED);
    // The message shows the file part, "late" with its suffix, and not the "addons/" in front of
    // it.
    EXPECT_EQ(log(), Lines{"[KORV] ERROR: Couldn't add plugin 'late" KVT_SO "' to list; reached max plugins (50)"});
    EXPECT_EQ(Plugins->endlist, 50);
    // endlist stays at 50, yet the freed last slot takes a plug-in again: the limit is on slots in
    // use.
    free_slot(&Plugins->plist[49]);
    EXPECT_EQ(add("addons/late" KVT_SO, "Late")->index, 50);
}

TEST_F(PluginList, FindByNumberNeedsAFilledSlot) {
    add("a" KVT_SO, "A");
    free_slot(add("b" KVT_SO, "B"));
    EXPECT_EQ(Plugins->find(1), &Plugins->plist[0]);
    // 0 and -1 lie below the first number, 2 is the freed slot, 3 and 50 were never filled, and 51
    // is beyond the limit.
    for (int n : {0, 2, 3, 50, 51, -1}) {
        korv_errno = ME_NOERROR;
        EXPECT_EQ(Plugins->find(n), nullptr) << n;
        EXPECT_EQ(korv_errno, ME_NOTFOUND) << n;
    }
}

TEST_F(PluginList, FindByPathIsExactAndSkipsFreeSlots) {
    MPlugin *freed = add("a" KVT_SO, "A");
    MPlugin *other = add("x/a" KVT_SO, "A2");
    free_slot(freed);  // its texts stay in the slot
    // The third record is built by hand, because add() would put it into the freed slot 0. endlist
    // has to cover it for the search to reach it.
    Plugins->endlist = 3;
    Plugins->plist[2] = *other;
    Plugins->plist[2].index = 3;
    // Gives slot 2 the same path as the freed slot 0, so the find below succeeds only by passing
    // over the free slot.
    safe_snprintf(Plugins->plist[2].pathname, KV_PATH_MAX, "%s", "/game/a" KVT_SO);
    EXPECT_EQ(Plugins->find("/game/x/a" KVT_SO), other);
    EXPECT_EQ(Plugins->find("/game/a" KVT_SO), &Plugins->plist[2]);
    korv_errno = ME_NOERROR;
    // Differs from a listed path in case alone, and must not match.
    EXPECT_EQ(Plugins->find("/game/A" KVT_SO), nullptr);
    EXPECT_EQ(korv_errno, ME_NOTFOUND);
}

TEST_F(PluginList, FindMatchByPrefixOfDescriptionFileOrName) {
    add("addons/kv_trace" KVT_SO, "Tracer");
    MPlugin *stub = add("addons/STUBBY" KVT_SO, "Example");
    plugin_info_t info = {"5:1", "minimal", "1", "d", "a", "u", "S", PT_ANYTIME, PT_ANYPAUSE};
    // info is a local of this test, so the record has to let go of it before the test returns; the
    // last statement does that.
    stub->info = &info;

    EXPECT_EQ(Plugins->find_match("tr"), &Plugins->plist[0]);  // desc, case ignored
    EXPECT_EQ(Plugins->find_match("stub"), stub);              // file
    EXPECT_EQ(Plugins->find_match("MIN"), stub);               // plug-in name
    EXPECT_EQ(Plugins->find_match("Example"), stub);
    korv_errno = ME_NOERROR;
    // One character longer than the description "Example": the whole search text must fit, not
    // just its start.
    EXPECT_EQ(Plugins->find_match("Examples"), nullptr);
    EXPECT_EQ(korv_errno, ME_NOTFOUND);
    korv_errno = ME_NOERROR;
    EXPECT_EQ(Plugins->find_match("zzz"), nullptr);
    EXPECT_EQ(korv_errno, ME_NOTFOUND);

    // A record counts once however many of its texts match.
    add("addons/kv_other" KVT_SO, "kv_other");
    EXPECT_EQ(Plugins->find_match("kv_o"), &Plugins->plist[2]);
    // A second plug-in whose file begins with TR makes tr ambiguous.
    add("TRex" KVT_SO, "Dino");
    korv_errno = ME_NOERROR;
    // The first record matches by its description "Tracer", the fourth by its file "TRex"; matches
    // in different fields count together.
    EXPECT_EQ(Plugins->find_match("tr"), nullptr);
    EXPECT_EQ(korv_errno, ME_NOTUNIQ);
    stub->info = nullptr;
}

TEST_F(PluginList, AnEmptyPrefixMatchesTheOnlyPluginOrIsAmbiguous) {
    korv_errno = ME_NOERROR;
    EXPECT_EQ(Plugins->find_match(""), nullptr);
    EXPECT_EQ(korv_errno, ME_NOTFOUND);
    MPlugin *only = add("a" KVT_SO, "A");
    // The freed record must not count, or the empty prefix would already be ambiguous.
    free_slot(add("b" KVT_SO, "B"));
    EXPECT_EQ(Plugins->find_match(""), only);
    add("c" KVT_SO, "C");
    // korv_errno is not reset here; the last code checked was ME_NOTFOUND, so ME_NOTUNIQ still has
    // to come from a later call.
    EXPECT_EQ(Plugins->find_match(""), nullptr);
    EXPECT_EQ(korv_errno, ME_NOTUNIQ);
}

// The plug-in whose library holds an address: how the host finds the owner
// of a command or variable a plug-in registers.
TEST_F(PluginList, FindMemlocNamesThePluginThatHoldsTheAddress) {
    listed("fx-a", "A");
    MPlugin *b = listed("fx-b", "B");
    ASSERT_TRUE(b->load(PT_STARTUP));
    // Where the platform cannot name the library of an address, no address
    // has an owner, not even one inside a loaded plug-in.
    const KORV_ERRNO none = KVT_NAMES_OWNER ? ME_NOTFOUND : ME_OSNOTSUP;
    korv_errno = ME_NOERROR;
    // Korv_Query is looked up through b's own handle, so the address lies in b's library although
    // a is listed first.
    EXPECT_EQ(Plugins->find_memloc(os_dlsym(b->handle, "Korv_Query")), KVT_NAMES_OWNER ? b : nullptr);
    if (!KVT_NAMES_OWNER) {
        EXPECT_EQ(korv_errno, ME_OSNOTSUP);
    }
    korv_errno = ME_NOERROR;
    EXPECT_EQ(Plugins->find_memloc((void *)&korv_debug), nullptr);  // the host's own
    EXPECT_EQ(korv_errno, none);
    korv_errno = ME_NOERROR;
    EXPECT_EQ(Plugins->find_memloc(reinterpret_cast<void *>(0x10)), nullptr);
    EXPECT_EQ(korv_errno, none);
}

// A record whose library has closed lists no hooks of it: here a reload
// whose new build is refused, before or at its attach, leaves the record
// failed and with no tables.
TEST_F(PluginList, ARecordWhoseLibraryClosedListsNoHooks) {
    const Lines none = {"No DLLAPI functions.",    "No DLLAPI-Post functions.", "No NEWAPI functions.",
                        "No NEWAPI-Post functions.", "No Engine functions.",      "No Engine-Post functions."};
    for (const char *build : {"no_attach", "no_query"}) {
        const std::string name = std::string("fx-") + build;
        MPlugin *p = listed(name);
        ASSERT_TRUE(p->load(PT_STARTUP));
        console();
        p->show();
        Lines shown = console();
        ASSERT_GE(shown.size(), 20u);
        EXPECT_EQ(Lines(shown.begin() + 17, shown.begin() + 20),
                  (Lines{"DLLAPI functions:", "   GameDLLInit", "1 functions (dllapi)"}));

        install(name, build);
        p->action = PA_RELOAD;
        EXPECT_FALSE(p->reload(PT_ANYTIME, PNL_COMMAND));
        ASSERT_EQ(p->status, PL_FAILED) << build;
        EXPECT_EQ(p->dllapi_table, nullptr) << build;
        console();
        p->show();
        shown = console();
        ASSERT_GE(shown.size(), 23u) << build;
        EXPECT_EQ(shown[2], "       status: failed");
        EXPECT_EQ(Lines(shown.begin() + 17, shown.begin() + 23), none) << build;
        ASSERT_TRUE(p->clear());
    }
}

}  // namespace
