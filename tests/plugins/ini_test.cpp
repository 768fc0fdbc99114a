// korvane.ini: its lines, its reading at start-up and its re-reading at a
// refresh, and the refresh that carries out what the re-read marked.
#include <gtest/gtest.h>

#include <climits>
#include <vector>
#include <cstdio>
#include <ctime>
#include <string>

#include "host_harness.h"
#include "osdep.h"
#include "plugin_calls.h"
#include "sdk_util.h"

using namespace kvtest;

namespace {

// The ending follows every element, the last one included, so joined({"a", "b"}) gives "a\nb\n"
// and an empty element gives an empty line. An ini written with it therefore ends in a line break;
// a test that needs a last line without one has to write its text directly.
std::string joined(const Lines &lines, const char *end = "\n") {
    std::string out;
    for (const std::string &l : lines)
        out += l + end;
    return out;
}

// ---- one line -------------------------------------------------------------

struct LineCase {
    // Becomes the last part of the test's name through the generator at the end of the table, so
    // it has to be unique and made of letters and digits.
    const char *name;
    std::string line;
    bool ok;
    // Read in refused cases; the accepted ones carry a 0 that nothing compares.
    int error;  // korv_errno when refused
    // Null in the refused cases, which return before these are looked at. An accepted case has to
    // give all four, since pathname is turned into a std::string.
    const char *filename, *file, *desc, *pathname;  // {dir} is the game directory
    // The host's log lines the parse has to write, compared for accepted and refused lines alike.
    // Empty means that the parser must stay silent.
    Lines lines;
};

// GoogleTest finds this by the argument's namespace and prints the case's name in a failure;
// without it, it would dump the bytes of the struct.
void PrintTo(const LineCase &c, std::ostream *os) { *os << c.name; }

// HostHarness already derives from testing::Test, so just the parameter interface is added here;
// TestWithParam would bring in a second Test base. A TEST_F may use the class as well, as long as
// it doesn't call GetParam().
class IniLine : public HostHarness, public ::testing::WithParamInterface<LineCase> {};

// Parses one line into a zeroed record on the stack. The record isn't part of Plugins, so the
// harness's TearDown has nothing to clear for it.
TEST_P(IniLine, ParsesIntoTheRecord) {
    const LineCase &c = GetParam();
    MPlugin p;
    memset(&p, 0, sizeof(p));
    // The parser takes a writable pointer, so it gets a copy and the shared table stays as it is.
    // For the empty line, &line[0] is the terminating zero, which is a valid empty C string.
    std::string line = c.line;
    // Cleared first, so that the code compared below must come from this call and not from an
    // earlier one.
    korv_errno = ME_NOERROR;
    EXPECT_EQ(p.ini_parseline(&line[0]), c.ok ? mTRUE : mFALSE);
    // SetUp leaves korv_debug at 9, which lets the "(debug:7)" lines through. As the first read of
    // the log it also covers set-up, which must not have written a host line.
    EXPECT_EQ(host_log(), c.lines);
    if (!c.ok) {
        EXPECT_EQ(korv_errno, c.error);
        // A refused line must not leave a record that looks listed: the status still has to be
        // PL_EMPTY, whatever the parser had looked at before it gave up.
        EXPECT_EQ(p.status, PL_EMPTY);
        return;
    }
    EXPECT_STREQ(p.filename, c.filename);
    ASSERT_NE(p.file, nullptr);
    EXPECT_STREQ(p.file, c.file);
    // The file name has to be a pointer into the record's own filename buffer, not into the line,
    // which goes away before the record may. For "addons/a" plus the suffix it is filename + 7,
    // just past the slash; without a directory it is filename itself.
    EXPECT_GE(p.file, p.filename);
    EXPECT_LT(p.file, p.filename + sizeof(p.filename));
    EXPECT_STREQ(p.desc, c.desc);
    EXPECT_EQ(p.pathname, with_dir(c.pathname, dir()));
    EXPECT_EQ(p.status, PL_VALID);
    EXPECT_EQ(p.source, PS_INI);
    // The parser chooses no action. Its caller does: the start-up read sets PA_LOAD, and so does
    // listed() in the harness.
    EXPECT_EQ(p.action, PA_NULL);
}

// The "addons/" prefix is 7 characters, so with 300 letters the path has 307 before the suffix,
// well past what a record's buffers hold.
const std::string kLongPath = "addons/" + std::string(300, 'p') + KVT_SO;
const std::string kLongDesc(300, 'd');

// The accepted cases fix how a line is split: a run of blanks and tabs ends the keyword and the
// path, and the rest is the description, inner tabs and slashes included, up to a carriage return.
// One blank after the path is enough for an empty description; with none, the line is ME_FORMAT. A
// comment counts just at the very start of the line. The keyword is compared with its case, and a
// leading blank makes it empty, so an indented or empty line is refused as one for another
// platform, not as malformed.
INSTANTIATE_TEST_SUITE_P(
    Lines, IniLine,
    ::testing::Values(
        LineCase{"RelativePath", KVT_OS " addons/a" KVT_SO " Alpha", true, 0, "addons/a" KVT_SO, "a" KVT_SO, "Alpha",
                 "{dir}/addons/a" KVT_SO, {}},
        LineCase{"AbsolutePath", KVT_OS " /opt/kv/b" KVT_SO " Beta two words", true, 0, "/opt/kv/b" KVT_SO, "b" KVT_SO,
                 "Beta two words", "/opt/kv/b" KVT_SO, {}},
        LineCase{"NoDirectory", KVT_OS " c" KVT_SO " C", true, 0, "c" KVT_SO, "c" KVT_SO, "C", "{dir}/c" KVT_SO, {}},
        LineCase{"TabsAndRuns", KVT_OS "\t \taddons/a" KVT_SO " \t  Alpha\tone", true, 0, "addons/a" KVT_SO, "a" KVT_SO, "Alpha\tone",
                 "{dir}/addons/a" KVT_SO, {}},
        LineCase{"CarriageReturnEndsTheDescription", KVT_OS " a" KVT_SO " Alpha\r", true, 0, "a" KVT_SO, "a" KVT_SO, "Alpha",
                 "{dir}/a" KVT_SO, {}},
        LineCase{"OneBlankAfterThePathGivesAnEmptyDescription", KVT_OS " a" KVT_SO " ", true, 0, "a" KVT_SO, "a" KVT_SO, "",
                 "{dir}/a" KVT_SO, {}},
        LineCase{"SlashesLaterInTheLineAreNoComment", KVT_OS " a" KVT_SO " // not a comment", true, 0, "a" KVT_SO, "a" KVT_SO,
                 "// not a comment", "{dir}/a" KVT_SO, {}},
        LineCase{"NothingAfterThePath", KVT_OS " a" KVT_SO, false, ME_FORMAT, nullptr, nullptr, nullptr, nullptr, {}},
        LineCase{"PathAndCarriageReturn", KVT_OS " a" KVT_SO "\r", false, ME_FORMAT, nullptr, nullptr, nullptr, nullptr, {}},
        LineCase{"NoPath", KVT_OS, false, ME_FORMAT, nullptr, nullptr, nullptr, nullptr, {}},
        LineCase{"Hash", "# " KVT_OS " a" KVT_SO " A", false, ME_COMMENT, nullptr, nullptr, nullptr, nullptr,
                 {"[KORV] (debug:7) ini: Ignoring commented line: # " KVT_OS " a" KVT_SO " A"}},
        LineCase{"DoubleSlash", "//" KVT_OS " a" KVT_SO " A", false, ME_COMMENT, nullptr, nullptr, nullptr, nullptr,
                 {"[KORV] (debug:7) ini: Ignoring commented line: //" KVT_OS " a" KVT_SO " A"}},
        LineCase{"OtherPlatform", KVT_OTHER_OS " addons\\a.dll A", false, ME_OSNOTSUP, nullptr, nullptr, nullptr, nullptr,
                 {"[KORV] (debug:7) ini: Ignoring entry for " KVT_OTHER_OS}},
        LineCase{"KeywordInCapitals", KVT_OS_CAPS " a" KVT_SO " A", false, ME_OSNOTSUP, nullptr, nullptr, nullptr, nullptr,
                 {"[KORV] (debug:7) ini: Ignoring entry for " KVT_OS_CAPS}},
        LineCase{"LeadingBlankIsAnEmptyKeyword", " " KVT_OS " a" KVT_SO " A", false, ME_OSNOTSUP, nullptr, nullptr, nullptr,
                 nullptr, {"[KORV] (debug:7) ini: Ignoring entry for "}},
        LineCase{"EmptyLine", "", false, ME_OSNOTSUP, nullptr, nullptr, nullptr, nullptr,
                 {"[KORV] (debug:7) ini: Ignoring entry for "}}),
    [](const auto &info) { return std::string(info.param.name); });

// Overlong texts are cut, not refused: filename and pathname keep 254 characters, desc keeps 255.
// The cut filename is "addons/" and 247 letters, its suffix lost. The pathname also has to hold
// the game directory and a slash, so less of the listed path fits in it.
TEST_F(IniLine, LongTextsAreCutToTheirBuffers) {
    MPlugin p;
    memset(&p, 0, sizeof(p));
    std::string line = KVT_OS " " + kLongPath + " " + kLongDesc;
    ASSERT_TRUE(p.ini_parseline(&line[0]));
    EXPECT_EQ(std::string(p.filename), kLongPath.substr(0, 254));
    EXPECT_EQ(std::string(p.desc), kLongDesc.substr(0, 255));
    EXPECT_EQ(std::string(p.pathname), (dir() + "/" + kLongPath).substr(0, 254));
    // The file part is still found after the cut: it starts behind the 7 characters of "addons/".
    EXPECT_EQ(p.file, p.filename + 7);
}

// ---- reading at start-up ------------------------------------------------------

class IniStartup : public HostHarness {};

// Reads one file with accepted and refused lines mixed, to check that refused lines take no slot
// and that the line numbers in the messages stay those of the file.
TEST_F(IniStartup, ReadsEveryKindOfLine) {
    // Lowered from the harness's 9 to the level of the "Ignoring" messages, which the expected log
    // needs.
    korv_debug.value = 7;
    dir_.write_ini(joined({
        "",                                // 1: reaches the parser as an entry with no keyword
        "# plug-ins of this server",       // 2
        "// another comment",              // 3
        KVT_OTHER_OS " addons\\a.dll Windows",      // 4
        KVT_OS_CAPS " addons/a" KVT_SO " Caps",          // 5
        KVT_OS " addons/a" KVT_SO " Alpha\r",       // 6: CR-LF line end
        " " KVT_OS " addons/b" KVT_SO " Indented",     // 7
        KVT_OS " addons/b" KVT_SO,               // 8: malformed
        KVT_OS " addons/c" KVT_SO "\r",             // 9: malformed
        "",                                // 10, 11: folded with the break before them
        "",
        KVT_OS " /opt/kv/d" KVT_SO " Delta // x",   // 12
        KVT_OS " addons/e" KVT_SO " ",              // 13: empty description
        KVT_OS " addons/a" KVT_SO " Alpha again",   // 14: the same path takes a slot of its own
        KVT_OS " addons/f" KVT_SO " Last",          // 15
        KVT_OS " addons/g" KVT_SO,               // 16: malformed, after the last plug-in
    }));
    korv_errno = ME_NOERROR;
    ASSERT_TRUE(Plugins->ini_startup());
    EXPECT_EQ(host_log(), (Lines{
                              "[KORV] ini: Begin reading config: korvane.ini",
                              "[KORV] (debug:7) ini: Ignoring entry for ",
                              "[KORV] (debug:7) ini: Ignoring commented line: # plug-ins of this server",
                              "[KORV] (debug:7) ini: Ignoring commented line: // another comment",
                              "[KORV] (debug:7) ini: Ignoring entry for " KVT_OTHER_OS,
                              "[KORV] (debug:7) ini: Ignoring entry for " KVT_OS_CAPS,
                              "[KORV] ini: Read plugin config for: Alpha",
                              "[KORV] (debug:7) ini: Ignoring entry for ",
                              "[KORV] ERROR: ini: Skipping malformed line 8 of korvane.ini",
                              "[KORV] ERROR: ini: Skipping malformed line 9 of korvane.ini",
                              "[KORV] ini: Read plugin config for: Delta // x",
                              "[KORV] ini: Read plugin config for: ",
                              "[KORV] ini: Read plugin config for: Alpha again",
                              "[KORV] ini: Read plugin config for: Last",
                              "[KORV] ERROR: ini: Skipping malformed line 16 of korvane.ini",
                              "[KORV] (debug:7) ini: Ignoring entry for ",
                              "[KORV] ini: Finished reading config: korvane.ini; Found 5 plugins to load",
                          }));
    EXPECT_EQ(Plugins->endlist, 5);
    struct Want {
        const char *desc, *pathname;
    } want[] = {{"Alpha", "{dir}/addons/a" KVT_SO},
                {"Delta // x", "/opt/kv/d" KVT_SO},
                {"", "{dir}/addons/e" KVT_SO},
                {"Alpha again", "{dir}/addons/a" KVT_SO},
                {"Last", "{dir}/addons/f" KVT_SO}};
    for (int i = 0; i < 5; i++) {
        const MPlugin &p = Plugins->plist[i];
        EXPECT_STREQ(p.desc, want[i].desc) << i;
        EXPECT_EQ(p.pathname, with_dir(want[i].pathname, dir())) << i;
        EXPECT_EQ(p.status, PL_VALID) << i;
        EXPECT_EQ(p.action, PA_LOAD) << i;
        EXPECT_EQ(p.source, PS_INI) << i;
        // A record's index counts from one: plist[0] has index 1.
        EXPECT_EQ(p.index, i + 1);
    }
    // Nothing of the rejected lines is left in the slot after the last one.
    EXPECT_EQ(Plugins->plist[5].status, PL_EMPTY);
    EXPECT_STREQ(Plugins->plist[5].filename, "");
}

// The engine's loader gives the file's bytes without a terminator after
// them: the last line ends where the file ends.
TEST_F(IniStartup, ALastLineWithoutALineBreakEndsWithTheFile) {
    // Written without joined(), which would add the line break this test has to do without. Had
    // the reader run past the file's last byte, the description would hold more than "Last".
    dir_.write_ini(KVT_OS " addons/f" KVT_SO " Last");
    ASSERT_TRUE(Plugins->ini_startup());
    EXPECT_STREQ(Plugins->plist[0].desc, "Last");
    EXPECT_EQ(Plugins->endlist, 1);
}

// The list has 50 slots, and reading 60 entries still succeeds. The ten that don't fit are dropped
// without a message of their own.
TEST_F(IniStartup, FiftySlotsAreFilledAndTheRestIsNotRead) {
    korv_debug.value = 0;
    Lines ini;
    // Counting from one makes plug-in n the record plist[n - 1] and, after the opening line at
    // log[0], the message log[n].
    for (int i = 1; i <= 60; i++)
        ini.push_back(KVT_OS " addons/p" + std::to_string(i) + KVT_SO " P" + std::to_string(i));
    dir_.write_ini(joined(ini));
    ASSERT_TRUE(Plugins->ini_startup());
    Lines log = host_log();
    // With debug output off this is the opening line, 50 lines for the plug-ins and the closing
    // line: 1 + 50 + 1 = 52.
    EXPECT_EQ(log.size(), 52u);
    EXPECT_EQ(log[50], "[KORV] ini: Read plugin config for: P50");
    EXPECT_EQ(log[51], "[KORV] ini: Finished reading config: korvane.ini; Found 50 plugins to load");
    EXPECT_EQ(Plugins->endlist, 50);
    EXPECT_STREQ(Plugins->plist[49].desc, "P50");
}

// A file that has text but lists nothing for this platform is a successful read, though its
// warning is logged with the ERROR prefix. This differs from an empty file, which fails. The CR-LF
// line ends must not turn either line into a malformed one.
TEST_F(IniStartup, NoPluginLinesIsAWarningButNoFailure) {
    dir_.write_ini("# nothing yet\r\n" KVT_OTHER_OS " addons\\kv_stub.dll Stub\r\n");
    korv_debug.value = 0;
    EXPECT_TRUE(Plugins->ini_startup());
    EXPECT_EQ(host_log(), (Lines{"[KORV] ini: Begin reading config: korvane.ini",
                                 "[KORV] ini: Finished reading config: korvane.ini; Found 0 plugins to load",
                                 "[KORV] ERROR: ini: Warning; no plugins found to load?"}));
    EXPECT_EQ(Plugins->endlist, 0);
}

// The first round uses the korvane.ini that the harness's directory starts with; the second
// removes it, so the order of the two matters. Both must end in the same error code and the same
// two messages, the second of which is written by load() and not by the reader it calls.
TEST_F(IniStartup, EmptyOrMissingFileFailsTheLoad) {
    for (bool missing : {false, true}) {
        if (missing) {
            ASSERT_EQ(remove((dir() + "/korvane.ini").c_str()), 0);
        }
        korv_errno = ME_NOERROR;
        EXPECT_FALSE(Plugins->load());
        EXPECT_EQ(korv_errno, ME_NOFILE);
        EXPECT_EQ(host_log(), with_dir(Lines{"[KORV] ERROR: ini: Korvane config file empty or missing: "
                                             "{dir}/korvane.ini",
                                             "[KORV] ERROR: Problem loading korvane.ini: korvane.ini"},
                                       dir()));
    }
}

// Every listed plug-in is loaded in slot order; one that fails is named by
// its file and skipped.
TEST_F(IniStartup, LoadLoadsEachListedPluginAndCountsThem) {
    // Leaves out the debug messages, so the log below holds just what an administrator sees by
    // default.
    korv_debug.value = 0;
    // The words in the names select the behaviour of the copies. "missing" is not installed on
    // purpose, and First and Fifth list the same file, so one copy serves both.
    install("fx-load=startup");
    install("fx-vers=6:0");
    install("fx-load=never");
    dir_.write_ini(joined({KVT_OS " addons/fx-load=startup" KVT_SO " First", KVT_OS " addons/fx-vers=6:0" KVT_SO " Second",
                           KVT_OS " addons/missing" KVT_SO " Third", KVT_OS " addons/fx-load=never" KVT_SO " Fourth",
                           KVT_OS " addons/fx-load=startup" KVT_SO " Fifth"}));
    // Succeeds although three of the five plug-ins don't load: a plug-in that fails is skipped and
    // doesn't fail the load of the list.
    ASSERT_TRUE(Plugins->load());
    // Messages about a plug-in use its description, but the closing "Failed to load" uses its file
    // name. Fourth has just that closing line at debug level 0. The total of 2 stands for First
    // and Fifth.
    EXPECT_EQ(host_log(),
              with_dir(Lines{"[KORV] ini: Begin reading config: korvane.ini",
                             "[KORV] ini: Read plugin config for: First",
                             "[KORV] ini: Read plugin config for: Second",
                             "[KORV] ini: Read plugin config for: Third",
                             "[KORV] ini: Read plugin config for: Fourth",
                             "[KORV] ini: Read plugin config for: Fifth",
                             "[KORV] ini: Finished reading config: korvane.ini; Found 5 plugins to load",
                             "[KORV] dll: Loading plugins...",
                             "[KORV] dll: Loaded plugin 'First': fixture v1.0 2026/01/02, the tests",
                             "[KORV] ERROR: dll: Plugin 'Second' interface version didn't match; expected 5:1, "
                             "found 6:0",
                             "[KORV] ERROR: dll: Plugin 'Second' requires a newer version of Korvane",
                             "[KORV] ERROR: dll: Rejected plugin 'Second' due to interface version incompatibility",
                             "[KORV] ERROR: dll: Skipping plugin 'Second'; couldn't query",
                             "[KORV] ERROR: dll: Failed to load plugin 'fx-vers=6:0" KVT_SO "'",
                             "[KORV] ERROR: dll: Failed query plugin 'Third'; Couldn't open file "
                             "'{dir}/addons/missing" KVT_SO "': " KVT_NO_LIBRARY("{dir}/addons/missing" KVT_SO),
                             "[KORV] ERROR: dll: Skipping plugin 'Third'; couldn't query",
                             "[KORV] ERROR: dll: Failed to load plugin 'missing" KVT_SO "'",
                             "[KORV] ERROR: dll: Failed to load plugin 'fx-load=never" KVT_SO "'",
                             "[KORV] dll: Loaded plugin 'Fifth': fixture v1.0 2026/01/02, the tests",
                             "[KORV] dll: Finished loading 2 plugins"},
                       dir()));
    EXPECT_EQ(Plugins->plist[0].status, PL_RUNNING);
    EXPECT_EQ(Plugins->plist[1].status, PL_FAILED);
    EXPECT_EQ(Plugins->plist[2].status, PL_FAILED);
    // Fourth was opened and queried but not attached, so it stays PL_OPENED with nothing pending;
    // Second and Third failed in the query and are PL_FAILED.
    EXPECT_EQ(Plugins->plist[3].status, PL_OPENED);
    EXPECT_EQ(Plugins->plist[3].action, PA_NONE);
    EXPECT_EQ(Plugins->plist[4].status, PL_RUNNING);
}

// ---- re-reading and the refresh -------------------------------------------------

class Refresh : public HostHarness {
protected:
    void SetUp() override {
        HostHarness::SetUp();
        korv_debug.value = 2;
    }
    MPlugin *slot(int n) { return &Plugins->plist[n - 1]; }
    // korvane.ini lists B, whose Korv_Attach has korv refresh, then A.
    void list_a_refresher_first() {
        korv_register_cmdcvar();
        install("fx-b-from=attach-does=refresh");
        install("fx-a");
        dir_.write_ini(
            joined({KVT_OS " addons/fx-b-from=attach-does=refresh" KVT_SO " B", KVT_OS " addons/fx-a" KVT_SO " A"}));
    }
};

// Takes one refresh through its four outcomes: A is unchanged and kept, B has a new build and is
// reloaded, C is gone from the file and unloaded, E is new and loaded. D must be left alone.
TEST_F(Refresh, AddsKeepsReloadsAndDropsPlugins) {
    for (const char *name : {"a", "b", "c", "d", "e"})
        install(std::string("fx-") + name);
    dir_.write_ini(joined({KVT_OS " addons/fx-a" KVT_SO " A", KVT_OS " addons/fx-b" KVT_SO " B", KVT_OS " addons/fx-c" KVT_SO " C"}));
    ASSERT_TRUE(Plugins->load());
    // D comes from the console: the file has no say over it.
    MPlugin *d = listed("fx-d", "D");
    // listed() parses D as an ini line, which makes its source PS_INI. Left so, D would be
    // unloaded like C, as the new file doesn't list it.
    d->source = PS_CMD;
    ASSERT_TRUE(d->load(PT_ANYTIME));
    ASSERT_EQ(Plugins->endlist, 4);

    // B's file is replaced by a newer build after B was attached.
    install("fx-b", "plugin_v2");
    // A file counts as newer when its stamp differs from the one kept in the record. Two copies
    // made in the same second could have the same stamp, so the record's is moved back by 10 to
    // make them differ.
    slot(2)->file_stamp -= 10;  // the new build came within the same second
    // B's line also has a new description. The re-read takes it over before anything is reloaded,
    // so even the unloading is logged under "Bee".
    dir_.write_ini(joined({KVT_OS " addons/fx-a" KVT_SO " A", KVT_OS " addons/fx-b" KVT_SO " Bee", KVT_OS " addons/fx-e" KVT_SO " E"}));
    // Drops what loading wrote, so that the comparison below sees the refresh alone.
    log();
    ASSERT_TRUE(Plugins->refresh(PT_CHANGELEVEL));
    // The whole file is re-read first and just marks the records; the marks are then carried out
    // in slot order. The total of 5 includes D, which is in none of the four counts and has no
    // line of its own.
    EXPECT_EQ(host_log(), (Lines{
                              "[KORV] ini: Begin re-reading config: korvane.ini",
                              "[KORV] ini: Read plugin config for: A",
                              "[KORV] (debug:2) ini: Plugin 'Bee' has newer file on disk",
                              "[KORV] ini: Read plugin config for: Bee",
                              "[KORV] ini: Read plugin config for: E",
                              "[KORV] ini: Finished reading config: korvane.ini; Found 3 plugins",
                              "[KORV] dll: Updating plugins...",
                              "[KORV] (debug:1) Keeping plugin 'A'",
                              "[KORV] (debug:1) Reloading plugin 'Bee'",
                              "[KORV] dll: Unloaded plugin 'Bee' for reason 'file on disk is newer'",
                              "[KORV] dll: Loaded plugin 'Bee': fixture v2.0 2026/01/02, the tests",
                              "[KORV] (debug:1) Unloading plugin 'C'",
                              "[KORV] dll: Unloaded plugin 'C' for reason 'deleted from ini file'",
                              "[KORV] (debug:1) Loading plugin 'E'",
                              "[KORV] dll: Loaded plugin 'E': fixture v1.0 2026/01/02, the tests",
                              "[KORV] dll: Finished updating 5 plugins; kept 1, loaded 1, unloaded 1, reloaded 1, "
                              "delayed 0",
                          }));
    EXPECT_EQ(slot(1)->status, PL_RUNNING);
    EXPECT_EQ(slot(1)->action, PA_NONE);
    EXPECT_EQ(slot(2)->status, PL_RUNNING);
    EXPECT_EQ(slot(3)->status, PL_EMPTY);
    // An empty slot alone wouldn't prove that the library was let go, so the system is asked
    // whether it is still loaded.
    EXPECT_FALSE(os_dlloaded((dir() + "/addons/fx-c" KVT_SO).c_str()));
    EXPECT_EQ(d->status, PL_RUNNING);
    // C's slot is still taken while the file is re-read, because it is unloaded afterwards. E
    // therefore goes behind D into slot 5, and endlist grows from 4 to 5.
    EXPECT_EQ(slot(5)->status, PL_RUNNING);
    EXPECT_STREQ(slot(5)->desc, "E");
    EXPECT_EQ(Plugins->endlist, 5);
}

// A load that was delayed, or that failed, is tried again by the next
// refresh: nothing is attached that a reload would first have to unload.
TEST_F(Refresh, DelayedAndFailedLoadsAreRetried) {
    install("fx-load=changelevel");
    dir_.write_ini(joined({KVT_OS " addons/fx-load=changelevel" KVT_SO " Late", KVT_OS " addons/fx-later" KVT_SO " Missing"}));
    // Nothing was loaded before, so the re-read adds both lines as new records. Late may not
    // attach at this time and counts as delayed; Missing has no file, fails, and appears in none
    // of the counts.
    ASSERT_TRUE(Plugins->refresh(PT_ANYTIME));  // korv refresh typed on the console
    EXPECT_EQ(host_log().back(),
              "[KORV] dll: Finished updating 2 plugins; kept 0, loaded 0, unloaded 0, reloaded 0, delayed 1");
    ASSERT_EQ(slot(1)->status, PL_OPENED);
    ASSERT_EQ(slot(2)->status, PL_FAILED);

    install("fx-later");
    ASSERT_TRUE(Plugins->refresh(PT_CHANGELEVEL));
    // Both are logged as "Loading" and counted as loaded, not reloaded, though Missing is also
    // reported with a newer file: its record holds no stamp of the file that has now appeared.
    // Marking it for a reload would ask for an unload of something that isn't attached.
    EXPECT_EQ(host_log(), (Lines{
                              "[KORV] ini: Begin re-reading config: korvane.ini",
                              "[KORV] ini: Read plugin config for: Late",
                              "[KORV] (debug:2) ini: Plugin 'Missing' has newer file on disk",
                              "[KORV] ini: Read plugin config for: Missing",
                              "[KORV] ini: Finished reading config: korvane.ini; Found 2 plugins",
                              "[KORV] dll: Updating plugins...",
                              "[KORV] (debug:1) Loading plugin 'Late'",
                              "[KORV] dll: Loaded plugin 'Late': fixture v1.0 2026/01/02, the tests",
                              "[KORV] (debug:1) Loading plugin 'Missing'",
                              "[KORV] dll: Loaded plugin 'Missing': fixture v1.0 2026/01/02, the tests",
                              "[KORV] dll: Finished updating 2 plugins; kept 0, loaded 2, unloaded 0, reloaded 0, "
                              "delayed 0",
                          }));
    EXPECT_EQ(slot(1)->status, PL_RUNNING);
    EXPECT_EQ(slot(2)->status, PL_RUNNING);
}

// A console reload whose load has to wait for the map change stays pending
// at that refresh, though the file is unchanged since the plug-in's last attach.
TEST_F(Refresh, ADelayedReloadOfAnUnchangedFileStaysPending) {
    install("fx-load=changelevel");
    dir_.write_ini(KVT_OS " addons/fx-load=changelevel" KVT_SO " Late\n");
    ASSERT_TRUE(Plugins->load());
    MPlugin *p = slot(1);
    p->action = PA_RELOAD;
    // False also means "delayed" here. The status and action below tell the delay from a failure:
    // the old library has been detached, the new one is open, and its load is pending.
    EXPECT_FALSE(p->reload(PT_ANYTIME, PNL_COMMAND));
    ASSERT_EQ(p->status, PL_OPENED);
    ASSERT_EQ(p->action, PA_LOAD);
    log();
    // The file has not changed, so the re-read could take this record for one to keep. That would
    // replace the pending PA_LOAD, and the plug-in would stay opened without being attached;
    // "loaded 1, kept 0" shows that the mark survives.
    ASSERT_TRUE(Plugins->refresh(PT_CHANGELEVEL));
    EXPECT_EQ(p->status, PL_RUNNING);
    EXPECT_EQ(host_log().back(),
              "[KORV] dll: Finished updating 1 plugins; kept 0, loaded 1, unloaded 0, reloaded 0, delayed 0");
}

// Sets three records to actions a refresh has no work for. They are PL_FAILED, so their absence
// from the file doesn't mark them for unloading and the actions reach the update as set here. The
// empty build name means no library is copied.
TEST_F(Refresh, ActionsNoRefreshCarriesOutAreReportedWithTheirNumber) {
    dir_.write_ini("# none\n");
    MPlugin *attach = listed("fx", "A", "");
    attach->status = PL_FAILED;
    attach->action = PA_ATTACH;
    MPlugin *null_action = listed("fx", "N", "");
    null_action->status = PL_FAILED;
    null_action->action = PA_NULL;
    MPlugin *odd = listed("fx", "X", "");
    odd->status = PL_FAILED;
    odd->action = (PLUG_ACTION)9;
    log();
    ASSERT_TRUE(Plugins->refresh(PT_CHANGELEVEL));
    // A known action that doesn't belong in a refresh is "Unexpected", a value outside the known
    // ones is "Unrecognized", and both are followed by the number. The three records count in the
    // total of 3 and in nothing else.
    EXPECT_EQ(host_log(),
              (Lines{"[KORV] ini: Begin re-reading config: korvane.ini",
                     "[KORV] ini: Finished reading config: korvane.ini; Found 0 plugins",
                     "[KORV] ERROR: ini: Warning; no plugins found to load?", "[KORV] dll: Updating plugins...",
                     "[KORV] ERROR: dll: Unexpected action for plugin 'A': '4'",
                     "[KORV] ERROR: dll: Unexpected action for plugin 'N': '0'",
                     "[KORV] ERROR: dll: Unrecognized action for plugin 'X': '9'",
                     "[KORV] dll: Finished updating 3 plugins; kept 0, loaded 0, unloaded 0, reloaded 0, delayed 0"}));
    EXPECT_EQ(attach->action, PA_ATTACH);
}

// An empty file is an error and not a list with every plug-in removed: the refresh stops before it
// marks anything, and the running plug-in stays. Tests that want all plug-ins dropped write a
// comment line instead.
TEST_F(Refresh, WithoutAFileNothingChanges) {
    MPlugin *p = listed("fx");
    ASSERT_TRUE(p->load(PT_STARTUP));
    dir_.write_ini("");
    log();
    korv_errno = ME_NOERROR;
    EXPECT_FALSE(Plugins->refresh(PT_CHANGELEVEL));
    EXPECT_EQ(korv_errno, ME_NOFILE);
    EXPECT_EQ(host_log(), with_dir(Lines{"[KORV] ERROR: ini: Korvane config file empty or missing: {dir}/korvane.ini",
                                         "[KORV] ERROR: dll: Problem reloading korvane.ini: korvane.ini"},
                                   dir()));
    EXPECT_EQ(p->status, PL_RUNNING);
    EXPECT_EQ(p->action, PA_NONE);
}

// The re-read alone: what it marks for each kind of listed record.
TEST_F(Refresh, ReReadMarksEachRecordByItsFileAndStatus) {
    korv_debug.value = 5;
    MPlugin *gone = listed("fx-gone", "Gone");
    ASSERT_TRUE(gone->load(PT_STARTUP));
    ASSERT_EQ(rename(gone->pathname, (std::string(gone->pathname) + ".gone").c_str()), 0);  // open: no delete on Windows
    MPlugin *valid = listed("fx-valid", "Valid");
    // listed() leaves PA_LOAD. With PA_NONE put in its place, the checks at the end can show that
    // the re-read didn't mark the record.
    valid->action = PA_NONE;
    MPlugin *twice = listed("fx-twice", "Twice");
    ASSERT_TRUE(twice->load(PT_STARTUP));
    // A second record for the same path. It gets no copy of its own, as that would replace the
    // file the first record has open.
    MPlugin *second = listed("fx-twice", "Twice too", "");
    second->action = PA_NONE;
    dir_.write_ini(joined({KVT_OS " addons/fx-gone" KVT_SO " Gone", KVT_OS " addons/fx-valid" KVT_SO " Valid",
                           KVT_OS " addons/fx-twice" KVT_SO " One", KVT_OS " addons/fx-twice" KVT_SO " Two"}));
    log();
    ASSERT_TRUE(Plugins->ini_refresh());
    Lines log = host_log();
    // The lines without a check of their own are the opening line at 0 and the stamp messages of
    // level 5 at 2, 5 and 7, one for each entry whose file could be examined.
    ASSERT_EQ(log.size(), 10u);
    EXPECT_EQ(log[1], with_dir("[KORV] ERROR: ini: Skipping plugin, couldn't stat file '{dir}/addons/fx-gone" KVT_SO "': "
                               "No such file or directory",
                               dir()));
    // Valid was not opened, so its record has no stamp and the file looks newer; but a reload
    // makes no sense for this status, so it is reported and left unmarked. Its line is still
    // counted.
    EXPECT_EQ(log[3], "[KORV] ERROR: ini: Plugin 'Valid' has newer file, but unexpected status (valid)");
    EXPECT_EQ(log[4], "[KORV] ini: Read plugin config for: Valid");
    EXPECT_EQ(log[6], "[KORV] ini: Read plugin config for: One");
    EXPECT_EQ(log[8], "[KORV] ini: Read plugin config for: Two");
    // Valid, One and Two. The line for Gone was skipped and isn't counted.
    EXPECT_EQ(log[9], "[KORV] ini: Finished reading config: korvane.ini; Found 3 plugins");
    // A file that can't be examined leads to neither a reload nor an unload: the attached plug-in
    // stays as it was.
    EXPECT_EQ(gone->action, PA_NONE);
    EXPECT_EQ(valid->action, PA_NONE);
    // Both lines of one path find its first record.
    EXPECT_STREQ(twice->desc, "Two");
    EXPECT_EQ(twice->action, PA_KEEP);
    EXPECT_EQ(second->action, PA_NONE);
    EXPECT_STREQ(second->desc, "Twice too");
}

// Newer is another stamp than the file had when it was opened: the later of
// its two times, so a file whose status changed after its contents counts.
TEST_F(Refresh, NewerFileComparesTheLaterOfItsTimesWithTheStampAtOpen) {
    // Level 5 shows the message in which newer_file() writes the times it compared.
    korv_debug.value = 5;
    MPlugin *p = listed("fx");
    // The contents an hour old, the status changed now: only st_ctime shows
    // that the file was put in place after an open an hour ago. (Where
    // st_ctime is the file's creation, setting the times leaves both alike.)
    const time_t hour_ago = time(nullptr) - 3600;
    ASSERT_TRUE(set_file_times(p->pathname, hour_ago, hour_ago));
    time_t mtime = 0, ctime_ = 0;
    ASSERT_TRUE(os_file_status(p->pathname, &mtime, &ctime_, nullptr));
    if (KVT_STATUS_TIME) {
        ASSERT_GT(ctime_, mtime);
    }
    // The stamp a record would get for this file: the later of its two times.
    long long t = ctime_ > mtime ? ctime_ : mtime;
    // A moment past what a 32-bit conversion could show, where time_t holds it.
    long long later = sizeof(time_t) > 4 ? 5000000000LL : INT_MAX;
    struct Case {
        long long stamp;
        bool newer;
    };
    // Newer means different, not later: stamps one second before and one hour after the file's
    // both count, and just t itself doesn't. 5000000000 cut to 32 bits would be 705032704, so a
    // narrowing on the way would change the number compared.
    std::vector<Case> cases = {{0, true}, {t - 1, true}, {t, false}, {t + 3600, true}, {later, true}};
    // Here the contents' time equals the stamp and the status time is about an hour later. A
    // comparison by the contents' time alone would miss the replaced file.
    if (KVT_STATUS_TIME)
        cases.push_back({(long long)mtime, true});
    // A value easy to find in the message. It is also far before the file's times, so a comparison
    // with the load time would call the file newer even in the case of stamp t.
    p->time_loaded = 77;
    for (const Case &c : cases) {
        p->file_stamp = (time_t)c.stamp;
        // Set to an unrelated error, so that ME_NOERROR below must have been stored by the call
        // itself. Callers need it to tell "not newer" from "no file", as both return false.
        korv_errno = ME_NOTFOUND;
        EXPECT_EQ(p->newer_file(), c.newer ? mTRUE : mFALSE) << c.stamp;
        if (!c.newer) {
            EXPECT_EQ(korv_errno, ME_NOERROR);
        }
        EXPECT_EQ(host_log(), Lines{"[KORV] (debug:5) newer_file? file=fx" KVT_SO "; load=77, file=" + std::to_string(t) +
                                    "; ctime=" + std::to_string((long long)ctime_) +
                                    ", mtime=" + std::to_string((long long)mtime)});
    }
    ASSERT_EQ(rename(p->pathname, (std::string(p->pathname) + ".gone").c_str()), 0);  // open: no delete on Windows
    // The other false: the file is gone, and ME_NOFILE says so.
    EXPECT_FALSE(p->newer_file());
    EXPECT_EQ(korv_errno, ME_NOFILE);
}

// A file stamped by a clock ahead of the host's (another machine's, or a
// finer one than time()'s) is the file that was attached, not a newer one.
TEST_F(Refresh, AFileStampedAheadOfTheClockIsKeptNotReloaded) {
    MPlugin *p = listed("fx");
    const time_t ahead = time(nullptr) + 3600;
    // Done before the load, so the stamp taken at open is already an hour ahead of the clock.
    // Compared with the load time, the file would look newer at each refresh and be reloaded again
    // and again until the clock caught up.
    ASSERT_TRUE(set_file_times(p->pathname, ahead, ahead));
    ASSERT_TRUE(p->load(PT_STARTUP));
    dir_.write_ini(KVT_OS " addons/fx" KVT_SO " P\n");
    ASSERT_TRUE(Plugins->ini_refresh());
    EXPECT_EQ(p->action, PA_KEEP);
    EXPECT_EQ(p->newer_file(), mFALSE);
}

// A delayed plug-in whose file was replaced before its map change attaches
// the new build, not the library opened earlier.
TEST_F(Refresh, ADelayedPluginWhoseFileChangedLoadsTheNewBuild) {
    install("fx-load=changelevel");
    dir_.write_ini(KVT_OS " addons/fx-load=changelevel" KVT_SO " Late\n");
    // Opens the first build but may not attach it yet, which leaves an open library behind for the
    // map change.
    ASSERT_TRUE(Plugins->refresh(PT_ANYTIME));
    ASSERT_EQ(slot(1)->status, PL_OPENED);
    install("fx-load=changelevel", "plugin_v2");
    slot(1)->file_stamp -= 10;  // the new build came within the same second
    log();
    ASSERT_TRUE(Plugins->refresh(PT_CHANGELEVEL));
    // The record goes through a plain load and counts as loaded: the first build was not attached,
    // so there is no "Unloaded" line. The library is opened again on the way, and "v2.0" shows
    // which build attached.
    EXPECT_EQ(host_log(), (Lines{
                              "[KORV] ini: Begin re-reading config: korvane.ini",
                              "[KORV] (debug:2) ini: Plugin 'Late' has newer file on disk",
                              "[KORV] ini: Read plugin config for: Late",
                              "[KORV] ini: Finished reading config: korvane.ini; Found 1 plugins",
                              "[KORV] dll: Updating plugins...",
                              "[KORV] (debug:1) Loading plugin 'Late'",
                              "[KORV] (debug:2) dll: Plugin 'Late' has a newer file than the one opened; opening it "
                              "again",
                              "[KORV] dll: Loaded plugin 'Late': fixture v2.0 2026/01/02, the tests",
                              "[KORV] dll: Finished updating 1 plugins; kept 0, loaded 1, unloaded 0, reloaded 0, "
                              "delayed 0",
                          }));
    // Attached is what is on disk: the next refresh keeps it.
    ASSERT_TRUE(Plugins->refresh(PT_CHANGELEVEL));
    // Opening again must also have renewed the stamp; with the old one, this refresh would find
    // the file newer once more and reload it.
    EXPECT_EQ(host_log().back(),
              "[KORV] dll: Finished updating 1 plugins; kept 1, loaded 0, unloaded 0, reloaded 0, delayed 0");
}

// The load time is the clock's; a file stamped ahead of it hides no build
// installed after it.
TEST_F(Refresh, AFileStampedAheadHidesNoNewerBuild) {
    MPlugin *p = listed("fx");
    const time_t ahead = time(nullptr) + 3600;
    ASSERT_TRUE(set_file_times(p->pathname, ahead, ahead));
    // Taken before the load, so that the two bounds below hold time_loaded to the clock. The
    // file's own stamp, an hour ahead, would lie outside them.
    const time_t before = time(nullptr);
    ASSERT_TRUE(p->load(PT_STARTUP));
    EXPECT_GE(p->time_loaded, before);
    EXPECT_LE(p->time_loaded, time(nullptr));
    // The new copy's stamp is earlier than the one recorded at open, so a test for "later than"
    // would miss it. The hour between the two also makes it needless to move the record's stamp by
    // hand, as other tests do.
    install("fx", "plugin_v2");
    dir_.write_ini(KVT_OS " addons/fx" KVT_SO " P\n");
    log();
    ASSERT_TRUE(Plugins->refresh(PT_CHANGELEVEL));
    Lines lines = host_log();
    EXPECT_EQ(lines.back(),
              "[KORV] dll: Finished updating 1 plugins; kept 0, loaded 0, unloaded 0, reloaded 1, delayed 0");
    EXPECT_EQ(lines[lines.size() - 2], "[KORV] dll: Loaded plugin 'P': fixture v2.0 2026/01/02, the tests");
}

// A record that the file no longer lists is unloaded only while attached:
// running or paused. One that never attached has nothing to detach.
TEST_F(Refresh, OnlyAttachedRecordsMissingFromTheFileAreUnloaded) {
    const struct {
        const char *name;
        PLUG_STATUS status;
        bool unloaded;
    } cases[] = {{"running", PL_RUNNING, true}, {"paused", PL_PAUSED, true},
                 {"opened", PL_OPENED, false},  {"failed", PL_FAILED, false}};
    for (const auto &c : cases) {
        dir_.write_ini("# none\n");
        MPlugin *p = listed(std::string("fx-") + c.name, c.name);
        // query() opens the library without attaching it. The failed case opens nothing, and the
        // paused one is loaded and then just has its status set.
        if (c.status == PL_OPENED) {
            ASSERT_TRUE(p->query());
        } else if (c.status != PL_FAILED) {
            ASSERT_TRUE(p->load(PT_STARTUP));
        }
        p->status = c.status;
        // listed() leaves PA_LOAD, which the refresh would carry out for the records that aren't
        // attached.
        p->action = PA_NONE;
        log();
        ASSERT_TRUE(Plugins->refresh(PT_CHANGELEVEL));
        Lines lines = host_log();
        EXPECT_EQ(lines.back(), std::string("[KORV] dll: Finished updating 1 plugins; kept 0, loaded 0, unloaded ") +
                                    (c.unloaded ? "1" : "0") + ", reloaded 0, delayed 0")
            << c.name;
        EXPECT_EQ(p->status, c.unloaded ? PL_EMPTY : c.status) << c.name;
        if (p->status != PL_EMPTY) {
            // The harness's TearDown sets records still in use to PL_FAILED before clear() too.
            // Without this clearing, the next round would count two records.
            p->status = PL_FAILED;
            ASSERT_TRUE(p->clear());
        }
    }
}

// A plug-in dropped from the file that may leave only at a map change is
// counted delayed by a refresh from the console, and leaves at the next map
// change.
TEST_F(Refresh, ADroppedPluginThatMustWaitIsCountedDelayed) {
    dir_.write_ini("# none\n");
    MPlugin *p = listed("fx-unload=changelevel", "U");
    ASSERT_TRUE(p->load(PT_STARTUP));
    p->action = PA_NONE;
    log();
    // The unload is due but not allowed at this time: it is counted as delayed, and the plug-in
    // must go on running until the second refresh below.
    ASSERT_TRUE(Plugins->refresh(PT_ANYTIME));
    EXPECT_EQ(host_log().back(),
              "[KORV] dll: Finished updating 1 plugins; kept 0, loaded 0, unloaded 0, reloaded 0, delayed 1");
    EXPECT_EQ(p->status, PL_RUNNING);
    ASSERT_TRUE(Plugins->refresh(PT_CHANGELEVEL));
    Lines lines = host_log();
    EXPECT_EQ(lines[lines.size() - 2], "[KORV] dll: Unloaded plugin 'U' for reason 'deleted from ini file'");
    EXPECT_EQ(lines.back(),
              "[KORV] dll: Finished updating 1 plugins; kept 0, loaded 0, unloaded 1, reloaded 0, delayed 0");
    EXPECT_EQ(p->status, PL_EMPTY);
}

// An unload or reload the console asked for that must wait for a map change
// stays pending through the refreshes before it, each counting it delayed,
// and is carried out at the map change; nothing is left pending after it.
TEST_F(Refresh, DelayedUnloadsAndReloadsAreCountedAndCarriedOutAtTheMapChange) {
    // Makes the "korv" console command known to the engine, which the harness's set-up doesn't do;
    // console_command() below depends on it.
    korv_register_cmdcvar();
    korv_debug.value = 2;
    const struct {
        const char *command;
        const char *done;  // the host's line of the map change's refresh
        const char *counts;
        PLUG_STATUS status;
    } cases[] = {
        {"unload", "[KORV] dll: Unloaded plugin 'U' for reason 'server command'",
         "kept 0, loaded 0, unloaded 1, reloaded 0, delayed 0", PL_EMPTY},
        {"reload", "[KORV] dll: Loaded plugin 'U': fixture v1.0 2026/01/02, the tests",
         "kept 0, loaded 0, unloaded 0, reloaded 1, delayed 0", PL_RUNNING},
    };
    for (const auto &c : cases) {
        dir_.write_ini("# none\n");
        MPlugin *p = listed("fx-unload=changelevel", "U");
        // The file doesn't list the plug-in, so as an ini record it would be marked for unloading.
        // The reload case would then end in an unload.
        p->source = PS_CMD;
        ASSERT_TRUE(p->load(PT_STARTUP));
        console();
        engine_->console_command(std::string("korv ") + c.command + " U");
        // The two commands word the delay differently: just the unload's message names the
        // changelevel. The first letter of the command picks the text.
        EXPECT_EQ(console(), Lines{std::string(c.command[0] == 'u' ? "Unload" : "Reload") + " of plugin 'U' delayed"
                                   + (c.command[0] == 'u' ? " until changelevel" : "")});
        log();
        // A refresh at a time that doesn't allow the action must count it and keep it pending, so
        // that the next one can still carry it out.
        ASSERT_TRUE(Plugins->refresh(PT_ANYTIME));
        EXPECT_EQ(host_log().back(),
                  "[KORV] dll: Finished updating 1 plugins; kept 0, loaded 0, unloaded 0, reloaded 0, delayed 1")
            << c.command;
        ASSERT_TRUE(Plugins->refresh(PT_CHANGELEVEL));
        Lines lines = host_log();
        EXPECT_EQ(lines.back(), std::string("[KORV] dll: Finished updating 1 plugins; ") + c.counts) << c.command;
        // The line before the summary is the last step taken. For the reload that is the load, as
        // its unloading comes first.
        EXPECT_EQ(lines[lines.size() - 2], c.done) << c.command;
        EXPECT_EQ(p->status, c.status) << c.command;
        // An unloaded record is emptied and has PA_NULL; a reloaded one is in use with nothing
        // pending and has PA_NONE.
        EXPECT_EQ(p->action, c.status == PL_EMPTY ? PA_NULL : PA_NONE) << c.command;
        // Nothing is pending at the next refresh.
        ASSERT_TRUE(Plugins->refresh(PT_CHANGELEVEL));
        for (const std::string &l : host_log())
            EXPECT_EQ(l.find("Unexpected action"), std::string::npos) << l;
        // The reload case leaves a running plug-in, which is cleared here; in the unload case the
        // slot is already empty.
        if (p->status != PL_EMPTY) {
            p->status = PL_FAILED;
            ASSERT_TRUE(p->clear());
        }
    }
}

// An unload the plug-in refused, or one of a plug-in that is not attached,
// leaves no pending unload behind for every later refresh to report.
TEST_F(Refresh, AFailedUnloadCommandLeavesNothingPending) {
    korv_register_cmdcvar();
    korv_debug.value = 2;
    dir_.write_ini("# none\n");
    MPlugin *stubborn = listed("fx-detach=0", "Stubborn");
    stubborn->source = PS_CMD;
    ASSERT_TRUE(stubborn->load(PT_STARTUP));
    MPlugin *late = listed("fx-load=changelevel", "Late");
    late->source = PS_CMD;
    // Returns false because the load has to wait, and leaves an opened library with PA_LOAD
    // pending.
    EXPECT_FALSE(late->load(PT_ANYTIME));  // delayed: opened, load pending
    console();
    engine_->console_command("korv unload Stubborn");
    engine_->console_command("korv unload Late");
    EXPECT_EQ(console(), (Lines{"Unload failed for plugin 'Stubborn'", "Unload failed for plugin 'Late'"}));
    EXPECT_EQ(stubborn->action, PA_NONE);
    // The refused unload must not cost Late its pending load: the action has to be what it was
    // before the command, not PA_NONE and not an unload.
    EXPECT_EQ(late->action, PA_LOAD);
    log();
    ASSERT_TRUE(Plugins->refresh(PT_ANYTIME));
    for (const std::string &l : host_log())
        EXPECT_EQ(l.find("Unexpected action"), std::string::npos) << l;
}

// What a map change carries out that an earlier call had to put off keeps
// the reason it was asked with: the operator's command, or a newer file
// that a refresh from the console found. Korv_Detach hears it, and so does
// the log.
TEST_F(Refresh, WhatTheMapChangeCarriesOutKeepsTheReasonItWasAskedWith) {
    korv_register_cmdcvar();
    const struct {
        const char *name;     // a word of the file name that no behaviour reads
        const char *command;  // typed on the console, or null
        bool newer;           // a newer build is put in place before the refresh from the console
        const char *detach;   // its Korv_Detach at the map change
        const char *reason;
    } cases[] = {
        {"reloaded", "reload", false, "[FX] Korv_Detach(2, 3)", "server command"},
        {"reloadednewer", "reload", true, "[FX] Korv_Detach(2, 3)", "server command"},
        {"unloaded", "unload", false, "[FX] Korv_Detach(2, 3)", "server command"},
        {"refreshednewer", nullptr, true, "[FX] Korv_Detach(2, 2)", "file on disk is newer"},
    };
    for (const auto &c : cases) {
        const std::string name = std::string("fx-unload=changelevel-") + c.name;
        dir_.write_ini(KVT_OS " addons/" + name + KVT_SO " U\n");
        MPlugin *p = listed(name, "U");
        ASSERT_TRUE(p->load(PT_STARTUP));
        if (c.command)
            engine_->console_command(std::string("korv ") + c.command + " U");
        if (c.newer) {
            install(name, "plugin_v2");
            p->file_stamp -= 10;  // the new build came within the same second
        }
        ASSERT_TRUE(Plugins->refresh(PT_ANYTIME));
        EXPECT_EQ(host_log().back(),
                  "[KORV] dll: Finished updating 1 plugins; kept 0, loaded 0, unloaded 0, reloaded 0, delayed 1")
            << c.name;
        fx_log();
        ASSERT_TRUE(Plugins->refresh(PT_CHANGELEVEL));
        Lines lines = log();
        EXPECT_EQ(lines_with(lines, "[FX] Korv_Detach"), Lines{c.detach}) << c.name;
        EXPECT_EQ(lines_with(lines, "[KORV] dll: Unloaded"),
                  Lines{std::string("[KORV] dll: Unloaded plugin 'U' for reason '") + c.reason + "'"})
            << c.name;
        if (p->status != PL_EMPTY) {
            p->status = PL_FAILED;
            ASSERT_TRUE(p->clear());
        }
    }
}

// A line without a description names its plug-in by its file, as the load
// at start-up names it, whether the refresh keeps the plug-in or adds it.
TEST_F(Refresh, ALineWithoutADescriptionNamesThePluginByItsFile) {
    korv_debug.value = 1;
    install("fx-kept");
    install("fx-new");
    MPlugin *kept = listed("fx-kept", "");
    ASSERT_TRUE(kept->load(PT_STARTUP));
    ASSERT_STREQ(kept->desc, "fx-kept");
    dir_.write_ini(joined({KVT_OS " addons/fx-kept" KVT_SO " ", KVT_OS " addons/fx-new" KVT_SO " "}));
    log();
    ASSERT_TRUE(Plugins->refresh(PT_CHANGELEVEL));
    EXPECT_EQ(host_log(), (Lines{
                              "[KORV] ini: Begin re-reading config: korvane.ini",
                              "[KORV] ini: Read plugin config for: fx-kept",
                              "[KORV] ini: Read plugin config for: fx-new",
                              "[KORV] ini: Finished reading config: korvane.ini; Found 2 plugins",
                              "[KORV] dll: Updating plugins...",
                              "[KORV] (debug:1) Keeping plugin 'fx-kept'",
                              "[KORV] (debug:1) Loading plugin 'fx-new'",
                              "[KORV] dll: Loaded plugin 'fx-new': fixture v1.0 2026/01/02, the tests",
                              "[KORV] dll: Finished updating 2 plugins; kept 1, loaded 1, unloaded 0, reloaded 0, "
                              "delayed 0",
                          }));
    EXPECT_STREQ(kept->desc, "fx-kept");
    console();
    Plugins->show();
    Lines list = console();
    ASSERT_EQ(list.size(), 5u);
    EXPECT_EQ(list[2].substr(0, 22), " [ 1] fx-kept         ");
    EXPECT_EQ(list[3].substr(0, 22), " [ 2] fx-new          ");
}

// A reload from inside plug-in code waits for its old library's close; a
// refresh in the same call leaves that load pending, and it is carried out
// once the call has returned.
TEST_F(Refresh, AReloadWaitingForItsCloseStaysPendingThroughARefresh) {
    MPlugin *p = listed("fx");
    ASSERT_TRUE(p->load(PT_STARTUP));
    dir_.write_ini(KVT_OS " addons/fx" KVT_SO " P\n");
    {
        const PluginCall in_plugin;
        p->action = PA_RELOAD;
        EXPECT_FALSE(p->reload(PT_ANYTIME, PNL_COMMAND));
        EXPECT_EQ(korv_errno, ME_DELAYED);
        log();
        ASSERT_TRUE(Plugins->refresh(PT_ANYTIME));
        EXPECT_EQ(host_log(), (Lines{
                                  "[KORV] ini: Begin re-reading config: korvane.ini",
                                  "[KORV] ini: Read plugin config for: P",
                                  "[KORV] ini: Finished reading config: korvane.ini; Found 1 plugins",
                                  "[KORV] dll: Updating plugins...",
                                  "[KORV] (debug:1) Loading plugin 'P'",
                                  "[KORV] (debug:2) dll: Loading plugin 'P' once no call into it is running",
                                  "[KORV] dll: Finished updating 1 plugins; kept 0, loaded 0, unloaded 0, "
                                  "reloaded 0, delayed 1",
                              }));
    }
    EXPECT_EQ(host_log(), (Lines{"[KORV] (debug:2) dll: Closing plugin file 'fx" KVT_SO
                                 "' now that no call into it is running",
                                 "[KORV] dll: Loaded plugin 'P': fixture v1.0 2026/01/02, the tests"}));
    EXPECT_EQ(p->status, PL_RUNNING);
}

// A plug-in dropped from the file whose Korv_Detach has korv refresh: the
// refresh it asks for follows the one under way, which unloads it as asked
// and counts what it did.
TEST_F(Refresh, AnUnloadEndsAsAskedThoughItsDetachRefreshes) {
    korv_register_cmdcvar();
    korv_debug.value = 2;
    MPlugin *p = listed("fx-from=detach-does=refresh", "D");
    ASSERT_TRUE(p->load(PT_STARTUP));
    dir_.write_ini("# none\n");
    log();
    ASSERT_TRUE(Plugins->refresh(PT_CHANGELEVEL));
    EXPECT_EQ(host_log(), (Lines{
                              "[KORV] ini: Begin re-reading config: korvane.ini",
                              "[KORV] ini: Finished reading config: korvane.ini; Found 0 plugins",
                              "[KORV] ERROR: ini: Warning; no plugins found to load?",
                              "[KORV] dll: Updating plugins...",
                              "[KORV] (debug:1) Unloading plugin 'D'",
                              "[KORV] Refreshing the plugins on demand...",
                              "[KORV] dll: Updating plugins once the load or update under way has finished",
                              "[KORV] dll: Unloaded plugin 'D' for reason 'deleted from ini file'",
                              "[KORV] dll: Finished updating 1 plugins; kept 0, loaded 0, unloaded 1, reloaded 0, "
                              "delayed 0",
                              "[KORV] ini: Begin re-reading config: korvane.ini",
                              "[KORV] ini: Finished reading config: korvane.ini; Found 0 plugins",
                              "[KORV] ERROR: ini: Warning; no plugins found to load?",
                              "[KORV] dll: Updating plugins...",
                              "[KORV] dll: Finished updating 0 plugins; kept 0, loaded 0, unloaded 0, reloaded 0, "
                              "delayed 0",
                          }));
    EXPECT_EQ(p->status, PL_EMPTY);
    EXPECT_EQ(p->action, PA_NULL);
}

// A plug-in whose Korv_Attach has korv refresh, listed before another: the
// refresh it asks for during the start-up load runs once that load has
// finished, and finds both loaded.
TEST_F(Refresh, ARefreshAskedDuringTheStartUpLoadFollowsIt) {
    list_a_refresher_first();
    log();
    ASSERT_TRUE(Plugins->load());
    EXPECT_EQ(lines_with(host_log(), "[KORV] dll:"),
              (Lines{
                  "[KORV] dll: Loading plugins...",
                  "[KORV] dll: Updating plugins once the load or update under way has finished",
                  "[KORV] dll: Loaded plugin 'B': fixture v1.0 2026/01/02, the tests",
                  "[KORV] dll: Loaded plugin 'A': fixture v1.0 2026/01/02, the tests",
                  "[KORV] dll: Finished loading 2 plugins",
                  "[KORV] dll: Updating plugins...",
                  "[KORV] dll: Finished updating 2 plugins; kept 2, loaded 0, unloaded 0, reloaded 0, delayed 0",
              }));
    EXPECT_EQ(slot(1)->status, PL_RUNNING);
    EXPECT_EQ(slot(2)->status, PL_RUNNING);
}

// At a map change the same plug-in is reloaded from a newer file: the
// refresh its attach asks for follows the map change's, which keeps the
// other plug-in, as the file still lists it.
TEST_F(Refresh, ARefreshAskedDuringARefreshFollowsIt) {
    list_a_refresher_first();
    ASSERT_TRUE(Plugins->load());
    install("fx-b-from=attach-does=refresh", "plugin_v2");
    slot(1)->file_stamp -= 10;  // the new build came within the same second
    log();
    ASSERT_TRUE(Plugins->refresh(PT_CHANGELEVEL));
    EXPECT_EQ(lines_with(host_log(), "[KORV] dll:"),
              (Lines{
                  "[KORV] dll: Updating plugins...",
                  "[KORV] dll: Unloaded plugin 'B' for reason 'file on disk is newer'",
                  "[KORV] dll: Updating plugins once the load or update under way has finished",
                  "[KORV] dll: Loaded plugin 'B': fixture v2.0 2026/01/02, the tests",
                  "[KORV] dll: Finished updating 2 plugins; kept 1, loaded 0, unloaded 0, reloaded 1, delayed 0",
                  "[KORV] dll: Updating plugins...",
                  "[KORV] dll: Finished updating 2 plugins; kept 2, loaded 0, unloaded 0, reloaded 0, delayed 0",
              }));
    EXPECT_EQ(slot(1)->status, PL_RUNNING);
    EXPECT_EQ(slot(2)->status, PL_RUNNING);
}

// Two paused plug-ins with a running one between them and one that was not loaded. Just the paused
// ones may be resumed and logged, in slot order; B must not be reported again, and D must stay
// PL_VALID.
TEST_F(Refresh, UnpauseAllResumesEveryPausedPlugin) {
    MPlugin *a = listed("fx-a", "A");
    MPlugin *b = listed("fx-b", "B");
    MPlugin *c = listed("fx-c", "C");
    MPlugin *d = listed("fx-d", "D");
    for (MPlugin *p : {a, b, c})
        ASSERT_TRUE(p->load(PT_STARTUP));
    ASSERT_TRUE(a->pause());
    ASSERT_TRUE(c->pause());
    log();
    Plugins->unpause_all();
    EXPECT_EQ(host_log(), (Lines{"[KORV] Unpaused plugin 'A'", "[KORV] Unpaused plugin 'C'"}));
    EXPECT_EQ(a->status, PL_RUNNING);
    EXPECT_EQ(b->status, PL_RUNNING);
    EXPECT_EQ(c->status, PL_RUNNING);
    EXPECT_EQ(d->status, PL_VALID);
}

}  // namespace
