# qy_add_test(<name> SOURCES <files...> LIBS <targets...> LABELS <labels...>)
# One GoogleTest program per call, registered with CTest under its area's labels.
function(qy_add_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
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
