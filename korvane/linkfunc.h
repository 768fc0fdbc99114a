// The host's exported entity functions: one per name of the entity export
// list, each passing the engine's call on to the function of the same name in
// the game library or, for the plug-in entity, in the plug-in that serves it.
#ifndef KORVANE_LINKFUNC_H
#define KORVANE_LINKFUNC_H

#include "mplugin.h"
#include "osdep.h"
#include "sdk/sdk_types.h"

#define ENTITY_EXPORTS 379  // names in entity_exports.def

// The plug-in whose description, file or name begins with this serves the
// plug-in entity.
#define PLUGIN_ENTITY_PREFIX "adminmod"

// One game entity export's own state: unresolved (both zero), linked
// (pfnEntity set) or missing (missing set); linked and missing are final,
// since the game library is never closed.
typedef struct {
    const char *entStr;  // the export's name
    ENTITY_FN pfnEntity;
    int missing;
} game_entity_t;

// The plug-in entity export's state. A plug-in's library can be closed
// under a link, so the link also holds the record and the library it was
// found in, and the count of plug-in libraries given up when it was last
// known good.
typedef struct {
    const char *entStr;
    ENTITY_FN pfnEntity;
    int missing;
    MPlugin *plugin;
    DLHANDLE handle;
    unsigned long closes;
} plugin_entity_t;

// The forwarding of every export of each kind.
void forward_game_entity(game_entity_t *ent, entvars_t *pev);
void forward_plugin_entity(plugin_entity_t *ent, entvars_t *pev);
// The game's interface factory: its result, or null when the game has none.
void *forward_game_factory(game_entity_t *ent, const char *pName, int *pReturnCode);

// The exports themselves. Nothing in the host calls them; the engine binds
// them by name.
#define KV_GAME_ENTITY(name) KV_EXPORT void name(entvars_t *pev);
#define KV_PLUGIN_ENTITY(name) KV_EXPORT void name(entvars_t *pev);
#define KV_GAME_FACTORY(name) KV_EXPORT void *name(const char *pName, int *pReturnCode);
#include "entity_exports.def"

#endif
