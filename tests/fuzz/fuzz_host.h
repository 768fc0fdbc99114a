// The host driven by a fuzz target: its objects in the target's process,
// started once on a small game directory under the stand-in engine, whose
// console and log the target reads and whose command arguments it supplies.
#ifndef KVFUZZ_FUZZ_HOST_H
#define KVFUZZ_FUZZ_HOST_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "sdk/sdk_tables.h"

namespace kvfuzz {

// Stops the target with a finding when a property of the host fails.
#define KVFUZZ_CHECK(cond, what)                             \
    do {                                                     \
        if (!(cond))                                         \
            ::kvfuzz::finding(__FILE__, __LINE__, (what));   \
    } while (0)
[[noreturn]] void finding(const char *file, int line, const std::string &what);

// Starts the host once per process: engine table, game directory, korv_debug
// and the registries, as start-up leaves them before the plug-ins load.
void start_host();

// The game directory's path.
const std::string &gamedir();
// The text the engine's file loader gives for korvane.ini from now on: kept
// in memory, since a file renamed over another on every input would cost the
// disk's flush each time.
void set_ini(const std::string &contents);

// A fresh, empty plug-in list for one input; the previous one's plug-ins are
// unloaded and its libraries closed first.
void fresh_list();
// Unloads every plug-in of the list and checks that the list is sound.
void end_list();
// Every record of the list is in a state its fields agree with.
void check_list();

// Runs a console command the engine knows, with these words as its
// arguments (argv[0] is the command), as the engine does: the argument text
// is the words after the first, joined by blanks.
void run_command(const std::vector<std::string> &argv);
bool have_command(const std::string &name);

// What the engine received since the last take: log text and console text.
// The log is checked as it is taken: whole lines, and every line of the
// host's within its buffer of 1024 and its tag.
std::string take_log(bool whole_lines = true);
std::string take_console();

// Words of an input: split at line breaks, each cut to max_word bytes.
std::vector<std::string> words_of(const uint8_t *data, size_t size, size_t max_words, size_t max_word);

}  // namespace kvfuzz

#endif
