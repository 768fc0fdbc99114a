// The steps of a routed call that all slots share: the walk of one phase
// over the records that hook the slot, and each hook's call as the shared
// record publishes it.
#include "routing.h"

namespace routing {

template <bool value_form>
void walk(CallState &c, const SlotDesc &s, int ph, const void *args) {
    c.prev_mres = MRES_UNSET;
    c.override_ret = c.dflt;
    if (*s.generation != hook_generation)
        s.read_list();
    const int n = s.count[ph];
    if (n == 0)
        return;

    // The first hook follows at once: the record is taken over here, and
    // a walk that goes on afresh has called a hook before.
    korv_globals_t &pub = PublicKorvGlobals;
    if (!c.taken) {
        c.outer = pub;
        pub = korv_globals_t{};
        c.taken = true;
    }

    // The state the hooks change lives in registers while the walk runs;
    // only the copies the shared record points at, and the hook's result,
    // need an address. orig_ret stays as it is for the whole phase.
    const char *const suffix = ph == PRE ? "" : "_Post";
    const KORV_RES replacing = ph == PRE ? MRES_SUPERCEDE : MRES_OVERRIDE;
    const int loglevel = c.loglevel;
    KORV_RES mres = c.mres, status = c.status, prev_mres = MRES_UNSET;
    Cell override_ret = c.dflt;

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

        KORV_DEBUG(loglevel, "Calling %s:%s%s()", Plugins->plist[i].file, c.pfn_string, suffix);
        s.invoke(hook, args, &c.dllret);

        mres = pub.mres;
        if (mres > status)
            status = mres;
        prev_mres = mres;
        if (mres == MRES_UNSET)
            KORV_ERROR("Plugin didn't set korv_result: %s:%s%s()", Plugins->plist[i].file, c.pfn_string, suffix);
        // Any other code drops the hook's return value.
        if constexpr (value_form) {
            if (mres == replacing)
                override_ret = c.pub_override_ret = c.dllret;
        }
    };

    const uint64_t read_at = hook_generation;
    const unsigned char *const at = s.at[ph];
    const any_fn *const fn = s.fn[ph];
    for (int k = 0; k < n; k++) {
        int i = at[k];
        call_hook(i, fn[k]);
        if (hook_generation == read_at)
            continue;
        for (i++; i < Plugins->endlist; i++) {
            if (any_fn hook = s.hook_of(Plugins->plist[i], ph))
                call_hook(i, hook);
        }
        break;
    }

    c.mres = mres;
    c.status = status;
    c.prev_mres = prev_mres;
    c.override_ret = override_ret;
}

template void walk<false>(CallState &c, const SlotDesc &s, int ph, const void *args);
template void walk<true>(CallState &c, const SlotDesc &s, int ph, const void *args);

}  // namespace routing
