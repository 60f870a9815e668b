# Fails when a file of the tree points to outside design papers instead of saying what the code
# does in its own words: numbered subsystems and sections, the section word after an article or
# a relative pronoun, and the papers' file names. Built outputs and the version history are not
# read.
# Usage: cmake -DROOT=<source tree> -P CheckWords.cmake
# Before the tree it reads a file of its own with one line of each kind, and fails when it
# misses any of them: a check that finds nothing proves nothing.
cmake_minimum_required(VERSION 3.25)

get_filename_component(ROOT "${ROOT}" ABSOLUTE)

# The words, put together here so that this file does not hold them itself.
set(section "Par")
string(APPEND section "t")
set(unit "ub")
string(APPEND unit "system")
set(short "p")
string(APPEND short "ec")
set(document "pie")
string(APPEND document "ce")
set(patterns
  "[Ss]${unit}s? [0-9]"
  "(^|[^A-Za-z0-9])${section}s? [0-9]+\\.[0-9]+"
  "(^|[^A-Za-z])([Tt]he|[Ww]hose|[Ii]ts|[Tt]his|[Tt]hat|[Ee]ach|[Ee]very|[Tt]hese|[Tt]hose) ${section}s?('s)?([^A-Za-z]|$)"
  "(^|[^A-Za-z])[Ss]${short}([^A-Za-z]|$)"
  "[Tt]he s${short}ification"
  "${document}-[0-9][0-9]")

# The lines of a file that hold one of the patterns, as "file:line: text".
function(scan file out)
  set(found "")
  foreach(pattern ${patterns})
    file(STRINGS "${file}" lines REGEX "${pattern}")
    foreach(line ${lines})
      list(APPEND found "${file}: ${line}")
    endforeach()
  endforeach()
  set(${out} "${found}" PARENT_SCOPE)
endfunction()

set(probe "${CMAKE_CURRENT_BINARY_DIR}/words-probe.txt")
string(JOIN "\n" probe_lines "# S${unit} 7: runtime" "// see ${section} 3.101" "// The ${section}'s cases"
  "// whose ${section}s give" "# the s${short} says" "// from the s${short}ification" "${document}-04.md")
file(WRITE "${probe}" "${probe_lines}\n")
list(LENGTH patterns expected)
set(caught 0)
foreach(pattern ${patterns})
  file(STRINGS "${probe}" lines REGEX "${pattern}")
  if(lines)
    math(EXPR caught "${caught} + 1")
  else()
    message(STATUS "not caught: ${pattern}")
  endif()
endforeach()
file(REMOVE "${probe}")
if(NOT caught EQUAL expected)
  message(FATAL_ERROR "The word check caught ${caught} of its ${expected} probe lines")
endif()

file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE "${ROOT}"
  "${ROOT}/*.cpp" "${ROOT}/*.h" "${ROOT}/*.hpp" "${ROOT}/*.c" "${ROOT}/*.in" "${ROOT}/*.cs"
  "${ROOT}/*.csproj" "${ROOT}/*.py" "${ROOT}/*.sh" "${ROOT}/*.cmake" "${ROOT}/*CMakeLists.txt"
  "${ROOT}/*.md" "${ROOT}/*.xml" "${ROOT}/*.json" "${ROOT}/*.kvscript" "${ROOT}/*.supp"
  "${ROOT}/*.glsl" "${ROOT}/*.vert" "${ROOT}/*.frag" "${ROOT}/.clang-format" "${ROOT}/scripts/*")
set(faults "")
foreach(file ${files})
  if(file MATCHES "^(build[^/]*|\\.git)/" OR file MATCHES "/(bin|obj)/")
    continue()
  endif()
  if(file MATCHES "${document}-[0-9][0-9]")
    list(APPEND faults "${file}: (its name)")
  endif()
  scan("${ROOT}/${file}" found)
  list(APPEND faults ${found})
endforeach()
if(faults)
  list(JOIN faults "\n" text)
  message(FATAL_ERROR "Pointers to outside papers, not the code's own words:\n${text}")
endif()
list(LENGTH files count)
message(STATUS "${count} files read, none points to outside papers")
