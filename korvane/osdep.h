// The operating-system layer: library loading, symbol look-up, the library
// that holds an address, code-pointer checks, the tokenizer and file status.
// Everything that differs between platforms lives behind these names.
#ifndef KORVANE_OSDEP_H
#define KORVANE_OSDEP_H

#include <climits>
#include <ctime>

#include "sdk/sdk_types.h"
#include "types_korv.h"

// KV_WINAPI: the calling convention the engine SDK gives GiveFnptrsToDll,
// which the engine, and the host for the game library and the plug-ins, use
// to call it: stdcall on Windows (the callee pops its arguments), the
// platform's default elsewhere.
// KV_LIBRARY_MAIN(): the library's load and unload notification, written
// once in each library; on Windows it does no work and reports success.
// KV_OWN: on the declaration of a variable that only its own library
// reaches, and every call reads: the code refers to it directly, not
// through the table of the library's imports (ELF's global offset table,
// which a 32-bit library reaches through a register set up first).
#if defined(_WIN32)
#define KV_EXPORT extern "C" __declspec(dllexport)
#define KV_OWN
#define KV_WINAPI __stdcall
#define KV_LIBRARY_MAIN() \
    extern "C" int __stdcall DllMain(void *, unsigned long, void *) { return 1; }
#define OS_GAME_LIBRARY_COLUMN(row) ((row)->win_dll)
#else
#define KV_EXPORT extern "C" __attribute__((visibility("default")))
#define KV_OWN __attribute__((visibility("hidden")))
#define KV_WINAPI
#define KV_LIBRARY_MAIN()
#define OS_GAME_LIBRARY_COLUMN(row) ((row)->linux_so)
#endif

typedef void *DLHANDLE;  // an open library; null for none

// The platform's longest path, for a buffer handed to a call that writes a
// path without being told the buffer's size. Windows' MAX_PATH (260) bounds
// only its older calls, not what an engine may write, so it gets the room
// of the largest path elsewhere.
#if defined(PATH_MAX) && !defined(_WIN32)
#define OS_PATH_MAX PATH_MAX
#else
#define OS_PATH_MAX 4096
#endif

// The plug-in file suffix and the keyword of this platform's lines in
// korvane.ini.
extern const char *const OS_PLUGIN_SUFFIX;
extern const char *const OS_INI_KEYWORD;

DLHANDLE os_dlopen(const char *path);
void *os_dlsym(DLHANDLE handle, const char *name);
mBOOL os_dlclose(DLHANDLE handle);  // mTRUE when the library was closed
// The library that opening path would hand back because the process has it
// open already (found without opening it); null when opening path would read
// the file.
DLHANDLE os_dlloaded(const char *path);

// Whether the address lies in the library opened as handle.
mBOOL os_same_library(DLHANDLE handle, void *memptr);
// The absolute path with every link and "." or ".." resolved into out
// (OS_PATH_MAX + 1 bytes); mFALSE when the file cannot be found.
mBOOL os_realpath(const char *path, char *out);

// The file name at the end of a path, after its last separator ("/", and
// on Windows the backslash too); and whether a path starts at a root (on
// Windows also at a backslash or a drive).
const char *os_file_part(const char *path);
mBOOL os_path_absolute(const char *path);

const char *str_GetLastError(void);
const char *DLFNAME(void *memptr);
mBOOL IS_VALID_PTR(void *memptr);
mBOOL os_safe_call(REG_CMD_FN pfn);

void os_sleep_seconds(int seconds);

// Status of a file: mTRUE when it exists; the times and whether it is a
// regular file are filled in then.
mBOOL os_file_status(const char *path, time_t *mtime, time_t *ctime_, mBOOL *regular);

char *my_strtok_r(char *s, const char *delim, char **ptrptr);

#endif
