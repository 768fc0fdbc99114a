// kv_engine: the stand-in dedicated server. Starts a host library on a game
// directory and runs a script of steps.
//
//   kv_engine --gamedir DIR [--host PATH | -dll PATH] [--developer N] [--log FILE|-]
//             [--console FILE|-] [--calls FILE] [--script FILE] [--echo] [STEP...]
//
// --host names the library to load outright. Otherwise it is found as a
// server finds its game library: the engine's own -dll option, else the
// gamedll_linux line of DIR/liblist.gam, else DIR/dlls/korvane.so (on
// Windows the gamedll line, else DIR/dlls\korvane.dll). Log and
// console go to standard output unless sent to files. Each STEP is one step
// line ("cmd korv version", "frame 3", "map crossfire", "connect Bob
// 10.0.0.1", "entity weapon_ak47", "engcall 61" (the game library calls
// engine slot 61), "quit").
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "server_dll.h"
#include "stand_engine.h"
#include "test_os.h"

static FILE *open_sink(const char *path) {
    if (strcmp(path, "-") == 0)
        return stdout;
    FILE *f = fopen(path, "w");
    if (!f) {
        fprintf(stderr, "kv_engine: cannot write %s\n", path);
        exit(2);
    }
    return f;
}

int main(int argc, char **argv) {
    kvtest::EngineOptions options;
    options.log = stdout;
    options.console = stdout;
    std::string host, dll;
    std::vector<std::string> steps;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        auto value = [&]() -> const char * {
            if (i + 1 >= argc) {
                fprintf(stderr, "kv_engine: %s needs a value\n", arg.c_str());
                exit(2);
            }
            return argv[++i];
        };
        if (arg == "--gamedir") options.gamedir = value();
        else if (arg == "--host") host = value();
        else if (arg == "-dll") dll = value();
        else if (arg == "--developer") options.developer = (float)atof(value());
        else if (arg == "--log") options.log = open_sink(value());
        else if (arg == "--console") options.console = open_sink(value());
        else if (arg == "--calls") options.calls = open_sink(value());
        else if (arg == "--echo") options.echo = true;
        else if (arg == "--script") {
            std::ifstream in(value());
            for (std::string line; std::getline(in, line);)
                steps.push_back(line);
        } else if (arg.rfind("--", 0) == 0) {
            fprintf(stderr, "kv_engine: unknown option %s\n", arg.c_str());
            return 2;
        } else {
            steps.push_back(arg);
        }
    }
    if (options.gamedir.empty()) {
        fprintf(stderr, "kv_engine: --gamedir is required\n");
        return 2;
    }
    if (host.empty())
        host = kvtest::server_dll(options.gamedir, dll);

    kvtest::StandEngine engine(options);
    if (!engine.start(host))
        return 3;
    for (const std::string &step : steps)
        if (!engine.step(step))
            break;
    fflush(nullptr);
    return 0;
}
