# The packages every area may use. Heavy ones (OpenVDB, Eigen, ...) are found by the
# area that needs them, next to its target.
find_package(Threads REQUIRED)
find_package(Qt5 5.15 REQUIRED COMPONENTS Core)

if(PLEXA_BUILD_TESTS)
  find_package(GTest REQUIRED)
  include(GoogleTest)
  # Programs that need a display run on a virtual X server of their own, through this.
  find_program(XVFB Xvfb)
  set(PLEXA_VIRTUAL_DISPLAY ${PROJECT_SOURCE_DIR}/scripts/run-on-virtual-display)
endif()
if(PLEXA_BUILD_BENCHMARKS)
  find_package(benchmark REQUIRED)
endif()
