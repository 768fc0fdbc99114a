// Running the stand-in engine program for a test.
#include "run_engine.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace kvtest {

std::string build_dir() { return KV_BUILD_DIR; }
std::string engine_program() { return build_dir() + "/tests/engine/kv_engine"; }
std::string host_library() { return build_dir() + "/korvane/korvane.so"; }
std::string game_library(const std::string &variant) { return build_dir() + "/games/" + variant + "/hl_i386.so"; }
std::string fixture_library(const std::string &name) { return build_dir() + "/fixtures/" + name + ".so"; }

static void make_dirs(const std::string &path) {
    std::string sofar;
    std::stringstream parts(path);
    for (std::string part; std::getline(parts, part, '/');) {
        sofar += part + "/";
        if (mkdir(sofar.c_str(), 0755) != 0 && errno != EEXIST)
            throw std::runtime_error("mkdir " + sofar + ": " + strerror(errno));
    }
}

Lines read_lines(const std::string &path) {
    Lines out;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    return out;
}

std::string read_all(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

GameDir::GameDir(const std::string &name, const std::string &variant, const std::string &lib_name) {
    char tmpl[] = "/tmp/kvtest.XXXXXX";
    if (!mkdtemp(tmpl))
        throw std::runtime_error("mkdtemp failed");
    root_ = tmpl;
    path_ = root_ + "/" + name;
    make_dirs(path_ + "/dlls");
    if (!variant.empty())
        install(game_library(variant), "dlls/" + lib_name);
    write_ini("");
}

GameDir::~GameDir() {
    std::string cmd = "rm -rf '" + root_ + "'";
    if (system(cmd.c_str()) != 0)
        fprintf(stderr, "could not remove %s\n", root_.c_str());
}

void GameDir::write_file(const std::string &relative, const std::string &contents) const {
    std::string path = path_ + "/" + relative;
    size_t slash = path.rfind('/');
    make_dirs(path.substr(0, slash));
    std::string tmp = path + ".new";
    {
        std::ofstream out(tmp, std::ios::binary);
        out << contents;
    }
    if (rename(tmp.c_str(), path.c_str()) != 0)
        throw std::runtime_error("rename " + tmp + ": " + strerror(errno));
}

void GameDir::install(const std::string &from, const std::string &relative) const {
    write_file(relative, read_all(from));
    chmod((path_ + "/" + relative).c_str(), 0755);
}

void GameDir::remove_file(const std::string &relative) const {
    std::string path = path_ + "/" + relative;
    if (unlink(path.c_str()) != 0 && errno != ENOENT)
        throw std::runtime_error("unlink " + path + ": " + strerror(errno));
}

RunResult run_engine(const GameDir &dir, const std::vector<std::string> &steps, const RunOptions &options) {
    std::string out = dir.root() + "/out";
    make_dirs(out);
    std::string log = out + "/log", console = out + "/console", calls = out + "/calls",
                game = out + "/game_calls", err = out + "/stderr";
    unlink(game.c_str());

    std::vector<std::string> args = {engine_program(),
                                     "--gamedir", options.gamedir_arg.empty() ? dir.path() : options.gamedir_arg,
                                     "--developer", std::to_string(options.developer),
                                     "--log", log, "--console", console, "--calls", calls};
    if (!options.as_server)
        args.insert(args.end(), {"--host", options.host.empty() ? host_library() : options.host});
    else if (!options.dll.empty())
        args.insert(args.end(), {"-dll", options.dll});
    args.insert(args.end(), steps.begin(), steps.end());

    pid_t pid = fork();
    if (pid < 0)
        throw std::runtime_error("fork failed");
    if (pid == 0) {
        FILE *e = freopen(err.c_str(), "w", stderr);
        (void)e;
        if (chdir(dir.root().c_str()) != 0)
            _exit(126);
        setenv("KV_GAME_RECORD", game.c_str(), 1);
        std::vector<char *> argv;
        for (std::string &a : args)
            argv.push_back(const_cast<char *>(a.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    int wstatus = 0;
    waitpid(pid, &wstatus, 0);

    RunResult r;
    r.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
    r.log = read_lines(log);
    r.console = read_lines(console);
    r.calls = read_lines(calls);
    r.game_calls = read_lines(game);
    r.stderr_text = read_all(err);
    return r;
}

std::map<std::string, char> exported_symbols(const std::string &library) {
    std::map<std::string, char> names;
    std::string cmd = "nm -D --defined-only '" + library + "'";
    FILE *p = popen(cmd.c_str(), "r");
    if (!p)
        return names;
    char line[512];
    while (fgets(line, sizeof(line), p)) {
        char type = 0, name[400] = "";
        if (sscanf(line, "%*s %c %399s", &type, name) == 2)
            names[name] = type;
    }
    if (pclose(p) != 0)
        names.clear();
    return names;
}

Lines with_prefix(const Lines &v, const std::string &prefix) {
    Lines out;
    for (const std::string &line : v)
        if (line.rfind(prefix, 0) == 0)
            out.push_back(line);
    return out;
}

}  // namespace kvtest
