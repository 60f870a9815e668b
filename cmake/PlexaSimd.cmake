# Vector kernels compiled once per instruction-set level.
#
# plexa_simd_family(<area> <source> LEVELS <level>... [OPTIONS <compile options>...])
# Compiles <source> once per level, each time with exactly the level's flags and
# YSIMD_LEVEL=<level> (the kernels land in namespace YSimd::Lvl_<level>), and links the objects
# into the deliverable of <area>. This flag table is the only one: the
# run-time test of a level reads what the compiler defines under its flags
# (LibInnerCore/Source/Simd/Kernels/LevelFeatures.cpp, compiled for every level).

set(_simd_avx2 -mavx2 -mfma -mf16c)
set(_simd_avx512f ${_simd_avx2} -mavx512f)
set(_simd_avx512bw ${_simd_avx512f} -mavx512bw)
set(_simd_avx512dq ${_simd_avx512bw} -mavx512dq)
set(_simd_avx512vl ${_simd_avx512dq} -mavx512vl)

set(PLEXA_SIMD_FLAGS_base "")
set(PLEXA_SIMD_FLAGS_ssse3 -mssse3)
set(PLEXA_SIMD_FLAGS_sse41 -msse4.1)
set(PLEXA_SIMD_FLAGS_sse42 -msse4.2 -mpopcnt)
set(PLEXA_SIMD_FLAGS_avx -mavx)
set(PLEXA_SIMD_FLAGS_fma -mavx -mfma)
set(PLEXA_SIMD_FLAGS_xop -mavx -mxop)
set(PLEXA_SIMD_FLAGS_fma4 -mavx -mfma4)
set(PLEXA_SIMD_FLAGS_avx2 ${_simd_avx2})
set(PLEXA_SIMD_FLAGS_avx2_bmi2 ${_simd_avx2} -mbmi -mbmi2)
# The converged 256-bit level: EVEX encodings and mask registers, never a 512-bit register.
set(PLEXA_SIMD_FLAGS_avx101 ${_simd_avx512vl} -mprefer-vector-width=256 -mmove-max=256 -mstore-max=256
  -DYSIMD_MAX_BYTES=32)
set(PLEXA_SIMD_FLAGS_avx512f ${_simd_avx512f})
set(PLEXA_SIMD_FLAGS_avx512bw ${_simd_avx512bw})
set(PLEXA_SIMD_FLAGS_avx512bw_bmi2 ${_simd_avx512bw} -mbmi -mbmi2)
set(PLEXA_SIMD_FLAGS_avx512dq ${_simd_avx512dq})
set(PLEXA_SIMD_FLAGS_avx512vl ${_simd_avx512vl})
set(PLEXA_SIMD_FLAGS_avx512vl_bmi2 ${_simd_avx512vl} -mbmi -mbmi2)
set(PLEXA_SIMD_FLAGS_avx512vbmi ${_simd_avx512vl} -mavx512vbmi)
set(PLEXA_SIMD_FLAGS_avx512ifma ${_simd_avx512vl} -mavx512ifma)
set(PLEXA_SIMD_FLAGS_avx512fp16 ${_simd_avx512vl} -mavx512fp16)
set(PLEXA_SIMD_FLAGS_sha -msse4.1 -msha)
# Every level above; the names and order of YSIMD_FOR_EACH_LEVEL in Simd/Levels.h.
set(PLEXA_SIMD_LEVELS base ssse3 sse41 sse42 avx fma xop fma4 avx2 avx2_bmi2 avx101 avx512f avx512bw
  avx512bw_bmi2 avx512dq avx512vl avx512vl_bmi2 avx512vbmi avx512ifma avx512fp16 sha)

# The families of one level compile together, as one unit of one object library per level
# (${area}_<level>): each compile of a level reads the same vector headers, and most kernel files
# are small. A family with OPTIONS of its own (options that would change its neighbours' code)
# keeps an object library per level to itself (${area}_<stem>_<level>). Names at file level are
# unique across the kernel files, as in every other folder.
function(plexa_simd_family area source)
  cmake_parse_arguments(S "" "" "LEVELS;OPTIONS" ${ARGN})
  get_filename_component(stem ${source} NAME_WE)
  get_target_property(deliverable ${area} PLEXA_DELIVERABLE)
  foreach(level ${S_LEVELS})
    if(NOT DEFINED PLEXA_SIMD_FLAGS_${level})
      message(FATAL_ERROR "plexa_simd_family: unknown level ${level}")
    endif()
    if(S_OPTIONS)
      set(target ${area}_${stem}_${level})
    else()
      set(target ${area}_${level})
    endif()
    if(NOT TARGET ${target})
      add_library(${target} OBJECT)
      # Kernels are optimised in every build type (their speed is the point of them); -Wno-psabi
      # silences the notes on vector arguments that never cross a level's own inline helpers.
      target_compile_options(${target} PRIVATE ${PLEXA_SIMD_FLAGS_${level}} -O3 -Wno-psabi ${S_OPTIONS})
      target_compile_definitions(${target} PRIVATE YSIMD_LEVEL=${level})
      # Only the dispatched entries leave the library; a level's kernels stay inside it.
      set_target_properties(${target} PROPERTIES CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON
        UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 0)
      target_include_directories(${target} PRIVATE $<TARGET_PROPERTY:${area},INCLUDE_DIRECTORIES>)
      target_link_libraries(${deliverable} PRIVATE ${target})
      set_property(GLOBAL APPEND PROPERTY PLEXA_SIMD_LEVEL_TARGETS ${target})
    endif()
    target_sources(${target} PRIVATE ${source})
  endforeach()
endfunction()

# plexa_simd_check_test(<label>): a test that no level object defines a symbol the linker could
# share between levels (see CheckSimdObjects.cmake).
function(plexa_simd_check_test label)
  get_property(targets GLOBAL PROPERTY PLEXA_SIMD_LEVEL_TARGETS)
  set(content "")
  foreach(target ${targets})
    string(APPEND content "$<JOIN:$<TARGET_OBJECTS:${target}>,\n>\n")
  endforeach()
  set(list ${CMAKE_CURRENT_BINARY_DIR}/simd_level_objects.txt)
  file(GENERATE OUTPUT ${list} CONTENT "${content}")
  add_test(NAME SimdLevels.NoSharedCode
    COMMAND ${CMAKE_COMMAND} -DNM=${CMAKE_NM} -DOBJDUMP=${CMAKE_OBJDUMP} -DLIST=${list} -P ${PROJECT_SOURCE_DIR}/cmake/CheckSimdObjects.cmake)
  set_tests_properties(SimdLevels.NoSharedCode PROPERTIES LABELS ${label})
endfunction()
