// The steps of a routed call that all slots share and that are rare or
// slow anyway: the walk of a phase that a change of the list sends back to
// reading every record afresh, the whole walk of a phase whose hooks appeared
// during the real call, and the hooks' lines.
#include "routing.h"

namespace routing {

static const char *suffix_of(int ph) { return ph == PRE ? "" : "_Post"; }

void line_calling(const api_info_t &row, int i, int ph) {
    korv_debug_line(row.loglevel, "Calling %s:%s%s()", Plugins->plist[i].file, row.name, suffix_of(ph));
}

void line_unset(const api_info_t &row, int i, int ph) {
    KORV_ERROR("Plugin didn't set korv_result: %s:%s%s()", Plugins->plist[i].file, row.name, suffix_of(ph));
}

// The phase's state lives in registers while hooks run; only the copies the
// shared record points at, and the hook's result, need an address. orig_ret
// stays as it is for the whole phase.
template <bool value_form>
void walk(CallState &c, const SlotDesc &s, int ph, const void *args, int from) {
    if (from < 0) {
        c.prev_mres = MRES_UNSET;
        c.override_ret = c.dflt;
        if (*s.generation != hook_generation)
            s.read_list();
        if (s.count[ph] == 0)
            return;
        // The first hook follows at once; a walk that goes on afresh has
        // called a hook before.
        if (!c.taken) {
            take_over(c.outer);
            c.taken = true;
        }
    }

    korv_globals_t &pub = PublicKorvGlobals;
    const KORV_RES replacing = ph == PRE ? MRES_SUPERCEDE : MRES_OVERRIDE;
    KORV_RES mres = c.mres, status = c.status, prev_mres = c.prev_mres;
    Cell override_ret = c.override_ret;

    // One hook: pre hooks replace with MRES_SUPERCEDE, post hooks with
    // MRES_OVERRIDE.
    auto call_hook = [&](int i, any_fn hook) KV_ROUTE_INLINE_LAMBDA {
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

        if (korv_debug.value >= (float)c.row->loglevel)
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
        const uint64_t read_at = hook_generation;
        const int n = s.count[ph];
        const unsigned char *const at = s.at[ph];
        const any_fn *const fn = s.fn[ph];
        for (int k = 0; k < n; k++) {
            // Read before the hook: a call from inside it may read the list
            // again into the same arrays.
            const int i = at[k];
            call_hook(i, fn[k]);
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

template void walk<false>(CallState &c, const SlotDesc &s, int ph, const void *args, int from);
template void walk<true>(CallState &c, const SlotDesc &s, int ph, const void *args, int from);

}  // namespace routing
