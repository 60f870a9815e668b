# Builds a C# test app with the installed SDK and copies its assemblies (Main.dll, and the
# engine's binding when the app references it) to DLL_DIR. A failure is a warning: the tests
# that need the app skip without it. PROPERTIES (optional, "|"-separated "name=value" items)
# go to the build as MSBuild properties.
# With CACHE_DIR, the assemblies are kept there under a digest of everything they are built
# from, and a build of the same inputs (the other build of the same sources: the normal one and
# the sanitizer one build the same apps) copies them from there instead of building them again.
# The digest covers the SDK, this script, the project's own folder, every C# source, project
# and MSBuild file of SOURCE_DIR (outside build folders), the contents of the files the
# properties name, and the other properties with SOURCE_DIR and BUILD_DIR taken out of their
# paths.
set(ENV{DOTNET_CLI_TELEMETRY_OPTOUT} 1)
set(ENV{DOTNET_NOLOGO} 1)
set(ENV{DOTNET_SKIP_FIRST_TIME_EXPERIENCE} 1)
file(GLOB stale ${DLL_DIR}/*.dll)
if(stale)
  file(REMOVE ${stale})
endif()
set(property_args "")
file(SHA256 ${CMAKE_CURRENT_LIST_FILE} script_digest)
set(key_text "${DOTNET} ${script_digest}\n")
if(PROPERTIES)
  string(REPLACE "|" ";" properties "${PROPERTIES}")
  foreach(property ${properties})
    list(APPEND property_args "-p:${property}")
    string(REGEX MATCH "^[^=]*" name "${property}")
    string(REGEX REPLACE "^[^=]*=" "" value "${property}")
    if(EXISTS "${value}" AND NOT IS_DIRECTORY "${value}")
      file(SHA256 ${value} digest)
      string(APPEND key_text "${name} ${digest}\n")
    else()
      # The build folder first: it may lie inside the source folder.
      if(BUILD_DIR)
        string(REPLACE "${BUILD_DIR}" "<build>" value "${value}")
      endif()
      if(SOURCE_DIR)
        string(REPLACE "${SOURCE_DIR}" "<source>" value "${value}")
      endif()
      string(APPEND key_text "${name}=${value}\n")
    endif()
  endforeach()
endif()

# Appends a line "<label>/<path below base> <digest>" per file to key_text.
function(append_digests label base)
  foreach(file ${ARGN})
    file(SHA256 ${file} digest)
    file(RELATIVE_PATH relative ${base} ${file})
    string(APPEND key_text "${label}/${relative} ${digest}\n")
  endforeach()
  set(key_text "${key_text}" PARENT_SCOPE)
endfunction()

set(cached "")
if(CACHE_DIR AND SOURCE_DIR)
  get_filename_component(project_dir ${PROJECT} DIRECTORY)
  file(GLOB_RECURSE project_inputs ${project_dir}/*)
  list(FILTER project_inputs EXCLUDE REGEX "/(bin|obj)/")
  append_digests(project ${project_dir} ${project_inputs})
  file(GLOB_RECURSE source_inputs ${SOURCE_DIR}/*.cs ${SOURCE_DIR}/*.csproj ${SOURCE_DIR}/*.props
       ${SOURCE_DIR}/*.targets)
  list(FILTER source_inputs EXCLUDE REGEX "^${SOURCE_DIR}/(build[^/]*|\\.cache)/|/(bin|obj)/")
  append_digests(source ${SOURCE_DIR} ${source_inputs})
  string(SHA256 key "${key_text}")
  set(cached ${CACHE_DIR}/${key})
  if(EXISTS ${cached}/Main.dll)
    file(GLOB assemblies ${cached}/*.dll)
    file(COPY ${assemblies} DESTINATION ${DLL_DIR})
    message(STATUS "The C# app's assemblies of these sources were built before: taken from ${cached}")
    return()
  endif()
endif()

execute_process(
  COMMAND ${DOTNET} build ${PROJECT} -c Release -o ${OUT} --nologo -v quiet ${property_args}
  RESULT_VARIABLE result
  OUTPUT_VARIABLE output
  ERROR_VARIABLE output)
if(result EQUAL 0 AND EXISTS ${OUT}/Main.dll)
  file(GLOB assemblies ${OUT}/*.dll)
  file(COPY ${assemblies} DESTINATION ${DLL_DIR})
  if(cached)
    # Written beside its place and renamed, so that a build reading the cache at the same time
    # never finds half of it.
    string(RANDOM LENGTH 8 suffix)
    file(MAKE_DIRECTORY ${cached}.${suffix})
    file(COPY ${assemblies} DESTINATION ${cached}.${suffix})
    file(RENAME ${cached}.${suffix} ${cached} RESULT renamed)
    if(NOT renamed EQUAL 0)
      # Another build stored the same inputs first.
      file(REMOVE_RECURSE ${cached}.${suffix})
    endif()
  endif()
else()
  message(WARNING "The C# test app was not built (its tests will skip):\n${output}")
endif()
