// What the tests need of the operating system, with one implementation per
// platform (test_os_posix.cpp, test_os_windows.cpp; the build picks one), and
// the platform facts that tests check, which the build sets for its target.
#ifndef KVTEST_TEST_OS_H
#define KVTEST_TEST_OS_H

#include <cstdio>
#include <ctime>
#include <map>
#include <string>
#include <vector>

#include "platform_texts.h"

// Platform facts, as string literals that join with the texts around them
// (tests/CMakeLists.txt sets them):
//   KVT_SO           the library suffix: ".so" or ".dll"
//   KVT_OS           the platform keyword of korvane.ini: "linux" or "win32"
//   KVT_OS_CAPS      that keyword in capitals, which is no keyword
//   KVT_OTHER_OS     the other platform's keyword
//   KVT_EXE          the program suffix: "" or ".exe"
//   KVT_VALVE_LIB    the valve row's library: "hl_i386.so" or "hl.dll"
//   KVT_CSTRIKE_LIB  the cstrike row's library: "cs_i386.so" or "mp.dll"
//   KVT_WASTELAND_LIB  the wasteland row's: "whl_linux.so" or "hl.dll"
//   KVT_ENTRY_ALIAS  the second name of GiveFnptrsToDll, or "" for none
//   KVT_NAMES_OWNER  1 when the platform names the library of an address
//   KVT_ENTRY_CALL   the calling convention the engine's SDK gives
//                    GiveFnptrsToDll: __stdcall, or nothing for the default
//   KVT_FILE_LINKS   1 when tests make symbolic links (make_file_link)
//   KVT_STATUS_TIME  1 when st_ctime is the file's last status change (which
//                    setting its times moves), 0 where it is its creation
//   KVT_LIBLIST_KEY  the liblist.gam key of the server's game library:
//                    "gamedll_linux" or "gamedll"
//   KVT_SERVER_DLL   the library a server loads when nothing names one:
//                    "dlls/korvane.so" or "dlls\\korvane.dll"
// and the loader's texts of platform_texts.h.

namespace kvtest {

// A fresh folder under the system's temporary folder.
std::string make_temp_dir();
// Whether a path names its file from the root (or, on Windows, a drive).
bool is_absolute_path(const std::string &path);
// Makes every missing folder of path ("/"-separated); throws on failure.
void make_dirs(const std::string &path);
void remove_tree(const std::string &path);
void make_executable(const std::string &path);
// Puts the file from over the file to, as an operator's copy does. A
// library that is open cannot be replaced on Windows, so there the old file
// is first moved aside, as an operator does there.
bool replace_file(const std::string &from, const std::string &to);
// A symbolic link at link to target; false where tests make none.
bool make_file_link(const std::string &target, const std::string &link);
bool set_file_times(const std::string &path, time_t accessed, time_t modified);
void set_env(const char *name, const std::string &value);

// Runs a program to its end in folder cwd with its standard error in a
// file and one more environment variable (none when env_name is empty); its
// exit status, 128+N for a signal. Its standard output goes to stdout_path
// when given (which may be the same file), else where the caller's goes.
int run_program(const std::vector<std::string> &args, const std::string &cwd, const std::string &stderr_path,
                const std::string &env_name, const std::string &env_value, const std::string &stdout_path = "");

// Runs a program of the machine that built the tests (cmake) to its end,
// with its standard output and error in one file; its exit status.
int run_build_tool(const std::vector<std::string> &args, const std::string &output_path);

// The system's loader, for tests that open a library themselves.
void *open_library(const std::string &path);
void *library_symbol(void *library, const char *name);
bool close_library(void *library);
std::string library_error();
// The handle of a library already open in the process, without opening it
// again; null when it is not open.
void *loaded_library(const std::string &path);
// The first library of the process, other than skip and the program, that
// exports name.
void *find_loaded_export(const char *name, void *skip);
// The file name (without folders) of the library that holds an address, or
// "" when none does.
std::string library_file_of(const void *address);

// Calls a library's GiveFnptrsToDll as the engine does, and answers
// whether the stack came back where the engine's calling convention needs
// it (on Windows stdcall: the callee takes its two arguments off).
bool call_engine_entry(void *entry, void *engfuncs, void *globals);

// The names a library file exports, each with 'T' for code and another
// letter for data. Empty when the file cannot be read.
std::map<std::string, char> exported_symbols(const std::string &library);

// The loader's text for a library file that is not at path, where the path
// is known only at run time.
inline std::string no_library_text(const std::string &path) {
    std::string text = KVT_NO_LIBRARY("\n");
    size_t at = text.find('\n');
    return at == std::string::npos ? text : text.replace(at, 1, path);
}

// A stream whose text a test reads back.
class Capture {
public:
    Capture();
    ~Capture();
    Capture(const Capture &) = delete;
    Capture &operator=(const Capture &) = delete;
    FILE *file() const { return file_; }
    std::string text();  // all written so far
    // What was written from byte `from` on, and how much was written: a
    // long run's marks need not copy all that came before them.
    std::string text_from(size_t from);
    size_t size();
    std::string fresh() {  // written since the last call
        std::string all = text();
        std::string out = all.substr(read_ < all.size() ? read_ : all.size());
        read_ = all.size();
        return out;
    }

private:
    size_t read_ = 0;
    FILE *file_ = nullptr;
    char *buf_ = nullptr;
    size_t len_ = 0;
    std::string path_;
};

}  // namespace kvtest

#endif
