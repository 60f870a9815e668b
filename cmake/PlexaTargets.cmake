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
#            [PRIVATE_INCLUDES ...] [LINKS ...])
# The .cpp files below <dir> (default: the current folder) form the object library <area>,
# which is linked into <lib>. INCLUDES become public include folders, PRIVATE_INCLUDES the
# area's own, LINKS public links. An area links only the areas of lower layers (see the layer
# order in the top CMakeLists.txt). EXCLUDE leaves out the files whose path matches (kernels
# compiled per level, say). A folder without sources yet gives an interface library, so a
# new area can be declared before its first file lands.
function(plexa_area area)
  cmake_parse_arguments(A "" "DELIVERABLE;DIR;EXCLUDE" "SOURCES;INCLUDES;PRIVATE_INCLUDES;LINKS" ${ARGN})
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
endfunction()

# plexa_test_area(<area> LINKS <libs...> [DISPLAY] [EXCLUDE <regex>])
# One test executable test_<area> from the .cpp files below the current folder, labelled
# <area>. DISPLAY runs it (and its discovery) under xvfb-run. EXCLUDE leaves out the files
# whose path matches (native parts of test apps, say).
function(plexa_test_area area)
  cmake_parse_arguments(T "DISPLAY" "EXCLUDE" "LINKS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(T_EXCLUDE)
    list(FILTER sources EXCLUDE REGEX "${T_EXCLUDE}")
  endif()
  set(exe test_${area})
  add_executable(${exe} ${sources})
  target_link_libraries(${exe} PRIVATE ${T_LINKS} GTest::gtest GTest::gtest_main Threads::Threads)
  # Tests of the engine get its shared test support (tests/support).
  if(PlexaEngine IN_LIST T_LINKS)
    target_link_libraries(${exe} PRIVATE plexa_test_support)
  endif()
  target_compile_definitions(${exe} PRIVATE
    PLEXA_TEST_DATA_DIR="${PROJECT_SOURCE_DIR}/tests/data")
  set(display_lock "")
  if(T_DISPLAY AND XVFB_RUN)
    set_target_properties(${exe} PROPERTIES CROSSCOMPILING_EMULATOR "${XVFB_RUN};-a")
    # xvfb-run -a picks a free display number without reserving it, so two servers started
    # at once can pick the same one: display tests start one at a time.
    set(display_lock RESOURCE_LOCK xvfb)
  endif()
  # Tests keep their settings, documents and logs under the build folder, never in the
  # user's home.
  gtest_discover_tests(${exe}
    PROPERTIES LABELS ${area} ENVIRONMENT "PLEXA_USER_ROOT=${CMAKE_BINARY_DIR}/test-user"
    ${display_lock}
    DISCOVERY_TIMEOUT 120)
endfunction()

# plexa_bench(<name> LINKS <libs...>): a Google Benchmark program bench_<name> from the
# .cpp files below the current folder. Built with everything, never run by the tests.
function(plexa_bench name)
  cmake_parse_arguments(B "" "" "LINKS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_executable(bench_${name} ${sources})
  target_link_libraries(bench_${name} PRIVATE ${B_LINKS} benchmark::benchmark Threads::Threads)
  target_compile_definitions(bench_${name} PRIVATE
    PLEXA_BENCH_DATA_DIR="${PROJECT_SOURCE_DIR}/bench/data")
endfunction()

# plexa_layer_check_test(<name> <root>): a test that no file below <root> includes one of a
# higher layer or of the other chain (the tables PLEXA_LAYERS, PLEXA_SIMULATION_LAYERS and
# PLEXA_LAYER_BRIDGES of the top CMakeLists.txt; see CheckLayers.cmake).
function(plexa_layer_check_test name root)
  list(JOIN PLEXA_LAYERS "|" layers)
  list(JOIN PLEXA_SIMULATION_LAYERS "|" simulation)
  list(JOIN PLEXA_LAYER_BRIDGES "|" bridges)
  add_test(NAME ${name}
    COMMAND ${CMAKE_COMMAND} -DROOT=${root} "-DLAYERS=${layers}" "-DSIMULATION_LAYERS=${simulation}"
            "-DBRIDGES=${bridges}" -P ${PROJECT_SOURCE_DIR}/cmake/CheckLayers.cmake)
  set_tests_properties(${name} PROPERTIES LABELS layers)
endfunction()
