# qy_add_serial_unit_tests(<unit> <area label> CORE <targets...> SIMULATOR <sources...>)
# The tests of a serial unit laid out alike, from the unit's tests/ folder: unit_*_test.cpp alone against the
# protocol core (CORE), in <unit>_unit_tests; the others through the server's C API, loaded from its
# "Launch" value, against the controller simulator (SIMULATOR, built into <unit>_testkit with the serial kit
# and the serial servers' host, which tests/ adds after servers/ so they are linked by name); soak_test.cpp
# a program of its own, labelled soak (run by ./dev soak, not by ./dev test). <unit>_testkit names the
# server's library in QY_<UNIT>_PATH and QY_TEST_SERVER_PATH, and vexa-host in QY_VEXA_HOST.
function(qy_add_serial_unit_tests unit area)
  cmake_parse_arguments(S "" "" "CORE;SIMULATOR" ${ARGN})
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  set(unit_tests ${tests})
  list(FILTER unit_tests INCLUDE REGEX "/unit_[^/]*$")
  list(FILTER tests EXCLUDE REGEX "/(unit_[^/]*|soak_test\\.cpp)$")
  qy_add_test_files(${unit} ${area} PROGRAM ${unit}_unit_tests FILES ${unit_tests} LIBS ${S_CORE})

  if(NOT (TARGET qymoxl AND TARGET ${unit} AND TARGET qyframework_testkit))
    return()
  endif()
  string(TOUPPER ${unit} upper)
  add_library(${unit}_testkit STATIC ${S_SIMULATOR})
  target_link_libraries(${unit}_testkit PUBLIC qyserverhost qyserialkit)
  target_include_directories(${unit}_testkit PUBLIC ${CMAKE_SOURCE_DIR})
  target_compile_definitions(${unit}_testkit PUBLIC QY_${upper}_PATH="$<TARGET_FILE:${unit}>"
                                                    QY_TEST_SERVER_PATH="$<TARGET_FILE:${unit}>"
                                                    QY_VEXA_HOST="$<TARGET_FILE:vexa-host>")
  add_dependencies(${unit}_testkit ${unit} qymoxl vexa-host)
  qy_add_test_files(${unit} ${area} FILES ${tests} LIBS ${unit}_testkit)
  qy_add_test(${unit}_soak_test SOURCES soak_test.cpp LIBS ${unit}_testkit LABELS soak)
endfunction()
