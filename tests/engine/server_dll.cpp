// The stand-in server's choice of game library: -dll, liblist.gam, default.
#include "server_dll.h"

#include <fstream>
#include <sstream>

namespace kvtest {

namespace {

// The value of the first gamedll_linux line (quotes removed); empty when
// there is none. A "//" comment's first word is never the key, so the
// original line an operator keeps as a comment is passed over.
std::string liblist_gamedll(const std::string &text) {
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::string key;
        if (!(words >> key) || key != "gamedll_linux")
            continue;
        std::string value;
        words >> std::ws;
        if (words.peek() == '"')
            std::getline(words.ignore(), value, '"');
        else
            words >> value;
        return value;
    }
    return "";
}

}  // namespace

std::string server_dll(const std::string &gamedir, const std::string &dll_option) {
    std::string path = dll_option;
    if (path.empty()) {
        std::ifstream in(gamedir + "/liblist.gam");
        std::stringstream text;
        text << in.rdbuf();
        path = liblist_gamedll(text.str());
    }
    // The sample game directory and most tests' have no liblist.gam.
    if (path.empty())
        path = "dlls/korvane.so";
    return path[0] == '/' ? path : gamedir + "/" + path;
}

}  // namespace kvtest
