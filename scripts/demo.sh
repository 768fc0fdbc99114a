#!/usr/bin/env bash
# Builds the host and starts it under the stand-in engine on the sample game
# directory, then types a few console commands: the host's, and kv_trace's
# to trace one game call and one engine call for a frame and a map change.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh demo -DKV_ARCH=i386
gamedir="$PWD/build/demo/sample/valve"
exec build/demo/tests/engine/kv_engine --gamedir "$gamedir" --echo \
  "cmd korv version" "cmd korv list" \
  "cmd trace StartFrame ServerActivate PrecacheModel" "cmd showtrace" "frame 1" "map crossfire" "engcall 0" \
  "cmd untrace StartFrame" "frame 1" quit
