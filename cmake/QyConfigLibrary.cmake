# qy_add_config_library(<name> SOURCES <files...>)
#
# Builds one configuration library, lib<name>.so: the library's own sources (its identity, string table and
# dialogs, see config/framework/config_lib_app.h and config/framework/dialog/library_dialogs.h) with the whole
# configuration framework (qyconfigframework) and the dialog base (qycfgdialog) linked in. Only the configuration API (the entry points listed in config/framework/config_api.h) is
# exported, so two configuration libraries loaded into one process never share framework state.
set(QY_CONFIG_API_HEADER ${CMAKE_CURRENT_LIST_DIR}/../config/framework/config_api.h)
include(${CMAKE_CURRENT_LIST_DIR}/QyDeviceServer.cmake)  # qy_exports_version_script

function(qy_add_config_library name)
  cmake_parse_arguments(C "" "" "SOURCES" ${ARGN})
  if(NOT C_SOURCES)
    message(FATAL_ERROR "qy_add_config_library(${name}): SOURCES is required")
  endif()
  set(script ${CMAKE_BINARY_DIR}/qy_config_library_exports.map)
  qy_exports_version_script(${script} ${QY_CONFIG_API_HEADER})
  add_library(${name} SHARED ${C_SOURCES})
  target_link_options(${name} PRIVATE "LINKER:--whole-archive" "$<TARGET_FILE:qyconfigframework>"
                      "LINKER:--no-whole-archive")
  target_link_libraries(${name} PRIVATE qycfgdialog qyconfigframework qyplatform)
  target_link_options(${name} PRIVATE "LINKER:--version-script=${script}" "LINKER:-Bsymbolic")
  set_target_properties(${name} PROPERTIES LINK_DEPENDS ${script})
endfunction()
