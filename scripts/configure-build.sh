#!/usr/bin/env bash
# Installs what is missing, configures and builds everything into build/ (or $PLEXA_BUILD_DIR).
# Arguments go to the configure step (-D options); $PLEXA_BUILD_TARGETS, when set, limits the
# build to those targets. Each phase's wall time is printed when it ends, and appended to the
# file $PLEXA_PHASE_TIMES names, if any (scripts/test.sh sums them up).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${PLEXA_BUILD_DIR:-$root/build}
# Let clones in other folders share the compiler cache.
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$root} CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-1}
phase_start=$SECONDS
phase_end() {
  local text="$1 $((SECONDS - phase_start)) s"
  echo "--- wall time: $text"
  if [ -n "${PLEXA_PHASE_TIMES:-}" ]; then echo "$text" >>"$PLEXA_PHASE_TIMES"; fi
  phase_start=$SECONDS
}
"$root/scripts/install-deps.sh"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=${PLEXA_BUILD_TYPE:-RelWithDebInfo} \
  -DPLEXA_WERROR=${PLEXA_WERROR:-OFF} -DPLEXA_DEBUG_INFO=${PLEXA_DEBUG_INFO:-ON} "$@"
phase_end configure
targets=()
for t in ${PLEXA_BUILD_TARGETS:-}; do targets+=(--target "$t"); done
cmake --build "$build" --parallel "${PLEXA_JOBS:-$(nproc)}" "${targets[@]}"
phase_end build
