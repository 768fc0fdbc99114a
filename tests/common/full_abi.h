// The interface as a game library or plug-in built with the game SDK of a
// current engine sees it, declared here apart from korvane/sdk so that the
// tests check the host's declarations against it: the engine's table has
// 159 slots, NEW_DLL_FUNCTIONS 5, and the game's vector class has a copy
// constructor of its own. Only the slots the tests call are typed.
#ifndef KVTEST_FULL_ABI_H
#define KVTEST_FULL_ABI_H

#include <cstddef>

namespace fullabi {

using slot_t = void (*)(void);

constexpr int kEngineSlots = 159;
constexpr int kNewSlots = 5;

struct EngineTable {
    slot_t slot[kEngineSlots];
};
struct NewTable {
    slot_t slot[kNewSlots];
};

// The game's vector: written-out constructors, as the SDK's class has them.
class Vector {
public:
    float x, y, z;
    Vector() : x(0), y(0), z(0) {}
    Vector(float X, float Y, float Z) : x(X), y(Y), z(Z) {}
    Vector(const Vector &v) : x(v.x), y(v.y), z(v.z) {}
    Vector &operator=(const Vector &v) {
        x = v.x, y = v.y, z = v.z;
        return *this;
    }
};

struct edict_s;
struct globalvars_s;

// The engine's entry into a game library or plug-in, over any declaration
// of its two records. The SDK declares it WINAPI on Windows (stdcall: the
// callee takes its two arguments off the stack) and with the default
// convention elsewhere; the build names that convention KVT_ENTRY_CALL.
template <typename Engine, typename Globals>
using GiveFnptrsToDll_t = void(KVT_ENTRY_CALL *)(Engine *pengfuncsFromEngine, Globals *pGlobals);

// Engine slots. The engine's integers are 32 bits on every architecture.
constexpr int kRandomLong = 90, kGetPlayerAuthId = 143, kQueryClientCvarValue2 = 156;
typedef int (*RandomLong_t)(int lLow, int lHigh);
typedef const char *(*GetPlayerAuthId_t)(edict_s *e);
typedef void (*QueryClientCvarValue2_t)(const edict_s *player, const char *cvarName, int requestID);

// DLL_FUNCTIONS slot 40.
constexpr int kCreateBaseline = 40;
typedef void (*CreateBaseline_t)(int player, int eindex, void *baseline, edict_s *entity, int playermodelindex,
                                 Vector player_mins, Vector player_maxs);

// NEW_DLL_FUNCTIONS slots 3 and 4.
constexpr int kCvarValue = 3, kCvarValue2 = 4;
typedef void (*CvarValue_t)(const edict_s *pEnt, const char *value);
typedef void (*CvarValue2_t)(const edict_s *pEnt, int requestID, const char *cvarName, const char *value);

// A function into an untyped slot and back.
template <typename F>
slot_t to_slot(F f) {
    return reinterpret_cast<slot_t>(f);
}
template <typename F>
F from_slot(slot_t s) {
    return reinterpret_cast<F>(s);
}

}  // namespace fullabi

#endif
