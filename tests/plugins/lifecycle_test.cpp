// The plug-in record's life cycle: every transition of load, unload, reload,
// pause, unpause, retry and clear, against the plug-in's declared times and
// the moment of the call, with real plug-in libraries.
#include <gtest/gtest.h>

#include <string>

#include "host_harness.h"
#include "osdep.h"
#include "plugin_calls.h"

using namespace kvtest;

namespace {

// The starting states of a case, which reach() builds. F_VALID is the record as listed() leaves
// it: the file is named, the library is closed and a load is pending. F_OPENED is a library that
// has been queried but not attached, which is where a delayed or refused load ends.
enum From { F_EMPTY, F_VALID, F_FAILED, F_OPENED, F_RUNNING, F_PAUSED };
enum Op { LOAD, UNLOAD, RELOAD, PAUSE, UNPAUSE, RETRY, CLEAR };
// Marks the cases that leave korv_errno unchecked, mostly successes of unload, reload, pause,
// retry and clear. The test compares the code when a case names any other value, ME_NOERROR
// included.
constexpr int kAnyErrno = -1;

// One row of the transition table: a start, one operation and the full state expected afterwards.
// The rows are positional aggregates, so a new field belongs at the end with a default, or the
// values of the existing rows shift into the wrong fields.
struct Transition {
    const char *name;
    const char *plugin;  // the test plug-in's file name, its words selecting its behaviour
    From from;
    // Set after the starting state has been reached, so a row can pair a state with an action that
    // would have stopped the record getting there, such as a running plug-in with PA_UNLOAD
    // pending.
    PLUG_ACTION action;  // the pending action before the operation
    Op op;
    PLUG_LOADTIME now;
    // Reaches unload, reload and retry; the other operations take no reason, and their rows pass
    // PNL_NULL. PNL_CMD_FORCED changes the outcome as well as the log text: it overrides the
    // allowed times and a failed detach.
    PL_UNLOAD_REASON reason;
    bool result;
    PLUG_STATUS status;  // after the operation
    PLUG_ACTION after;
    int error;           // korv_errno after it, or kAnyErrno
    // Checked against the record's handle and info as well as the loader's own view of the path,
    // so a record that drops its handle while the library stays mapped fails the case.
    bool open;           // the library is still open
    Lines lines;         // the host's lines of the operation; {dir} is the game directory
    // Which build of the test library is put in place under the plug-in's name. "no_attach" and
    // "no_detach" lack that entry point, and an empty string leaves no file to open, as in
    // MissingFileFailsWithoutALibraryToClose.
    const char *build = "plugin";
    // Makes the next close of a library fail. The record then ends as PL_FAILED with its library
    // still open and its action kept.
    bool fail_close = false;
};

// Test names in ctest's listing: the case's name, not its bytes.
void PrintTo(const Transition &c, std::ostream *os) { *os << c.name; }

class Lifecycle : public HostHarness, public ::testing::WithParamInterface<Transition> {
protected:
    void SetUp() override {
        HostHarness::SetUp();
        // The lines on delayed, refused and forced operations are logged at debug level 2, and the
        // table expects them word for word. The level is set after the base SetUp so that nothing
        // done there can replace it.
        korv_debug.value = 2;
    }

    // Brings a listed record into the state the case starts from, the way the
    // host gets there.
    void reach(MPlugin *p, From from, PLUG_ACTION action) {
        switch (from) {
        // clear() refuses a valid record (see ValidCannotBeCleared), so the record is first marked
        // failed, a status that clear() accepts.
        case F_EMPTY: p->status = PL_FAILED; ASSERT_TRUE(p->clear()); break;
        case F_VALID: break;
        case F_FAILED: p->status = PL_FAILED; break;
        // query() opens the library and reads the plug-in's information without attaching it. The
        // status is then set by hand to the one a delayed load would leave.
        case F_OPENED: ASSERT_TRUE(p->query()); p->status = PL_OPENED; break;
        case F_RUNNING:
        case F_PAUSED:
            // Loading at start-up lets plug-ins declared as startup or changelevel attach too, so
            // a row can start from a running plug-in that could not be loaded at the moment it
            // tests. ReportsALoadRefusedAfterTheUnload depends on this.
            ASSERT_TRUE(p->load(PT_STARTUP));
            if (from == F_PAUSED)
                p->status = PL_PAUSED;
            break;
        }
        // Has to come last: a successful load resets the action to PA_NONE, and a row's action set
        // earlier, such as PA_UNLOAD, would make that load fail.
        p->action = action;
    }

    // Maps a row's operation to the record's method. The moment and the reason are dropped where
    // the method takes none, so for pause, unpause and clear the row's PT_ANYTIME has no effect.
    static mBOOL run(MPlugin *p, Op op, PLUG_LOADTIME now, PL_UNLOAD_REASON reason) {
        switch (op) {
        case LOAD: return p->load(now);
        case UNLOAD: return p->unload(now, reason);
        case RELOAD: return p->reload(now, reason);
        case PAUSE: return p->pause();
        case UNPAUSE: return p->unpause();
        case RETRY: return p->retry(now, reason);
        case CLEAR: return p->clear();
        }
        // Reached if an Op has no case above. A new operation without one would look like a
        // refusal, so add its case together with the enum value.
        return mFALSE;
    }
};

// Runs one row: builds the state, performs the operation, then compares result, log, status,
// action, error and library. An unexpected change in one of these fails the row even when the
// return value is right.
TEST_P(Lifecycle, MovesAsTheTransitionTableSays) {
    const Transition &c = GetParam();
    MPlugin *p = listed(c.plugin, "P", c.build);
    reach(p, c.from, c.action);
    // An ASSERT that failed inside reach() does not stop this function. Without this check the
    // operation would run from the wrong state and report misleading differences.
    if (HasFatalFailure())
        return;
    // Copied before the operation because an unload or clear can empty the record, and the path is
    // still needed to ask the loader whether the library has gone.
    std::string path = p->pathname;
    // Drops the lines logged while reaching the state. A running start has already logged its
    // "Loaded plugin" line, which is not part of the operation under test.
    log();

    // Reset so that a row expecting ME_NOERROR shows that the operation itself left no error, not
    // one that remained from reaching the state.
    korv_errno = ME_NOERROR;
    // Armed after reach(), so that a close made while building the state cannot use up the
    // failure.
    fail_next_dlclose = c.fail_close;
    EXPECT_EQ(run(p, c.op, c.now, c.reason), c.result ? mTRUE : mFALSE);
    // Disarmed in case the operation closed nothing; otherwise the failure would hit a later
    // close, such as one in the clean-up.
    fail_next_dlclose = false;

    // Compares the whole list, so an extra, missing or reordered line fails. The directory is
    // known only at run time, hence the {dir} placeholder in the table.
    EXPECT_EQ(host_log(), with_dir(c.lines, dir()));
    EXPECT_EQ(p->status, c.status);
    EXPECT_EQ(p->action, c.after);
    if (c.error != kAnyErrno) {
        EXPECT_EQ(korv_errno, c.error);
    }
    // The record's handle and the loader's view are checked apart: the first catches a stale or
    // lost handle, the second a library that stays mapped after its handle was dropped.
    EXPECT_EQ(p->handle != nullptr, c.open);
    EXPECT_EQ(os_dlloaded(path.c_str()) != nullptr, c.open);
    // The host reads a plug-in's information only while its library is open.
    EXPECT_EQ(p->info != nullptr, c.open);
}

// The line of a successful load of the default build. 'P' is the description the test gives
// listed(); the rest comes from the plug-in's own information.
const char *const kLoaded = "[KORV] dll: Loaded plugin 'P': fixture v1.0 2026/01/02, the tests";

// A moment that is too early delays and one that is too late refuses. A changelevel plug-in at
// anytime stays PL_OPENED with PA_LOAD kept and ME_DELAYED, so a later load can attach it; a
// startup plug-in at changelevel also stays open, but its action drops to PA_NONE with
// ME_NOTALLOWED. A failed query or attach closes the library and gives PL_FAILED but keeps the
// action, so it can be tried again. The lambda supplies the test names, which googletest requires
// to be unique within the suite and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Load, Lifecycle,
    ::testing::Values(
        Transition{"ValidAttaches", "fx", F_VALID, PA_LOAD, LOAD, PT_ANYTIME, PNL_NULL, true, PL_RUNNING, PA_NONE,
                   ME_NOERROR, true, {kLoaded}},
        Transition{"FailedWithAttachPendingAttaches", "fx", F_FAILED, PA_ATTACH, LOAD, PT_CHANGELEVEL, PNL_NULL, true,
                   PL_RUNNING, PA_NONE, ME_NOERROR, true, {kLoaded}},
        Transition{"QueryFailsAndTheLibraryIsClosed", "fx-vers=6:0", F_VALID, PA_LOAD, LOAD, PT_ANYTIME, PNL_NULL,
                   false, PL_FAILED, PA_LOAD, ME_IFVERSION, false,
                   {"[KORV] ERROR: dll: Plugin 'P' interface version didn't match; expected 5:1, found 6:0",
                    "[KORV] ERROR: dll: Plugin 'P' requires a newer version of Korvane",
                    "[KORV] ERROR: dll: Rejected plugin 'P' due to interface version incompatibility",
                    "[KORV] ERROR: dll: Skipping plugin 'P'; couldn't query"}},
        Transition{"QueryOfAFailedRecordFailsAgain", "fx-query=0", F_FAILED, PA_ATTACH, LOAD, PT_ANYTIME, PNL_NULL,
                   false, PL_FAILED, PA_ATTACH, ME_DLERROR, false,
                   {"[KORV] ERROR: dll: Failed query plugin 'P'; Korv_Query returned error",
                    "[KORV] ERROR: dll: Skipping plugin 'P'; couldn't query"}},
        Transition{"MissingFileFailsWithoutALibraryToClose", "fx", F_VALID, PA_LOAD, LOAD, PT_ANYTIME, PNL_NULL,
                   false, PL_FAILED, PA_LOAD, ME_DLOPEN, false,
                   {"[KORV] ERROR: dll: Failed query plugin 'P'; Couldn't open file '{dir}/addons/fx" KVT_SO "': "
                    KVT_NO_LIBRARY("{dir}/addons/fx" KVT_SO),
                    "[KORV] ERROR: dll: Skipping plugin 'P'; couldn't query"},
                   ""},
        Transition{"PausableLoadsAtAnyTime", "fx-load=pausable", F_VALID, PA_LOAD, LOAD, PT_ANYTIME, PNL_NULL, true,
                   PL_RUNNING, PA_NONE, ME_NOERROR, true, {kLoaded}},
        Transition{"ChangelevelPluginFromTheConsoleIsDelayed", "fx-load=changelevel", F_VALID, PA_LOAD, LOAD,
                   PT_ANYTIME, PNL_NULL, false, PL_OPENED, PA_LOAD, ME_DELAYED, true,
                   {"[KORV] (debug:2) dll: Delaying load plugin 'P'; can't attach now: allowed=changelevel; "
                    "now=anytime"}},
        Transition{"DelayedOpenedStaysDelayed", "fx-load=changelevel", F_OPENED, PA_LOAD, LOAD, PT_ANYTIME, PNL_NULL,
                   false, PL_OPENED, PA_LOAD, ME_DELAYED, true,
                   {"[KORV] (debug:2) dll: Delaying load plugin 'P'; can't attach now: allowed=changelevel; "
                    "now=anytime"}},
        Transition{"DelayedOpenedAttachesAtChangelevel", "fx-load=changelevel", F_OPENED, PA_LOAD, LOAD,
                   PT_CHANGELEVEL, PNL_NULL, true, PL_RUNNING, PA_NONE, kAnyErrno, true, {kLoaded}},
        Transition{"StartupPluginAtChangelevelIsRefused", "fx-load=startup", F_FAILED, PA_LOAD, LOAD, PT_CHANGELEVEL,
                   PNL_NULL, false, PL_OPENED, PA_NONE, ME_NOTALLOWED, true,
                   {"[KORV] (debug:2) dll: Failed load plugin 'P'; can't attach now: allowed=startup; "
                    "now=changelevel"}},
        Transition{"NeverPluginIsRefusedEvenAtStartup", "fx-load=never", F_VALID, PA_ATTACH, LOAD, PT_STARTUP,
                   PNL_NULL, false, PL_OPENED, PA_NONE, ME_NOTALLOWED, true,
                   {"[KORV] (debug:2) dll: Failed load plugin 'P'; can't attach now: allowed=never; now=startup"}},
        Transition{"RefusedOpenedIsRefusedAgain", "fx-load=startup", F_OPENED, PA_LOAD, LOAD, PT_ANYTIME, PNL_NULL,
                   false, PL_OPENED, PA_NONE, ME_NOTALLOWED, true,
                   {"[KORV] (debug:2) dll: Failed load plugin 'P'; can't attach now: allowed=startup; "
                    "now=anytime"}},
        Transition{"AttachRefusedClosesTheLibrary", "fx-attach=0", F_VALID, PA_LOAD, LOAD, PT_ANYTIME, PNL_NULL,
                   false, PL_FAILED, PA_LOAD, ME_DLERROR, false,
                   {"[KORV] ERROR: dll: Failed attach plugin 'P': Error from Korv_Attach(): 0",
                    "[KORV] ERROR: dll: Failed to attach plugin 'P'"}},
        Transition{"AttachRefusedFromOpened", "fx-load=changelevel-attach=0", F_OPENED, PA_ATTACH, LOAD,
                   PT_CHANGELEVEL, PNL_NULL, false, PL_FAILED, PA_ATTACH, ME_DLERROR, false,
                   {"[KORV] ERROR: dll: Failed attach plugin 'P': Error from Korv_Attach(): 0",
                    "[KORV] ERROR: dll: Failed to attach plugin 'P'"}},
        Transition{"NoKorvAttach", "fx", F_VALID, PA_LOAD, LOAD, PT_ANYTIME, PNL_NULL, false, PL_FAILED, PA_LOAD,
                   ME_DLMISSING, false,
                   {"[KORV] ERROR: dll: Failed attach plugin 'P': Couldn't find Korv_Attach(): " KVT_NO_SYMBOL("{dir}/addons/fx" KVT_SO, "Korv_Attach"),
                    "[KORV] ERROR: dll: Failed to attach plugin 'P'"},
                   "no_attach"},
        Transition{"RunningIsAlreadyLoaded", "fx", F_RUNNING, PA_LOAD, LOAD, PT_ANYTIME, PNL_NULL, false, PL_RUNNING,
                   PA_LOAD, ME_ALREADY, true,
                   {"[KORV] ERROR: dll: Not loading plugin 'P'; already loaded (status=running)"}},
        Transition{"PausedIsAlreadyLoaded", "fx", F_PAUSED, PA_NONE, LOAD, PT_ANYTIME, PNL_NULL, false, PL_PAUSED,
                   PA_NONE, ME_ALREADY, true,
                   {"[KORV] ERROR: dll: Not loading plugin 'P'; already loaded (status=paused)"}},
        Transition{"NotMarkedForLoad", "fx", F_VALID, PA_NONE, LOAD, PT_ANYTIME, PNL_NULL, false, PL_VALID, PA_NONE,
                   ME_BADREQ, false,
                   {"[KORV] ERROR: dll: Not loading plugin 'P'; not marked for load (action=none)"}},
        Transition{"KeepIsNotALoad", "fx", F_FAILED, PA_KEEP, LOAD, PT_ANYTIME, PNL_NULL, false, PL_FAILED, PA_KEEP,
                   ME_BADREQ, false,
                   {"[KORV] ERROR: dll: Not loading plugin 'P'; not marked for load (action=keep)"}},
        Transition{"EmptySlotIsNoInput", "fx", F_EMPTY, PA_LOAD, LOAD, PT_ANYTIME, PNL_NULL, false, PL_EMPTY,
                   PA_LOAD, ME_ARGUMENT, false,
                   {"[KORV] ERROR: dll: Tried to operate on plugin[1] with a non-valid status (0)"}}),
    [](const auto &info) { return std::string(info.param.name); });

// A successful unload empties the slot (PL_EMPTY, PA_NULL), unless PA_RELOAD was pending, when the
// record stays as PL_VALID with PA_LOAD for the load to follow. A delay keeps the action; a
// refusal resets it to PA_NONE. A refused or missing detach leaves the plug-in running with its
// action unless the reason is PNL_CMD_FORCED: "fx-detach=0" then logs the failed detach, the
// override and the unload. A failed close ends as PL_FAILED with the library open.
INSTANTIATE_TEST_SUITE_P(
    Unload, Lifecycle,
    ::testing::Values(
        Transition{"RunningIsClearedFromItsSlot", "fx", F_RUNNING, PA_UNLOAD, UNLOAD, PT_ANYTIME, PNL_COMMAND, true,
                   PL_EMPTY, PA_NULL, kAnyErrno, false,
                   {"[KORV] dll: Unloaded plugin 'P' for reason 'server command'"}},
        Transition{"PausedIsCleared", "fx", F_PAUSED, PA_UNLOAD, UNLOAD, PT_CHANGELEVEL, PNL_INI_DELETED, true,
                   PL_EMPTY, PA_NULL, kAnyErrno, false,
                   {"[KORV] dll: Unloaded plugin 'P' for reason 'deleted from ini file'"}},
        Transition{"ForReloadIsLeftValidForLoad", "fx", F_RUNNING, PA_RELOAD, UNLOAD, PT_CHANGELEVEL,
                   PNL_FILE_NEWER, true, PL_VALID, PA_LOAD, kAnyErrno, false,
                   {"[KORV] dll: Unloaded plugin 'P' for reason 'file on disk is newer'"}},
        Transition{"ChangelevelPluginFromTheConsoleIsDelayed", "fx-unload=changelevel", F_RUNNING, PA_UNLOAD, UNLOAD,
                   PT_ANYTIME, PNL_COMMAND, false, PL_RUNNING, PA_UNLOAD, ME_DELAYED, true,
                   {"[KORV] (debug:2) dll: Delaying unload plugin 'P'; can't detach now: allowed=changelevel; "
                    "now=anytime"}},
        Transition{"StartupPluginIsRefusedAndForgetsTheAction", "fx-unload=startup", F_PAUSED, PA_RELOAD, UNLOAD,
                   PT_CHANGELEVEL, PNL_FILE_NEWER, false, PL_PAUSED, PA_NONE, ME_NOTALLOWED, true,
                   {"[KORV] (debug:2) dll: Failed unload plugin 'P'; can't detach now: allowed=startup; "
                    "now=changelevel"}},
        Transition{"NeverPluginIsRefused", "fx-unload=never", F_RUNNING, PA_UNLOAD, UNLOAD, PT_CHANGELEVEL,
                   PNL_INI_DELETED, false, PL_RUNNING, PA_NONE, ME_NOTALLOWED, true,
                   {"[KORV] (debug:2) dll: Failed unload plugin 'P'; can't detach now: allowed=never; "
                    "now=changelevel"}},
        Transition{"ChangelevelPluginAtChangelevel", "fx-unload=changelevel", F_RUNNING, PA_UNLOAD, UNLOAD,
                   PT_CHANGELEVEL, PNL_INI_DELETED, true, PL_EMPTY, PA_NULL, kAnyErrno, false,
                   {"[KORV] dll: Unloaded plugin 'P' for reason 'deleted from ini file'"}},
        Transition{"ForcedOverridesTheAllowedTime", "fx-unload=never", F_RUNNING, PA_UNLOAD, UNLOAD, PT_ANYTIME,
                   PNL_CMD_FORCED, true, PL_EMPTY, PA_NULL, kAnyErrno, false,
                   {"[KORV] (debug:2) dll: Forced unload plugin 'P' overriding allowed times: allowed=never; "
                    "now=anytime",
                    "[KORV] dll: Unloaded plugin 'P' for reason 'forced by server command'"}},
        Transition{"DetachRefusedKeepsItAttached", "fx-detach=0", F_RUNNING, PA_UNLOAD, UNLOAD, PT_ANYTIME,
                   PNL_COMMAND, false, PL_RUNNING, PA_UNLOAD, ME_DLERROR, true,
                   {"[KORV] ERROR: dll: Failed detach plugin 'P': Error from Korv_Detach(): 0",
                    "[KORV] ERROR: dll: Failed to detach plugin 'P'; "}},
        Transition{"ForcedOverridesARefusedDetach", "fx-detach=0", F_PAUSED, PA_UNLOAD, UNLOAD, PT_ANYTIME,
                   PNL_CMD_FORCED, true, PL_EMPTY, PA_NULL, kAnyErrno, false,
                   {"[KORV] ERROR: dll: Failed detach plugin 'P': Error from Korv_Detach(): 0",
                    "[KORV] (debug:2) dll: Forced unload plugin 'P' overriding failed detach",
                    "[KORV] dll: Unloaded plugin 'P' for reason 'forced by server command'"}},
        Transition{"NoKorvDetachKeepsItAttached", "fx", F_RUNNING, PA_RELOAD, UNLOAD, PT_ANYTIME, PNL_COMMAND, false,
                   PL_RUNNING, PA_RELOAD, ME_DLMISSING, true,
                   {"[KORV] ERROR: dll: Error detach plugin 'P': Couldn't find Korv_detach(): " KVT_NO_SYMBOL("{dir}/addons/fx" KVT_SO, "Korv_Detach"),
                    "[KORV] ERROR: dll: Failed to detach plugin 'P'; "},
                   "no_detach"},
        Transition{"NoKorvDetachGoesOnlyByForce", "fx", F_RUNNING, PA_UNLOAD, UNLOAD, PT_ANYTIME, PNL_CMD_FORCED,
                   true, PL_EMPTY, PA_NULL, kAnyErrno, false,
                   {"[KORV] ERROR: dll: Error detach plugin 'P': Couldn't find Korv_detach(): " KVT_NO_SYMBOL("{dir}/addons/fx" KVT_SO, "Korv_Detach"),
                    "[KORV] (debug:2) dll: Forced unload plugin 'P' overriding failed detach",
                    "[KORV] dll: Unloaded plugin 'P' for reason 'forced by server command'"},
                   "no_detach"},
        Transition{"CloseFails", "fx", F_RUNNING, PA_UNLOAD, UNLOAD, PT_ANYTIME, PNL_COMMAND, false, PL_FAILED,
                   PA_UNLOAD, ME_DLERROR, true,
                   {"[KORV] ERROR: dll: Couldn't close plugin file 'fx" KVT_SO "': unknown error"}, "plugin", true},
        Transition{"ValidIsAlreadyUnloaded", "fx", F_VALID, PA_UNLOAD, UNLOAD, PT_ANYTIME, PNL_COMMAND, false,
                   PL_VALID, PA_UNLOAD, ME_ALREADY, false,
                   {"[KORV] ERROR: dll: Not unloading plugin 'P'; already unloaded (status=valid)"}},
        Transition{"OpenedIsAlreadyUnloaded", "fx", F_OPENED, PA_UNLOAD, UNLOAD, PT_ANYTIME, PNL_COMMAND, false,
                   PL_OPENED, PA_UNLOAD, ME_ALREADY, true,
                   {"[KORV] ERROR: dll: Not unloading plugin 'P'; already unloaded (status=opened)"}},
        Transition{"NotMarkedForUnload", "fx", F_RUNNING, PA_LOAD, UNLOAD, PT_ANYTIME, PNL_COMMAND, false,
                   PL_RUNNING, PA_LOAD, ME_BADREQ, true,
                   {"[KORV] ERROR: dll: Not unloading plugin 'P'; not marked for unload (action=load)"}}),
    [](const auto &info) { return std::string(info.param.name); });

// Reload is an unload followed by a load at the same moment, with no way back once the unload is
// done. A startup plug-in reloaded at anytime is detached, then refused by the load, and ends as
// PL_OPENED with PA_NONE instead of running. When the unload fails, the load is not tried and
// PA_RELOAD stays pending.
INSTANTIATE_TEST_SUITE_P(
    Reload, Lifecycle,
    ::testing::Values(
        Transition{"UnloadsAndLoadsAgain", "fx", F_RUNNING, PA_RELOAD, RELOAD, PT_ANYTIME, PNL_COMMAND, true,
                   PL_RUNNING, PA_NONE, kAnyErrno, true,
                   {"[KORV] dll: Unloaded plugin 'P' for reason 'server command'", kLoaded}},
        Transition{"StopsWhenTheUnloadFails", "fx-detach=0", F_RUNNING, PA_RELOAD, RELOAD, PT_ANYTIME, PNL_COMMAND,
                   false, PL_RUNNING, PA_RELOAD, ME_DLERROR, true,
                   {"[KORV] ERROR: dll: Failed detach plugin 'P': Error from Korv_Detach(): 0",
                    "[KORV] ERROR: dll: Failed to detach plugin 'P'; ",
                    "[KORV] ERROR: dll: Failed to unload plugin 'P' for reloading"}},
        Transition{"ReportsALoadRefusedAfterTheUnload", "fx-load=startup", F_RUNNING, PA_RELOAD, RELOAD, PT_ANYTIME,
                   PNL_COMMAND, false, PL_OPENED, PA_NONE, ME_NOTALLOWED, true,
                   {"[KORV] dll: Unloaded plugin 'P' for reason 'server command'",
                    "[KORV] (debug:2) dll: Failed load plugin 'P'; can't attach now: allowed=startup; now=anytime",
                    "[KORV] ERROR: dll: Failed to reload plugin 'P' after unloading"}}),
    [](const auto &info) { return std::string(info.param.name); });

// Whether a plug-in may be paused is read from its declared unload time: "fx-unload=anytime" is
// refused although it may be unloaded at that moment. That refusal resets the action, here PA_KEEP
// to PA_NONE, while a refusal because of the status leaves it alone, as does success. Unpausing
// ignores the declaration, so the same plug-in unpauses once it is paused.
INSTANTIATE_TEST_SUITE_P(
    PauseUnpause, Lifecycle,
    ::testing::Values(
        Transition{"PausablePauses", "fx", F_RUNNING, PA_KEEP, PAUSE, PT_ANYTIME, PNL_NULL, true, PL_PAUSED, PA_KEEP,
                   kAnyErrno, true, {"[KORV] Paused plugin 'P'"}},
        Transition{"AnytimeIsNotPausable", "fx-unload=anytime", F_RUNNING, PA_KEEP, PAUSE, PT_ANYTIME, PNL_NULL,
                   false, PL_RUNNING, PA_NONE, ME_NOTALLOWED, true,
                   {"[KORV] ERROR: Cannot pause plugin 'P'; not allowed by plugin (allowed=anytime)"}},
        Transition{"ADeclarationOutOfRangeIsShownAsUnknown", "fx-unload=9", F_RUNNING, PA_NONE, PAUSE, PT_ANYTIME,
                   PNL_NULL, false, PL_RUNNING, PA_NONE, ME_NOTALLOWED, true,
                   {"[KORV] ERROR: Cannot pause plugin 'P'; not allowed by plugin (allowed=unknown (9))"}},
        Transition{"AlreadyPaused", "fx", F_PAUSED, PA_NONE, PAUSE, PT_ANYTIME, PNL_NULL, false, PL_PAUSED, PA_NONE,
                   ME_ALREADY, true, {"[KORV] ERROR: Not pausing plugin 'P'; already paused"}},
        Transition{"OpenedCannotPause", "fx", F_OPENED, PA_LOAD, PAUSE, PT_ANYTIME, PNL_NULL, false, PL_OPENED,
                   PA_LOAD, ME_BADREQ, true,
                   {"[KORV] ERROR: Cannot pause plugin 'P'; not currently running (status=opened)"}},
        Transition{"PausedUnpauses", "fx-unload=anytime", F_PAUSED, PA_UNLOAD, UNPAUSE, PT_ANYTIME, PNL_NULL, true,
                   PL_RUNNING, PA_UNLOAD, kAnyErrno, true, {"[KORV] Unpaused plugin 'P'"}},
        Transition{"RunningCannotUnpause", "fx", F_RUNNING, PA_NONE, UNPAUSE, PT_ANYTIME, PNL_NULL, false, PL_RUNNING,
                   PA_NONE, ME_BADREQ, true,
                   {"[KORV] ERROR: Cannot unpause plugin 'P'; not currently paused (status=running)"}}),
    [](const auto &info) { return std::string(info.param.name); });

// Retry hands the pending action to load, unload or reload with the caller's moment and reason, so
// the outcome and log lines are those of that operation. PA_NONE and PA_KEEP leave nothing to do
// and give ME_BADREQ with the record unchanged. A paused plug-in that is reloaded comes back
// running, not paused.
INSTANTIATE_TEST_SUITE_P(
    Retry, Lifecycle,
    ::testing::Values(
        Transition{"AttachIsALoad", "fx", F_FAILED, PA_ATTACH, RETRY, PT_ANYTIME, PNL_COMMAND, true, PL_RUNNING,
                   PA_NONE, kAnyErrno, true, {kLoaded}},
        Transition{"UnloadIsAnUnload", "fx", F_RUNNING, PA_UNLOAD, RETRY, PT_ANYTIME, PNL_COMMAND, true, PL_EMPTY,
                   PA_NULL, kAnyErrno, false, {"[KORV] dll: Unloaded plugin 'P' for reason 'server command'"}},
        Transition{"ReloadIsAReload", "fx", F_PAUSED, PA_RELOAD, RETRY, PT_ANYTIME, PNL_COMMAND, true, PL_RUNNING,
                   PA_NONE, kAnyErrno, true, {"[KORV] dll: Unloaded plugin 'P' for reason 'server command'", kLoaded}},
        Transition{"NothingPending", "fx", F_RUNNING, PA_NONE, RETRY, PT_ANYTIME, PNL_COMMAND, false, PL_RUNNING,
                   PA_NONE, ME_BADREQ, true,
                   {"[KORV] ERROR: No pending action to retry for plugin 'P'; (status=running, action=none)"}},
        Transition{"KeepIsNothingToRetry", "fx", F_FAILED, PA_KEEP, RETRY, PT_ANYTIME, PNL_COMMAND, false, PL_FAILED,
                   PA_KEEP, ME_BADREQ, false,
                   {"[KORV] ERROR: No pending action to retry for plugin 'P'; (status=failed, action=keep)"}}),
    [](const auto &info) { return std::string(info.param.name); });

// Clear accepts failed, opened and empty records, closes an open library and logs nothing on
// success. A valid record is refused like a running or paused one. If the close fails, the record
// becomes PL_FAILED and keeps its action and open library, so its slot is not given up while the
// library is still mapped.
INSTANTIATE_TEST_SUITE_P(
    Clear, Lifecycle,
    ::testing::Values(
        Transition{"FailedIsCleared", "fx", F_FAILED, PA_LOAD, CLEAR, PT_ANYTIME, PNL_NULL, true, PL_EMPTY, PA_NULL,
                   kAnyErrno, false, {}},
        Transition{"OpenedIsClosedAndCleared", "fx-load=startup", F_OPENED, PA_NONE, CLEAR, PT_ANYTIME, PNL_NULL,
                   true, PL_EMPTY, PA_NULL, kAnyErrno, false, {}},
        Transition{"EmptyStaysEmpty", "fx", F_EMPTY, PA_NULL, CLEAR, PT_ANYTIME, PNL_NULL, true, PL_EMPTY, PA_NULL,
                   kAnyErrno, false, {}},
        Transition{"RunningCannotBeCleared", "fx", F_RUNNING, PA_NONE, CLEAR, PT_ANYTIME, PNL_NULL, false,
                   PL_RUNNING, PA_NONE, ME_BADREQ, true,
                   {"[KORV] ERROR: Cannot clear plugin 'P'; not marked as failed, empty, or open (status=running)"}},
        Transition{"PausedCannotBeCleared", "fx", F_PAUSED, PA_NONE, CLEAR, PT_ANYTIME, PNL_NULL, false, PL_PAUSED,
                   PA_NONE, ME_BADREQ, true,
                   {"[KORV] ERROR: Cannot clear plugin 'P'; not marked as failed, empty, or open (status=paused)"}},
        Transition{"ValidCannotBeCleared", "fx", F_VALID, PA_LOAD, CLEAR, PT_ANYTIME, PNL_NULL, false, PL_VALID,
                   PA_LOAD, ME_BADREQ, false,
                   {"[KORV] ERROR: Cannot clear plugin 'P'; not marked as failed, empty, or open (status=valid)"}},
        Transition{"CloseFails", "fx-load=changelevel", F_OPENED, PA_LOAD, CLEAR, PT_ANYTIME, PNL_NULL, false,
                   PL_FAILED, PA_LOAD, ME_DLERROR, true,
                   {"[KORV] ERROR: dll: Couldn't close plugin file 'fx-load=changelevel" KVT_SO "': unknown error"},
                   "plugin", true}),
    [](const auto &info) { return std::string(info.param.name); });

// ---- beyond the table ------------------------------------------------------

class LifecycleDetails : public HostHarness {
protected:
    void SetUp() override {
        HostHarness::SetUp();
        korv_debug.value = 2;
    }
};

// A line with a status and an action out of range shows both.
TEST_F(LifecycleDetails, RetryShowsAnOddStatusAndAnOddActionSideBySide) {
    // No library is put in place: retry turns the action down before it would need the file.
    MPlugin *p = listed("fx", "P", "");
    // Two different numbers, so that a formatter sharing one buffer for both texts would be caught
    // printing the same number twice.
    p->status = (PLUG_STATUS)8;
    p->action = (PLUG_ACTION)9;
    log();
    EXPECT_FALSE(p->retry(PT_ANYTIME, PNL_COMMAND));
    EXPECT_EQ(host_log(), Lines{"[KORV] ERROR: No pending action to retry for plugin 'P'; (status=unknown (8), "
                                "action=unknown (9))"});
}

// Attached after start-up, the plug-in's own GameInit hook runs once, right
// after the attach, seeing a clear shared record; at start-up it does not run.
TEST_F(LifecycleDetails, GameInitHookRunsOnceWhenAttachedAfterStartup) {
    for (PLUG_LOADTIME now : {PT_STARTUP, PT_CHANGELEVEL, PT_ANYTIME}) {
        MPlugin *p = listed("fx");
        log();
        // Fills the shared record with values a previous hook could have left, so that "globals
        // clear" in the plug-in's log shows the host reset it before calling GameInit.
        PublicKorvGlobals = {MRES_SUPERCEDE, MRES_HANDLED, MRES_SUPERCEDE, &now, &now};
        ASSERT_TRUE(p->load(now));
        // Has to hold this round's lines alone, or the anytime round would also see the line of
        // the changelevel round and fail.
        Lines init = lines_with(fx_log(), "[FX] GameInit");
        if (now == PT_STARTUP)
            EXPECT_TRUE(init.empty());
        else
            EXPECT_EQ(init, Lines{"[FX] GameInit; globals clear"}) << now;
        // The load left PA_NONE, and unload() refuses a record not marked for it. Unloading here
        // also empties the slot and closes the library before the next round lists the plug-in
        // again.
        p->action = PA_UNLOAD;
        ASSERT_TRUE(p->unload(PT_ANYTIME, PNL_COMMAND));
    }
}

// Only the pre table's own entry is a hook to call: a plug-in without one
// (here only post hooks) has nothing called.
TEST_F(LifecycleDetails, NoGameInitHookNothingIsCalled) {
    MPlugin *p = listed("fx-get=GetEntityAPI2_Post");
    ASSERT_TRUE(p->load(PT_ANYTIME));
    EXPECT_TRUE(lines_with(fx_log(), "[FX] GameInit").empty());
}

// Two loads are delayed and the third attaches, yet the plug-in logs a single Korv_Query: the
// opened library and its answers are reused. The 2 in Korv_Attach(2) is the changelevel moment of
// the load that succeeded, not that of the first attempt.
TEST_F(LifecycleDetails, DelayedLoadAttachesLaterWithoutAskingAgain) {
    MPlugin *p = listed("fx-load=changelevel");
    EXPECT_FALSE(p->load(PT_ANYTIME));
    EXPECT_FALSE(p->load(PT_ANYTIME));
    EXPECT_TRUE(p->load(PT_CHANGELEVEL));
    EXPECT_EQ(fx_log(), (Lines{"[FX] GiveFnptrsToDll", "[FX] Korv_Query(5:1)", "[FX] Korv_Attach(2)",
                               "[FX] GetEntityAPI2(140)", "[FX] GameInit; globals clear"}));
}

// The numbers are the enum values as the plug-in receives them. Start-up is 1, changelevel 2 and
// anytime 3, so Korv_Detach(2, 2) is the unload at changelevel for a newer file and Korv_Detach(3,
// 4) the forced one at anytime.
TEST_F(LifecycleDetails, DetachIsToldTheMomentAndTheReason) {
    MPlugin *p = listed("fx");
    ASSERT_TRUE(p->load(PT_STARTUP));
    // With PA_RELOAD the unload leaves the record valid with PA_LOAD pending, so the next load
    // needs no new action. PA_UNLOAD would have emptied the slot.
    p->action = PA_RELOAD;
    ASSERT_TRUE(p->unload(PT_CHANGELEVEL, PNL_FILE_NEWER));
    ASSERT_TRUE(p->load(PT_ANYTIME));
    p->action = PA_UNLOAD;
    ASSERT_TRUE(p->unload(PT_ANYTIME, PNL_CMD_FORCED));
    EXPECT_EQ(lines_with(fx_log(), "[FX] Korv_"),
              (Lines{"[FX] Korv_Query(5:1)", "[FX] Korv_Attach(1)", "[FX] Korv_Detach(2, 2)", "[FX] Korv_Query(5:1)",
                     "[FX] Korv_Attach(3)", "[FX] Korv_Detach(3, 4)"}));
}

// An unloaded library is gone from the process, so a reload opens the file
// that is on disk now: an operator's new copy is the one that runs.
TEST_F(LifecycleDetails, ReloadOpensTheNewerFileOnDisk) {
    MPlugin *p = listed("fx");
    ASSERT_TRUE(p->load(PT_STARTUP));
    time_t first = p->time_loaded;
    // Puts the v2.0 build under the same name while v1.0 is still loaded. The version in the log
    // line then tells which of the two files the reload opened.
    install("fx", "plugin_v2");
    p->action = PA_RELOAD;
    log();
    ASSERT_TRUE(p->reload(PT_ANYTIME, PNL_COMMAND));
    EXPECT_EQ(host_log(), (Lines{"[KORV] dll: Unloaded plugin 'P' for reason 'server command'",
                                 "[KORV] dll: Loaded plugin 'P': fixture v2.0 2026/01/02, the tests"}));
    // Not a strict comparison: time_t commonly counts whole seconds, and both loads can fall
    // within the same one.
    EXPECT_GE(p->time_loaded, first);

    p->action = PA_UNLOAD;
    ASSERT_TRUE(p->unload(PT_ANYTIME, PNL_COMMAND));
    EXPECT_FALSE(os_dlloaded((dir() + "/addons/fx" KVT_SO).c_str()));
}

// The same from inside a call into plug-in code (a command that has korv
// retry it): the old library stays mapped until the call returns, so the
// file is opened once it is gone, not the old library again.
TEST_F(LifecycleDetails, ANewerFileOfADelayedLoadIsOpenedOnceTheRunningCallReturned) {
    MPlugin *p = listed("fx-load=changelevel");
    EXPECT_FALSE(p->load(PT_ANYTIME));
    ASSERT_EQ(p->status, PL_OPENED);
    install("fx-load=changelevel", "plugin_v2");
    // Moves the recorded stamp back so that the file on disk counts as newer. With equal stamps
    // the load would find no newer file and attach the library already open.
    p->file_stamp -= 10;  // the new build came within the same second
    log();
    {
        // While this object lives the host counts a call into plug-in code as running, and closes
        // are put off. The braces matter: the waiting close and load run when it goes out of
        // scope.
        const PluginCall in_plugin;
        korv_errno = ME_NOERROR;
        // The moment is allowed, but the old library has to go first. The record drops back from
        // PL_OPENED to PL_VALID, and the load is reported as delayed although the declared time is
        // met.
        EXPECT_FALSE(p->load(PT_CHANGELEVEL));
        EXPECT_EQ(korv_errno, ME_DELAYED);
        EXPECT_EQ(p->status, PL_VALID);
        // Asked again meanwhile, it still waits for the close.
        EXPECT_FALSE(p->load(PT_CHANGELEVEL));
        EXPECT_EQ(korv_errno, ME_DELAYED);
    }
    // The "newer file" line appears once, since after the first attempt the record no longer
    // counts as opened, while each of the two attempts logs its wait. The close and the load come
    // last, with no further load() from the test: the end of the call triggers both.
    EXPECT_EQ(host_log(),
              (Lines{"[KORV] (debug:2) dll: Plugin 'P' has a newer file than the one opened; opening it again",
                     "[KORV] (debug:2) dll: Loading plugin 'P' once no call into it is running",
                     "[KORV] (debug:2) dll: Loading plugin 'P' once no call into it is running",
                     "[KORV] (debug:2) dll: Closing plugin file 'fx-load=changelevel" KVT_SO
                     "' now that no call into it is running",
                     "[KORV] dll: Loaded plugin 'P': fixture v2.0 2026/01/02, the tests"}));
    EXPECT_EQ(p->status, PL_RUNNING);
}

// Inside a call into plug-in code (an admin plug-in's command) a plug-in is
// unloaded, its file replaced by a new build and loaded again: the old
// library stays mapped until the call returns, and the loader would hand it
// back. The load, and a retry of it, wait for its close; then the new build
// is attached, with the stamp of its own file.
TEST_F(LifecycleDetails, ALoadOfAFileWhoseCloseWaitsAttachesTheNewBuildOnceClosed) {
    // Makes the "korv" commands available to the engine's console. The debug level is set again
    // afterwards so that registering the variable cannot leave it at another value.
    korv_register_cmdcvar();
    korv_debug.value = 2;
    MPlugin *p = listed("fx");
    ASSERT_TRUE(p->load(PT_STARTUP));
    log();
    console();
    {
        const PluginCall in_plugin;
        // The unload succeeds at once for the record, which frees the name 'P', but the library's
        // close waits for the end of the scope.
        engine_->console_command("korv unload P");
        install("fx", "plugin_v2");
        engine_->console_command("korv load addons/fx" KVT_SO " Again");
        engine_->console_command("korv retry Again");
        // The waiting record already holds its place in the list, so a second load of the same
        // file is turned down as a duplicate and not queued behind the first.
        engine_->console_command("korv load addons/fx" KVT_SO " Twice");
    }
    // The search text leaves out the first letter so that it matches both "Plugin '" and "plugin
    // '", which the replies mix.
    Lines replies;  // without the listings
    for (const std::string &l : console())
        if (l.find("lugin '") != std::string::npos)
            replies.push_back(l);
    EXPECT_EQ(replies, (Lines{"Unloaded plugin 'P'", "Load of plugin 'Again' delayed", "Retry of plugin 'Again' delayed",
                              "Plugin 'fx" KVT_SO "' already in current list; file=fx" KVT_SO " desc='Again'"}));
    // The second "Resolved" line comes from the refused 'Twice' load, which looks up its path
    // before the duplicate is found. The retry resolves nothing, as its record already has a path.
    // The close comes before the load; in the other order the loader could return the old mapping.
    EXPECT_EQ(host_log(),
              with_dir(Lines{"[KORV] dll: Unloaded plugin 'P' for reason 'server command'",
                     "[KORV] (debug:2) Resolved 'addons/fx" KVT_SO "' to file '{dir}/addons/fx" KVT_SO "'",
                     "[KORV] (debug:2) dll: Loading plugin 'Again' once no call into it is running",
                     "[KORV] (debug:2) dll: Loading plugin 'Again' once no call into it is running",
                     "[KORV] (debug:2) Resolved 'addons/fx" KVT_SO "' to file '{dir}/addons/fx" KVT_SO "'",
                     "[KORV] (debug:2) dll: Closing plugin file 'fx" KVT_SO "' now that no call into it is running",
                     "[KORV] dll: Loaded plugin 'Again': fixture v2.0 2026/01/02, the tests"},
                       dir()));
    MPlugin *again = Plugins->find_match("Again");
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->status, PL_RUNNING);
    // Shows that the stamp was taken from the new build. With the old file's stamp the host would
    // see a newer file on disk although that file is the one running.
    EXPECT_FALSE(again->newer_file());
}

// However many closes one call puts off, each waits for it and runs once it
// has returned: here 210 references to one library.
TEST_F(LifecycleDetails, EveryCloseThatACallPutsOffRunsOnceItReturns) {
    const int kTimes = 210;
    install("fx");
    const std::string path = dir() + "/addons/fx" KVT_SO;
    log();
    {
        const PluginCall in_plugin;
        for (int i = 0; i < kTimes; i++) {
            bool waited = false;
            // Each open adds a reference that needs its own close, so the library stays mapped
            // until all 210 have run. The call returns true for a close that is merely put off;
            // the last argument tells the two apart.
            ASSERT_TRUE(korv_close_plugin_library(os_dlopen(path.c_str()), "fx" KVT_SO, &waited));
            ASSERT_TRUE(waited);
        }
        EXPECT_NE(os_dlloaded(path.c_str()), nullptr);
    }
    // One line for each close put off. Together with the null lookup below it shows that none was
    // dropped: a single missing close would leave a reference and keep the library mapped.
    EXPECT_EQ(host_log(), Lines(kTimes, "[KORV] (debug:2) dll: Closing plugin file 'fx" KVT_SO
                                        "' now that no call into it is running"));
    EXPECT_EQ(os_dlloaded(path.c_str()), nullptr);
}

TEST_F(LifecycleDetails, UnloadDisablesOnlyThisPluginsRegistrations) {
    MPlugin *p = listed("fx");
    ASSERT_TRUE(p->load(PT_STARTUP));
    // An owner number with no record behind it is enough, since the registrations are matched by
    // number. Its entries must come through the unload untouched.
    int other = p->index + 1;
    RegFuncs->flist[0].plugid = p->index;
    RegFuncs->flist[0].status = RG_VALID;
    RegFuncs->flist[1].plugid = other;
    RegFuncs->flist[1].status = RG_VALID;
    RegCvars->clist[0].plugid = p->index;
    RegCvars->clist[0].status = RG_VALID;
    RegCvars->clist[1].plugid = other;
    RegCvars->clist[1].status = RG_VALID;
    // Marks the first two entries of both lists as in use; they were filled in directly, without
    // the registering calls that would normally count them.
    RegFuncs->endlist = RegCvars->endlist = 2;

    p->action = PA_UNLOAD;
    ASSERT_TRUE(p->unload(PT_ANYTIME, PNL_COMMAND));
    EXPECT_EQ(RegFuncs->flist[0].status, RG_INVALID);
    EXPECT_EQ(RegFuncs->flist[0].plugid, p->index);  // a command keeps its last owner
    EXPECT_EQ(RegCvars->clist[0].status, RG_INVALID);
    // Unlike a command, a variable loses its owner as well as its valid status: 0 stands for no
    // plug-in, as record numbers start at 1.
    EXPECT_EQ(RegCvars->clist[0].plugid, 0);
    EXPECT_EQ(RegFuncs->flist[1].status, RG_VALID);
    EXPECT_EQ(RegCvars->clist[1].status, RG_VALID);
    EXPECT_EQ(RegCvars->clist[1].plugid, other);
}

// A slot freed by an unload is taken by the next added plug-in.
TEST_F(LifecycleDetails, UnloadedSlotIsReused) {
    MPlugin *a = listed("fx", "A");
    listed("fx2", "B");
    ASSERT_TRUE(a->load(PT_STARTUP));
    a->action = PA_UNLOAD;
    ASSERT_TRUE(a->unload(PT_ANYTIME, PNL_COMMAND));
    // The same pointer means the same slot. B still holds the second one, so the end of the list
    // stays at 2 instead of growing to 3.
    EXPECT_EQ(listed("fx3", "C"), a);
    EXPECT_STREQ(a->desc, "C");
    EXPECT_EQ(Plugins->endlist, 2);
}

// The name is filled in by the load, not when the record is listed, and only the library suffix is
// cut: "fx-load=anytime" keeps the part after the dash.
TEST_F(LifecycleDetails, AnEmptyDescriptionBecomesTheFileNameWithoutSuffix) {
    MPlugin *p = listed("fx-load=anytime", "");
    EXPECT_STREQ(p->desc, "");
    ASSERT_TRUE(p->load(PT_ANYTIME));
    EXPECT_STREQ(p->desc, "fx-load=anytime");
    EXPECT_EQ(host_log().back(), "[KORV] dll: Loaded plugin 'fx-load=anytime': fixture v1.0 2026/01/02, the tests");
}

// One way of damaging a record and the line it must produce. The function pointer takes lambdas
// without captures, so a case can work on nothing but the record it is given.
struct InputCase {
    const char *what;
    void (*spoil)(MPlugin *);
    const char *line;
};

void PrintTo(const InputCase &c, std::ostream *os) { *os << c.what; }

class CheckInput : public HostHarness, public ::testing::WithParamInterface<InputCase> {};

// The input check comes before the checks of status, action and moment. The record is valid and
// closed, so without it the unload would answer ME_ALREADY instead of ME_ARGUMENT. Both calls must
// log the same line.
TEST_P(CheckInput, LoadAndUnloadNeedTheRecordsTexts) {
    MPlugin *p = listed("fx");
    GetParam().spoil(p);
    log();
    korv_errno = ME_NOERROR;
    EXPECT_FALSE(p->load(PT_ANYTIME));
    EXPECT_EQ(korv_errno, ME_ARGUMENT);
    p->action = PA_UNLOAD;
    EXPECT_FALSE(p->unload(PT_ANYTIME, PNL_COMMAND));
    EXPECT_EQ(korv_errno, ME_ARGUMENT);
    EXPECT_EQ(host_log(), (Lines{GetParam().line, GetParam().line}));
}

// The order of the checks shows in the cases: status, then file, filename and pathname. EmptyFile
// points at the terminator of the filename, which gives an empty text without a null pointer.
INSTANTIATE_TEST_SUITE_P(
    Fields, CheckInput,
    ::testing::Values(
        InputCase{"OddStatus", [](MPlugin *p) { p->status = (PLUG_STATUS)-1; },
                  "[KORV] ERROR: dll: Tried to operate on plugin[1] with a non-valid status (-1)"},
        InputCase{"NullFile", [](MPlugin *p) { p->file = nullptr; },
                  "[KORV] ERROR: dll: Tried to operate on plugin[1] with an empty file"},
        InputCase{"EmptyFile", [](MPlugin *p) { p->file = p->filename + strlen(p->filename); },
                  "[KORV] ERROR: dll: Tried to operate on plugin[1] with an empty file"},
        InputCase{"EmptyFilename",
                  [](MPlugin *p) {
                      // Points the file at some text outside the filename. If it pointed into the
                      // filename, emptying that would make the file empty too, and the earlier
                      // check would report "an empty file" instead.
                      p->file = p->pathname + 1;
                      p->filename[0] = '\0';
                  },
                  "[KORV] ERROR: dll: Tried to operate on plugin[1] with an empty filename"},
        InputCase{"EmptyPathname", [](MPlugin *p) { p->pathname[0] = '\0'; },
                  "[KORV] ERROR: dll: Tried to operate on plugin[1] with an empty pathname"}),
    [](const auto &info) { return std::string(info.param.what); });

}  // namespace
