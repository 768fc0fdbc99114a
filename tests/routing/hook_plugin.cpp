// A hooking test plug-in: a pre and a post hook for every slot of the three
// tables, each doing what its entry of the control block says and telling
// what it saw of the call. Built three times (hooks_a, hooks_b, hooks_c), so
// that one process can run three of them side by side.
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <type_traits>

#include "hook_control.h"
#include "korv_api.h"
#include "osdep.h"
#include "record_text.h"

using kvtest::FixtureControl;
using kvtest::HookControl;

namespace {

enginefuncs_t engfuncs;
// Set by Korv_Attach and dereferenced without a check by observe() and report(), so the plug-in
// has to be attached before one of its hooks runs.
korv_globals_t *gpKorvGlobals = nullptr;
// Starts with null observe and nested, so hooks stay silent and call nothing further until a test
// sets these pointers.
FixtureControl control = {KV_FIXTURE_TAG, {}, {}, {}, nullptr, nullptr};

plugin_info_t Plugin_info = {KORV_INTERFACE_VERSION, "hooks_" KV_FIXTURE_TAG, "1.0", "2001/02/04", "tests", "none",
                             "HOOKS" KV_FIXTURE_TAG, PT_ANYTIME, PT_ANYPAUSE};

// The unnamed first parameter is there for overload resolution alone: the table type picks the
// dll, newdll or engine array. Hook::call passes a null pointer of that type, which is not
// dereferenced.
HookControl &control_of(DLL_FUNCTIONS *, int phase, int idx) { return control.dll[phase][idx]; }
HookControl &control_of(NEW_DLL_FUNCTIONS *, int phase, int idx) { return control.newdll[phase][idx]; }
HookControl &control_of(enginefuncs_t *, int phase, int idx) { return control.engine[phase][idx]; }

// Turns the control block's double into the slot's own result type. A value of 1000 becomes the
// pointer 0x3e8 for a pointer slot, the integer 1000 for an int slot and 1000.0 for a float slot.
template <typename R>
R as_result(double v) {
    if constexpr (std::is_pointer_v<R>)
        return reinterpret_cast<R>(static_cast<uintptr_t>(v));
    else if constexpr (std::is_integral_v<R>)
        // Through a wide integer: a double beyond R's range (3036 for a
        // char) would be undefined converted directly.
        return static_cast<R>(static_cast<long long>(v));
    else
        return static_cast<R>(v);
}

// What a hook sees through one of the two pointers of the shared record.
template <typename R>
std::string seen(void *p) {
    if (!p)
        return "null";
    if constexpr (std::is_void_v<R>)
        return "set";
    else
        return kvtest::result_text(*static_cast<R *>(p));
}

// Takes the call text by value because it strips the last character. R is the slot's result type
// and decides how orig_ret and override_ret are read, so it must match what the host points them
// at.
template <typename R>
void observe(std::string call) {
    if (!control.observe)
        return;
    call.pop_back();  // the line break
    char tail[96];
    snprintf(tail, sizeof(tail), " prev=%d status=%d ", (int)gpKorvGlobals->prev_mres, (int)gpKorvGlobals->status);
    std::string line = std::string(control.tag) + ":" + call + tail + "orig=" + seen<R>(gpKorvGlobals->orig_ret) +
                       " over=" + seen<R>(gpKorvGlobals->override_ret);
    control.observe(line.c_str());
}

// Chosen by the argument's exact type. A Vector is overwritten in the hook's own parameter, so the
// caller's stays as it was, while text goes through the pointer into the caller's buffer. Const
// char * arguments match neither branch and are left alone.
template <typename T>
void act_on(const HookControl &c, T &arg) {
    if constexpr (std::is_same_v<T, Vector>) {
        if (c.scribble)
            arg = Vector{-1, -1, -1};
    } else if constexpr (std::is_same_v<T, char *>) {
        if (c.write && arg)
            strcpy(arg, c.write);
    }
}

// The end of every hook: its code, then what it does while its code is set.
void report(const HookControl &c) {
    // The code goes into the shared record before the nested call, so a test can check that an
    // inner routed call leaves it in place.
    gpKorvGlobals->mres = static_cast<KORV_RES>(c.code);
    if (c.nested && control.nested)
        control.nested();
}

template <int Phase, int Idx, auto Slot>
struct Hook;

// Takes the table type, result and parameter list apart from the member pointer, so the generated
// call() has exactly the signature the slot needs. Each phase and index yields a separate function
// with its own name and control entry.
template <int Phase, int Idx, typename Table, typename R, typename... A, R (*Table::*Slot)(A...)>
struct Hook<Phase, Idx, Slot> {
    static const char *name;
    static R call(A... args) {
        HookControl &c = control_of((Table *)nullptr, Phase, Idx);
        c.calls++;
        // Observed before act_on changes anything, so the line shows the arguments as the host
        // passed them. For the same reason it shows the record before report() writes this hook's
        // code.
        observe<R>(kvtest::call_text(name, args...));
        (act_on(c, args), ...);
        report(c);
        if constexpr (!std::is_void_v<R>)
            return as_result<R>(c.ret);
    }
};
template <int Phase, int Idx, typename Table, typename R, typename... A, R (*Table::*Slot)(A...)>
const char *Hook<Phase, Idx, Slot>::name = nullptr;

// The hooks of the three slots with a format see the host's text through
// their own variable arguments.
template <typename F>
struct text_slot;
template <typename F>
struct text_slot<void (*)(F, char *, ...)> {
    using first_t = F;
};

// A C variadic function can't be generated from a parameter pack as Hook does it, so these slots
// get a hook of their own that differs only in the type of the first parameter.
template <int Phase, int Idx, typename F>
struct TextHook {
    static const char *name;
    static void call(F first, char *fmt, ...) {
        HookControl &c = control.engine[Phase][Idx];
        c.calls++;
        char text[4096];
        va_list ap;
        va_start(ap, fmt);
        vsnprintf(text, sizeof(text), fmt ? fmt : "", ap);
        va_end(ap);
        // Passes both the format and the expanded text, so a test can tell whether the host handed
        // on the caller's format or text it had already formatted. The slot has no result, hence
        // void.
        observe<void>(kvtest::call_text(name, first, (const char *)fmt, (const char *)text));
        report(c);
    }
};
template <int Phase, int Idx, typename F>
const char *TextHook<Phase, Idx, F>::name = nullptr;

template <typename F>
struct is_c_variadic : std::false_type {};
template <typename R, typename... A>
struct is_c_variadic<R (*)(A..., ...)> : std::true_type {};

// Owns the text that every Hook::name and TextHook::name points into, so it has to live as long as
// the hooks. Indexed by phase, then table (0 game, 1 new game, 2 engine), then slot; 141 is the
// size of the largest table.
std::string hook_names[2][3][141];

// Gives the slot the address of its hook and the hook its display name, with "_Post" added in the
// post phase. The name pointer is taken again after each assignment, because assigning to the
// string may move its text.
template <int Phase, int Idx, auto Slot, typename Fn>
void fill_slot(Fn &slot, int table, const char *name) {
    std::string &n = hook_names[Phase][table][Idx];
    n = std::string(name) + (Phase == kvtest::KV_POST ? "_Post" : "");
    if constexpr (is_c_variadic<Fn>::value) {
        using H = TextHook<Phase, Idx, typename text_slot<Fn>::first_t>;
        H::name = n.c_str();
        slot = &H::call;
    } else {
        using H = Hook<Phase, Idx, Slot>;
        H::name = n.c_str();
        slot = &H::call;
    }
}

// The included list expands the macro once per slot, so table and list stay in step. Slots that
// the list doesn't name remain null from the empty initialiser.
template <int Phase>
DLL_FUNCTIONS dll_table() {
    DLL_FUNCTIONS t = {};
#define KV_GAME_FN(idx, slot, name, level, ret, params) fill_slot<Phase, idx, &DLL_FUNCTIONS::slot>(t.slot, 0, #name);
#include "sdk/game_funcs.def"
    return t;
}

template <int Phase>
NEW_DLL_FUNCTIONS newdll_table() {
    NEW_DLL_FUNCTIONS t = {};
#define KV_NEWGAME_FN(idx, slot, name, level, ret, params) \
    fill_slot<Phase, idx, &NEW_DLL_FUNCTIONS::slot>(t.slot, 1, #name);
#include "sdk/newgame_funcs.def"
    return t;
}

template <int Phase>
enginefuncs_t engine_table() {
    enginefuncs_t t = {};
#define KV_ENGINE_FN(idx, slot, name, level, ret, params) \
    fill_slot<Phase, idx, &enginefuncs_t::slot>(t.slot, 2, #name);
#include "sdk/engine_funcs.def"
    return t;
}

// The handshake shared by all six getters. A null table gives 0; a different version gives 0 and
// leaves ours in *version, so the caller learns what was expected; a match fills the table and
// gives 1.
template <typename Table>
int give(Table *out, int *version, int ours, Table (*make)()) {
    if (!out)
        return 0;
    if (*version != ours) {
        *version = ours;
        return 0;
    }
    *out = make();
    return 1;
}

int GetEntityAPI2(DLL_FUNCTIONS *t, int *v) { return give(t, v, ENTITY_API_VERSION, dll_table<kvtest::KV_PRE>); }
int GetEntityAPI2_Post(DLL_FUNCTIONS *t, int *v) { return give(t, v, ENTITY_API_VERSION, dll_table<kvtest::KV_POST>); }
int GetNewDLLFunctions(NEW_DLL_FUNCTIONS *t, int *v) { return give(t, v, NEWAPI_VERSION, newdll_table<kvtest::KV_PRE>); }
int GetNewDLLFunctions_Post(NEW_DLL_FUNCTIONS *t, int *v) {
    return give(t, v, NEWAPI_VERSION, newdll_table<kvtest::KV_POST>);
}
int GetEngineFunctions(enginefuncs_t *t, int *v) { return give(t, v, ENGINE_API_VERSION, engine_table<kvtest::KV_PRE>); }
int GetEngineFunctions_Post(enginefuncs_t *t, int *v) {
    return give(t, v, ENGINE_API_VERSION, engine_table<kvtest::KV_POST>);
}

}  // namespace

KV_EXPORT void KV_WINAPI GiveFnptrsToDll(enginefuncs_t *pengfuncsFromEngine, globalvars_t *) {
    engfuncs = *pengfuncsFromEngine;
}

KV_EXPORT int Korv_Query(const char *, plugin_info_t **pPlugInfo) {
    *pPlugInfo = &Plugin_info;
    return 1;
}

// Offers all six getters and keeps the address of the host's shared record, through which the
// hooks read the state of a call and report their code.
KV_EXPORT int Korv_Attach(PLUG_LOADTIME, KORV_FUNCTIONS *pFunctionTable, korv_globals_t *pMGlobals) {
    gpKorvGlobals = pMGlobals;
    pFunctionTable->pfnGetEntityAPI2 = GetEntityAPI2;
    pFunctionTable->pfnGetEntityAPI2_Post = GetEntityAPI2_Post;
    pFunctionTable->pfnGetNewDLLFunctions = GetNewDLLFunctions;
    pFunctionTable->pfnGetNewDLLFunctions_Post = GetNewDLLFunctions_Post;
    pFunctionTable->pfnGetEngineFunctions = GetEngineFunctions;
    pFunctionTable->pfnGetEngineFunctions_Post = GetEngineFunctions_Post;
    return 1;
}

KV_EXPORT int Korv_Detach(PLUG_LOADTIME, PL_UNLOAD_REASON) { return 1; }

// Hands out the live block, not a copy: what a test writes there counts from the next hook call
// on.
KV_EXPORT FixtureControl *kv_fixture_control(void) { return &control; }
