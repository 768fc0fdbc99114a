#!/usr/bin/env bash
# Builds the host and starts it under the stand-in engine on the sample game
# directory, then types a few console commands.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh demo -DKV_ARCH=i386
gamedir="$PWD/build/demo/sample/valve"
exec build/demo/tests/engine/kv_engine --gamedir "$gamedir" --echo \
  "cmd korv version" "cmd korv list" "cmd korv info 1" "frame 3" "map crossfire" "frame 1" quit
