// Known argument values for every parameter type of the three interface
// tables: each slot and position gets a value of its own, and a pointer
// points at a live object of its kind, so that a stand-in which reads or
// writes through it (a cvar's name, a text buffer, an edict) cannot fault.
// A caller keeps its own KnownArgs; two callers produce the same texts.
#ifndef KVTEST_KNOWN_ARGS_H
#define KVTEST_KNOWN_ARGS_H

#include <cstdio>
#include <cstring>
#include <type_traits>

#include "sdk/sdk_tables.h"

namespace kvtest {

constexpr int kKnownPositions = 12;

struct KnownArgs {
    char text[kKnownPositions][512];  // large enough for a game directory
    char cvar_name[kKnownPositions][32];
    edict_t edicts[kKnownPositions];
    cvar_t cvars[kKnownPositions];
    alignas(16) unsigned char scratch[kKnownPositions][256];
};

// Whether two slot member pointers, of any types, name the same slot.
template <auto A, auto B>
struct same_slot : std::false_type {};
template <auto A>
struct same_slot<A, A> : std::true_type {};

template <typename F>
struct noop_function;
template <typename R, typename... A>
struct noop_function<R (*)(A...)> {
    static R call(A...) { return R(); }
};

// The value of the argument at position pos of slot.
template <typename T>
T known_arg(KnownArgs &k, int slot, int pos) {
    if constexpr (std::is_same_v<T, Vector>) {
        return Vector{(float)slot, (float)pos, 0.5f};
    } else if constexpr (std::is_enum_v<T>) {
        return static_cast<T>(1 + pos % 2);
    } else if constexpr (std::is_integral_v<T>) {
        return static_cast<T>(slot * 10 + pos + 1);
    } else if constexpr (std::is_floating_point_v<T>) {
        return static_cast<T>(slot + 0.25 * (pos + 1));
    } else if constexpr (std::is_same_v<T, char *> || std::is_same_v<T, const char *>) {
        snprintf(k.text[pos], sizeof(k.text[pos]), "s%d_%d", slot, pos);
        return k.text[pos];
    } else if constexpr (std::is_same_v<std::remove_cv_t<std::remove_pointer_t<T>>, edict_t>) {
        edict_t &e = k.edicts[pos];
        e = edict_t{};
        e.serialnumber = 100 + pos;
        e.v.pContainingEntity = &e;
        return &e;
    } else if constexpr (std::is_same_v<T, cvar_t *>) {
        snprintf(k.cvar_name[pos], sizeof(k.cvar_name[pos]), "kv_known_%d_%d", slot, pos);
        k.cvars[pos] = cvar_t{k.cvar_name[pos], const_cast<char *>("1"), 0, 1.0f, nullptr};
        return &k.cvars[pos];
    } else if constexpr (std::is_pointer_v<T> && std::is_function_v<std::remove_pointer_t<T>>) {
        return &noop_function<T>::call;
    } else if constexpr (std::is_pointer_v<T>) {
        memset(k.scratch[pos], 0, sizeof(k.scratch[pos]));
        return reinterpret_cast<T>(k.scratch[pos]);
    } else {
        static_assert(!sizeof(T), "no known value for this parameter type");
    }
}

}  // namespace kvtest

#endif
