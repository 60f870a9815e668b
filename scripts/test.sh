#!/usr/bin/env bash
# Runs every test: installs what is missing, configures, builds, then runs ctest.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${PLEXA_BUILD_DIR:-$root/build}
# CI builds fail on any warning in the project's own code.
if [ "${CI:-}" = true ]; then export PLEXA_WERROR=${PLEXA_WERROR:-ON}; fi
"$root/scripts/configure-build.sh"
if command -v dotnet >/dev/null 2>&1; then
  echo ".NET SDK: $(dotnet --version 2>/dev/null || echo 'present, version unknown')"
else
  echo ".NET SDK: not found; tests that host apps will be skipped"
fi
cd "$build"
ctest --output-on-failure --parallel "${PLEXA_JOBS:-$(nproc)}" --timeout 900 "$@"
