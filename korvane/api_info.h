// The information rows of the three routed interfaces: for every slot its
// trace flag, debug level and display name. The host reads a row by member;
// the trace plug-in, which builds its own copy of this unit, walks a table
// as an array up to the END row and sets the trace flags.
#ifndef KORVANE_API_INFO_H
#define KORVANE_API_INFO_H

#include <cstddef>

#include "sdk/sdk_tables.h"
#include "types_korv.h"

typedef struct api_info_s {
    mBOOL trace;       // set only in the trace plug-in's copy
    int loglevel;      // debug level of the slot's lines: the lower, the rarer the call
    const char *name;  // display name; null only in the END row
} api_info_t;

// One member per slot, named like the slot, then END. Nothing sits between
// the members, so a table is also an array of api_info_t.
typedef struct {
#define KV_GAME_FN(idx, slot, name, level, ret, params) api_info_t slot;
#include "sdk/game_funcs.def"
    api_info_t END;
} dllapi_info_t;

typedef struct {
#define KV_NEWGAME_FN(idx, slot, name, level, ret, params) api_info_t slot;
#include "sdk/newgame_funcs.def"
    api_info_t END;
} newapi_info_t;

typedef struct {
#define KV_ENGINE_FN(idx, slot, name, level, ret, params) api_info_t slot;
#include "sdk/engine_funcs.def"
    api_info_t END;
} engine_info_t;

#define KV_CHECK_ROW(table, idx, slot) \
    static_assert(offsetof(table, slot) == (idx) * sizeof(api_info_t), #table "." #slot " position");
#define KV_GAME_FN(idx, slot, name, level, ret, params) KV_CHECK_ROW(dllapi_info_t, idx, slot)
#include "sdk/game_funcs.def"
#define KV_NEWGAME_FN(idx, slot, name, level, ret, params) KV_CHECK_ROW(newapi_info_t, idx, slot)
#include "sdk/newgame_funcs.def"
#define KV_ENGINE_FN(idx, slot, name, level, ret, params) KV_CHECK_ROW(engine_info_t, idx, slot)
#include "sdk/engine_funcs.def"
#undef KV_CHECK_ROW

static_assert(offsetof(dllapi_info_t, END) == 50 * sizeof(api_info_t), "dllapi_info_t: 50 rows, then END");
static_assert(offsetof(newapi_info_t, END) == 3 * sizeof(api_info_t), "newapi_info_t: 3 rows, then END");
static_assert(offsetof(engine_info_t, END) == 141 * sizeof(api_info_t), "engine_info_t: 141 rows, then END");
static_assert(sizeof(dllapi_info_t) == 51 * sizeof(api_info_t), "dllapi_info_t ends with END");
static_assert(sizeof(newapi_info_t) == 4 * sizeof(api_info_t), "newapi_info_t ends with END");
static_assert(sizeof(engine_info_t) == 142 * sizeof(api_info_t), "engine_info_t ends with END");

extern dllapi_info_t dllapi_info;
extern newapi_info_t newapi_info;
extern engine_info_t engine_info;

// A table as an array of rows, ending at the row whose name is null.
inline api_info_t *api_rows(dllapi_info_t &t) { return reinterpret_cast<api_info_t *>(&t); }
inline api_info_t *api_rows(newapi_info_t &t) { return reinterpret_cast<api_info_t *>(&t); }
inline api_info_t *api_rows(engine_info_t &t) { return reinterpret_cast<api_info_t *>(&t); }

#endif
