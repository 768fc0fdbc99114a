// Fuzz target: the trace plug-in's trace, untrace and showtrace commands with
// arbitrary arguments, then routed calls that its hooks log.
#include "engine_api.h"
#include "fuzz_host.h"
#include "korvane.h"
#include "mlist.h"

namespace {

const char *const kCommands[] = {"trace", "untrace", "showtrace", "trace_version"};

// What showtrace lists: "   NAME (dll)" or "   NAME (engine)" a line.
std::vector<std::string> traced(const std::string &listing) {
    std::vector<std::string> names;
    size_t start = 0;
    for (size_t nl; (nl = listing.find('\n', start)) != std::string::npos; start = nl + 1) {
        std::string line = listing.substr(start, nl - start);
        size_t paren = line.rfind(" (");
        if (line.rfind("   ", 0) == 0 && paren != std::string::npos)
            names.push_back(line.substr(3, paren - 3));
    }
    return names;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static bool loaded = false;
    kvfuzz::start_host();
    if (!loaded) {
        kvfuzz::set_ini("linux addons/kv_trace.so trace\n");
        Plugins->load();
        KVFUZZ_CHECK(kvfuzz::have_command("trace"), "the trace plug-in is loaded");
        loaded = true;
    }
    std::vector<std::string> lines = kvfuzz::words_of(data, size, 16, 2048);
    // The first line picks the command, the others are its arguments.
    std::vector<std::string> argv{kCommands[lines[0].size() % 4]};
    argv.insert(argv.end(), lines.begin() + 1, lines.end());
    kvfuzz::run_command(argv);
    KVFUZZ_CHECK(!(kvfuzz::take_console() + kvfuzz::take_log()).empty(), argv[0] + " answers");
    kvfuzz::run_command({"showtrace"});
    std::vector<std::string> now_traced = traced(kvfuzz::take_console());

    // The traced calls are logged with the arguments as texts.
    const char *text = lines.back().c_str();
    korv_engfuncs.pfnServerPrint(text);
    korv_engfuncs.pfnCVarGetFloat(text);
    korv_engfuncs.pfnCVarGetString(text);
    kvfuzz::check_list();
    kvfuzz::take_console();  // what ServerPrint printed

    // The next input starts with nothing traced.
    if (!now_traced.empty()) {
        now_traced.insert(now_traced.begin(), "untrace");
        kvfuzz::run_command(now_traced);
        kvfuzz::run_command({"showtrace"});
        KVFUZZ_CHECK(traced(kvfuzz::take_console()).empty(), "untrace of every traced name leaves none");
    }
    kvfuzz::take_log();
    return 0;
}
