// The host's log forms and shared helpers, driven in this process through
// the stand-in engine's table.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "korvane.h"
#include "log_korv.h"
#include "osdep.h"
#include "run_engine.h"
#include "sdk_util.h"
#include "stand_engine.h"

namespace {

// An engine whose log and console are captured in memory.
class HostLog : public ::testing::Test {
protected:
    // The captures come first because the engine's options take their files. korv_debug is a
    // global of this process and other tests leave it raised (one sets it to 5), so it is put back
    // to 0 before each test here.
    void SetUp() override {
        log_ = new kvtest::Capture();
        console_ = new kvtest::Capture();
        kvtest::EngineOptions o;
        o.log = log_->file();
        o.console = console_->file();
        engine_ = new kvtest::StandEngine(o);
        g_engfuncs = engine_->funcs;
        korv_debug.value = 0;
    }
    // The engine goes first: it was given the files of both captures, so they must outlive it.
    void TearDown() override {
        delete engine_;
        delete log_;
        delete console_;
    }
    std::string log() {
        return log_->text();
    }
    std::string console() {
        return console_->text();
    }
    void set_developer(const char *v) { engine_->console_command(std::string("developer ") + v); }

    kvtest::StandEngine *engine_ = nullptr;
    kvtest::Capture *log_ = nullptr, *console_ = nullptr;
};

// The texts hold percent signs of their own. Used as a format, "100%s sure" would read an argument
// that was not passed. The case also fixes where each form goes: the first two to the log with a
// prefix, the reply to the console without one.
TEST_F(HostLog, EachFormWritesItsLineWithTheTextAsAnArgument) {
    KORV_LOG("plugin %s loaded", "100%s sure");
    KORV_ERROR("code %d", 7);
    KORV_CONS("reply %s", "50% done");
    EXPECT_EQ(log(), "[KORV] plugin 100%s sure loaded\n[KORV] ERROR: code 7\n");
    EXPECT_EQ(console(), "reply 50% done\n");
}

TEST_F(HostLog, DevLinesOnlyWhileDeveloperIsAtLeastOne) {
    // 0.5 truncates to 0, so the first line is dropped; 1 is the smallest positive value that lets
    // one through.
    set_developer("0.5");
    KORV_DEV("hidden");
    set_developer("1");
    KORV_DEV("shown");
    EXPECT_EQ(log(), "[KORV] dev: shown\n");
}

// Truncated toward zero, "developer" is off below 1 and for a value that is
// not a number, and on for values past any int: converting those to an int
// is what the sanitizers' float-cast-overflow check catches.
TEST_F(HostLog, DevLinesForDeveloperValuesNoIntHolds) {
    // What counts is whether the truncated value is zero, not its sign: -0.9 becomes 0 and is off,
    // while -1 and -inf are on.
    const struct {
        const char *value;
        bool shown;
    } cases[] = {{"nan", false}, {"-nan", false}, {"inf", true}, {"-inf", true},
                 {"1e10", true}, {"-1e10", true}, {"-0.9", false}, {"-1", true}};
    for (const auto &c : cases) {
        set_developer(c.value);
        // The log keeps growing over the loop, so a line is detected by the growth in size and not
        // by the text.
        size_t before = log().size();
        KORV_DEV("shown");
        EXPECT_EQ(log().size() > before, c.shown) << c.value;
        EXPECT_EQ(korv_developer_on(), c.shown) << c.value;
    }
}

TEST_F(HostLog, DebugLinesAreGatedByKorvDebugWithoutFormatting) {
    int formatted = 0;
    // Counts how often the argument is evaluated. A closed gate must skip the arguments too, so
    // the count is still 0 after the first two calls.
    auto arg = [&]() {
        ++formatted;
        return "x";
    };
    korv_debug.value = 2.9f;
    KORV_DEBUG(3, "level %s", arg());
    // A comparison with NaN is false, so a gate that asks whether the value reaches the level
    // stays shut; one that asks whether it is below the level would open.
    korv_debug.value = NAN;
    KORV_DEBUG(3, "level %s", arg());
    EXPECT_EQ(formatted, 0);
    korv_debug.value = 3;
    KORV_DEBUG(3, "level %s", arg());
    EXPECT_EQ(log(), "[KORV] (debug:3) level x\n");
}

// A debug line may carry a text that UTIL_VarArgs made: it must come out whole.
TEST_F(HostLog, DebugLineKeepsAVarArgsTextPassedToIt) {
    korv_debug.value = 5;
    // UTIL_VarArgs runs before the debug line is formatted. If both wrote into one buffer, the
    // line would overwrite its own argument.
    KORV_DEBUG(5, "status %s", UTIL_VarArgs("unknown (%d)", 9));
    EXPECT_EQ(log(), "[KORV] (debug:5) status unknown (9)\n");
}

TEST_F(HostLog, ConsoleRepliesAreCutToTheirNewline) {
    // The lengths surround the limit. 1021 characters and the newline fit; of 1022 the last gives
    // way to the newline; 2000 are first cut to 1023, whose last character is then replaced,
    // leaving 1022.
    std::string t1021(1021, 'a'), t1022(1022, 'b'), t2000(2000, 'c');
    KORV_CONS("%s", t1021.c_str());
    EXPECT_EQ(console_->fresh(), t1021 + "\n");
    KORV_CONS("%s", t1022.c_str());
    EXPECT_EQ(console_->fresh(), std::string(1021, 'b') + "\n");
    KORV_CONS("%s", t2000.c_str());
    EXPECT_EQ(console_->fresh(), std::string(1022, 'c') + "\n");
}

TEST_F(HostLog, LogLinesAreCutAt1023Characters) {
    // The limit applies to the message alone: the prefix and the newline come on top of the 1023
    // characters.
    std::string t(1500, 'z');
    KORV_LOG("%s", t.c_str());
    EXPECT_EQ(log(), "[KORV] " + std::string(1023, 'z') + "\n");
}

TEST_F(HostLog, LogPrintfSendsTheTextAsItIs) {
    UTIL_LogPrintf("stub: %s", "no newline %d");
    EXPECT_EQ(log(), "stub: no newline %d");
}

// Takes the text by value because the tokenizer gets a writable pointer into it. As with strtok_r,
// only the first call passes the text; later ones pass null and go on from rest.
std::vector<std::string> tokens(std::string text, const char *delim) {
    std::vector<std::string> out;
    char *rest = nullptr;
    for (char *t = my_strtok_r(&text[0], delim, &rest); t; t = my_strtok_r(nullptr, delim, &rest))
        out.push_back(t);
    return out;
}

TEST(Tokenizer, DoesNotSkipLeadingDelimitersButFoldsRuns) {
    using V = std::vector<std::string>;
    // Unlike strtok_r, a run of delimiters at the start gives one empty token, and so does the one
    // at the end. An empty text gives one empty token, not none.
    EXPECT_EQ(tokens("\n\nabc\n", "\n"), (V{"", "abc", ""}));
    EXPECT_EQ(tokens("  " KVT_OS "\tx" KVT_SO, " \t"), (V{"", KVT_OS, "x" KVT_SO}));
    EXPECT_EQ(tokens("a \t b", " \t"), (V{"a", "b"}));
    EXPECT_EQ(tokens("", "\n"), (V{""}));
}

TEST(Helpers, FStrEqIsExactAndCaseSensitive) {
    EXPECT_TRUE(FStrEq(KVT_OTHER_OS, KVT_OTHER_OS));
    EXPECT_FALSE(FStrEq(KVT_OTHER_OS, "WIN32"));
}

int safe_calls = 0;
void counted_call(void) { safe_calls++; }

TEST(OsLayer, SafeCallRefusesAnAddressOutsideEveryLibrary) {
    // Cleared first, since the check below must see an error set by this call and not one left by
    // an earlier test.
    korv_errno = ME_NOERROR;
    static char not_code[16];
    EXPECT_FALSE(os_safe_call(reinterpret_cast<REG_CMD_FN>(reinterpret_cast<void *>(0x10))));
    EXPECT_EQ(korv_errno, ME_BADMEMPTR);
    (void)not_code;
}

// Only an address in a segment of a loaded object that may be executed is
// callable: a library's data is mapped too, but calling it would crash.
TEST(OsLayer, ValidPointersAreCodeAddressesOnly) {
    static char not_code[16];
    static const char text[] = "read-only data";
    // Loading the host library gives an address in a second object, next to those of the test
    // program itself.
    DLHANDLE lib = os_dlopen(kvtest::host_library().c_str());
    ASSERT_NE(lib, nullptr);
    const struct {
        const char *what;
        void *at;
        bool valid;
    } cases[] = {
        {"a function of this program", reinterpret_cast<void *>(&counted_call), true},
        {"a function of a library", os_dlsym(lib, "GiveFnptrsToDll"), true},
        {"writable data of this program", static_cast<void *>(not_code), false},
        {"read-only data of this program", const_cast<char *>(text), false},
        {"no object", reinterpret_cast<void *>(0x10), false},
        {"null", nullptr, false},
    };
    for (const auto &c : cases) {
        // Reset for each case: a valid pointer is expected to leave korv_errno alone, so an error
        // from the case before would fail it.
        korv_errno = ME_NOERROR;
        EXPECT_EQ(IS_VALID_PTR(c.at), c.valid ? mTRUE : mFALSE) << c.what;
        EXPECT_EQ(korv_errno, c.valid ? ME_NOERROR : ME_BADMEMPTR) << c.what;
    }
    safe_calls = 0;
    EXPECT_TRUE(os_safe_call(counted_call));
    EXPECT_FALSE(os_safe_call(reinterpret_cast<REG_CMD_FN>(static_cast<void *>(not_code))));
    // One of the two calls ran: the refused one never reached its target.
    EXPECT_EQ(safe_calls, 1);
    EXPECT_TRUE(os_same_library(lib, os_dlsym(lib, "GiveFnptrsToDll")));
    EXPECT_FALSE(os_same_library(lib, reinterpret_cast<void *>(&counted_call)));
    EXPECT_TRUE(os_dlclose(lib));
}

TEST(OsLayer, LibraryOfAnAddress) {
    std::string path = kvtest::host_library();
    DLHANDLE lib = os_dlopen(path.c_str());
    ASSERT_NE(lib, nullptr);
    korv_errno = ME_NOERROR;
    const char *name = DLFNAME(os_dlsym(lib, "GiveFnptrsToDll"));
    // Where the platform can name the library that holds an address, the path must come back as it
    // was opened; elsewhere the answer is null with ME_OSNOTSUP.
    if (KVT_NAMES_OWNER) {
        ASSERT_NE(name, nullptr);
        EXPECT_EQ(std::string(name), path);
    } else {
        EXPECT_EQ(name, nullptr);
        EXPECT_EQ(korv_errno, ME_OSNOTSUP);
    }
    EXPECT_TRUE(os_dlclose(lib));
    korv_errno = ME_NOERROR;
    EXPECT_EQ(DLFNAME(reinterpret_cast<void *>(0x10)), nullptr);
    // Only that some error is set is checked, as the code may differ between the two kinds of
    // platform.
    EXPECT_NE(korv_errno, ME_NOERROR);
}

}  // namespace
