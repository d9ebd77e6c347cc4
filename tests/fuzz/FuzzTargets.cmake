# The fuzz targets of tests/fuzz, built with clang beside the main build and
# run by CTest for a fixed number of inputs from a fixed seed over the seed
# corpus (crashing inputs found earlier stay there as regression cases);
# scripts/fuzz runs them for longer. Without clang they are left out, with a note.
find_program(VELMO_CLANGXX NAMES clang++ clang++-14)
if(NOT VELMO_CLANGXX)
  message(STATUS "clang++ not found: the fuzz targets are not built")
  return()
endif()

include(ExternalProject)
set(VELMO_FUZZ_DIR ${CMAKE_BINARY_DIR}/fuzz)
set(fuzz_cmake_args -DCMAKE_CXX_COMPILER=${VELMO_CLANGXX} -DCMAKE_BUILD_TYPE=RelWithDebInfo)
if(CMAKE_CXX_COMPILER_LAUNCHER)
  list(APPEND fuzz_cmake_args -DCMAKE_CXX_COMPILER_LAUNCHER=${CMAKE_CXX_COMPILER_LAUNCHER})
endif()
ExternalProject_Add(velmo_fuzz
  SOURCE_DIR ${CMAKE_CURRENT_LIST_DIR}
  BINARY_DIR ${VELMO_FUZZ_DIR}
  CMAKE_ARGS ${fuzz_cmake_args}
  BUILD_ALWAYS ON
  INSTALL_COMMAND "")

# Targets that read their input from a file run some 500 inputs a second,
# the others many thousands: each gets a few seconds.
set(fuzz_file_targets fuzz_inistore fuzz_presets fuzz_languagecodes)
file(GLOB fuzz_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/fuzz_*.cpp)
foreach(fuzz_source IN LISTS fuzz_sources)
  get_filename_component(name ${fuzz_source} NAME_WE)
  string(REPLACE "fuzz_" "" corpus ${name})
  set(runs 20000)
  if(name IN_LIST fuzz_file_targets)
    set(runs 2000)
  endif()
  add_test(NAME ${name}
    COMMAND ${CMAKE_CURRENT_LIST_DIR}/run-fuzzer ${VELMO_FUZZ_DIR}/${name}
            ${CMAKE_CURRENT_LIST_DIR}/corpus/${corpus} -runs=${runs} -seed=1)
  set_tests_properties(${name} PROPERTIES LABELS fuzz TIMEOUT 600
    ENVIRONMENT "LC_ALL=C.UTF-8;ASAN_OPTIONS=detect_leaks=1;UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1")
endforeach()
