// Records and small types of the engine's server interface, declared by us to
// the engine's binary layout: real engines and game libraries are handed these.
#ifndef KORVANE_SDK_TYPES_H
#define KORVANE_SDK_TYPES_H

#include <cstddef>
#include <cstdio>
#include <type_traits>

typedef unsigned char byte;
typedef int qboolean;
typedef int string_t;          // offset into the engine's string table
typedef unsigned int CRC32_t;  // 32 bits on every architecture, as the engine's

#ifndef TRUE
#define TRUE 1
#define FALSE 0
#endif

// Three floats. The game libraries' vector class has a copy constructor of
// its own, which makes the C++ ABI pass it by value as a hidden pointer to a
// copy (i386 and x86_64 alike); the engine, written in C, passes a pointer
// to three floats in its place (CreateBaseline). Ours has one too, so that a
// vector we pass or receive by value travels the same way, and each callee
// still gets a copy of its own.
struct Vector {
    float x, y, z;

    Vector() = default;
    Vector(float X, float Y, float Z) : x(X), y(Y), z(Z) {}
    Vector(const Vector &v) : x(v.x), y(v.y), z(v.z) {}
    Vector &operator=(const Vector &) = default;
};
typedef Vector vec3_t;

struct edict_s;
typedef struct edict_s edict_t;

// Records the interface passes only by pointer; their contents are the engine's.
struct SAVERESTOREDATA;
struct TYPEDESCRIPTION;
struct customization_t;
struct playermove_s;
struct clientdata_s;
struct entity_state_s;
struct weapon_data_s;
struct usercmd_s;
struct netadr_s;
struct delta_s;

typedef void (*REG_CMD_FN)(void);
typedef void (*DELTA_ENCODER_FN)(delta_s *pFields, const unsigned char *from, const unsigned char *to);

typedef enum {
    at_notice = 0,
    at_console,     // 1: always shown on the console
    at_aiconsole,
    at_warning,
    at_error,       // 4
    at_logged,      // 5: written to the server log
} ALERT_TYPE;

typedef enum {
    print_console = 0,
    print_center,
    print_chat,
} PRINT_TYPE;

typedef enum {
    force_exactfile = 0,
    force_model_samebounds,
    force_model_specifybounds,
    force_model_specifybounds_if_avail,
} FORCE_TYPE;

#define FCVAR_EXTDLL (1 << 3)  // variable defined by an external library

typedef struct cvar_s {
    char *name;
    char *string;
    int flags;
    float value;
    struct cvar_s *next;
} cvar_t;

typedef struct KeyValueData_s {
    char *szClassName;
    char *szKeyName;
    char *szValue;
    int fHandled;
} KeyValueData;

typedef struct {
    int fAllSolid;
    int fStartSolid;
    int fInOpen;
    int fInWater;
    float flFraction;
    vec3_t vecEndPos;
    float flPlaneDist;
    vec3_t vecPlaneNormal;
    edict_t *pHit;
    int iHitgroup;
} TraceResult;

typedef struct link_s {
    struct link_s *prev, *next;
} link_t;

typedef struct entvars_s {
    string_t classname;
    string_t globalname;
    vec3_t origin;
    vec3_t oldorigin;
    vec3_t velocity;
    vec3_t basevelocity;
    vec3_t clbasevelocity;
    vec3_t movedir;
    vec3_t angles;
    vec3_t avelocity;
    vec3_t punchangle;
    vec3_t v_angle;
    vec3_t endpos;
    vec3_t startpos;
    float impacttime;
    float starttime;
    int fixangle;
    float idealpitch;
    float pitch_speed;
    float ideal_yaw;
    float yaw_speed;
    int modelindex;
    string_t model;
    int viewmodel;
    int weaponmodel;
    vec3_t absmin;
    vec3_t absmax;
    vec3_t mins;
    vec3_t maxs;
    vec3_t size;
    float ltime;
    float nextthink;
    int movetype;
    int solid;
    int skin;
    int body;
    int effects;
    float gravity;
    float friction;
    int light_level;
    int sequence;
    int gaitsequence;
    float frame;
    float animtime;
    float framerate;
    byte controller[4];
    byte blending[2];
    float scale;
    int rendermode;
    float renderamt;
    vec3_t rendercolor;
    int renderfx;
    float health;
    float frags;
    int weapons;
    float takedamage;
    int deadflag;
    vec3_t view_ofs;
    int button;
    int impulse;
    edict_t *chain;
    edict_t *dmg_inflictor;
    edict_t *enemy;
    edict_t *aiment;
    edict_t *owner;
    edict_t *groundentity;
    int spawnflags;
    int flags;
    int colormap;
    int team;
    float max_health;
    float teleport_time;
    float armortype;
    float armorvalue;
    int waterlevel;
    int watertype;
    string_t target;
    string_t targetname;
    string_t netname;
    string_t message;
    float dmg_take;
    float dmg_save;
    float dmg;
    float dmgtime;
    string_t noise;
    string_t noise1;
    string_t noise2;
    string_t noise3;
    float speed;
    float air_finished;
    float pain_finished;
    float radsuit_finished;
    edict_t *pContainingEntity;
    int playerclass;
    float maxspeed;
    float fov;
    int weaponanim;
    int pushmsec;
    int bInDuck;
    int flTimeStepSound;
    int flSwimTime;
    int flDuckTime;
    int iStepLeft;
    float flFallVelocity;
    int gamestate;
    int oldbuttons;
    int groupinfo;
    int iuser1, iuser2, iuser3, iuser4;
    float fuser1, fuser2, fuser3, fuser4;
    vec3_t vuser1, vuser2, vuser3, vuser4;
    edict_t *euser1, *euser2, *euser3, *euser4;
} entvars_t;

#define MAX_ENT_LEAFS 48

struct edict_s {
    qboolean free;
    int serialnumber;
    link_t area;
    int headnode;
    int num_leafs;
    short leafnums[MAX_ENT_LEAFS];
    float freetime;
    void *pvPrivateData;
    entvars_t v;
};

typedef struct globalvars_s {
    float time;
    float frametime;
    float force_retouch;
    string_t mapname;
    string_t startspot;
    float deathmatch;
    float coop;
    float teamplay;
    float serverflags;
    float found_secrets;
    vec3_t v_forward;
    vec3_t v_up;
    vec3_t v_right;
    float trace_allsolid;
    float trace_startsolid;
    float trace_fraction;
    vec3_t trace_endpos;
    vec3_t trace_plane_normal;
    float trace_plane_dist;
    edict_t *trace_ent;
    float trace_inopen;
    float trace_inwater;
    int trace_hitgroup;
    int trace_flags;
    int msg_entity;
    int cdAudioTrack;
    int maxClients;
    int maxEntities;
    const char *pStringBase;
    void *pSaveData;
    vec3_t vecLandmarkOffset;
} globalvars_t;

// Entity function exported by a game library: takes the entity's variables.
typedef void (*ENTITY_FN)(entvars_t *);

// The interface factory a game library exports as CreateInterface: the
// interface's name, and where to write whether it was found.
typedef void *(*CREATEINTERFACE_FN)(const char *pName, int *pReturnCode);

// Layout checks against the engine's records, on both builds we ship.
static_assert(sizeof(Vector) == 12, "vector is three packed floats");
static_assert(!std::is_trivially_copy_constructible_v<Vector>, "a vector goes by value as a hidden pointer");
static_assert(sizeof(CRC32_t) == 4, "CRC32_t is 32 bits");
#if defined(__i386__) || defined(_M_IX86)
static_assert(sizeof(entvars_t) == 676, "entvars_t layout");
static_assert(sizeof(edict_t) == 804, "edict_t layout");
static_assert(sizeof(globalvars_t) == 172, "globalvars_t layout");
static_assert(sizeof(cvar_t) == 20, "cvar_t layout");
static_assert(sizeof(KeyValueData) == 16, "KeyValueData layout");
static_assert(sizeof(TraceResult) == 56, "TraceResult layout");
static_assert(offsetof(entvars_t, netname) == 464, "entvars_t.netname");
static_assert(offsetof(entvars_t, pContainingEntity) == 520, "entvars_t.pContainingEntity");
static_assert(offsetof(edict_t, v) == 128, "edict_t.v");
static_assert(offsetof(globalvars_t, pStringBase) == 152, "globalvars_t.pStringBase");
#elif defined(__x86_64__) || defined(_M_X64)
static_assert(sizeof(entvars_t) == 720, "entvars_t layout");
static_assert(sizeof(edict_t) == 864, "edict_t layout");
static_assert(sizeof(globalvars_t) == 192, "globalvars_t layout");
static_assert(sizeof(cvar_t) == 32, "cvar_t layout");
static_assert(sizeof(KeyValueData) == 32, "KeyValueData layout");
static_assert(sizeof(TraceResult) == 64, "TraceResult layout");
static_assert(offsetof(edict_t, v) == 144, "edict_t.v");
static_assert(offsetof(globalvars_t, pStringBase) == 160, "globalvars_t.pStringBase");
#endif
static_assert(offsetof(entvars_t, classname) == 0, "entvars_t.classname");
static_assert(offsetof(cvar_t, value) == 2 * sizeof(char *) + sizeof(int), "cvar_t.value");

#endif
