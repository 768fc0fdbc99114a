// Text forms of call arguments, shared by the stand-in engine and game so
// that both record calls in one notation: name(arg, arg, ...).
#ifndef KVTEST_RECORD_TEXT_H
#define KVTEST_RECORD_TEXT_H

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <string>
#include <type_traits>

#include "sdk/sdk_tables.h"

namespace kvtest {

inline std::string quoted(const char *s) {
    if (!s)
        return "null";
    std::string out = "\"";
    for (const char *p = s; *p; ++p) {
        if (*p == '\n')
            out += "\\n";
        else if (*p == '"' || *p == '\\')
            out += std::string("\\") + *p;
        else
            out += *p;
    }
    return out + "\"";
}

// The stand-in engine numbers its edicts in serialnumber.
inline std::string text_of_edict(const edict_t *e) {
    return e ? "edict:" + std::to_string(e->serialnumber) : "null";
}

template <typename T>
std::string text_of(T v) {
    if constexpr (std::is_same_v<T, char *> || std::is_same_v<T, const char *>) {
        return quoted(v);
    } else if constexpr (std::is_same_v<std::remove_cv_t<std::remove_pointer_t<T>>, edict_t>) {
        return text_of_edict(v);
    } else if constexpr (std::is_same_v<T, cvar_t *>) {
        return v ? std::string("cvar:") + (v->name ? v->name : "null") : "null";
    } else if constexpr (std::is_pointer_v<T>) {
        char buf[32];
        snprintf(buf, sizeof(buf), "0x%" PRIxPTR, (uintptr_t)v);  // %p differs between runtimes
        return v ? buf : "null";
    } else if constexpr (std::is_same_v<T, Vector>) {
        char buf[96];
        snprintf(buf, sizeof(buf), "(%g %g %g)", (double)v.x, (double)v.y, (double)v.z);
        return buf;
    } else if constexpr (std::is_floating_point_v<T>) {
        char buf[32];
        snprintf(buf, sizeof(buf), "%g", (double)v);
        return buf;
    } else if constexpr (std::is_enum_v<T>) {
        return std::to_string((int)v);
    } else {
        return std::to_string(v);
    }
}

// A result in text: pointers by address only (a tagged pointer points at
// nothing), everything else as an argument is written.
template <typename T>
std::string result_text(T v) {
    if constexpr (std::is_pointer_v<T>) {
        char buf[32];
        snprintf(buf, sizeof(buf), "0x%" PRIxPTR, (uintptr_t)v);  // %p differs between runtimes
        return v ? buf : "null";
    } else {
        return text_of(v);
    }
}

template <typename... A>
std::string call_text(const char *name, A... args) {
    std::string line = name;
    line += "(";
    bool first = true;
    ((line += (first ? "" : ", ") + text_of(args), first = false), ...);
    (void)first;
    line += ")\n";
    return line;
}

}  // namespace kvtest

#endif
