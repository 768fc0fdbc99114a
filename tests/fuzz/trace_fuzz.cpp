// Fuzz target: the trace plug-in's trace, untrace and showtrace commands with
// arbitrary arguments, then routed calls that its hooks log.
#include "api_info.h"
#include "engine_api.h"
#include "fuzz_host.h"
#include "korvane.h"
#include "mlist.h"

namespace {

const char *const kCommands[] = {"trace", "untrace", "showtrace", "trace_version"};

// Every function of one interface by the names the trace plug-in knows.
void untrace_all(api_info_t *rows) {
    std::vector<std::string> argv{"untrace"};
    for (api_info_t *row = rows; row->name; ++row)
        argv.push_back(row->name);
    kvfuzz::run_command(argv);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static bool loaded = false;
    kvfuzz::start_host();
    if (!loaded) {
        kvfuzz::write_game_file("korvane.ini", "linux addons/kv_trace.so trace\n");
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

    // The traced calls are logged with the arguments as texts.
    const char *text = lines.back().c_str();
    korv_engfuncs.pfnServerPrint(text);
    korv_engfuncs.pfnCVarGetFloat(text);
    korv_engfuncs.pfnCVarGetString(text);
    kvfuzz::check_list();

    untrace_all(api_rows(dllapi_info));
    untrace_all(api_rows(newapi_info));
    untrace_all(api_rows(engine_info));
    kvfuzz::take_console();
    kvfuzz::take_log();
    return 0;
}
