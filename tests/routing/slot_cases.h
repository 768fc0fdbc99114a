// One case per slot of the three tables, made from the row lists: its name
// and result kind, and, for the game's slots, calls with known arguments
// through any table of the slot's type.
#ifndef KVTEST_SLOT_CASES_H
#define KVTEST_SLOT_CASES_H

#include <cstdint>
#include <ostream>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "known_args.h"
#include "record_text.h"
#include "sdk/sdk_tables.h"

namespace kvtest {

// The result type of a slot; void for the C-variadic ones, which have none.
template <typename F>
struct slot_result {
    using type = void;
};
template <typename R, typename... A>
struct slot_result<R (*)(A...)> {
    using type = R;
};

// What a hook returning v gives the caller, in result_text form.
template <typename R>
std::string hook_value_text(double v) {
    if constexpr (std::is_void_v<R>)
        return "";
    else if constexpr (std::is_pointer_v<R>)
        return result_text(reinterpret_cast<R>(static_cast<uintptr_t>(v)));
    else if constexpr (std::is_integral_v<R>)
        return result_text(static_cast<R>(static_cast<long long>(v)));  // as the hook converts it
    else
        return result_text(static_cast<R>(v));
}

// A call of one game slot with known arguments through a table of its type.
template <int Idx, auto Slot>
struct GameCall;

template <int Idx, typename Table, typename R, typename... A, R (*Table::*Slot)(A...)>
struct GameCall<Idx, Slot> {
    template <size_t... I>
    static std::string run(const Table &t, const char *name, std::string *sent, std::index_sequence<I...>) {
        [[maybe_unused]] static KnownArgs known;
        std::tuple<A...> args{known_arg<A>(known, Idx, (int)I)...};
        if (sent) {
            *sent = call_text(name, std::get<I>(args)...);
            sent->pop_back();
        }
        if constexpr (std::is_void_v<R>) {
            (t.*Slot)(std::get<I>(args)...);
            return "";
        } else {
            return result_text((t.*Slot)(std::get<I>(args)...));
        }
    }
    static std::string call(const void *table, const char *name, std::string *sent) {
        return run(*static_cast<const Table *>(table), name, sent, std::index_sequence_for<A...>{});
    }
};

struct SlotCase {
    int table;  // 0 DLL_FUNCTIONS, 1 NEW_DLL_FUNCTIONS, 2 enginefuncs_t
    int idx;
    const char *name;       // display name
    const char *slot_name;  // without "pfn", as the stand-in engine records it
    int level;              // debug level
    bool has_result;
    std::string (*hook_value)(double);
    // Game slots: the call with known arguments through a table of the
    // slot's type; the call as sent (record notation) in *sent.
    std::string (*call)(const void *table, const char *name, std::string *sent);
};

inline std::vector<SlotCase> game_cases() {
    std::vector<SlotCase> v;
#define KV_GAME_FN(idx, slot, name, level, ret, params)                                                         \
    v.push_back({0, idx, #name, #slot + 3, level, !std::is_void_v<ret>, &hook_value_text<ret>,                        \
                 &GameCall<idx, &DLL_FUNCTIONS::slot>::call});
#include "sdk/game_funcs.def"
#define KV_NEWGAME_FN(idx, slot, name, level, ret, params)                                                      \
    v.push_back({1, idx, #name, #slot + 3, level, !std::is_void_v<ret>, &hook_value_text<ret>,                        \
                 &GameCall<idx, &NEW_DLL_FUNCTIONS::slot>::call});
#include "sdk/newgame_funcs.def"
    return v;
}

inline std::vector<SlotCase> engine_cases() {
    std::vector<SlotCase> v;
#define KV_ENGINE_FN(idx, slot, name, level, ret, params)                                                       \
    v.push_back({2, idx, #name, #slot + 3, level,                                                              \
                 !std::is_void_v<slot_result<decltype(enginefuncs_t::slot)>::type>,                            \
                 &hook_value_text<slot_result<decltype(enginefuncs_t::slot)>::type>, nullptr});
#include "sdk/engine_funcs.def"
    return v;
}

inline std::string case_name(const SlotCase &c) { return c.name; }
inline void PrintTo(const SlotCase &c, std::ostream *os) { *os << c.name; }

}  // namespace kvtest

#endif
