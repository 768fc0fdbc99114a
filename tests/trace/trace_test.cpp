// kv_trace under the real host: listed in korvane.ini, loaded at start-up,
// driven through the stand-in engine. Its commands answer through the
// engine's console dispatch; its trace lines are compared whole.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>

#include "run_engine.h"

using namespace kvtest;

namespace {

// A game directory with kv_trace as its one listed plug-in.
struct TraceDir : GameDir {
    // The game argument picks the game library the directory is built with: "full" by default,
    // "full_abi" for the test of integer widths. Both the plug-in and the ini line must be in
    // place before run_engine starts the host.
    explicit TraceDir(const std::string &game = "full") : GameDir("valve", game) {
        install(KV_TRACE_LIBRARY, "addons/kv_trace" KVT_SO);
        // The last word is the description under which the host's log speaks of the plug-in, so
        // the start-up test looks for 'Trace'.
        write_ini(KVT_OS " addons/kv_trace" KVT_SO " Trace\n");
    }
};

// The log after start-up: from the line after the game's own init line.
Lines after_startup(const Lines &log) {
    // The match is on the whole line, and the marker itself is left out. A log without it gives an
    // empty list.
    auto it = std::find(log.begin(), log.end(), "stand-in game: init 50% done");
    return it == log.end() ? Lines{} : Lines(it + 1, log.end());
}

// The banner carries the same prefix but is printed before the game's init line, so cutting there
// leaves only what the steps caused.
Lines trace_lines(const Lines &log) { return with_prefix(after_startup(log), "[QuarvLog]"); }

// Addresses differ from one process to the next: each is shown as 0x?.
Lines without_addresses(const Lines &v) {
    Lines out;
    for (const std::string &line : v) {
        std::string masked;
        // The index moves inside the body because the two branches advance by different amounts:
        // one character for plain text, the whole number for an address. "p=0x1f3a, 2" becomes
        // "p=0x?, 2".
        for (size_t i = 0; i < line.size();) {
            if (line.compare(i, 2, "0x") == 0) {
                masked += "0x?";
                // Skips the two characters of the mark and then every hex digit, so addresses of
                // different lengths give the same text. The cast is needed because isxdigit is
                // undefined for negative char values.
                for (i += 2; i < line.size() && isxdigit((unsigned char)line[i]); ++i) {
                }
            } else {
                masked += line[i++];
            }
        }
        out.push_back(masked);
    }
    return out;
}

std::string replace_dir(std::string text, const std::string &dir) {
    // Only the first mark is replaced, and 5 is its length. Text without one comes back unchanged,
    // so every expected line can be passed through here.
    size_t at = text.find("{dir}");
    return at == std::string::npos ? text : text.replace(at, 5, dir);
}

TEST(TraceStartup, AttachesWithItsBannerAndNoErrors) {
    TraceDir dir;
    RunResult r = run_engine(dir, {"quit"});
    ASSERT_EQ(r.status, 0) << r.stderr_text;
    // The full log is searched here and not the part after start-up, since the plug-in attaches
    // before the game's init line.
    EXPECT_EQ(with_prefix(r.log, "[QuarvLog]"), (Lines{
                                                   "[QuarvLog] Quarvel v0.90, 2001/02/04",
                                                   "[QuarvLog] the Korvane developers <korvane@localhost>",
                                                   "[QuarvLog]    no public web address",
                                               }));
    EXPECT_EQ(with_prefix(r.log, "[KORV] dll: Loaded plugin"),
              Lines{"[KORV] dll: Loaded plugin 'Trace': Quarvel v0.90 2001/02/04, the Korvane developers "
                    "<korvane@localhost>"});
    // Every getter the host calls answered: nothing refused, nothing missing.
    EXPECT_EQ(with_prefix(r.log, "[KORV] ERROR"), Lines{});
    EXPECT_EQ(with_prefix(r.log, "[KORV] dll: Plugin 'Trace' isn't catching"), Lines{});
}

// A command's replies: the console's lines come to the log marked
// "(console)"; a changed flag is a plain log line.
struct CommandCase {
    const char *name;
    // The steps leave out "quit", which the test adds. Each case runs in a new directory with a
    // new engine, so its flags start cleared and no case depends on another.
    std::vector<std::string> steps;
    Lines replies;
};

class TraceCommands : public ::testing::TestWithParam<CommandCase> {};

// The engine's exit status is checked before the log is, so a run that broke off reports its error
// output and not a confusing difference in the replies.
TEST_P(TraceCommands, Reply) {
    TraceDir dir;
    std::vector<std::string> steps = GetParam().steps;
    steps.push_back("quit");
    RunResult r = run_engine(dir, steps);
    ASSERT_EQ(r.status, 0) << r.stderr_text;
    Lines replies;
    // Replies are recognised by what they are not: "[KORV] ..." and "[QuarvLog] ..." are dropped,
    // while "(console) usage: ..." and "Tracing 'dll' ..." stay, in the order they were logged.
    for (const std::string &line : after_startup(r.log))
        if (line.rfind("[", 0) != 0)  // neither the host's nor a trace line
            replies.push_back(line);
    EXPECT_EQ(replies, GetParam().replies);
}

// Names match in any case, and the reply repeats them as typed. One flag covers both hooks of a
// function, so a name ending in _Post is not recognised. Each name is handled separately, and an
// unknown one does not stop the rest. The reply to trace says 'new' for the newer game interface,
// while showtrace lists those functions as (dll). The list follows the tables, game functions
// before engine ones, whatever the order of the commands.
const CommandCase kCommandCases[] = {
    {"Version", {"cmd trace_version"},
     {"(console) Quarvel v0.90, 2001/02/04", "(console) the Korvane developers <korvane@localhost>",
      "(console)    no public web address"}},
    {"TraceWithoutArgument", {"cmd trace", "cmd showtrace"},
     {"(console) usage: trace <APIroutine>", "(console) Tracing routines:", "(console) 0 routines"}},
    {"UntraceWithoutArgument", {"cmd untrace"}, {"(console) usage: untrace <APIroutine>"}},
    {"NameIgnoresCaseAndIsShownAsTyped", {"cmd trace DispatchSpawn dispatchspawn"},
     {"Tracing 'dll' API call 'DispatchSpawn'", "(console) Already tracing 'dll' API call 'dispatchspawn'"}},
    {"EachTableHasItsWord", {"cmd trace ShouldCollide engClientCommand ClientCommand", "cmd showtrace"},
     {"Tracing 'new' API call 'ShouldCollide'", "Tracing 'engine' API call 'engClientCommand'",
      "Tracing 'dll' API call 'ClientCommand'", "(console) Tracing routines:", "(console)    ClientCommand (dll)",
      "(console)    ShouldCollide (dll)", "(console)    engClientCommand (engine)", "(console) 3 routines"}},
    {"UnknownNameDoesNotStopTheOthers", {"cmd trace Foo Sys_Error DispatchSpawn_Post"},
     {"(console) Unrecognized API call 'Foo'", "Tracing 'dll' API call 'Sys_Error'",
      "(console) Unrecognized API call 'DispatchSpawn_Post'"}},
    {"UntraceWhatIsNotTraced", {"cmd untrace StartFrame"},
     {"(console) Already not tracing 'dll' API call 'StartFrame'"}},
    {"UntraceClearsTheFlag", {"cmd trace OnFreeEntPrivateData PrecacheModel", "cmd untrace precachemodel", "cmd showtrace"},
     {"Tracing 'new' API call 'OnFreeEntPrivateData'", "Tracing 'engine' API call 'PrecacheModel'",
      "Un-Tracing 'engine' API call 'precachemodel'", "(console) Tracing routines:",
      "(console)    OnFreeEntPrivateData (dll)", "(console) 1 routines"}},
    {"ShowtraceInTableOrder", {"cmd trace PrecacheModel OnFreeEntPrivateData", "cmd showtrace"},
     {"Tracing 'engine' API call 'PrecacheModel'", "Tracing 'new' API call 'OnFreeEntPrivateData'",
      "(console) Tracing routines:", "(console)    OnFreeEntPrivateData (dll)", "(console)    PrecacheModel (engine)",
      "(console) 2 routines"}},
    {"NeverLoggedFunctionsCanStillBeChosen", {"cmd trace BuildSoundMsg PlaybackEvent", "cmd showtrace"},
     {"Tracing 'engine' API call 'BuildSoundMsg'", "Tracing 'engine' API call 'PlaybackEvent'",
      "(console) Tracing routines:", "(console)    BuildSoundMsg (engine)", "(console)    PlaybackEvent (engine)",
      "(console) 2 routines"}},
};

// Names each test after its row, as in Commands/TraceCommands.Reply/Version.
INSTANTIATE_TEST_SUITE_P(Commands, TraceCommands, ::testing::ValuesIn(kCommandCases),
                         [](const auto &info) { return std::string(info.param.name); });

// Trace lines of routed calls, before and after the call. "{dir}" stands
// for the game directory.
struct LineCase {
    const char *name;
    // "engcall N" makes the game call engine slot N with arguments built from that number, so a
    // line can be traced back to its step: slot 0 passes s0_0, slot 59 passes s59_0 and 59.5, and
    // slot 91 passes 91.25 and 91.5. The replies to the "cmd" steps lack the plug-in's prefix and
    // do not appear among the lines.
    std::vector<std::string> steps;
    // A traced call gives two entries, one before and one after it, so "frame 2" with StartFrame
    // traced gives four. An empty list demands that the plug-in stays silent.
    Lines lines;
};

class TraceLines : public ::testing::TestWithParam<LineCase> {};

TEST_P(TraceLines, Written) {
    TraceDir dir;
    std::vector<std::string> steps = GetParam().steps;
    steps.push_back("quit");
    RunResult r = run_engine(dir, steps);
    ASSERT_EQ(r.status, 0) << r.stderr_text;
    Lines expected;
    // The directory is made anew for each run, so its path can be filled into the expected lines
    // only here and not in the table.
    for (const std::string &line : GetParam().lines)
        expected.push_back(replace_dir(line, dir.path()));
    EXPECT_EQ(trace_lines(r.log), expected);
    // The host reports a hook that leaves its result unset as an error, so this also checks the
    // hooks that traced nothing.
    EXPECT_EQ(with_prefix(r.log, "[KORV] ERROR"), Lines{});
}

// A function is traced when its flag is set or its interface's variable reaches its level.
// PrecacheModel is at 13, so 13 traces it and 12.5 does not; StartFrame is at 18, so 17.9 is too
// low. A comparison with NaN is false, which leaves the flag to decide. A refused connection gives
// no ClientPutInServer lines. The GameShutdown lines come from the added "quit". The exact
// RandomFloat result, 91.464928, relies on the engine giving the same number on every run.
const LineCase kLineCases[] = {
    {"NothingTracedWritesNothing",
     {"frame 2", "map crossfire", "connect Bob 10.0.0.1", "engcall 0", "engcall 61", "engcall 90"},
     {}},
    {"EngineArgumentBeforeEmptyAfter", {"cmd trace PrecacheModel", "engcall 0"},
     {"[QuarvLog] engine(13): called: PrecacheModel; model=s0_0",
      "[QuarvLog] engine(13): called: PrecacheModel_Post; "}},
    {"FloatsWithSixDecimals", {"cmd trace CVarSetFloat RandomFloat", "engcall 59", "engcall 91"},
     {"[QuarvLog] engine(10): called: CVarSetFloat; cvar=s59_0, val=59.500000",
      "[QuarvLog] engine(10): called: CVarSetFloat_Post; ",
      "[QuarvLog] engine(14): called: RandomFloat; low=91.250000, high=91.500000",
      "[QuarvLog] engine(14): called: RandomFloat_Post; returning 91.464928"}},
    {"ResultsAfterTheCall", {"cmd trace Cmd_Argc Cmd_Argv", "engcall 84", "engcall 83"},
     {"[QuarvLog] engine(13): called: Cmd_Argc; ", "[QuarvLog] engine(13): called: Cmd_Argc_Post; returning 0",
      "[QuarvLog] engine(13): called: Cmd_Argv; argc=831", "[QuarvLog] engine(13): called: Cmd_Argv_Post; returning "}},
    {"GameDirShowsTheEnginesBuffer", {"cmd trace GetGameDir", "engcall 99"},
     {"[QuarvLog] engine(9): called: GetGameDir; ", "[QuarvLog] engine(9): called: GetGameDir_Post; returning {dir}"}},
    {"ClientCommandTextWithoutItsNewline", {"cmd trace engClientCommand", "engcall 41"},
     {"[QuarvLog] engine(11): called: engClientCommand; cmd='kv s41 41%'",
      "[QuarvLog] engine(11): called: engClientCommand_Post; "}},
    // The plug-in's own trace lines go to the engine directly: tracing the
    // log function itself gives exactly the game's one call.
    {"AlertMessageIsNotTracedByItsOwnLines", {"cmd trace AlertMessage", "engcall 61"},
     {"[QuarvLog] engine(17): called: AlertMessage; ", "[QuarvLog] engine(17): called: AlertMessage_Post; "}},
    {"NeverLogged", {"cmd trace BuildSoundMsg PlaybackEvent", "engcall 114", "engcall 123"}, {}},
    {"ConnectAcceptedAndRefused",
     {"cmd trace ClientConnect ClientPutInServer", "connect Bob 10.0.0.1", "connect reject 10.0.0.2"},
     {"[QuarvLog] dllapi(3): called: ClientConnect; name=Bob, addr=10.0.0.1",
      "[QuarvLog] dllapi(3): called: ClientConnect_Post; returning 1",
      "[QuarvLog] dllapi(3): called: ClientPutInServer; name=Bob",
      "[QuarvLog] dllapi(3): called: ClientPutInServer_Post; ",
      "[QuarvLog] dllapi(3): called: ClientConnect; name=reject, addr=10.0.0.2",
      "[QuarvLog] dllapi(3): called: ClientConnect_Post; returning 0, reason=stand-in game says no"}},
    {"ServerActivateCounts", {"cmd trace ServerActivate", "map crossfire"},
     {"[QuarvLog] dllapi(3): called: ServerActivate; count=64, max=8",
      "[QuarvLog] dllapi(3): called: ServerActivate_Post; "}},
    {"EveryFrame", {"cmd trace StartFrame", "frame 2"},
     {"[QuarvLog] dllapi(18): called: StartFrame; ", "[QuarvLog] dllapi(18): called: StartFrame_Post; ",
      "[QuarvLog] dllapi(18): called: StartFrame; ", "[QuarvLog] dllapi(18): called: StartFrame_Post; "}},
    {"NewerGameInterface", {"cmd trace GameShutdown"},
     {"[QuarvLog] newapi(3): called: GameShutdown; ", "[QuarvLog] newapi(3): called: GameShutdown_Post; "}},
    {"UntraceStops", {"cmd trace PrecacheModel", "engcall 0", "cmd untrace PrecacheModel", "engcall 0"},
     {"[QuarvLog] engine(13): called: PrecacheModel; model=s0_0",
      "[QuarvLog] engine(13): called: PrecacheModel_Post; "}},
    // A variable traces every function of its interface up to its value.
    {"EngineVariableReachesItsLevel", {"cmd trace_engine 13", "engcall 0", "engcall 1", "engcall 2"},
     {"[QuarvLog] engine(13): called: PrecacheModel; model=s0_0",
      "[QuarvLog] engine(13): called: PrecacheModel_Post; ",
      "[QuarvLog] engine(13): called: PrecacheSound; sound=s1_0",
      "[QuarvLog] engine(13): called: PrecacheSound_Post; "}},
    {"VariableBelowTheLevel", {"cmd trace_engine 12.5", "engcall 0", "cmd trace_dllapi 17.9", "frame 1"}, {}},
    // A value that is not a number reaches no level; the flag alone decides.
    {"VariableNotANumber", {"cmd trace_engine nan", "engcall 0", "cmd trace PrecacheSound", "engcall 1"},
     {"[QuarvLog] engine(13): called: PrecacheSound; sound=s1_0",
      "[QuarvLog] engine(13): called: PrecacheSound_Post; "}},
    {"GameVariable", {"cmd trace_dllapi 18", "frame 1"},
     {"[QuarvLog] dllapi(18): called: StartFrame; ", "[QuarvLog] dllapi(18): called: StartFrame_Post; "}},
};

INSTANTIATE_TEST_SUITE_P(Lines, TraceLines, ::testing::ValuesIn(kLineCases),
                         [](const auto &info) { return std::string(info.param.name); });

// Another plug-in's pre hook supersedes the call: the real function is
// skipped, and the post line shows the superseding value, which is also
// what the game receives.
TEST(TraceWithOthers, PostLineShowsTheSupersedingValue) {
    TraceDir dir;
    dir.install(fixture_library("supersede"), "addons/supersede" KVT_SO);
    // The ini is written again to list both plug-ins, since the one from TraceDir names kv_trace
    // alone.
    dir.write_ini(KVT_OS " addons/supersede" KVT_SO " Supersede\n" KVT_OS " addons/kv_trace" KVT_SO " Trace\n");
    // Slot 90 is RandomLong and slot 84 is Cmd_Argc, the two calls that the other plug-in
    // supersedes.
    RunResult r = run_engine(dir, {"cmd trace RandomLong Cmd_Argc", "engcall 90", "engcall 84", "quit"});
    ASSERT_EQ(r.status, 0) << r.stderr_text;
    // The trace's pre hook still runs for a superseded call, so both lines appear. The post line's
    // -7 lies outside 901 to 902 and cannot be a real result, and Cmd_Argc gives 0 when no one
    // supersedes it.
    EXPECT_EQ(trace_lines(r.log), (Lines{
                                      "[QuarvLog] engine(16): called: RandomLong; low=901, high=902",
                                      "[QuarvLog] engine(16): called: RandomLong_Post; returning -7",
                                      "[QuarvLog] engine(13): called: Cmd_Argc; ",
                                      "[QuarvLog] engine(13): called: Cmd_Argc_Post; returning 3",
                                  }));
    // The game's own record shows that the values arrive unchanged: the trace hooks return their
    // neutral values, but as ignored ones, so -7 and 3 stand.
    EXPECT_EQ(with_prefix(r.game_calls, "kv_call_engine:"),
              (Lines{"kv_call_engine: RandomLong(901, 902) = -7", "kv_call_engine: Cmd_Argc() = 3"}));
    EXPECT_EQ(with_prefix(r.log, "[KORV] ERROR"), Lines{});
}

// A game built with the engine's 32-bit integers asks RandomLong(-5, 5):
// the trace hooks and the engine see the bounds as the game passed them, and
// the game the engine's result.
TEST(TraceWithOthers, RandomLongBoundsKeepTheirSign) {
    // Where long has 64 bits, a negative 32-bit argument read at full width without sign extension
    // could turn -5 into 4294967291. This game passes 32-bit integers, so it exercises that path.
    TraceDir dir("full_abi");
    RunResult r = run_engine(dir, {"cmd trace RandomLong", "engcall 90", "quit"});
    ASSERT_EQ(r.status, 0) << r.stderr_text;
    // Exactly one call may reach the engine, with both bounds intact. A lost sign would change
    // this text even if the result happened to fall within range.
    EXPECT_EQ(with_prefix(r.calls, "RandomLong"), Lines{"RandomLong(-5, 5)"});
    Lines got = with_prefix(r.game_calls, "kv_call_engine: RandomLong(-5, 5) = ");
    // Stops the test here if there is no such line, because the next statement reads the first
    // element.
    ASSERT_EQ(got.size(), 1u);
    // Takes what follows the last space, so a line ending in "= -3" gives "-3". The number is not
    // known beforehand, so it is read from the game's record, checked against the bounds and then
    // required in the trace's post line too.
    std::string result = got[0].substr(got[0].rfind(' ') + 1);
    EXPECT_GE(std::stoi(result), -5);
    EXPECT_LE(std::stoi(result), 5);
    EXPECT_EQ(trace_lines(r.log), (Lines{"[QuarvLog] engine(16): called: RandomLong; low=-5, high=5",
                                         "[QuarvLog] engine(16): called: RandomLong_Post; returning " + result}));
}

// Every hook of every table runs, traced or not, and changes nothing the
// game or the engine receives: each reports MRES_IGNORED, or the host would
// log the unset result.
TEST(TraceHooks, EveryEngineHookReportsIgnoredAndChangesNothing) {
    // One step for each slot from 0 to 140, so every engine function in that range is called once
    // per run.
    std::vector<std::string> calls;
    for (int slot = 0; slot < 141; ++slot)
        calls.push_back("engcall " + std::to_string(slot));
    // The connections include one that is accepted and one that is refused, so both outcomes are
    // compared with and without the plug-in.
    std::vector<std::string> game_steps = {"frame 1", "map crossfire", "connect Bob 10.0.0.1", "connect reject 1.2.3.4"};

    // A directory without kv_trace supplies the reference: what the game receives when no trace
    // hook stands between it and the engine.
    GameDir plain;
    std::vector<std::string> steps = game_steps;
    steps.insert(steps.end(), calls.begin(), calls.end());
    steps.push_back("quit");
    RunResult without = run_engine(plain, steps);
    ASSERT_EQ(without.status, 0) << without.stderr_text;

    // The hooks run in both rounds. At 0 no function reaches its level and they must stay silent;
    // 50 is above the levels in use, so every function that can be traced is.
    for (const char *level : {"0", "50"}) {
        TraceDir dir;
        // The three interfaces each have a variable of their own, and all are set before the first
        // game step so that no call is missed. The steps that follow are those of the reference
        // run, "quit" included.
        std::vector<std::string> traced = {std::string("cmd trace_engine ") + level,
                                           std::string("cmd trace_dllapi ") + level,
                                           std::string("cmd trace_newapi ") + level};
        traced.insert(traced.end(), steps.begin(), steps.end());
        RunResult with = run_engine(dir, traced);
        ASSERT_EQ(with.status, 0) << with.stderr_text;
        // Both runs call in the same order, so the records must agree line by line, results
        // included. Addresses are masked first because they differ between runs for reasons
        // unrelated to the plug-in.
        EXPECT_EQ(without_addresses(with.game_calls), without_addresses(without.game_calls)) << "level " << level;
        EXPECT_EQ(with_prefix(with.log, "[KORV] ERROR"), Lines{}) << "level " << level;
        Lines engine_lines = with_prefix(after_startup(with.log), "[QuarvLog] engine(");
        if (std::string(level) == "0") {
            EXPECT_EQ(trace_lines(with.log), Lines{});
        } else {
            // 139 functions, before and after; the sound and event
            // builders never.
            EXPECT_EQ(engine_lines.size(), 2u * 139) << "level " << level;
            // The count alone could still be right if a builder were logged and another function
            // were not, so the two names are searched for as well.
            for (const std::string &line : engine_lines) {
                EXPECT_EQ(line.find("BuildSoundMsg"), std::string::npos);
                EXPECT_EQ(line.find("PlaybackEvent"), std::string::npos);
            }
        }
    }
}

}  // namespace
