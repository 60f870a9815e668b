# Fails when a source or header includes one of a higher layer, or one of the other chain
# (engine and simulation stand beside each other; only the bridge folders join them), or when
# a file outside the grid folders includes one of the grid's own headers (the brick and grain
# cores, the storage seam, the template bodies: only the grid folders touch grain storage).
# Usage: cmake -DROOT=<source tree> -DLAYERS=<engine table> -DSIMULATION_LAYERS=<table>
#              -DBRIDGES=<folders> [-DGRID_FOLDERS=<folders> -DGRID_HEADERS=<includes>]
#              -P CheckLayers.cmake
# A table lists its layers lowest first as "name:folder,folder" (folders relative to ROOT,
# ';' between layers, '|' accepted in its place on a command line). A file belongs to the
# layer whose folder is the longest prefix of its path; files outside every layer (tests,
# benchmarks) are not checked.
#
# An include "A/B.h" is resolved the way the compiler may: beside the including file, or as
# any file of the tree whose path ends in /A/B.h. It passes when one of the files it may
# name is allowed; so only an include that can only mean a forbidden file fails.
cmake_minimum_required(VERSION 3.25)

get_filename_component(ROOT "${ROOT}" ABSOLUTE)
foreach(var LAYERS SIMULATION_LAYERS BRIDGES GRID_FOLDERS GRID_HEADERS)
  string(REPLACE "|" ";" ${var} "${${var}}")
endforeach()

# Folder prefixes with their chain and rank, longest first.
set(prefixes "")
foreach(chain engine simulation)
  if(chain STREQUAL "engine")
    set(table ${LAYERS})
  else()
    set(table ${SIMULATION_LAYERS})
  endif()
  set(rank 0)
  foreach(entry ${table})
    string(REGEX REPLACE "^([^:]+):(.*)$" "\\1" name "${entry}")
    string(REGEX REPLACE "^([^:]+):(.*)$" "\\2" folders "${entry}")
    string(REPLACE "," ";" folders "${folders}")
    foreach(folder ${folders})
      string(LENGTH "${folder}" length)
      list(APPEND prefixes "${folder}")
      set(layer_chain_${folder} ${chain})
      set(layer_rank_${folder} ${rank})
      set(layer_name_${folder} ${name})
      set(layer_length_${folder} ${length})
    endforeach()
    math(EXPR rank "${rank} + 1")
  endforeach()
endforeach()

# The layer folder that holds a path relative to ROOT, or "" outside every layer.
function(layer_of path out)
  set(best "")
  set(best_length -1)
  foreach(prefix ${prefixes})
    if(path MATCHES "^${prefix}/" AND layer_length_${prefix} GREATER best_length)
      set(best ${prefix})
      set(best_length ${layer_length_${prefix}})
    endif()
  endforeach()
  set(${out} "${best}" PARENT_SCOPE)
endfunction()

# Whether path lies under one of the folders.
function(under_one_of path folders out)
  set(result FALSE)
  foreach(folder ${folders})
    if(path MATCHES "^${folder}/")
      set(result TRUE)
    endif()
  endforeach()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

set(files "")
foreach(prefix ${prefixes})
  if(IS_DIRECTORY ${ROOT}/${prefix})
    file(GLOB_RECURSE found RELATIVE ${ROOT}
      ${ROOT}/${prefix}/*.h ${ROOT}/${prefix}/*.hpp ${ROOT}/${prefix}/*.inl
      ${ROOT}/${prefix}/*.c ${ROOT}/${prefix}/*.cpp ${ROOT}/${prefix}/*.cc)
    list(APPEND files ${found})
  endif()
endforeach()
list(REMOVE_DUPLICATES files)

# Every file by its name, for resolving includes by their tail.
foreach(file ${files})
  get_filename_component(name ${file} NAME)
  list(APPEND by_name_${name} ${file})
  layer_of(${file} layer)
  set(layer_of_${file} ${layer})
endforeach()

set(violations "")
set(checked 0)
foreach(file ${files})
  set(own ${layer_of_${file}})
  under_one_of(${file} "${BRIDGES}" bridge)
  get_filename_component(dir ${file} DIRECTORY)
  under_one_of(${file} "${GRID_FOLDERS}" grid_own)
  file(STRINGS ${ROOT}/${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
  foreach(line ${lines})
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*$" "\\1" included "${line}")
    math(EXPR checked "${checked} + 1")
    if(NOT grid_own AND included IN_LIST GRID_HEADERS)
      list(APPEND violations "${file} (${layer_name_${own}}) includes the grid's own header \"${included}\"")
    endif()
    set(candidates "")
    get_filename_component(beside ${ROOT}/${dir}/${included} ABSOLUTE)
    file(RELATIVE_PATH beside_relative ${ROOT} ${beside})
    if(EXISTS ${beside} AND DEFINED layer_of_${beside_relative})
      list(APPEND candidates ${beside_relative})
    else()
      get_filename_component(name ${included} NAME)
      foreach(candidate ${by_name_${name}})
        string(LENGTH "${candidate}" candidate_length)
        string(LENGTH "/${included}" tail_length)
        if(candidate_length GREATER_EQUAL tail_length)
          math(EXPR start "${candidate_length} - ${tail_length}")
          string(SUBSTRING "${candidate}" ${start} -1 tail)
          if(tail STREQUAL "/${included}")
            list(APPEND candidates ${candidate})
          endif()
        endif()
      endforeach()
    endif()
    if(NOT candidates)
      continue()
    endif()
    set(allowed FALSE)
    foreach(candidate ${candidates})
      set(target ${layer_of_${candidate}})
      if(layer_chain_${target} STREQUAL layer_chain_${own})
        if(NOT layer_rank_${target} GREATER layer_rank_${own})
          set(allowed TRUE)
        endif()
      elseif(bridge)
        set(allowed TRUE)
      endif()
    endforeach()
    if(NOT allowed)
      list(GET candidates 0 first)
      set(target ${layer_of_${first}})
      list(APPEND violations
        "${file} (${layer_name_${own}}) includes \"${included}\" (${first}, ${layer_name_${target}})")
    endif()
  endforeach()
endforeach()

list(LENGTH files count)
if(violations)
  list(JOIN violations "\n  " text)
  message(FATAL_ERROR "Includes that run up or across the layers:\n  ${text}")
endif()
message(STATUS "${count} files, ${checked} includes, none runs up or across the layers")
