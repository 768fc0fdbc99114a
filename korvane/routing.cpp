// The steps of a routed call that all slots share: the whole call of a slot
// that a few hooks take part in, the walk of a phase (also one that a change
// of the list sends back to reading every record afresh, or whose hooks
// appeared during the real call), the hooks' lines, and the change of the
// list that every slot must see.
#include "routing.h"

#include <cstring>

void hooks_changed() {
    hook_generation++;
    memset(quiet_tables, 0, sizeof quiet_tables);
}

namespace routing {

static const char *suffix_of(int ph) { return ph == PRE ? "" : "_Post"; }

void line_calling(const api_info_t &row, int i, int ph) {
    korv_debug_line(row.loglevel, "Calling %s:%s%s()", Plugins->plist[i].file, row.name, suffix_of(ph));
}

void line_unset(const api_info_t &row, int i, int ph) {
    KORV_ERROR("Plugin didn't set korv_result: %s:%s%s()", Plugins->plist[i].file, row.name, suffix_of(ph));
}

// One phase: over the holders from their `first`-th table (from < 0), or
// afresh from record `from` on. The phase's state lives in registers while
// hooks run; only the copies the shared record points at, and the hook's
// result, need an address. orig_ret stays as it is for the whole phase.
// Inline in walk and in walk_call, whose whole call is then one body: a
// call of a slot that a few hooks take part in passes through no more
// frames than its own wrapper's and this one.
template <bool value_form>
KV_ROUTE_INLINE void walk_phase(CallState &c, const SlotDesc &s, int ph, const void *args, int from, int first) {
    if (from < 0) {
        c.prev_mres = MRES_UNSET;
        c.override_ret = c.dflt;
        if (s.holders->generation != hook_generation)
            s.read_holders();
    }

    korv_globals_t &pub = PublicKorvGlobals;
    const KORV_RES replacing = ph == PRE ? MRES_SUPERCEDE : MRES_OVERRIDE;
    KORV_RES mres = c.mres, status = c.status, prev_mres = c.prev_mres;
    Cell override_ret = c.override_ret;

    // One hook: pre hooks replace with MRES_SUPERCEDE, post hooks with
    // MRES_OVERRIDE.
    auto call_hook = [&](int i, any_fn hook) KV_ROUTE_INLINE_LAMBDA {
        take_over(c);
        c.met++;
        pub.mres = MRES_UNSET;
        pub.prev_mres = prev_mres;
        pub.status = status;
        if constexpr (value_form) {
            c.pub_orig_ret = c.orig_ret;
            pub.orig_ret = c.pub_orig_ret.bytes;
            if (status == replacing) {
                c.pub_override_ret = override_ret;
                pub.override_ret = c.pub_override_ret.bytes;
            }
        }

        if (KV_RARELY(korv_debug_open(c.row->loglevel)))
            line_calling(*c.row, i, ph);
        s.invoke(hook, args, &c.dllret);

        mres = pub.mres;
        take_result(*c.row, i, ph, mres, status, prev_mres);
        // Any other code drops the hook's return value.
        if constexpr (value_form) {
            if (mres == replacing)
                override_ret = c.pub_override_ret = c.dllret;
        }
    };

    if (from < 0) {
        const Holders &h = *s.holders;
        const uint64_t read_at = hook_generation;
        const int n = h.count[ph];
        for (int k = next_hook(h.table[ph], first, n, s.offset); k < n;
             k = next_hook(h.table[ph], k + 1, n, s.offset)) {
            // Read before the hook: a call from inside it may read the list
            // again into the same place.
            const int i = h.at[ph][k];
            call_hook(i, slot_at(h.table[ph][k], s.offset));
            if (hook_generation != read_at) {
                from = i + 1;
                break;
            }
        }
    }
    if (from >= 0) {
        for (int i = from; i < Plugins->endlist; i++) {
            if (any_fn hook = s.hook_of(Plugins->plist[i], ph))
                call_hook(i, hook);
        }
    }

    c.mres = mres;
    c.status = status;
    c.prev_mres = prev_mres;
    c.override_ret = override_ret;
}

template <bool value_form>
void walk(CallState &c, const SlotDesc &s, int ph, const void *args, int from) {
    walk_phase<value_form>(c, s, ph, args, from, 0);
}

template void walk<false>(CallState &c, const SlotDesc &s, int ph, const void *args, int from);
template void walk<true>(CallState &c, const SlotDesc &s, int ph, const void *args, int from);

template <bool value_form>
void walk_call(const SlotDesc &s, const api_info_t &row, const void *args, const void *real_slot, Cell dflt,
               Cell *ret, int first) {
    // Once everything the call did is over: the slot was the last one that
    // walked holders, with the hooks it met.
    const PluginCall in_plugins;
    CallState c;
    struct Last {
        const SlotDesc &s;
        const CallState &c;
        ~Last() {
            *s.met = (unsigned char)(c.met < 255 ? c.met : 255);
            last_hooked_slot = s.met;
        }
    } const last{s, c};
    c.row = &row;
    c.taken = false;
    c.met = 0;
    c.mres = c.status = MRES_UNSET;
    c.dflt = c.orig_ret = c.dllret = dflt;
    walk_phase<value_form>(c, s, PRE, args, -1, first);

    // Between the phases: the real function, unless a pre hook superseded
    // it.
    if (c.status == MRES_SUPERCEDE) {
        KORV_DEBUG(row.loglevel, "Skipped (supercede) %s:%s()", s.real_name(), row.name);
        if (value_form) {
            c.orig_ret = c.pub_orig_ret = c.override_ret;
            PublicKorvGlobals.orig_ret = c.pub_orig_ret.bytes;
        }
    } else if (!real_slot) {
        KORV_DEBUG(row.loglevel, "No api table defined for api call: %s:%s", s.real_name(), row.name);
    } else {
        any_fn real;
        memcpy(&real, real_slot, sizeof real);
        if (KV_RARELY(!real)) {
            KORV_ERROR("Couldn't find api call: %s:%s", s.real_name(), row.name);
            // The post hooks start as if no pre hook had reported anything.
            c.status = MRES_UNSET;
        } else {
            KORV_DEBUG(row.loglevel, "Calling %s:%s()", s.real_name(), row.name);
            s.invoke(real, args, &c.dllret);
            c.orig_ret = c.dllret;
        }
    }

    walk_phase<value_form>(c, s, POST, args, -1, 0);
    give_back(c);
    if (!value_form)
        return;
    // A post hook's MRES_SUPERCEDE lifts status above MRES_OVERRIDE, and
    // with it the call returns the real result.
    if (c.status == MRES_OVERRIDE) {
        KORV_DEBUG(row.loglevel, "Returning (override) %s()", row.name);
        *ret = c.override_ret;
    } else {
        *ret = c.orig_ret;
    }
}

template void walk_call<false>(const SlotDesc &s, const api_info_t &row, const void *args, const void *real_slot,
                               Cell dflt, Cell *ret, int first);
template void walk_call<true>(const SlotDesc &s, const api_info_t &row, const void *args, const void *real_slot,
                              Cell dflt, Cell *ret, int first);

}  // namespace routing
