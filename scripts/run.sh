#!/usr/bin/env bash
# Runs the engine: installs what is missing, configures, builds, then starts the program
# with the arguments given.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${PLEXA_BUILD_DIR:-$root/build}
"$root/scripts/configure-build.sh"
if [[ -x "$build/bin/PlexaCore" ]]; then
  exec "$build/bin/PlexaCore" "$@"
fi
echo "Built the engine libraries in $build/bin; the engine's entry point (the PlexaCore program) comes later."
