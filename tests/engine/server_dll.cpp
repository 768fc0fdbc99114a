// The stand-in server's choice of game library: -dll, liblist.gam, default.
#include "server_dll.h"

#include <fstream>
#include <sstream>

#include "test_os.h"

namespace kvtest {

namespace {

// The value of the first line for this platform's server ("gamedll_linux",
// or "gamedll" on Windows), quotes removed; empty when there is none. A "//" comment's first word is never the key, so the
// original line an operator keeps as a comment is passed over.
std::string liblist_gamedll(const std::string &text) {
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::string key;
        if (!(words >> key) || key != KVT_LIBLIST_KEY)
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
        path = KVT_SERVER_DLL;
    return is_absolute_path(path) ? path : gamedir + "/" + path;
}

}  // namespace kvtest
