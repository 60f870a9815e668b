# Fails when an object file compiled for one instruction-set level defines a weak symbol (an
# inline function or template from outside its level namespace): the linker keeps one copy
# of such a symbol for all levels, and the copy it keeps may use instructions that a
# processor running a lower level lacks.
# It also fails when an object of the converged 256-bit level (avx101) uses a 512-bit register.
# Usage: cmake -DNM=<nm> -DOBJDUMP=<objdump> -DLIST=<file with one object path per line>
#              -P CheckSimdObjects.cmake
file(STRINGS ${LIST} objects)
list(FILTER objects EXCLUDE REGEX "^$")
execute_process(COMMAND ${NM} -A --defined-only ${objects} OUTPUT_VARIABLE symbols RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "nm failed on the level objects")
endif()
# With -A every line starts with its object file.
string(REGEX MATCHALL "[^\n]* [WVu] [^\n]*" shared "${symbols}")
# DW.ref.__gxx_personality_v0 is data, not code: the pointer to the exception personality
# routine, the same in every object (sanitizer builds emit it in the level objects).
list(FILTER shared EXCLUDE REGEX " V DW\\.ref\\.__gxx_personality_v0$")
set(narrow ${objects})
list(FILTER narrow INCLUDE REGEX "_avx101\\.dir")
foreach(object ${narrow})
  execute_process(COMMAND ${OBJDUMP} -d ${object} OUTPUT_VARIABLE code RESULT_VARIABLE rc)
  if(code MATCHES "zmm")
    message(FATAL_ERROR "${object} uses 512-bit registers")
  endif()
endforeach()
list(LENGTH objects count)
if(shared)
  list(JOIN shared "\n" text)
  message(FATAL_ERROR "Level objects define symbols the linker may share between levels:\n${text}")
endif()
message(STATUS "${count} level objects, none shares code with another")
