# Helpers that give every area the same shape:
#   deliverables are shared libraries made of areas;
#   an area is an object library (so static registrations inside it are never dropped)
#   whose sources are the .cpp files below its folder;
#   each area of tests is one executable with one ctest label.

# plexa_deliverable(<name>): the shared library <name>, made of the areas added to it.
function(plexa_deliverable name)
  add_library(${name} SHARED)
  set_target_properties(${name} PROPERTIES LINKER_LANGUAGE CXX)
endfunction()

# plexa_area(<area> DELIVERABLE <lib> [DIR <dir>] [EXCLUDE <regex>] [SOURCES ...] [INCLUDES ...]
#            [PRIVATE_INCLUDES ...] [LINKS ...] [BATCH <n>] [ALONE <files...>]
#            [PRECOMPILE <headers...>])
# The .cpp files below <dir> (default: the current folder) form the object library <area>,
# which is linked into <lib>. INCLUDES become public include folders, PRIVATE_INCLUDES the
# area's own, LINKS public links. An area links only the areas of lower layers (see the layer
# order in the top CMakeLists.txt). EXCLUDE leaves out the files whose path matches (kernels
# compiled per level, say). A folder without sources yet gives an interface library, so a
# new area can be declared before its first file lands.
# The area compiles in unity batches of BATCH files (default PLEXA_UNITY_BATCH); the ALONE files
# (below <dir>) are compiled by themselves. Every unit starts from a precompiled header of the
# outside headers most of the engine includes (PLEXA_ENGINE_PRECOMPILED) and the PRECOMPILE ones;
# the engine's own headers stay out of it, so that a change of one rebuilds only its users. The
# areas without PRECOMPILE headers share one such header, made by the first of them (the lowest
# layer, which defines the fewest macros: a user may define more, not fewer, see
# plexa_test_area).
function(plexa_area area)
  cmake_parse_arguments(A "" "DELIVERABLE;DIR;EXCLUDE;BATCH"
    "SOURCES;INCLUDES;PRIVATE_INCLUDES;LINKS;ALONE;PRECOMPILE" ${ARGN})
  if(NOT A_DIR)
    set(A_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  endif()
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${A_DIR}/*.cpp)
  if(A_EXCLUDE)
    list(FILTER sources EXCLUDE REGEX "${A_EXCLUDE}")
  endif()
  list(APPEND sources ${A_SOURCES})
  if(NOT sources)
    add_library(${area} INTERFACE)
    set_target_properties(${area} PROPERTIES PLEXA_DELIVERABLE ${A_DELIVERABLE})
    target_include_directories(${area} INTERFACE ${A_INCLUDES})
    target_link_libraries(${area} INTERFACE ${A_LINKS})
    target_link_libraries(${A_DELIVERABLE} PUBLIC ${area})
    return()
  endif()
  add_library(${area} OBJECT ${sources})
  set_target_properties(${area} PROPERTIES PLEXA_DELIVERABLE ${A_DELIVERABLE})
  target_include_directories(${area} PUBLIC ${A_INCLUDES} PRIVATE ${A_PRIVATE_INCLUDES})
  target_link_libraries(${area} PUBLIC ${A_LINKS})
  # Object files go only into the library that links the area directly; its users get
  # the area's include folders and links.
  target_link_libraries(${A_DELIVERABLE} PUBLIC ${area})
  get_property(shared_header GLOBAL PROPERTY PLEXA_ENGINE_AREAS_HEADER)
  if(shared_header AND NOT A_PRECOMPILE)
    plexa_compile_faster(${area} "${A_BATCH}" "${A_DIR}" "${A_ALONE}")
    target_precompile_headers(${area} REUSE_FROM ${shared_header})
    return()
  endif()
  if(NOT A_PRECOMPILE)
    set_property(GLOBAL PROPERTY PLEXA_ENGINE_AREAS_HEADER ${area})
  endif()
  plexa_compile_faster(${area} "${A_BATCH}" "${A_DIR}" "${A_ALONE}"
    ${PLEXA_ENGINE_PRECOMPILED} ${A_PRECOMPILE})
endfunction()

# The outside headers that most engine sources include, directly or through the engine's
# headers: every area precompiles them once.
set(PLEXA_ENGINE_PRECOMPILED
  <QString> <QStringList> <QByteArray>
  <algorithm> <array> <atomic> <cmath> <cstdint> <cstring> <functional> <limits> <map> <memory>
  <mutex> <string> <utility> <vector>)

# plexa_compile_faster(<target> <batch> <dir> <alone> <headers...>): unity batches of <batch>
# files (empty: PLEXA_UNITY_BATCH), the <alone> files (relative to <dir>; a folder stands for
# its .cpp files) compiled by themselves, and a precompiled header of <headers>.
function(plexa_compile_faster target batch dir alone)
  if(batch STREQUAL "")
    set(batch ${PLEXA_UNITY_BATCH})
  endif()
  foreach(path ${alone})
    get_filename_component(path ${path} ABSOLUTE BASE_DIR ${dir})
    if(IS_DIRECTORY ${path})
      file(GLOB files ${path}/*.cpp)
    elseif(EXISTS ${path})
      set(files ${path})
    else()
      message(FATAL_ERROR "${target}: ALONE names ${path}, which does not exist")
    endif()
    set_source_files_properties(${files} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  endforeach()
  get_target_property(sources ${target} SOURCES)
  plexa_unity_batches(${target} ${batch} ${sources})
  if(ARGN)
    target_precompile_headers(${target} PRIVATE ${ARGN})
  endif()
endfunction()

# Sources are compiled in unity batches: the .cpp files of one folder, in name order, a batch
# size at a time, form one translation unit, so that the headers every file includes (Qt, the
# standard library, the engine's own) are parsed once per batch instead of once per file (a batch
# of four compiles in about half the time of its files alone). Which files share a unit changes as
# files are added, so names at file level (helpers in anonymous namespaces, statics, aliases,
# macros) must be unique within their whole folder, or be the same declaration; helpers that
# several files share belong in a header of their own (tests/support for the tests). A source
# that cannot share a unit (it includes a heavy outside library, say, and would make every
# change of its batch pay for it) is marked SKIP_UNITY_BUILD_INCLUSION and compiled alone. A batch
# as large as the largest folder checks a whole folder at once; 0 compiles every file alone.
# The libraries' batches hold a whole folder (no folder has more than 64 sources): a cold build
# parses each folder's headers once, and a warm change of one source recompiles its folder.
set(PLEXA_TEST_BATCH 16 CACHE STRING "Test files per unity batch (0: every file alone)")
set(PLEXA_UNITY_BATCH 64 CACHE STRING
  "Library sources per unity batch where a library sets no size of its own (0: every file alone)")
# Test programs run as shards (GTEST_TOTAL_SHARDS processes per program, each running every
# n-th case) instead of one process per case: every start loads the engine and its libraries.
# Empty: two per processor of the machine that configures, at most one per test file, and one
# for a program on a virtual display. A number: that many for every program (the cases pass
# however they are split: 1, 2 and 16 are what the suite is checked with).
set(PLEXA_TEST_SHARDS "" CACHE STRING "Shards per test program (empty: two per processor)")
# One ctest test per case instead, found by running the program after the build (the
# ThreadSanitizer run selects cases by name).
option(PLEXA_TEST_PER_CASE "Register every test case as a ctest test of its own" OFF)
if(PLEXA_TEST_SHARDS)
  set(plexa_test_shards ${PLEXA_TEST_SHARDS})
else()
  # nproc honours the processor affinity (taskset) that cmake's own query ignores.
  execute_process(COMMAND nproc OUTPUT_VARIABLE plexa_processors
    OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE plexa_nproc_failed)
  if(plexa_nproc_failed OR NOT plexa_processors GREATER 0)
    cmake_host_system_information(RESULT plexa_processors QUERY NUMBER_OF_LOGICAL_CORES)
  endif()
  math(EXPR plexa_test_shards "2 * ${plexa_processors}")
endif()

# plexa_unity_batches(<target> <size> <sources...>): the unity batches of a target, <size> files
# at a time per folder (<size> 0: no batches). The batch of a file depends only on the files of
# its own folder, so that a file added in one folder never regroups another.
function(plexa_unity_batches target size)
  if(NOT size GREATER 0)
    return()
  endif()
  set(folders "")
  foreach(source ${ARGN})
    get_filename_component(folder ${source} DIRECTORY)
    list(APPEND folders ${folder})
  endforeach()
  list(REMOVE_DUPLICATES folders)
  foreach(folder ${folders})
    file(GLOB in_folder ${folder}/*.cpp)
    list(SORT in_folder)
    file(RELATIVE_PATH relative ${PROJECT_SOURCE_DIR} ${folder})
    set(index 0)
    foreach(source ${in_folder})
      if(NOT source IN_LIST ARGN)
        continue()
      endif()
      get_source_file_property(alone ${source} SKIP_UNITY_BUILD_INCLUSION)
      if(alone)
        continue()
      endif()
      math(EXPR batch "${index} / ${size}")
      string(MAKE_C_IDENTIFIER "${relative}_${batch}" group)
      set_source_files_properties(${source} PROPERTIES UNITY_GROUP ${group})
      math(EXPR index "${index} + 1")
    endforeach()
  endforeach()
  # Sources added to the target later (no group) are compiled alone.
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
  # A class whose member or base is of a type in an anonymous namespace (a test fixture, a
  # file's own implementation class): GCC says so for every file but the unit's own, which in a
  # batch are all of them.
  target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
endfunction()

# plexa_test_area(<area> LINKS <libs...> [DISPLAY] [EXCLUDE <regex>] [OWN_PROCESS <cases...>]
#                 [PRECOMPILE_FROM <program>])
# One test executable test_<area> from the .cpp files below the current folder, labelled
# <area>, built in unity batches with a precompiled header of gtest, the standard library and
# (for engine tests) Qt's core headers. The engine tests share one such header, made by the
# first of them; PRECOMPILE_FROM reuses another program's. A program may reuse a header only if
# its compile options are the same and it defines every macro the maker defines, with the same
# value (it may define more): -Winvalid-pch, an error in CI, says when not. Its cases run in
# shards; each case or gtest pattern given under OWN_PROCESS runs alone in a process of its own
# (cases that start a runtime which lives until the process ends, say) and is left out of the
# shards. DISPLAY runs the program on a virtual X server of its own (one per process).
# ONE_PROCESS runs all its cases in one process whatever the shard count: they share a setup
# too costly to make once per shard.
function(plexa_test_area area)
  cmake_parse_arguments(T "DISPLAY;ONE_PROCESS" "EXCLUDE;PRECOMPILE_FROM" "LINKS;OWN_PROCESS"
    ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(T_EXCLUDE)
    list(FILTER sources EXCLUDE REGEX "${T_EXCLUDE}")
  endif()
  set(exe test_${area})
  add_executable(${exe} ${sources})
  target_link_libraries(${exe} PRIVATE ${T_LINKS} GTest::gtest GTest::gtest_main Threads::Threads)
  # Tests of the engine get its shared test support (tests/support).
  set(qt_headers "")
  if(PlexaEngine IN_LIST T_LINKS)
    target_link_libraries(${exe} PRIVATE plexa_test_support)
    set(qt_headers <QByteArray> <QDir> <QFile> <QFileInfo> <QString> <QStringList> <QTemporaryDir>)
    get_property(engine_tests_header GLOBAL PROPERTY PLEXA_ENGINE_TESTS_HEADER)
    if(NOT T_PRECOMPILE_FROM AND engine_tests_header)
      set(T_PRECOMPILE_FROM ${engine_tests_header})
    elseif(NOT T_PRECOMPILE_FROM)
      set_property(GLOBAL PROPERTY PLEXA_ENGINE_TESTS_HEADER ${exe})
    endif()
  endif()
  target_compile_definitions(${exe} PRIVATE
    PLEXA_TEST_DATA_DIR="${PROJECT_SOURCE_DIR}/tests/data")
  plexa_unity_batches(${exe} "${PLEXA_TEST_BATCH}" ${sources})
  if(T_PRECOMPILE_FROM)
    target_precompile_headers(${exe} REUSE_FROM ${T_PRECOMPILE_FROM})
  else()
    target_precompile_headers(${exe} PRIVATE
      <gtest/gtest.h> <algorithm> <array> <atomic> <chrono> <cmath> <cstdint> <cstring> <filesystem>
      <fstream> <functional> <map> <memory> <mutex> <set> <sstream> <string> <thread> <utility> <vector>
      ${qt_headers})
  endif()

  set(shards ${plexa_test_shards})
  list(LENGTH sources files)
  if(NOT PLEXA_TEST_SHARDS AND files LESS shards)
    set(shards ${files})
  endif()
  if(T_ONE_PROCESS)
    set(shards 1)
  endif()
  # Programs are started through these: the virtual X server, then under AddressSanitizer
  # the wrapper that runs a program once more when its only failure was the leak checker's
  # own crash (see the script).
  set(launcher "")
  if(T_DISPLAY AND XVFB)
    list(APPEND launcher ${PLEXA_VIRTUAL_DISPLAY})
    if(NOT PLEXA_TEST_SHARDS)
      set(shards 1)
    endif()
  endif()
  if(CMAKE_CXX_FLAGS MATCHES "-fsanitize=[a-z,]*address")
    list(APPEND launcher ${PROJECT_SOURCE_DIR}/scripts/rerun-after-leak-tracer-crash)
  endif()
  if(launcher)
    set_target_properties(${exe} PROPERTIES CROSSCOMPILING_EMULATOR "${launcher}")
  endif()
  # Tests keep their settings, documents and logs under the build folder, never in the
  # user's home, each test process in a folder of its own: processes running at the same time
  # would otherwise sweep each other's logs and read each other's settings. Programs print only
  # their failures, so that a failure opens the output a run's log keeps of a failed test
  # instead of lying somewhere among hundreds of passes.
  set(user_root ${CMAKE_BINARY_DIR}/test-user)
  set(environment "GTEST_BRIEF=1")
  # OpenMP's idle threads wait asleep instead of spinning: the simulation cases run many short
  # parallel regions while other test processes share the cores, and the spinning took a third
  # of the simulation run program's processor time under the sanitizers without making it finish
  # sooner. The regions, their threads and their results are the same.
  list(APPEND environment "OMP_WAIT_POLICY=passive")
  # OpenBLAS's threads (and the solver's calls into it) likewise: after each call its idle
  # threads spin on sched_yield for about 2^28 cycles before they sleep, which took three
  # quarters of a simulation solve's processor time under the sanitizers. 2^4 cycles sends them
  # to sleep at once; the calls, their threads and their results are the same.
  list(APPEND environment "OPENBLAS_THREAD_TIMEOUT=4")
  if(PLEXA_TEST_PER_CASE)
    gtest_discover_tests(${exe}
      PROPERTIES LABELS ${area} ENVIRONMENT "${environment};PLEXA_USER_ROOT=${user_root}/${area}"
      DISCOVERY_TIMEOUT 120)
    return()
  endif()
  set(filter "")
  if(T_OWN_PROCESS)
    list(JOIN T_OWN_PROCESS ":" own)
    set(filter --gtest_filter=-${own})
    foreach(case ${T_OWN_PROCESS})
      set(name ${area}.${case})
      add_test(NAME ${name} COMMAND ${exe} --gtest_filter=${case})
      set_tests_properties(${name} PROPERTIES LABELS ${area}
        ENVIRONMENT "${environment};PLEXA_USER_ROOT=${user_root}/${name}")
    endforeach()
  endif()
  math(EXPR last "${shards} - 1")
  foreach(index RANGE ${last})
    set(name ${area}.shard${index}of${shards})
    add_test(NAME ${name} COMMAND ${exe} ${filter})
    set_tests_properties(${name} PROPERTIES LABELS ${area} ENVIRONMENT
      "${environment};PLEXA_USER_ROOT=${user_root}/${name};GTEST_TOTAL_SHARDS=${shards};GTEST_SHARD_INDEX=${index}")
  endforeach()
endfunction()

# plexa_bench(<name> LINKS <libs...>): a Google Benchmark program bench_<name> from the
# .cpp files below the current folder. Built with everything, never run by the tests.
function(plexa_bench name)
  cmake_parse_arguments(B "" "" "LINKS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_executable(bench_${name} ${sources})
  target_link_libraries(bench_${name} PRIVATE ${B_LINKS} benchmark::benchmark Threads::Threads)
  # The tests' header-only helpers (support/...), the grids' storage seam among them.
  target_include_directories(bench_${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_compile_definitions(bench_${name} PRIVATE
    PLEXA_BENCH_DATA_DIR="${PROJECT_SOURCE_DIR}/bench/data")
endfunction()

# plexa_layer_check_test(<name> <root>): a test that no file below <root> includes one of a
# higher layer or of the other chain, nor a grid header outside the grid folders (the tables
# PLEXA_LAYERS, PLEXA_SIMULATION_LAYERS, PLEXA_LAYER_BRIDGES, PLEXA_GRID_FOLDERS and
# PLEXA_GRID_HEADERS of the top CMakeLists.txt; see CheckLayers.cmake).
function(plexa_layer_check_test name root)
  list(JOIN PLEXA_LAYERS "|" layers)
  list(JOIN PLEXA_SIMULATION_LAYERS "|" simulation)
  list(JOIN PLEXA_LAYER_BRIDGES "|" bridges)
  list(JOIN PLEXA_GRID_FOLDERS "|" grid_folders)
  list(JOIN PLEXA_GRID_HEADERS "|" grid_headers)
  add_test(NAME ${name}
    COMMAND ${CMAKE_COMMAND} -DROOT=${root} "-DLAYERS=${layers}" "-DSIMULATION_LAYERS=${simulation}"
            "-DBRIDGES=${bridges}" "-DGRID_FOLDERS=${grid_folders}" "-DGRID_HEADERS=${grid_headers}"
            -P ${PROJECT_SOURCE_DIR}/cmake/CheckLayers.cmake)
  set_tests_properties(${name} PROPERTIES LABELS layers)
endfunction()
