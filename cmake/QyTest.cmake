# Test programs are compiled without optimisation: instrumenting and optimising the test framework's templates
# was two thirds of the whole build, and the code under test keeps the build's own level.
set(QY_TEST_OPTIMIZE -O0)
# The test programs' own files leave out UndefinedBehaviorSanitizer's checks, which cost a quarter to a third of
# their compile (spread over every check, in the test framework's templates): the product's files keep every
# check and AddressSanitizer stays on everywhere. The trade: undefined behaviour in a test file itself, or in a
# product header's inline code whose copy the test program's linker takes from a test file, goes unreported.
set(QY_TEST_PROGRAM_OPTIONS ${QY_TEST_OPTIMIZE})
if(QY_SANITIZE MATCHES "undefined")
  list(APPEND QY_TEST_PROGRAM_OPTIONS -fno-sanitize=undefined)
endif()

# The test framework's headers, and the platform headers nearly every test includes, are a large part of every
# test file's compile time: they are parsed once, into one precompiled header that every test program reuses
# (all of them build with the same flags).
set(QY_TEST_PCH_HEADERS
  <gtest/gtest.h> <gmock/gmock.h>
  <algorithm> <array> <atomic> <chrono> <condition_variable> <cstdint> <cstring> <functional> <map>
  <memory> <mutex> <optional> <set> <string> <string_view> <thread> <vector>
  <platform/win32/types.h> <platform/com/oleauto.h> <platform/win32/sync.h> <platform/win32/registry.h>)

# The compiler cache keys a compile that uses a precompiled header on a checksum of the header's inputs, which
# names no folder (cmake/pch-checksum), instead of the header's own bytes, which do: a clone in another folder
# then finds every test file's object in the cache. The headers above are named from the include path for the
# same reason.
function(qy_test_pch_checksum target)
  if(QY_CCACHE)
    set_target_properties(${target} PROPERTIES
      CXX_COMPILER_LAUNCHER "${CMAKE_SOURCE_DIR}/cmake/pch-checksum;${QY_CCACHE_LAUNCHER}")
  endif()
endfunction()

function(qy_test_pch)
  if(TARGET qy_test_pch)
    return()
  endif()
  add_library(qy_test_pch OBJECT ${CMAKE_SOURCE_DIR}/tests/pch/test_pch.cpp)
  target_link_libraries(qy_test_pch PRIVATE GTest::gtest GTest::gmock)
  target_include_directories(qy_test_pch PRIVATE ${CMAKE_SOURCE_DIR})
  # A precompiled header is only taken by compiles with its code model: the programs' (-fPIE), not a library's.
  set_target_properties(qy_test_pch PROPERTIES POSITION_INDEPENDENT_CODE OFF)
  target_compile_options(qy_test_pch PRIVATE -fPIE ${QY_TEST_PROGRAM_OPTIONS})
  target_precompile_headers(qy_test_pch PRIVATE ${QY_TEST_PCH_HEADERS})
  qy_test_pch_checksum(qy_test_pch)
endfunction()

# Programs that show dialogs in Qt's window view compile position-independent (-fPIC, which Qt asks of its
# users), so the header above is not theirs to take; they parsed the test framework and Qt's widget headers
# again in every file, each the dearest compile of the build. They share a second precompiled header, built
# alike. Qt's test library is left out of it: it defines QT_TESTCASE_BUILDDIR per folder, and a precompiled
# header is refused where a macro defined when it was built is defined otherwise.
function(qy_test_qt_pch)
  if(TARGET qy_test_qt_pch)
    return()
  endif()
  find_package(Qt6 COMPONENTS Widgets REQUIRED)
  add_library(qy_test_qt_pch OBJECT ${CMAKE_SOURCE_DIR}/tests/pch/test_pch.cpp)
  target_link_libraries(qy_test_qt_pch PRIVATE GTest::gtest GTest::gmock Qt6::Widgets)
  target_include_directories(qy_test_qt_pch PRIVATE ${CMAKE_SOURCE_DIR})
  target_compile_options(qy_test_qt_pch PRIVATE ${QY_TEST_PROGRAM_OPTIONS})
  target_precompile_headers(qy_test_qt_pch PRIVATE ${QY_TEST_PCH_HEADERS}
    <QApplication> <QCheckBox> <QComboBox> <QDialog> <QDir> <QGroupBox> <QLabel> <QLineEdit> <QMessageBox>
    <QPushButton> <QRadioButton> <QTimer> <QWidget>)
  qy_test_pch_checksum(qy_test_qt_pch)
endfunction()

# qy_test_use_pch(<program> <libraries...>): the program reuses the precompiled header its flags allow: Qt's
# when it links Qt (by name or through the window view's library, qyuiqt), the plain one otherwise.
function(qy_test_use_pch program)
  set(qt FALSE)
  foreach(lib ${ARGN})
    if(lib MATCHES "^Qt6::" OR lib STREQUAL "qyuiqt")
      set(qt TRUE)
    endif()
  endforeach()
  if(qt)
    qy_test_qt_pch()
    target_precompile_headers(${program} REUSE_FROM qy_test_qt_pch)
  else()
    qy_test_pch()
    target_precompile_headers(${program} REUSE_FROM qy_test_pch)
  endif()
endfunction()

# Every program labelled "threads" is a dependency of qy_threads_tests, so the ThreadSanitizer build makes only
# what its label runs (and what those programs need). Programs labelled "soak" are long runs for ./dev soak
# alone: left out of the default build (./dev test leaves the label out too) and made by qy_soak_tests.
function(qy_note_labelled_test group name)
  if(NOT TARGET ${group})
    add_custom_target(${group})
  endif()
  add_dependencies(${group} ${name})
endfunction()

# qy_add_test(<name> SOURCES <files...> LIBS <targets...> LABELS <labels...>)
# One GoogleTest program per call, registered with CTest under its area's labels.
function(qy_add_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;LABELS" ${ARGN})
  set(exclude "")
  set(timeout 300)
  if("soak" IN_LIST T_LABELS)
    set(exclude EXCLUDE_FROM_ALL)
    set(timeout 1800)
  endif()
  add_executable(${name} ${exclude} ${T_SOURCES})
  if("soak" IN_LIST T_LABELS)
    qy_note_labelled_test(qy_soak_tests ${name})
  endif()
  qy_test_use_pch(${name} ${T_LIBS})
  target_compile_options(${name} PRIVATE ${QY_TEST_PROGRAM_OPTIONS})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
  if("threads" IN_LIST T_LABELS)
    qy_note_labelled_test(qy_threads_tests ${name})
  endif()
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES LABELS "${T_LABELS}" TIMEOUT ${timeout})
endfunction()

# The filter that runs one test file's tests out of a program built from several: its suites, whether plain,
# parameterised (Prefix/Suite.Name) or typed (Suite/0.Name).
function(qy_test_file_filter src out)
  file(STRINGS ${src} lines REGEX "^[ \t]*(TEST|TEST_F|TEST_P|TYPED_TEST|TYPED_TEST_P)\\([ \t]*[A-Za-z_0-9]+[ \t]*,")
  set(patterns "")
  foreach(line ${lines})
    string(REGEX REPLACE "^[ \t]*[A-Z_]+\\([ \t]*([A-Za-z_0-9]+).*" "\\1" suite "${line}")
    list(APPEND patterns "${suite}.*" "${suite}/*" "*/${suite}.*" "*/${suite}/*")
  endforeach()
  list(REMOVE_DUPLICATES patterns)
  if(NOT patterns)
    message(FATAL_ERROR "${src}: no test found (a test file declares its tests with TEST, TEST_F or TEST_P)")
  endif()
  list(JOIN patterns ":" filter)
  set(${out} ${filter} PARENT_SCOPE)
endfunction()

# qy_add_test_files(<prefix> <area label> [PROGRAM <name>] FILES <files...> LIBS <targets...>)
# One program for the area's test files, <name> (default <prefix>_tests), and one for those whose name starts
# with "threads_", <name> with "_threads" before its last word (default <prefix>_threads_tests) (also labelled "threads", so the ThreadSanitizer build makes only it): links are most
# of a test build's steps. Each file stays its own CTest test, <prefix>_<file stem>, running only that file's
# suites in a process of its own, so tests keep their isolation and run in parallel. Targets a test needs
# built first can be named beforehand in QY_TEST_DEPS_<file stem>.
function(qy_add_test_files prefix area)
  cmake_parse_arguments(T "" "PROGRAM" "FILES;LIBS" ${ARGN})
  if(NOT T_PROGRAM)
    set(T_PROGRAM ${prefix}_tests)
  endif()
  string(REGEX REPLACE "_([a-z]+)$" "_threads_\\1" threads_program ${T_PROGRAM})
  set(plain "")
  set(threaded "")
  foreach(src ${T_FILES})
    get_filename_component(stem ${src} NAME_WE)
    if(stem MATCHES "^threads_")
      list(APPEND threaded ${src})
    else()
      list(APPEND plain ${src})
    endif()
  endforeach()
  qy_add_test_program(${T_PROGRAM} ${prefix} "${area}" "${plain}" "${T_LIBS}")
  qy_add_test_program(${threads_program} ${prefix} "${area};threads" "${threaded}" "${T_LIBS}")
endfunction()

function(qy_add_test_program program prefix labels files libs)
  if(NOT files)
    return()
  endif()
  if(TARGET ${program})
    message(FATAL_ERROR "${program} already exists: a second qy_add_test_files of one prefix names its PROGRAM")
  endif()
  add_executable(${program} ${files})
  qy_test_use_pch(${program} ${libs})
  target_compile_options(${program} PRIVATE ${QY_TEST_PROGRAM_OPTIONS})
  target_link_libraries(${program} PRIVATE ${libs} GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
  if("threads" IN_LIST labels)
    qy_note_labelled_test(qy_threads_tests ${program})
  endif()
  foreach(src ${files})
    get_filename_component(stem ${src} NAME_WE)
    qy_test_file_filter(${src} filter)
    add_test(NAME ${prefix}_${stem} COMMAND ${program} --gtest_filter=${filter})
    set_tests_properties(${prefix}_${stem} PROPERTIES LABELS "${labels}" TIMEOUT 300)
    if(QY_TEST_DEPS_${stem})
      add_dependencies(${program} ${QY_TEST_DEPS_${stem}})
    endif()
  endforeach()
endfunction()
