// cmake --install into an operator's game directory: the layout it leaves,
// an upgrade that keeps the operator's korvane.ini, and the server started on
// it as the README tells (liblist.gam, -dll, and back to the plain game).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "console_replies.h"

using namespace kvtest;

namespace {

// The game's own liblist.gam, before korvane.
const std::string kLiblist =
    "// Half-Life Deathmatch\n"
    "game \"Half-Life\"\n"
    "gamedll \"dlls\\hl.dll\"\n"
    "gamedll_linux \"dlls/hl_i386.so\"\n";

// The README's change: this platform's line kept as a comment, korvane's
// after it (on Linux the gamedll_linux line, on Windows the gamedll line).
std::string liblist_korvane() {
    std::string text = kLiblist;
    const std::string key = KVT_LIBLIST_KEY " \"";
    size_t at = text.find("\n" + key) + 1;
    text.insert(text.find('\n', at) + 1, key + KVT_SERVER_DLL "\"\n");
    return text.insert(at, "// ");
}
const std::string kLiblistKorvane = liblist_korvane();

const std::string kStubRow =
    " [ 1] Stub             RUN   -    " + file_col("kv_stub" KVT_SO, 17) + "stub         v0.90   ANY Pau";
const std::string kTraceRow =
    " [ 2] Trace            RUN   -    " + file_col("kv_trace" KVT_SO, 17) + "Quarvel      v0.90   ANY Pau";

// An operator's game directory before korvane: the game's library in dlls
// and its liblist.gam; no korvane.ini.
class OperatorGame : public GameDir {
public:
    OperatorGame() {
        remove_file("korvane.ini");
        write_file("liblist.gam", kLiblist);
    }
    std::string file(const std::string &relative) const { return read_all(path() + "/" + relative); }

    // Every file under the game directory, by its relative path.
    std::set<std::string> files() const {
        std::set<std::string> out;
        for (const auto &e : std::filesystem::recursive_directory_iterator(path()))
            if (!e.is_directory())
                out.insert(std::filesystem::relative(e.path(), path()).generic_string());
        return out;
    }
};

struct Installed {
    int status = -1;
    Lines output;
};

// The operator's install command, with the game directory as the prefix:
// the build machine's cmake, which installs the Windows build too.
Installed install_into(const GameDir &dir) {
    std::string out = dir.root() + "/install.out";
    Installed r;
    r.status = run_build_tool({KV_CMAKE_COMMAND, "--install", build_dir(), "--prefix", dir.path()}, out);
    r.output = read_lines(out);
    return r;
}

RunOptions as_server(const std::string &dll = "") {
    RunOptions o;
    o.as_server = true;
    o.dll = dll;
    return o;
}

TEST(Install, LaysOutTheHostThePluginsAndTheSampleIni) {
    OperatorGame dir;
    Installed r = install_into(dir);
    ASSERT_EQ(r.status, 0) << testing::PrintToString(r.output);
    EXPECT_EQ(dir.files(),
              (std::set<std::string>{"addons/kv_stub" KVT_SO, "addons/kv_trace" KVT_SO, "dlls/" KVT_VALVE_LIB,
                                     "dlls/korvane" KVT_SO, "korvane.ini", "liblist.gam"}));
    const std::pair<std::string, std::string> built[] = {
        {"dlls/korvane" KVT_SO, host_library()},
        {"addons/kv_stub" KVT_SO, build_dir() + "/stub_plugin/kv_stub" KVT_SO},
        {"addons/kv_trace" KVT_SO, build_dir() + "/trace_plugin/kv_trace" KVT_SO},
        {"korvane.ini", KV_SAMPLE_INI},
    };
    for (const auto &[relative, from] : built)
        EXPECT_TRUE(dir.file(relative) == read_all(from)) << relative << " is not " << from;
    EXPECT_EQ(dir.file("liblist.gam"), kLiblist);
    EXPECT_EQ(with_prefix(r.output, "-- Installing: " + dir.path() + "/korvane.ini"),
              Lines{"-- Installing: " + dir.path() + "/korvane.ini"});
}

// Each plug-in of the sample has a line for each platform, and this
// platform's line names what the install put there.
TEST(Install, SampleIniListsEachInstalledPluginForBothPlatforms) {
    OperatorGame dir;
    ASSERT_EQ(install_into(dir).status, 0);
    std::map<std::string, std::set<std::string>> paths;
    for (const std::string &line : read_lines(dir.path() + "/korvane.ini")) {
        std::istringstream words(line);
        std::string platform, path;
        if (!(words >> platform >> path) || platform[0] == '#' || platform.rfind("//", 0) == 0)
            continue;
        EXPECT_TRUE(platform == "linux" || platform == "win32") << line;
        paths[platform].insert(path);
    }
    EXPECT_EQ(paths["linux"], (std::set<std::string>{"addons/kv_stub.so", "addons/kv_trace.so"}));
    EXPECT_EQ(paths["win32"], (std::set<std::string>{"addons\\kv_stub.dll", "addons\\kv_trace.dll"}));
    for (std::string path : paths[KVT_OS]) {
        std::replace(path.begin(), path.end(), '\\', '/');
        EXPECT_EQ(dir.files().count(path), 1u) << path;
    }
}

// The server loads what liblist.gam names; the stand-in game is the one the
// operator's game directory already has.
TEST(Install, ServerStartsKorvaneFromLiblistWithBothPluginsRunning) {
    OperatorGame dir;
    ASSERT_EQ(install_into(dir).status, 0);
    dir.write_file("liblist.gam", kLiblistKorvane);
    Replies r = run_commands(dir, {"cmd korv version", "cmd korv list"}, as_server());
    ASSERT_EQ(r.replies.size(), 2u) << r.run.stderr_text;
    ASSERT_EQ(r.replies[0].size(), 4u);
    EXPECT_EQ(r.replies[0][0], "Korvane v0.99.0, 2001/02/04");
    EXPECT_EQ(r.replies[1], list_of({kStubRow, kTraceRow}, "2 plugins, 2 running"));
    EXPECT_EQ(with_prefix(r.run.log, "[KORV] Game DLL"),
              Lines{"[KORV] Game DLL for 'Half-Life Deathmatch' loaded successfully"});
}

// The engine's -dll option takes the place of the liblist.gam change.
TEST(Install, ServerStartsKorvaneFromTheDllOption) {
    OperatorGame dir;
    ASSERT_EQ(install_into(dir).status, 0);
    Replies r = run_commands(dir, {"cmd korv list"}, as_server(KVT_SERVER_DLL));
    ASSERT_EQ(r.replies.size(), 1u) << r.run.stderr_text;
    EXPECT_EQ(r.replies[0], list_of({kStubRow, kTraceRow}, "2 plugins, 2 running"));
}

// Back to the plain game: liblist.gam's original line again, with korvane's
// files still installed and used before, starts the game library itself.
TEST(Install, OriginalLiblistLineStartsThePlainGameAgain) {
    OperatorGame dir;
    ASSERT_EQ(install_into(dir).status, 0);
    dir.write_file("liblist.gam", kLiblistKorvane);
    Replies with = run_commands(dir, {"cmd korv version"}, as_server());
    ASSERT_EQ(with.replies.size(), 1u) << with.run.stderr_text;
    EXPECT_NE(with.replies[0], Lines{"Unknown command: korv"});

    dir.write_file("liblist.gam", kLiblist);
    Replies r = run_commands(dir, {"cmd korv version"}, as_server());
    ASSERT_EQ(r.replies.size(), 1u) << r.run.stderr_text;
    EXPECT_EQ(r.replies[0], Lines{"Unknown command: korv"});
    EXPECT_EQ(r.run.log, Lines{"stand-in game: init 50% done"});
    EXPECT_EQ(with_prefix(r.run.game_calls, "GiveFnptrsToDll"), Lines{"GiveFnptrsToDll(1)"});
}

// An upgrade replaces the libraries and keeps the operator's own list.
TEST(Install, SecondInstallReplacesLibrariesAndKeepsAnEditedIni) {
    OperatorGame dir;
    ASSERT_EQ(install_into(dir).status, 0);
    const std::string edited = "# only the stub\n" KVT_OS " addons/kv_stub" KVT_SO " My stub\n";
    dir.write_ini(edited);
    dir.write_file("dlls/korvane" KVT_SO, "an old build");
    Installed again = install_into(dir);
    ASSERT_EQ(again.status, 0) << testing::PrintToString(again.output);
    EXPECT_EQ(dir.file("korvane.ini"), edited);
    EXPECT_EQ(with_prefix(again.output, "-- Keeping existing: "),
              Lines{"-- Keeping existing: " + dir.path() + "/korvane.ini"});
    EXPECT_TRUE(dir.file("dlls/korvane" KVT_SO) == read_all(host_library()));

    dir.write_file("liblist.gam", kLiblistKorvane);
    Replies r = run_commands(dir, {"cmd korv list"}, as_server());
    ASSERT_EQ(r.replies.size(), 1u) << r.run.stderr_text;
    EXPECT_EQ(r.replies[0],
              list_of({" [ 1] My stub          RUN   -    " + file_col("kv_stub" KVT_SO, 17) +
                       "stub         v0.90   ANY Pau"},
                      "1 plugins, 1 running"));
}

}  // namespace
