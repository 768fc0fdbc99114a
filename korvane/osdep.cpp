// The operating-system layer: one implementation per platform behind the
// names of osdep.h; the rest of the host never asks which platform it is on.
#include "osdep.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>


#if defined(_WIN32)
#include <windows.h>
#include <sys/stat.h>
#else
#include <dlfcn.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {
char last_error[1024];
}  // namespace

char *my_strtok_r(char *s, const char *delim, char **ptrptr) {
    char *text = s ? s : *ptrptr;
    if (!text)
        return nullptr;
    char *hit = strpbrk(text, delim);
    if (!hit) {
        *ptrptr = nullptr;
        return text;
    }
    *hit = '\0';
    ++hit;
    *ptrptr = hit + strspn(hit, delim);
    return text;
}

mBOOL os_safe_call(REG_CMD_FN pfn) {
    if (!IS_VALID_PTR((void *)pfn))
        return mFALSE;
    pfn();
    return mTRUE;
}

#if defined(_WIN32)

const char *const OS_PLUGIN_SUFFIX = ".dll";
const char *const OS_INI_KEYWORD = "win32";

namespace {
// LoadLibraryA and GetModuleHandleA add ".dll" to a file name without a
// suffix; the host has found the file under the name as given, so a final
// "." says so. The name to hand them, in exact when it needs one.
const char *exact_name(const char *path, char (&exact)[OS_PATH_MAX + 2]) {
    if (strchr(os_file_part(path), '.'))
        return path;
    snprintf(exact, sizeof(exact), "%s.", path);
    return exact;
}
}  // namespace

DLHANDLE os_dlopen(const char *path) {
    char exact[OS_PATH_MAX + 2];
    return (DLHANDLE)LoadLibraryA(exact_name(path, exact));
}
void *os_dlsym(DLHANDLE handle, const char *name) {
    return handle ? (void *)GetProcAddress((HINSTANCE)handle, name) : nullptr;
}
mBOOL os_dlclose(DLHANDLE handle) { return FreeLibrary((HINSTANCE)handle) ? mTRUE : mFALSE; }
// The module is found by its name as LoadLibraryA would find it.
DLHANDLE os_dlloaded(const char *path) {
    char exact[OS_PATH_MAX + 2];
    return (DLHANDLE)GetModuleHandleA(exact_name(path, exact));
}

mBOOL os_same_library(DLHANDLE handle, void *memptr) {
    HMODULE module = nullptr;
    if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            (LPCSTR)memptr, &module))
        return mFALSE;
    return handle && module == (HMODULE)handle ? mTRUE : mFALSE;
}

// _fullpath only joins and tidies the text: a file that is not there must
// still fail, as realpath does. Names compare as the system compares them,
// so the result is in one case.
mBOOL os_realpath(const char *path, char *out) {
    if (GetFileAttributesA(path) == INVALID_FILE_ATTRIBUTES)
        return mFALSE;
    if (!_fullpath(out, path, OS_PATH_MAX + 1))
        return mFALSE;
    CharLowerA(out);
    return mTRUE;
}

const char *os_file_part(const char *path) {
    const char *file = path;
    for (const char *p = path; *p; ++p)
        if (*p == '/' || *p == '\\')
            file = p + 1;
    return file;
}

mBOOL os_path_absolute(const char *path) {
    bool drive = path[0] && path[1] == ':' && (path[2] == '/' || path[2] == '\\');
    return path[0] == '/' || path[0] == '\\' || drive ? mTRUE : mFALSE;
}

// The system's texts end with a line break, which would split the log line
// that quotes them; it is dropped.
const char *str_GetLastError(void) {
    DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                             GetLastError(), LANG_USER_DEFAULT, last_error, sizeof(last_error), nullptr);
    if (n == 0)
        snprintf(last_error, sizeof(last_error), "%s", "unknown error");
    for (size_t len = strlen(last_error); len > 0 && strchr("\r\n ", last_error[len - 1]); --len)
        last_error[len - 1] = '\0';
    return last_error;
}

const char *DLFNAME(void *) {
    korv_errno = ME_OSNOTSUP;
    return nullptr;
}

// A callable address lies in a mapped image's committed pages that may be
// executed: an address in a library's data, or in memory no image holds, is
// refused (IsBadCodePtr only asks whether the byte can be read).
mBOOL IS_VALID_PTR(void *memptr) {
    const DWORD code = PAGE_EXECUTE | PAGE_EXECUTE_READ | PAGE_EXECUTE_READWRITE | PAGE_EXECUTE_WRITECOPY;
    MEMORY_BASIC_INFORMATION mem;
    if (!memptr || VirtualQuery(memptr, &mem, sizeof(mem)) != sizeof(mem) || mem.State != MEM_COMMIT ||
        mem.Type != MEM_IMAGE || !(mem.Protect & code) || (mem.Protect & PAGE_GUARD)) {
        korv_errno = ME_BADMEMPTR;
        return mFALSE;
    }
    return mTRUE;
}

void os_sleep_seconds(int seconds) { Sleep(1000 * seconds); }

mBOOL os_file_status(const char *path, time_t *mtime, time_t *ctime_, mBOOL *regular) {
    struct _stat st;
    if (_stat(path, &st) != 0)
        return mFALSE;
    if (mtime) *mtime = st.st_mtime;
    if (ctime_) *ctime_ = st.st_ctime;
    if (regular) *regular = (st.st_mode & _S_IFREG) ? mTRUE : mFALSE;
    return mTRUE;
}

#else

const char *const OS_PLUGIN_SUFFIX = ".so";
const char *const OS_INI_KEYWORD = "linux";

DLHANDLE os_dlopen(const char *path) { return dlopen(path, RTLD_NOW | RTLD_LOCAL); }

// Never with a null handle: glibc would search every loaded library.
void *os_dlsym(DLHANDLE handle, const char *name) { return handle ? dlsym(handle, name) : nullptr; }

mBOOL os_dlclose(DLHANDLE handle) { return dlclose(handle) == 0 ? mTRUE : mFALSE; }

// The loader matches the path as dlopen would (by name, then by the file
// itself); the reference the look-up took is given back at once, so the
// library stays only as long as its other holders keep it. A library that
// is not open is no error: the loader's text is cleared, so that the next
// failure's text is its own.
DLHANDLE os_dlloaded(const char *path) {
    DLHANDLE h = dlopen(path, RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
    if (h)
        dlclose(h);
    else
        dlerror();
    return h;
}

mBOOL os_same_library(DLHANDLE handle, void *memptr) {
    struct link_map *opened = nullptr, *holder = nullptr;
    Dl_info info;
    if (!handle || dlinfo(handle, RTLD_DI_LINKMAP, &opened) != 0 || !opened)
        return mFALSE;
    if (!dladdr1(memptr, &info, (void **)&holder, RTLD_DL_LINKMAP) || !holder)
        return mFALSE;
    return opened == holder ? mTRUE : mFALSE;
}

mBOOL os_realpath(const char *path, char *out) { return realpath(path, out) ? mTRUE : mFALSE; }

const char *os_file_part(const char *path) {
    const char *slash = strrchr(path, '/');
    return slash ? slash + 1 : path;
}

mBOOL os_path_absolute(const char *path) { return path[0] == '/' ? mTRUE : mFALSE; }

const char *str_GetLastError(void) {
    const char *err = dlerror();
    snprintf(last_error, sizeof(last_error), "%s", err ? err : "unknown error");
    return last_error;
}

const char *DLFNAME(void *memptr) {
    Dl_info info;
    if (!dladdr(memptr, &info) || !info.dli_fname) {
        korv_errno = ME_NOTFOUND;
        return nullptr;
    }
    return info.dli_fname;
}

// A callable address lies in a loaded segment that may be executed: an
// address in a library's data, or in memory no library holds, is refused.
mBOOL IS_VALID_PTR(void *memptr) {
    struct Probe {
        uintptr_t at;
        bool code;
    } probe = {(uintptr_t)memptr, false};
    if (memptr) {
        dl_iterate_phdr(
            [](struct dl_phdr_info *info, size_t, void *data) -> int {
                auto *p = static_cast<Probe *>(data);
                for (int i = 0; i < info->dlpi_phnum; i++) {
                    const ElfW(Phdr) &ph = info->dlpi_phdr[i];
                    uintptr_t start = (uintptr_t)info->dlpi_addr + ph.p_vaddr;
                    if (ph.p_type == PT_LOAD && p->at >= start && p->at - start < ph.p_memsz) {
                        p->code = (ph.p_flags & PF_X) != 0;
                        return 1;
                    }
                }
                return 0;
            },
            &probe);
    }
    if (!probe.code) {
        korv_errno = ME_BADMEMPTR;
        return mFALSE;
    }
    return mTRUE;
}

void os_sleep_seconds(int seconds) { sleep((unsigned)seconds); }

mBOOL os_file_status(const char *path, time_t *mtime, time_t *ctime_, mBOOL *regular) {
    struct stat st;
    if (stat(path, &st) != 0)
        return mFALSE;
    if (mtime) *mtime = st.st_mtime;
    if (ctime_) *ctime_ = st.st_ctime;
    if (regular) *regular = S_ISREG(st.st_mode) ? mTRUE : mFALSE;
    return mTRUE;
}

#endif
