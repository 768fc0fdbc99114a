// The part of korv that no typed line reaches: an action value outside the
// list, from a caller of cmd_doplug in the host itself.
#include <gtest/gtest.h>

#include "commands_korv.h"
#include "host_harness.h"

using namespace kvtest;

namespace {

using KorvActions = HostHarness;

TEST_F(KorvActions, AnUnknownActionIsReportedNotRun) {
    cmd_doplug(static_cast<PLUG_CMD>(42));
    cmd_doplug(PC_NULL);
    EXPECT_EQ(host_log(), (Lines{"[KORV] ERROR: Unknown plug_cmd: 42", "[KORV] ERROR: Unknown plug_cmd: 0"}));
}

}  // namespace
