// What the plug-in unit tests share: the flag that fails the loader's next
// close (fail_close_*.cpp) and the line helpers of the harness.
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
