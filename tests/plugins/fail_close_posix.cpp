// Failing the host's next library close on Linux: the test program is
// linked with --wrap=dlclose, so every close the host's objects make comes
// here first.
#include <dlfcn.h>

#include "host_harness.h"

extern "C" int __real_dlclose(void *handle);
extern "C" int __wrap_dlclose(void *handle) {
    if (kvtest::fail_next_dlclose) {
        kvtest::fail_next_dlclose = false;
        dlerror();  // no stale text: the host then reports "unknown error"
        return -1;
    }
    return __real_dlclose(handle);
}
