// The entity exports: the engine calls an entity function by its name in the
// library it loaded as the game library, which is this host; each export
// finds the real function on its first call and forwards to it from then on.
// No plug-in hook sees these calls, and the entity is passed on untouched.
#include "linkfunc.h"

#include "game_support.h"
#include "log_korv.h"
#include "mlist.h"
#include "plugin_calls.h"

namespace {

constexpr int count_rows() {
    int n = 0;
#define KV_GAME_ENTITY(name) ++n;
#define KV_PLUGIN_ENTITY(name) ++n;
#include "entity_exports.def"
    return n;
}
static_assert(count_rows() == ENTITY_EXPORTS, "the entity export list holds 379 names");

constexpr bool same_text(const char *a, const char *b) {
    while (*a && *a == *b)
        ++a, ++b;
    return *a == *b;
}

// The first row, and only it, is the plug-in entity.
constexpr bool plugin_entity_first() {
    int row = 0, plugin_row = 0, plugin_rows = 0;
    const char *plugin_name = "";
#define KV_GAME_ENTITY(name) ++row;
#define KV_PLUGIN_ENTITY(name) \
    ++row;                     \
    ++plugin_rows;             \
    plugin_row = row;          \
    plugin_name = #name;
#include "entity_exports.def"
    return plugin_rows == 1 && plugin_row == 1 && same_text(plugin_name, "adminmod_timer");
}
static_assert(plugin_entity_first(), "the plug-in entity is the one first row of the list");

// Whether the link still reaches a function of a library that its record
// holds open. The common case costs one comparison: no plug-in library has
// been given up since the link was last known good. After that the link
// holds only if its record still has the same library open and that library
// still gives the same address, which also catches a library opened again
// under its old handle. A library given up while a call into plug-in code
// runs stays mapped until that call returns, but its plug-in has detached:
// its record no longer holds it, so the link is lost as after a close.
bool plugin_link_open(plugin_entity_t *ent) {
    unsigned long closes = korv_libraries_given_up();
    if (ent->closes == closes)
        return true;
    MPlugin *p = ent->plugin;
    if (p->status == PL_EMPTY || !p->handle || p->handle != ent->handle)
        return false;
    if ((ENTITY_FN)os_dlsym(p->handle, ent->entStr) != ent->pfnEntity)
        return false;
    ent->closes = closes;
    return true;
}

// The plug-in entity's search: the one plug-in of the prefix, which must
// declare a start-up load and export the name. Every failure is final.
bool link_plugin_entity(plugin_entity_t *ent) {
    const char *name = ent->entStr;
    MPlugin *findp = Plugins ? Plugins->find_match(PLUGIN_ENTITY_PREFIX) : nullptr;
    if (!findp) {
        KORV_ERROR("Couldn't find loaded plugin '%s' for plugin entity '%s'", PLUGIN_ENTITY_PREFIX, name);
        ent->missing = 1;
        return false;
    }
    if (!findp->info || findp->info->loadable != PT_STARTUP) {
        KORV_ERROR("Can't link entity '%s' for plugin '%s'; loadable != startup: %s", name, PLUGIN_ENTITY_PREFIX,
                   findp->str_loadable(SL_SIMPLE));
        ent->missing = 1;
        return false;
    }
    KORV_DEBUG(9, "Looking up plugin entity '%s'", name);
    ent->pfnEntity = (ENTITY_FN)os_dlsym(findp->handle, name);
    if (!ent->pfnEntity) {
        KORV_ERROR("Couldn't find plugin entity '%s' in plugin DLL '%s'", name, findp->file ? findp->file : "");
        ent->missing = 1;
        return false;
    }
    ent->plugin = findp;
    ent->handle = findp->handle;
    ent->closes = korv_libraries_given_up();
    return true;
}

}  // namespace

// The game library's function of the export's name, looked up on the first
// call. False, with nothing to call, once it is known to be missing.
inline bool link_game_entity(game_entity_t *ent) {
    if (ent->missing)
        return false;
    if (!ent->pfnEntity) {
        KORV_DEBUG(9, "Looking up game entity '%s'", ent->entStr);
        ent->pfnEntity = (ENTITY_FN)os_dlsym(GameDLL.handle, ent->entStr);
        if (!ent->pfnEntity) {
            KORV_ERROR("Couldn't find game entity '%s' in game DLL '%s'", ent->entStr, GameDLL.name);
            ent->missing = 1;
            return false;
        }
    }
    KORV_DEBUG(8, "Linking game entity '%s'", ent->entStr);
    return true;
}

void forward_game_entity(game_entity_t *ent, entvars_t *pev) {
    if (link_game_entity(ent))
        ent->pfnEntity(pev);
}

// The engine may call the factory as a factory and use its result: without
// the game's function that result is null, and nothing is written through
// the return-code pointer. The link is kept as the entities' are and called
// by the factory's own type.
void *forward_game_factory(game_entity_t *ent, const char *pName, int *pReturnCode) {
    if (!link_game_entity(ent))
        return nullptr;
    auto factory = reinterpret_cast<CREATEINTERFACE_FN>(reinterpret_cast<void (*)(void)>(ent->pfnEntity));
    return factory(pName, pReturnCode);
}

// A link whose library has been closed is dropped without a call, and the
// plug-in is searched for once more, at once: a plug-in reloaded at a map
// change keeps its entity, while one that is gone is reported as on a first
// call and the export falls silent.
void forward_plugin_entity(plugin_entity_t *ent, entvars_t *pev) {
    if (ent->missing)
        return;
    if (ent->pfnEntity && !plugin_link_open(ent)) {
        KORV_DEBUG(3, "Plugin entity '%s' lost its plugin's library; searching again", ent->entStr);
        ent->pfnEntity = nullptr;
        ent->plugin = nullptr;
        ent->handle = nullptr;
    }
    if (!ent->pfnEntity && !link_plugin_entity(ent))
        return;
    KORV_DEBUG(8, "Linking plugin entity '%s'", ent->entStr);
    const PluginCall in_plugin;
    ent->pfnEntity(pev);
}

// Each export keeps its state to itself, constant-initialised, so a call
// costs no guard.
#define KV_GAME_ENTITY(name)                                  \
    KV_EXPORT void name(entvars_t *pev) {                     \
        static game_entity_t ent = {#name, nullptr, 0};       \
        forward_game_entity(&ent, pev);                       \
    }
#define KV_PLUGIN_ENTITY(name)                                          \
    KV_EXPORT void name(entvars_t *pev) {                               \
        static plugin_entity_t ent = {#name, nullptr, 0, nullptr, nullptr, 0}; \
        forward_plugin_entity(&ent, pev);                               \
    }
#define KV_GAME_FACTORY(name)                                           \
    KV_EXPORT void *name(const char *pName, int *pReturnCode) {         \
        static game_entity_t ent = {#name, nullptr, 0};                 \
        return forward_game_factory(&ent, pName, pReturnCode);          \
    }
#include "entity_exports.def"
