#!/usr/bin/env bash
# Runs every test: installs what is missing, configures, builds, then runs ctest.
#   scripts/test.sh [ctest arguments]
#       the normal build, in build/ (or $PLEXA_BUILD_DIR); PLEXA_DEBUG_INFO=OFF leaves out its
#       debug information
#   scripts/test.sh --sanitize [ctest arguments]
#       the whole suite under AddressSanitizer and UndefinedBehaviorSanitizer, built into
#       build-sanitize/ (or $PLEXA_SANITIZE_BUILD_DIR); any finding fails its test
#   scripts/test.sh --thread-sanitize [ctest arguments]
#       the concurrency, undo, memory, field and simulation assembly tests under
#       ThreadSanitizer, built into build-tsan/ (or $PLEXA_TSAN_BUILD_DIR), with scripts/tsan.supp
# The sanitizer builds leave out the benchmarks and share the compiler cache with the normal one.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
# CI builds fail on any warning in the project's own code.
if [ "${CI:-}" = true ]; then export PLEXA_WERROR=${PLEXA_WERROR:-ON}; fi

mode=normal
case "${1:-}" in
--sanitize) mode=sanitize; shift ;;
--thread-sanitize) mode=tsan; shift ;;
esac

flags=""
select=()
per_case=OFF
case $mode in
normal)
  build=${PLEXA_BUILD_DIR:-$root/build}
  ;;
sanitize)
  build=${PLEXA_SANITIZE_BUILD_DIR:-$root/build-sanitize}
  flags="-fsanitize=address,undefined -fno-sanitize-recover=undefined"
  export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
  export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$root/scripts/lsan.supp}
  # Tests that ask for hostile sizes expect a refused allocation, not the sanitizer's abort.
  export ASAN_OPTIONS=${ASAN_OPTIONS:-allocator_may_return_null=1}
  ;;
tsan)
  build=${PLEXA_TSAN_BUILD_DIR:-$root/build-tsan}
  flags="-fsanitize=thread"
  export PLEXA_BUILD_TARGETS=${PLEXA_BUILD_TARGETS:-test_core test_innercore test_project test_simulation_fcm test_ui}
  # Its cases are chosen by name, so each case is a ctest test of its own here.
  per_case=ON
  # Qt, xcb and Mesa are built without it: the copies and frees their own code makes
  # through the C library (event lists, xcb replies) are not checked, their locks still are.
  export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1:ignore_noninstrumented_modules=1:suppressions=$root/scripts/tsan.supp}
  # The tests whose code runs on several threads: the pool and executor, the read-write
  # mutex, undo, the memory manager and store, the density field's operations, the contouring's
  # runs of layers (idle workers take over halves of others' runs), the geometry
  # instances, the project's printing setup, main result and previews, and the simulation's
  # parallel assembly and sort of the sparsity pattern (OpenMP's ordering is declared to the
  # sanitizer by the test program, see tests/simulation/openmp_tsan_order.cpp), the
  # project display painting while other threads set its variables and run recipes, and the
  # flat interface's UI families called from an app's thread while the user clicks, the
  # decimation's regions collapsing side by side and the mesh writers encoding on the pool.
  select=(-R '^(ThreadPool|MainThreadExecutor|ReadWriteMutex|ActionStack|ComplexAction|MemManager|SharedObjectStore|DensityField|Field|GrainAllocator|Contour(Grid|Output)\.|BooleanOp|ZSlice|LineFilters|VoxelSize|GeometryInstance|AssemblyInstance|DensityInstance|Lattice|OrientedPointCloud|Operand|UVMap|Assembly\.|Sparsity\.ManyCouplings|ProjectSetup\.Concurrent|MainResult\.|Degrees/(Patch|ManufacturedSolution)\.|DisplayMessages\.Threads|FlatUIThreads\.|DecimationOutput\.|MeshWriterBytes\.)')
  ;;
esac

configure=(-DPLEXA_TEST_PER_CASE=$per_case)
if [ -n "$flags" ]; then
  flags="$flags -fno-omit-frame-pointer"
  # Line tables are enough for the reports' stacks and keep the build lighter than full
  # debug information. Warnings are the normal build's business: sanitizer code paths give
  # the optimiser's warnings other grounds.
  configure+=(-DPLEXA_BUILD_BENCHMARKS=OFF -DPLEXA_WERROR=OFF -DPLEXA_DEBUG_INFO=ON
    "-DCMAKE_C_FLAGS=$flags" "-DCMAKE_CXX_FLAGS=$flags"
    "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG" "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG"
    "-DCMAKE_EXE_LINKER_FLAGS=$flags" "-DCMAKE_SHARED_LINKER_FLAGS=$flags")
fi

# Every phase's wall time is printed when it ends and once more, all together, at the end, so
# that a log shows where the time went.
times=$(mktemp)
trap 'rm -f "$times"' EXIT
PLEXA_PHASE_TIMES=$times PLEXA_BUILD_DIR=$build "$root/scripts/configure-build.sh" "${configure[@]}"
if command -v dotnet >/dev/null 2>&1; then
  echo ".NET SDK: $(dotnet --version 2>/dev/null || echo 'present, version unknown')"
else
  echo ".NET SDK: not found; tests that host apps will be skipped"
fi
cd "$build"
start=$SECONDS
status=0
ctest --output-on-failure --parallel "${PLEXA_JOBS:-$(nproc)}" --timeout 900 "${select[@]}" "$@" || status=$?
echo "--- wall time: tests $((SECONDS - start)) s"
echo "tests $((SECONDS - start)) s" >>"$times"
echo "--- wall times ($mode): $(paste -sd, "$times" | sed 's/,/, /g')"
exit $status
