// Fuzz target: arbitrary texts through the host's log and console forms and
// the shared helpers, each line compared with what it must be; and through
// the trace plug-in's forms, by the version text its query logs.
#include <cstring>

#include "fuzz_host.h"
#include "korvane.h"
#include "log_korv.h"
#include "mlist.h"
#include "osdep.h"
#include "sdk_util.h"

namespace {

std::string cut(const std::string &text, size_t n) { return text.substr(0, std::min(text.size(), n)); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static DLHANDLE trace = nullptr;
    kvfuzz::start_host();
    if (!trace) {
        trace = os_dlopen((kvfuzz::gamedir() + "/addons/kv_trace.so").c_str());
        KVFUZZ_CHECK(trace, "the trace plug-in opens");
        auto give = reinterpret_cast<GIVE_ENGINE_FUNCTIONS_FN>(os_dlsym(trace, "GiveFnptrsToDll"));
        give(&g_plugin_engfuncs, Engine.globals);
        kvfuzz::take_log();
    }
    std::string raw(reinterpret_cast<const char *>(data), size);
    const std::string text = raw.substr(0, strlen(raw.c_str()));
    const char *t = text.c_str();
    const std::string line = cut(text, 1023);

    KORV_LOG("%s", t);
    KVFUZZ_CHECK(kvfuzz::take_log() == "[KORV] " + line + "\n", "KORV_LOG line");
    KORV_ERROR("%s", t);
    KVFUZZ_CHECK(kvfuzz::take_log() == "[KORV] ERROR: " + line + "\n", "KORV_ERROR line");
    KORV_DEV("%s", t);
    KVFUZZ_CHECK(kvfuzz::take_log() == "[KORV] dev: " + line + "\n", "KORV_DEV line");
    KORV_DEBUG(2, "%s", t);
    KVFUZZ_CHECK(kvfuzz::take_log() == "[KORV] (debug:2) " + line + "\n", "KORV_DEBUG line");
    KORV_DEBUG(4, "%s", t);
    KVFUZZ_CHECK(kvfuzz::take_log().empty(), "KORV_DEBUG above korv_debug writes nothing");
    KORV_CONS("%s", t);
    std::string reply = line.size() > 1021 ? line.substr(0, line.size() - 1) + "\n" : line + "\n";
    KVFUZZ_CHECK(kvfuzz::take_console() == reply, "KORV_CONS reply");
    // The text as an argument beside others, as the replies that name a
    // plug-in carry it.
    KORV_CONS("Plugin '%s' already in current list; file=%s desc='%s'", t, t, t);
    std::string many = kvfuzz::take_console();
    KVFUZZ_CHECK(many.size() <= 1023 && many.back() == '\n', "a reply with three texts is cut");
    KVFUZZ_CHECK(strcmp(UTIL_VarArgs("%s", t), line.c_str()) == 0, "UTIL_VarArgs text");
    // Sent as it is: a line's break is the caller's, and may be cut away.
    UTIL_LogPrintf("%s\n", t);
    KVFUZZ_CHECK(kvfuzz::take_log(false) == cut(text + "\n", 1023), "UTIL_LogPrintf text");

    // The trace plug-in logs a version it does not share, in its own forms.
    auto query = reinterpret_cast<int (*)(const char *, plugin_info_t **)>(os_dlsym(trace, "Korv_Query"));
    plugin_info_t *info = nullptr;
    query(t, &info);
    KVFUZZ_CHECK(info, "the trace plug-in gives its info");
    kvfuzz::take_log();
    kvfuzz::take_console();
    return 0;
}
