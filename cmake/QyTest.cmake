# Test programs are compiled without optimisation: instrumenting and optimising the test framework's templates
# was two thirds of the whole build, and the code under test keeps the build's own level.
set(QY_TEST_OPTIMIZE -O0)

# The test framework's headers are a large part of every test file's compile time: they are parsed once, into one
# precompiled header that every test program reuses (all of them build with the same flags).
function(qy_test_pch)
  if(TARGET qy_test_pch)
    return()
  endif()
  add_library(qy_test_pch OBJECT ${CMAKE_SOURCE_DIR}/tests/pch/test_pch.cpp)
  target_link_libraries(qy_test_pch PRIVATE GTest::gtest GTest::gmock)
  # A precompiled header is only taken by compiles with its code model: the programs' (-fPIE), not a library's.
  set_target_properties(qy_test_pch PROPERTIES POSITION_INDEPENDENT_CODE OFF)
  target_compile_options(qy_test_pch PRIVATE -fPIE ${QY_TEST_OPTIMIZE})
  target_precompile_headers(qy_test_pch PRIVATE
    <gtest/gtest.h> <gmock/gmock.h>
    <algorithm> <array> <atomic> <chrono> <condition_variable> <cstdint> <cstring> <functional> <map>
    <memory> <mutex> <optional> <set> <string> <string_view> <thread> <vector>)
endfunction()

# Every program labelled "threads" is a dependency of qy_threads_tests, so the ThreadSanitizer build makes only
# what its label runs (and what those programs need).
function(qy_note_threads_test name)
  if(NOT TARGET qy_threads_tests)
    add_custom_target(qy_threads_tests)
  endif()
  add_dependencies(qy_threads_tests ${name})
endfunction()

# qy_add_test(<name> SOURCES <files...> LIBS <targets...> LABELS <labels...>)
# One GoogleTest program per call, registered with CTest under its area's labels.
function(qy_add_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;LABELS" ${ARGN})
  qy_test_pch()
  add_executable(${name} ${T_SOURCES})
  target_precompile_headers(${name} REUSE_FROM qy_test_pch)
  target_compile_options(${name} PRIVATE ${QY_TEST_OPTIMIZE})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
  if("threads" IN_LIST T_LABELS)
    qy_note_threads_test(${name})
  endif()
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES LABELS "${T_LABELS}" TIMEOUT 300)
endfunction()

# qy_add_test_files(<prefix> <area label> FILES <files...> LIBS <targets...>)
# One program per test file, named <prefix>_<file stem> and labelled with its area; a file whose name starts
# with "threads_" is also labelled "threads" (and so runs under ThreadSanitizer). Targets a test needs built
# first can be named beforehand in QY_TEST_DEPS_<file stem>.
function(qy_add_test_files prefix area)
  cmake_parse_arguments(T "" "" "FILES;LIBS" ${ARGN})
  foreach(src ${T_FILES})
    get_filename_component(stem ${src} NAME_WE)
    set(labels ${area})
    if(stem MATCHES "^threads_")
      list(APPEND labels threads)
    endif()
    qy_add_test(${prefix}_${stem} SOURCES ${src} LIBS ${T_LIBS} LABELS ${labels})
    if(QY_TEST_DEPS_${stem})
      add_dependencies(${prefix}_${stem} ${QY_TEST_DEPS_${stem}})
    endif()
  endforeach()
endfunction()
