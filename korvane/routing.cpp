// The steps of a routed call that all slots share: the hooks' lines, the
// count by which a slot is seen to be called again and again, and the change
// of the list that every slot must see.
#include "routing.h"

#include <cstring>

void hooks_changed() {
    hook_generation++;
    memset(quiet_tables, 0, sizeof quiet_tables);
}

namespace routing {

unsigned routed_calls;

static const char *suffix_of(int ph) { return ph == PRE ? "" : "_Post"; }

void line_calling(const api_info_t &row, int i, int ph) {
    korv_debug_line(row.loglevel, "Calling %s:%s%s()", Plugins->plist[i].file, row.name, suffix_of(ph));
}

void line_unset(const api_info_t &row, int i, int ph) {
    KORV_ERROR("Plugin didn't set korv_result: %s:%s%s()", Plugins->plist[i].file, row.name, suffix_of(ph));
}

}  // namespace routing
