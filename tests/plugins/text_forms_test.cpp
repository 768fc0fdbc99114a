// The words in which the host shows a plug-in record's enumerations.
#include <gtest/gtest.h>

#include <string>

#include "log_korv.h"
#include "mplugin.h"
#include "sdk_util.h"

namespace {

// These tests pin the words a plug-in record gives for its status, action, load times, unload
// reason and source, with values outside the enumerations among them. Each starts from a zeroed
// record and then sets the field under test or passes the value as an argument. Status, action and
// load time run from tables of cases, one row per value; the remaining tests call the methods
// directly. The returned pointers are compared by content, and the last test holds several at once
// to see that they do not overwrite each other.
MPlugin blank() {
    MPlugin p;
    memset(&p, 0, sizeof(p));
    return p;
}

// The status is an int so that a row can hold values with no enumerator, such as 9 and -2; the
// test casts it.
struct StatusCase {
    int status;
    const char *simple, *show;
};

// googletest finds this by argument lookup; without it a failing case would be printed as raw
// bytes.
void PrintTo(const StatusCase &c, std::ostream *os) { *os << c.status; }

class StatusText : public ::testing::TestWithParam<StatusCase> {};

// Calling without an argument must give the same text as ST_SIMPLE.
TEST_P(StatusText, LongAndShort) {
    MPlugin p = blank();
    p.status = (PLUG_STATUS)GetParam().status;
    EXPECT_STREQ(p.str_status(), GetParam().simple);
    EXPECT_STREQ(p.str_status(ST_SIMPLE), GetParam().simple);
    EXPECT_STREQ(p.str_status(ST_SHOW), GetParam().show);
}

// The short form is not always a cut of the long one: 'valid' shows as 'info'. A value out of
// range keeps its number in both, so -2 gives 'unknown (-2)' and 'UNK-2'.
INSTANTIATE_TEST_SUITE_P(All, StatusText,
                         ::testing::Values(StatusCase{PL_EMPTY, "empty", "empt"}, StatusCase{PL_VALID, "valid", "info"},
                                           StatusCase{PL_OPENED, "opened", "open"},
                                           StatusCase{PL_FAILED, "failed", "fail"},
                                           StatusCase{PL_RUNNING, "running", "RUN"},
                                           StatusCase{PL_PAUSED, "paused", "PAUS"},
                                           StatusCase{9, "unknown (9)", "UNK9"},
                                           StatusCase{-2, "unknown (-2)", "UNK-2"}));

struct ActionCase {
    int action;
    const char *simple, *show;
};

void PrintTo(const ActionCase &c, std::ostream *os) { *os << c.action; }

class ActionText : public ::testing::TestWithParam<ActionCase> {};

TEST_P(ActionText, LongAndShort) {
    MPlugin p = blank();
    p.action = (PLUG_ACTION)GetParam().action;
    EXPECT_STREQ(p.str_action(), GetParam().simple);
    EXPECT_STREQ(p.str_action(SA_SHOW), GetParam().show);
}

// In the short form each known action takes four characters, which is why PA_NONE is a dash padded
// with spaces. An unknown value such as 7 gives 'UNK7'.
INSTANTIATE_TEST_SUITE_P(All, ActionText,
                         ::testing::Values(ActionCase{PA_NULL, "null", "NULL"}, ActionCase{PA_NONE, "none", " -  "},
                                           ActionCase{PA_KEEP, "keep", "keep"}, ActionCase{PA_LOAD, "load", "load"},
                                           ActionCase{PA_ATTACH, "attach", "atch"},
                                           ActionCase{PA_UNLOAD, "unload", "unld"},
                                           ActionCase{PA_RELOAD, "reload", "relo"},
                                           ActionCase{7, "unknown (7)", "UNK7"}));

// The rows are filled by position, so the order of these members has to match the order of the
// texts in the table.
struct LoadtimeCase {
    int time;
    const char *simple, *show, *allowed, *now;
};

void PrintTo(const LoadtimeCase &c, std::ostream *os) { *os << c.time; }

class LoadtimeText : public ::testing::TestWithParam<LoadtimeCase> {};

TEST_P(LoadtimeText, EveryForm) {
    MPlugin p = blank();
    const LoadtimeCase &c = GetParam();
    PLUG_LOADTIME t = (PLUG_LOADTIME)c.time;
    EXPECT_STREQ(p.str_loadtime(t, SL_SIMPLE), c.simple);
    EXPECT_STREQ(p.str_loadtime(t, SL_SHOW), c.show);
    EXPECT_STREQ(p.str_loadtime(t, SL_ALLOWED), c.allowed);
    EXPECT_STREQ(p.str_loadtime(t, SL_NOW), c.now);
    // A form outside the enumeration, above or below it, falls back to the simple text.
    EXPECT_STREQ(p.str_loadtime(t, (STR_LOADTIME)4), c.simple);
    EXPECT_STREQ(p.str_loadtime(t, (STR_LOADTIME)-1), c.simple);
}

// The last two texts of a row answer different questions, when something is allowed and what
// moment it is now: PT_ANYTIME reads 'at any time' in one and 'during map' in the other. For the
// unknown time 5, only the SL_SHOW form is shortened.
INSTANTIATE_TEST_SUITE_P(
    All, LoadtimeText,
    ::testing::Values(LoadtimeCase{PT_NEVER, "never", "Nev", "never", "never"},
                      LoadtimeCase{PT_STARTUP, "startup", "Sta", "at server startup", "during server startup"},
                      LoadtimeCase{PT_CHANGELEVEL, "changelevel", "Cha", "at changelevel", "during changelevel"},
                      LoadtimeCase{PT_ANYTIME, "anytime", "ANY", "at any time", "during map"},
                      LoadtimeCase{PT_ANYPAUSE, "pausable", "Pau", "at any time, and pausable", "for requested pause"},
                      LoadtimeCase{5, "unknown (5)", "UNK5", "unknown (5)", "unknown (5)"}));

TEST(OtherTexts, ReasonsAndSources) {
    MPlugin p = blank();
    EXPECT_STREQ(p.str_reason(PNL_NULL), "null");
    EXPECT_STREQ(p.str_reason(PNL_INI_DELETED), "deleted from ini file");
    EXPECT_STREQ(p.str_reason(PNL_FILE_NEWER), "file on disk is newer");
    EXPECT_STREQ(p.str_reason(PNL_COMMAND), "server command");
    EXPECT_STREQ(p.str_reason(PNL_CMD_FORCED), "forced by server command");
    EXPECT_STREQ(p.str_reason((PL_UNLOAD_REASON)5), "unknown (5)");
    EXPECT_STREQ(p.str_source(PS_INI), "ini file");
    EXPECT_STREQ(p.str_source(PS_CMD), "console command");
    EXPECT_STREQ(p.str_source((PLOAD_SOURCE)2), "unknown (2)");
    // Without an argument, str_source reads the record's own field.
    p.source = PS_CMD;
    EXPECT_STREQ(p.str_source(), "console command");
}

TEST(OtherTexts, DeclaredTimesComeFromTheInfoOrShowADash) {
    MPlugin p = blank();
    // The zeroed record has a null info, so there are no declared times to show and the dash
    // appears, whichever form is asked for.
    EXPECT_STREQ(p.str_loadable(), " -");
    EXPECT_STREQ(p.str_unloadable(SL_SHOW), " -");
    // The last two values are the loadable and unloadable times. They differ on purpose, so a
    // method reading the wrong one would return the wrong text.
    plugin_info_t info = {"5:1", "x", "1", "d", "a", "u", "X", PT_CHANGELEVEL, PT_ANYPAUSE};
    p.info = &info;
    EXPECT_STREQ(p.str_loadable(), "changelevel");
    EXPECT_STREQ(p.str_loadable(SL_ALLOWED), "at changelevel");
    EXPECT_STREQ(p.str_unloadable(SL_SHOW), "Pau");
    EXPECT_STREQ(p.str_unloadable(SL_ALLOWED), "at any time, and pausable");
}

// Out-of-range texts of different forms, or two of the same form, stay whole
// side by side, and no helper's shared buffer disturbs them.
TEST(OtherTexts, OutOfRangeTextsDoNotShareABuffer) {
    MPlugin p = blank();
    p.status = (PLUG_STATUS)8;
    p.action = (PLUG_ACTION)9;
    // The pointers are kept as they are and joined only after the last call. Copying each text at
    // once would hide a buffer being reused. The four values 8, 9, 6 and 7 are all different, so
    // an overwritten text would show.
    const char *st = p.str_status();
    const char *ac = p.str_action();
    const char *t1 = p.str_loadtime((PLUG_LOADTIME)6, SL_SIMPLE);
    const char *t2 = p.str_loadtime((PLUG_LOADTIME)7, SL_SIMPLE);
    UTIL_VarArgs("%s", "clobber");
    EXPECT_EQ(std::string(st) + "/" + ac + "/" + t1 + "/" + t2, "unknown (8)/unknown (9)/unknown (6)/unknown (7)");
}

}  // namespace
