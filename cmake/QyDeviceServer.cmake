# qy_add_device_server(<name> SOURCES <files...> [REVISION current|older|later])
#
# Builds one device-server library, lib<name>.so: the protocol unit's sources with the whole framework
# (qyframework) linked in. The framework is a static library, whose objects a shared library would otherwise
# drop unless something refers to them, so it is linked as a whole archive. Only the device-server C API
# (the entry points listed in framework/api/vexa_api.h) is exported; everything else stays inside the library,
# so two device servers loaded into one process never share framework state, and calls inside a library
# bind to its own definitions.
#
# The unit's sources see QY_FRAMEWORK_REVISION defined as Current, Older or Later, the enumerator of
# qy::FrameworkRevision its ServerProfile reports.
set(QY_VEXA_API_HEADER ${CMAKE_CURRENT_LIST_DIR}/../framework/api/vexa_api.h)

# qy_exports_version_script(<out> <header>): a linker version script exporting exactly the entry points that
# the header lists in its X-macro table (entries "X(DWORD, Name," or "X(HRESULT, Name,"), everything else
# local. Shared by the device servers and the configuration libraries.
function(qy_exports_version_script out header)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${header})
  file(READ ${header} text)
  string(REGEX MATCHALL "X\\((DWORD|HRESULT), [A-Za-z]+," entries "${text}")
  set(names "")
  foreach(entry ${entries})
    string(REGEX REPLACE "X\\((DWORD|HRESULT), ([A-Za-z]+)," "\\2" name "${entry}")
    string(APPEND names "    ${name};\n")
  endforeach()
  if(names STREQUAL "")
    message(FATAL_ERROR "no entry points found in ${header}")
  endif()
  file(CONFIGURE OUTPUT ${out} CONTENT "{\n  global:\n${names}  local: *;\n};\n")
endfunction()

function(qy_device_server_version_script out)
  qy_exports_version_script(${out} ${QY_VEXA_API_HEADER})
endfunction()

function(qy_add_device_server name)
  cmake_parse_arguments(S "" "REVISION" "SOURCES" ${ARGN})
  if(NOT S_SOURCES)
    message(FATAL_ERROR "qy_add_device_server(${name}): SOURCES is required")
  endif()
  if(NOT S_REVISION)
    set(S_REVISION current)
  endif()
  set(revisions current Current older Older later Later)
  list(FIND revisions ${S_REVISION} index)
  if(index EQUAL -1)
    message(FATAL_ERROR "qy_add_device_server(${name}): REVISION must be current, older or later")
  endif()
  math(EXPR index "${index} / 2 * 2 + 1")
  list(GET revisions ${index} revision)

  set(script ${CMAKE_BINARY_DIR}/qy_device_server_exports.map)
  qy_device_server_version_script(${script})

  add_library(${name} SHARED ${S_SOURCES})
  # The archive is named whole ahead of the objects by a link option, not with CMake's WHOLE_ARCHIVE link
  # feature: a unit's own static library may link qyframework the ordinary way, and CMake refuses one
  # library with two features. Linked again below in the ordinary way, it adds nothing more.
  target_link_options(${name} PRIVATE "LINKER:--whole-archive" "$<TARGET_FILE:qyframework>" "LINKER:--no-whole-archive")
  target_link_libraries(${name} PRIVATE qyframework qyplatform)
  target_compile_definitions(${name} PRIVATE QY_FRAMEWORK_REVISION=${revision})
  target_link_options(${name} PRIVATE "LINKER:--version-script=${script}" "LINKER:-Bsymbolic")
  set_target_properties(${name} PROPERTIES LINK_DEPENDS ${script})
endfunction()
