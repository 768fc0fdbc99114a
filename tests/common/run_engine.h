// Runs the stand-in engine program on a game directory laid out for one test
// and collects what it wrote: log, console, the engine's and the game's call
// records, and its exit status. Every run is a process of its own, since the
// host keeps process-wide state and a failed start ends the process.
#ifndef KVTEST_RUN_ENGINE_H
#define KVTEST_RUN_ENGINE_H

#include <map>
#include <string>
#include <vector>

#include "test_os.h"

namespace kvtest {

using Lines = std::vector<std::string>;

// Paths of what the build made.
std::string build_dir();            // the build tree's root
std::string engine_program();       // kv_engine
std::string host_library();         // korvane.so or .dll
std::string game_library(const std::string &variant);  // games/<variant>/hl_i386.so
std::string fixture_library(const std::string &name);  // fixtures/<name>.so

// A game directory of its own for one test, under a fresh temporary folder.
class GameDir {
public:
    // name is the game directory's last component ("valve", "cstrike", ...);
    // the game library is installed under the file name the known-games
    // table gives for it unless lib_name says otherwise.
    explicit GameDir(const std::string &name = "valve", const std::string &variant = "full",
                     const std::string &lib_name = KVT_VALVE_LIB);
    ~GameDir();
    GameDir(const GameDir &) = delete;
    GameDir &operator=(const GameDir &) = delete;

    const std::string &path() const { return path_; }
    const std::string &root() const { return root_; }
    void write_file(const std::string &relative, const std::string &contents) const;
    void write_ini(const std::string &contents) const { write_file("korvane.ini", contents); }
    // Copies a built library into the game directory (as an operator's copy
    // does: written beside, then renamed over the old file).
    void install(const std::string &from, const std::string &relative) const;
    void remove_file(const std::string &relative) const;

private:
    std::string root_, path_;
};

struct RunResult {
    int status = -1;  // exit status; 128+N for a signal
    Lines log, console, calls, game_calls;
    std::string stderr_text;
};

struct RunOptions {
    float developer = 0;
    std::string host;  // defaults to the built korvane.so
    std::string gamedir_arg;  // what the engine reports as game directory; defaults to the path
    // The engine finds its game library as a server does, from dll (its -dll
    // option) when set, else from the game directory's liblist.gam; host is
    // not used.
    bool as_server = false;
    std::string dll;
};

RunResult run_engine(const GameDir &dir, const std::vector<std::string> &steps, const RunOptions &options = {});

// A file's bytes, and its lines; empty when it cannot be read.
std::string read_all(const std::string &path);
Lines read_lines(const std::string &path);

// The lines of v that start with prefix.
Lines with_prefix(const Lines &v, const std::string &prefix);

}  // namespace kvtest

#endif
