#!/usr/bin/env bash
# Runs the engine: installs what is missing, configures, builds the program, then starts it.
# Without arguments it runs examples/hello.kvscript without a window, with its log in
# build/logs, and prints that log; arguments go to the program as they are (for example:
# scripts/run.sh -withoutui my.kvscript -logpath logs).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${PLEXA_BUILD_DIR:-$root/build}
PLEXA_BUILD_TARGETS=${PLEXA_BUILD_TARGETS:-PlexaCore} "$root/scripts/configure-build.sh" >&2
if [ $# -gt 0 ]; then
  exec "$build/bin/PlexaCore" "$@"
fi
logs=$build/logs
mkdir -p "$logs"
set +e
"$build/bin/PlexaCore" -withoutui "$root/examples/hello.kvscript" -logpath "$logs"
code=$?
set -e
log=$(ls -t "$logs"/*.log 2>/dev/null | head -n 1)
if [ -n "$log" ]; then
  echo "--- $log"
  cat "$log"
fi
exit $code
