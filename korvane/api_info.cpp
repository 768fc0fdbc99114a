// The information rows, in slot order, from the interfaces' row lists.
#include "api_info.h"

#define KV_ROW(idx, slot, name, level, ret, params) {mFALSE, level, #name},

dllapi_info_t dllapi_info = {
#define KV_GAME_FN KV_ROW
#include "sdk/game_funcs.def"
    {mFALSE, 0, nullptr},
};

newapi_info_t newapi_info = {
#define KV_NEWGAME_FN KV_ROW
#include "sdk/newgame_funcs.def"
    {mFALSE, 0, nullptr},
};

engine_info_t engine_info = {
#define KV_ENGINE_FN KV_ROW
#include "sdk/engine_funcs.def"
    {mFALSE, 0, nullptr},
};

#undef KV_ROW
