// Fuzz target: korv command lines, one a line, each word after a blank one
// argument, against a list read from a small korvane.ini; korv load searches
// a game directory that holds libraries, a text file and a folder.
#include "fuzz_host.h"
#include "korvane.h"
#include "mlist.h"

namespace {

const char *const kIni =
    "linux addons/fx.so fx one\n"
    "linux addons/fx-unload=never.so never\n"
    "linux addons/fx-load=changelevel.so later\n"
    "linux addons/notalib.so broken\n"
    "linux addons/kv_stub.so\n";

std::vector<std::string> split_blanks(const std::string &line) {
    std::vector<std::string> words{"korv"};
    size_t start = 0;
    for (;;) {
        size_t blank = line.find(' ', start);
        words.push_back(line.substr(start, blank == std::string::npos ? std::string::npos : blank - start));
        if (blank == std::string::npos)
            return words;
        start = blank + 1;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    kvfuzz::start_host();
    kvfuzz::fresh_list();
    kvfuzz::set_ini(kIni);
    Plugins->ini_startup();
    kvfuzz::take_log();
    for (const std::string &line : kvfuzz::words_of(data, size, 8, 4096)) {
        kvfuzz::run_command(split_blanks(line));
        std::string replies = kvfuzz::take_console() + kvfuzz::take_log();
        KVFUZZ_CHECK(!replies.empty(), "korv " + line + " answers");
        kvfuzz::check_list();
    }
    kvfuzz::end_list();
    return 0;
}
