// The control block of the hooking test plug-ins (hooks_a, hooks_b,
// hooks_c): for every hook what it reports and returns and what it does, and
// where it tells what it saw. A test in the host's process reaches it
// through the plug-in's export kv_fixture_control.
#ifndef KVTEST_HOOK_CONTROL_H
#define KVTEST_HOOK_CONTROL_H

namespace kvtest {

enum { KV_PRE = 0, KV_POST = 1 };

struct HookControl {
    int code;           // the KORV_RES it reports; MRES_UNSET (0) reports nothing
    double ret;         // its return value, converted to the slot's result type
    int nested;         // after setting its code, call FixtureControl::nested
    const char *write;  // copied into every writable text argument
    int scribble;       // set every vector argument (its own copy) to (-1 -1 -1)
    int calls;          // how often it ran
};

struct FixtureControl {
    const char *tag;  // "A", "B" or "C"
    HookControl dll[2][50];
    HookControl newdll[2][3];
    HookControl engine[2][141];
    // Each hook, when set, reports what it saw in one line:
    // "<tag>:<name>[_Post](<args>) prev=<n> status=<n> orig=<v> over=<v>",
    // a value being "null", "set" (a pointer in a call without a result) or
    // the pointed-at value in result_text form.
    void (*observe)(const char *line);
    void (*nested)(void);
};

typedef FixtureControl *(*KV_FIXTURE_CONTROL_FN)(void);

}  // namespace kvtest

#endif
