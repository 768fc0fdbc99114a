// What the plug-in unit tests share: the wrapped loader close and the line
// helpers of the harness.
#include <dlfcn.h>

#include "host_harness.h"

namespace kvtest {

bool fail_next_dlclose = false;

Lines lines_with(const Lines &v, const std::string &prefix) { return with_prefix(v, prefix); }

std::string with_dir(std::string text, const std::string &dir) {
    for (size_t at; (at = text.find("{dir}")) != std::string::npos;)
        text.replace(at, 5, dir);
    return text;
}

Lines with_dir(Lines lines, const std::string &dir) {
    for (std::string &l : lines)
        l = with_dir(l, dir);
    return lines;
}

}  // namespace kvtest

// The test program is linked with --wrap=dlclose: every close the host's
// objects make comes here first.
extern "C" int __real_dlclose(void *handle);
extern "C" int __wrap_dlclose(void *handle) {
    if (kvtest::fail_next_dlclose) {
        kvtest::fail_next_dlclose = false;
        dlerror();  // no stale text: the host then reports "unknown error"
        return -1;
    }
    return __real_dlclose(handle);
}
