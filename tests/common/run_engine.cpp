// Running the stand-in engine program for a test.
#include "run_engine.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace kvtest {

// Lays out a game directory for one test, runs the engine program on it and reads back what the
// run wrote. A GameDir owns a fresh temporary tree: its constructor fills it and its destructor
// removes it, so it must outlive the run. run_engine turns the options and steps into a command
// line, points each output at a file under root()/out, waits for the process to end and loads
// those files into a RunResult.
std::string build_dir() { return KV_BUILD_DIR; }
std::string engine_program() { return build_dir() + "/tests/engine/kv_engine" KVT_EXE; }
std::string host_library() { return build_dir() + "/korvane/korvane" KVT_SO; }
std::string game_library(const std::string &variant) { return build_dir() + "/games/" + variant + "/hl_i386" KVT_SO; }
std::string fixture_library(const std::string &name) { return build_dir() + "/fixtures/" + name + KVT_SO; }

Lines read_lines(const std::string &path) {
    Lines out;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    return out;
}

std::string read_all(const std::string &path) {
    // Binary mode matters because install copies libraries through here, and text mode would alter
    // their bytes on Windows.
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

GameDir::GameDir(const std::string &name, const std::string &variant, const std::string &lib_name) {
    root_ = make_temp_dir();
    path_ = root_ + "/" + name;
    make_dirs(path_ + "/dlls");
    if (!variant.empty())
        install(game_library(variant), "dlls/" + lib_name);
    write_ini("");
}

GameDir::~GameDir() { remove_tree(root_); }

void GameDir::write_file(const std::string &relative, const std::string &contents) const {
    std::string path = path_ + "/" + relative;
    // The path has at least the slash added above, so rfind finds one and the folder part is well
    // defined.
    size_t slash = path.rfind('/');
    make_dirs(path.substr(0, slash));
    std::string tmp = path + ".new";
    {
        // The inner scope closes the stream before the rename, so the file that appears under the
        // final name has had its buffered bytes written.
        std::ofstream out(tmp, std::ios::binary);
        out << contents;
    }
    if (!replace_file(tmp, path))
        throw std::runtime_error("rename " + tmp + ": " + strerror(errno));
}

void GameDir::install(const std::string &from, const std::string &relative) const {
    write_file(relative, read_all(from));
    make_executable(path_ + "/" + relative);
}

void GameDir::remove_file(const std::string &relative) const {
    std::string path = path_ + "/" + relative;
    // A file that is already gone counts as removed; other errors throw.
    if (std::remove(path.c_str()) != 0 && errno != ENOENT)
        throw std::runtime_error("unlink " + path + ": " + strerror(errno));
}

RunResult run_engine(const GameDir &dir, const std::vector<std::string> &steps, const RunOptions &options) {
    std::string out = dir.root() + "/out";
    make_dirs(out);
    std::string log = out + "/log", console = out + "/console", calls = out + "/calls",
                game = out + "/game_calls", err = out + "/stderr";
    // A game record left by an earlier run on this directory would otherwise be read as this run's
    // if the game writes none.
    remove(game.c_str());

    std::vector<std::string> args = {engine_program(),
                                     "--gamedir", options.gamedir_arg.empty() ? dir.path() : options.gamedir_arg,
                                     "--developer", std::to_string(options.developer),
                                     "--log", log, "--console", console, "--calls", calls};
    // A server run without a dll gets neither option and is left to find its library itself.
    if (!options.as_server)
        args.insert(args.end(), {"--host", options.host.empty() ? host_library() : options.host});
    else if (!options.dll.empty())
        args.insert(args.end(), {"-dll", options.dll});
    args.insert(args.end(), steps.begin(), steps.end());

    RunResult r;
    r.status = run_program(args, dir.root(), err, "KV_GAME_RECORD", game);
    r.log = read_lines(log);
    r.console = read_lines(console);
    r.calls = read_lines(calls);
    r.game_calls = read_lines(game);
    r.stderr_text = read_all(err);
    return r;
}

Lines with_prefix(const Lines &v, const std::string &prefix) {
    Lines out;
    for (const std::string &line : v)
        if (line.rfind(prefix, 0) == 0)
            out.push_back(line);
    return out;
}

}  // namespace kvtest
