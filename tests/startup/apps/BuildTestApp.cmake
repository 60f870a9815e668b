# Builds a C# test app with the installed SDK and copies its assemblies (Main.dll, and the
# engine's binding when the app references it) to DLL_DIR. A failure is a warning: the tests
# that need the app skip without it. PROPERTIES (optional, "|"-separated "name=value" items)
# go to the build as MSBuild properties.
set(ENV{DOTNET_CLI_TELEMETRY_OPTOUT} 1)
set(ENV{DOTNET_NOLOGO} 1)
set(ENV{DOTNET_SKIP_FIRST_TIME_EXPERIENCE} 1)
file(GLOB stale ${DLL_DIR}/*.dll)
if(stale)
  file(REMOVE ${stale})
endif()
set(property_args "")
if(PROPERTIES)
  string(REPLACE "|" ";" properties "${PROPERTIES}")
  foreach(property ${properties})
    list(APPEND property_args "-p:${property}")
  endforeach()
endif()
execute_process(
  COMMAND ${DOTNET} build ${PROJECT} -c Release -o ${OUT} --nologo -v quiet ${property_args}
  RESULT_VARIABLE result
  OUTPUT_VARIABLE output
  ERROR_VARIABLE output)
if(result EQUAL 0 AND EXISTS ${OUT}/Main.dll)
  file(GLOB assemblies ${OUT}/*.dll)
  file(COPY ${assemblies} DESTINATION ${DLL_DIR})
else()
  message(WARNING "The C# test app was not built (its tests will skip):\n${output}")
endif()
