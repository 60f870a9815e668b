#!/usr/bin/env bash
# Runs the engine: installs what is missing, builds the program when it is not up to date,
# then starts it.
#
# Without arguments it runs the first part's job (examples/first-part.kvscript) without a
# window, in build/ (or $PLEXA_BUILD_DIR), and says what it made: the files it wrote under
# out/first-part/ there, their sizes, and the part's volume and bounding box from the run's log
# in logs/ there. Arguments go to the program as they are; an example app's folder among them
# (a folder with a Main.csproj) is built first when its assembly is missing or older than its
# sources (scripts/run.sh -withoutui examples/apps/hello-ui; scripts/run.sh examples/apps/hello-ui
# opens its window).
#
# What it prints besides the program's own output: the build's output only when something is
# built or fails, the app build's only when it fails. Exit codes: the program's (0, 1 when the
# run reported an error, 2 for a script over 64 MB, 100 when an app's assembly is missing or does
# not bind), or 1 after "run.sh: ... failed" when setting up (packages, build, app build) fails.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${PLEXA_BUILD_DIR:-$root/build}

fail() {
  echo "run.sh: $*" >&2
  exit 1
}

# Shows a build's output unless it only says that there was nothing to do.
quiet_unless_working() {
  awk '/^\[0\/[0-9]+\] Re-checking globbed directories\.\.\.$/ || /^ninja: no work to do\.$/ { next }
       { print; fflush() }' >&2
}

# Packages, then the program: configured once, afterwards only built (the build itself runs
# the configure step again when a CMakeLists.txt changed).
"$root/scripts/install-deps.sh" || fail "installing the packages failed (see above)"
if [ -f "$build/build.ninja" ]; then
  export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$root} CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-1}
  cmake --build "$build" --parallel "${PLEXA_JOBS:-$(nproc)}" --target PlexaCore 2>&1 | quiet_unless_working ||
    fail "building the program failed (see above)"
else
  PLEXA_BUILD_TARGETS=PlexaCore "$root/scripts/configure-build.sh" >&2 || fail "configuring and building the program failed (see above)"
fi

# An example app of this repository is built when its assembly is missing or older than its
# sources: its assembly and the engine's binding into bin/, and the font its UI names into Fonts/.
build_app() {
  local app=${1%/} out log exports=$build/generated/csharp/FlatExports.g.cs
  if [ ! -f "$app/bin/Main.dll" ] || [ -n "$(find "$app" -maxdepth 1 \( -name '*.cs' -o -name '*.csproj' \) -newer "$app/bin/Main.dll")" ] ||
    [ -n "$(find "$root/bindings/csharp" \( -name '*.cs' -o -name '*.csproj' \) -newer "$app/bin/Main.dll")" ] ||
    [ "$exports" -nt "$app/bin/Main.dll" ]; then
    command -v dotnet >/dev/null || fail "building the app $app needs the .NET SDK (dotnet), which is not installed"
    out=$(mktemp -d)
    log=$(mktemp)
    if ! DOTNET_CLI_TELEMETRY_OPTOUT=1 DOTNET_NOLOGO=1 dotnet build "$app/Main.csproj" -c Release -o "$out" --nologo -v quiet \
      -p:PlexaFlatExports="$exports" >"$log" 2>&1; then
      cat "$log" >&2
      rm -rf "$out" "$log"
      fail "building the app $app failed (see above)"
    fi
    mkdir -p "$app/bin" && cp "$out"/*.dll "$app/bin/"
    rm -rf "$out" "$log"
  fi
  if [ -f "$app/UI.xml" ] && [ ! -f "$app/Fonts/DejaVuSans.ttf" ]; then
    mkdir -p "$app/Fonts" && cp "$root/tests/data/Fonts/DejaVuSans.ttf" "$root/tests/data/Fonts/DejaVu-LICENSE.txt" "$app/Fonts/"
  fi
}

if [ $# -gt 0 ]; then
  for argument in "$@"; do
    if [ -d "$argument" ] && [ -f "${argument%/}/Main.csproj" ]; then
      build_app "$argument"
    fi
  done
  exec "$build/bin/PlexaCore" "$@"
fi

# The first part: a bunny with a graded gyroid inside its wall, as a mesh (STL, 3MF) and as
# printer layers (CLI), written under out/first-part/ of the build folder.
logs=$build/logs
mkdir -p "$logs"
cd "$build"
set +e
"$build/bin/PlexaCore" -withoutui "$root/examples/first-part.kvscript" -logpath "$logs"
code=$?
set -e
log=$(ls -t "$logs"/*.log 2>/dev/null | head -n 1)
echo "The first part ($root/examples/first-part.kvscript):"
for file in bunny.stl bunny.3mf bunny.cli; do
  path=$build/out/first-part/$file
  if [ -f "$path" ]; then
    echo "  $path: $(stat -c %s "$path") bytes"
  else
    echo "  $path: not written"
  fi
done
figures=$(sed -n 's/.*\[3MFExport   \] Wrote [^:]*: [0-9]* triangles, \(volume .*\)$/\1/p' "$log" 2>/dev/null | tail -n 1)
echo "  ${figures:-volume and bounding box: not in the log}"
echo "  log: $log"
exit $code
