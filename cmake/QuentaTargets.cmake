# Helpers that give every simulation library the same shape:
#   a library is one shared object built from the .cpp files below its folder;
#   its public headers sit under <folder>/include (included as "quenta/<name>/...");
#   every library that reports failures carries its own copy of log_throw, from the one source in
#   simulation/util, so a failure is logged and thrown by the library that raised it. The source
#   is compiled once (quenta_log_throw) and its object linked into each library.

set(QUENTA_LOG_THROW_SOURCE ${PROJECT_SOURCE_DIR}/simulation/util/src/log_throw.cpp)
add_library(quenta_log_throw OBJECT ${QUENTA_LOG_THROW_SOURCE})
target_include_directories(quenta_log_throw PRIVATE ${PROJECT_SOURCE_DIR}/simulation/util/include)
target_link_libraries(quenta_log_throw PRIVATE spdlog::spdlog fmt::fmt)

# quenta_library(<name> [DIR <dir>] [LINKS <libs>...] [PRIVATE_LINKS <libs>...] [NO_LOG_THROW]
#                [BATCH <n>] [ALONE <files>...] [PRECOMPILE <headers>...]
#                [PRECOMPILE_FROM <library>])
# The shared library <name> from the .cpp files below <dir> (default: the current folder).
# <dir>/include is its public include folder. LINKS are public links, PRIVATE_LINKS private
# ones. Unless NO_LOG_THROW is given the library carries log_throw and links quentautil, which
# owns the loggers (a library below quentautil, such as an extension it links, passes
# NO_LOG_THROW). The library compiles in unity batches of BATCH files (default
# PLEXA_UNITY_BATCH), the ALONE files (below <dir>) by themselves, every unit from a precompiled
# header of the standard library's most used headers, the logger's (where it links quentautil)
# and the PRECOMPILE ones. PRECOMPILE_FROM reuses that header of a library made before, which
# must have the same headers, compile options and macros (the same rule as for the test
# programs, see plexa_test_area); -Winvalid-pch, an error in CI, says when not. No library defines
# a <name>_EXPORTS macro (none is read), so that the libraries' macros can match.
function(quenta_library name)
  cmake_parse_arguments(Q "NO_LOG_THROW" "DIR;BATCH;PRECOMPILE_FROM"
    "LINKS;PRIVATE_LINKS;ALONE;PRECOMPILE" ${ARGN})
  if(NOT Q_DIR)
    set(Q_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  endif()
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${Q_DIR}/*.cpp)
  set(log_throw_object "")
  if(NOT Q_NO_LOG_THROW AND NOT QUENTA_LOG_THROW_SOURCE IN_LIST sources)
    set(log_throw_object $<TARGET_OBJECTS:quenta_log_throw>)
    list(APPEND Q_LINKS quentautil)
  endif()
  add_library(${name} SHARED ${sources} ${log_throw_object})
  set_target_properties(${name} PROPERTIES DEFINE_SYMBOL "")
  target_include_directories(${name} PUBLIC ${Q_DIR}/include)
  target_link_libraries(${name} PUBLIC ${Q_LINKS} PRIVATE ${Q_PRIVATE_LINKS})
  set(precompiled ${QUENTA_PRECOMPILED})
  if(NOT Q_NO_LOG_THROW)
    list(APPEND precompiled <spdlog/logger.h>)
  endif()
  if(Q_PRECOMPILE_FROM)
    plexa_compile_faster(${name} "${Q_BATCH}" "${Q_DIR}" "${Q_ALONE}")
    target_precompile_headers(${name} REUSE_FROM ${Q_PRECOMPILE_FROM})
  else()
    plexa_compile_faster(${name} "${Q_BATCH}" "${Q_DIR}" "${Q_ALONE}" ${precompiled} ${Q_PRECOMPILE})
  endif()
endfunction()

# The standard headers most simulation sources include.
set(QUENTA_PRECOMPILED
  <algorithm> <array> <cmath> <cstddef> <cstdint> <functional> <limits> <memory> <optional>
  <stdexcept> <string> <utility> <variant> <vector>)
