#!/usr/bin/env bash
# Runs the engine: installs what is missing, configures, builds the program, then starts it.
# Without arguments it runs examples/hello.kvscript without a window, with its log in
# build/logs, and prints that log; arguments go to the program as they are (for example:
# scripts/run.sh -withoutui my.kvscript -logpath logs; scripts/run.sh examples/apps/hello-ui opens
# the example app's window).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${PLEXA_BUILD_DIR:-$root/build}
PLEXA_BUILD_TARGETS=${PLEXA_BUILD_TARGETS:-PlexaCore} "$root/scripts/configure-build.sh" >&2
if [ $# -gt 0 ]; then
  # An example app of this repository is built the first time it is started: its assembly
  # into bin/, and the font its UI names into Fonts/.
  app=${1%/}
  if [ -f "$app/Main.csproj" ] && [ ! -f "$app/bin/Main.dll" ]; then
    out=$(mktemp -d)
    dotnet build "$app/Main.csproj" -c Release -o "$out" --nologo -v quiet >&2
    mkdir -p "$app/bin" && cp "$out/Main.dll" "$app/bin/"
    rm -rf "$out"
  fi
  if [ -f "$app/Main.csproj" ] && [ -f "$app/UI.xml" ] && [ ! -f "$app/Fonts/DejaVuSans.ttf" ]; then
    mkdir -p "$app/Fonts" && cp "$root/tests/data/Fonts/DejaVuSans.ttf" "$root/tests/data/Fonts/DejaVu-LICENSE.txt" "$app/Fonts/"
  fi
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
