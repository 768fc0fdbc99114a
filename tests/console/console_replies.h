// Runs korv commands under the stand-in engine, one engine process per
// case, and cuts the console into the reply of each command.
#ifndef KVTEST_CONSOLE_REPLIES_H
#define KVTEST_CONSOLE_REPLIES_H

#include <string>
#include <vector>

#include "run_engine.h"

namespace kvtest {

struct Replies {
    RunResult run;
    std::vector<Lines> replies;  // one per command, in order
};

// Every step that begins with "cmd " is a command whose reply is cut out;
// other steps (frame, map) are run between them.
inline Replies run_commands(const GameDir &dir, const std::vector<std::string> &steps,
                            const RunOptions &options = {}) {
    static const std::string mark = "Unknown command: --reply-end--";
    std::vector<std::string> script;
    for (const std::string &s : steps) {
        script.push_back(s);
        if (s.rfind("cmd ", 0) == 0)
            script.push_back("cmd --reply-end--");
    }
    script.push_back("quit");
    Replies r;
    r.run = run_engine(dir, script, options);
    Lines current;
    for (const std::string &line : r.run.console) {
        if (line == mark) {
            r.replies.push_back(current);
            current.clear();
        } else {
            current.push_back(line);
        }
    }
    return r;
}

// "{dir}" in text stands for the game directory.
inline std::string with_gamedir(std::string text, const GameDir &dir) {
    for (size_t at; (at = text.find("{dir}")) != std::string::npos;)
        text.replace(at, 5, dir.path());
    return text;
}

// The reply of korv list: its title, its header, the rows and the count line.
inline Lines list_of(const Lines &rows, const std::string &count) {
    Lines out{"Currently loaded plugins:",
              "      description      stat pend  file             name         vers    ld  unl"};
    out.insert(out.end(), rows.begin(), rows.end());
    out.push_back(count);
    return out;
}

inline std::string fixture_plugin() { return fixture_library("plugin"); }

// The file column of a plug-in list row, which holds width characters: a
// file name cut to the listing's 15 and padded, so that a row reads alike
// whatever the platform's library suffix.
inline std::string file_col(std::string file, size_t width) {
    file = file.substr(0, 15);
    file.resize(width, ' ');
    return file;
}

}  // namespace kvtest

#endif
