# How a unit's folder builds, whatever carries its requests: a serial line, an Ethernet controller's
# toolkit, a vendor library (the tests: unit_tests.cmake).
#
# qy_add_protocol_core(<target>)
# protocol/*.cpp of the calling folder as the static library <target>: the unit's wire format and syntax with
# no framework object, so a fuzzer or a table test drives it alone; position-independent (it is linked into
# the device-server library), root-relative includes, the platform layer.
function(qy_add_protocol_core target)
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/protocol/*.cpp)
  add_library(${target} STATIC ${sources})
  set_target_properties(${target} PROPERTIES POSITION_INDEPENDENT_CODE ON)
  target_include_directories(${target} PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(${target} PUBLIC qyplatform)
endfunction()

# qy_add_unit(<unit> SOURCES <files...> [LIBS <targets...>] INSTALL <file> [REVISION <revision>])
# <unit>_unit, the unit's framework classes and hooks (SOURCES, linked to LIBS and the framework), built once
# for the device-server library and the tests; and, where device servers are built, the device-server
# library <unit> of the framework's REVISION (qy_add_device_server), whose own source is the hooks'
# installation (INSTALL).
function(qy_add_unit unit)
  cmake_parse_arguments(U "" "INSTALL;REVISION" "SOURCES;LIBS" ${ARGN})
  if(NOT U_REVISION)
    set(U_REVISION current)
  endif()
  add_library(${unit}_unit STATIC ${U_SOURCES})
  target_link_libraries(${unit}_unit PUBLIC ${U_LIBS} qyframework)
  if(COMMAND qy_add_device_server)
    qy_add_device_server(${unit} SOURCES ${U_INSTALL} REVISION ${U_REVISION})
    target_link_libraries(${unit} PRIVATE ${unit}_unit)
  endif()
endfunction()
