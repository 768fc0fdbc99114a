// The stand-in engine: opens a host library with the real loader, hands it a
// complete enginefuncs_t and globals, and drives it as a dedicated server
// does. It records every call that reaches its table.
#ifndef KVTEST_STAND_ENGINE_H
#define KVTEST_STAND_ENGINE_H

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "sdk/sdk_tables.h"

namespace kvtest {

struct EngineOptions {
    std::string gamedir;      // what pfnGetGameDir answers
    float developer = 0;
    FILE *log = nullptr;      // pfnAlertMessage lines; null drops them
    FILE *console = nullptr;  // pfnServerPrint text and command replies
    FILE *calls = nullptr;    // one line per call that reached the table
    bool identify_results = false;  // unhandled slots return a value naming the slot
    bool echo = false;        // show each console line on the console, as a server's prompt does
};

// The value an unhandled slot returns while identify_results is set: each
// slot gives a different one, so a test can tell whose result came back.
int slot_tag(int slot);

class StandEngine {
public:
    explicit StandEngine(const EngineOptions &options);
    ~StandEngine();

    // Opens the library, calls GiveFnptrsToDll, fetches the game's tables
    // as an engine does and calls GameDLLInit. False when the library or its
    // GiveFnptrsToDll is missing.
    bool start(const std::string &host_path);

    // One script step: "cmd <line>", "frame [n]", "map <name>",
    // "connect <name> <address>", "entity <name> [null]" (calls the export of
    // that name with a new entity of that class, or with a null pointer),
    // "factory <name>" (asks CreateInterface for that interface and shows
    // the interface's text and the return code on the console),
    // "baseline" (CreateBaseline for player 1, from C: mins (-16 -16 -36),
    // maxs (16 16 36)), "engcall <slot>" (the game library calls that engine
    // slot with known arguments), "globals" (whether the game holds the
    // engine's globals record), "quit". False on "quit" or an unknown step.
    bool step(const std::string &line);

    // Runs a console line as the engine's console does.
    void console_command(const std::string &line);

    enginefuncs_t funcs;  // the table handed to the library
    globalvars_t globals;
    DLL_FUNCTIONS dll = {};
    NEW_DLL_FUNCTIONS newdll = {};
    bool have_dll = false, have_newdll = false;
    void *library = nullptr;

    // The text of the last result a slot returned (result_text form), kept
    // while calls are recorded.
    std::string last_result;
    // The export of that name in a library the process has open, other than
    // the host; null when none has it.
    void *find_loaded_export(const char *name);

    edict_t *edict(int index);
    void log_text(const char *text);
    void console_text(const char *text);
    const std::string &gamedir() const { return options_.gamedir; }
    bool identify() const { return options_.identify_results; }
    FILE *calls_file() const { return options_.calls; }

private:
    EngineOptions options_;
    int next_client_ = 1;
};

// The engine the slots answer for (one per process, as a server has).
StandEngine &engine();

}  // namespace kvtest

#endif
