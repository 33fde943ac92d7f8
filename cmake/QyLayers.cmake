# Folders of one library grouped by role, lowest first. The dependency direction is one way: a folder's headers
# include only headers of their own folder or of folders listed before it, so a lower folder never needs a
# higher one to compile. Source files may reach up (a device's code starts the tasks it owns), headers may not.

# Script mode (run by the build, see qy_check_layers): ROOT, DIR and LAYERS (";"-separated, lowest first).
function(qy_layers_verify root dir layers)
  set(allowed "")
  foreach(layer ${layers})
    list(APPEND allowed ${layer})
    set(higher ${layers})
    list(REMOVE_ITEM higher ${allowed})
    if(NOT higher)
      break()
    endif()
    list(JOIN higher "|" higher_alternatives)
    file(GLOB_RECURSE headers ${dir}/${layer}/*.h)
    foreach(header ${headers})
      file(STRINGS ${header} bad REGEX "^#include \"${root}/(${higher_alternatives})/")
      if(bad)
        message(FATAL_ERROR "${header} (folder ${layer}) includes a header of a higher folder: ${bad}")
      endif()
    endforeach()
  endforeach()
endfunction()

if(CMAKE_SCRIPT_MODE_FILE)
  string(REPLACE "," ";" layers "${LAYERS}")
  qy_layers_verify(${ROOT} ${DIR} "${layers}")
  file(TOUCH ${STAMP})
  return()
endif()

# qy_add_layer_sources(<target> [EXCEPT <file>...]): every other .cpp of the calling folder joins <target>.
function(qy_add_layer_sources target)
  cmake_parse_arguments(L "" "" "EXCEPT" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  foreach(skipped ${L_EXCEPT})
    list(REMOVE_ITEM sources ${CMAKE_CURRENT_SOURCE_DIR}/${skipped})
  endforeach()
  target_sources(${target} PRIVATE ${sources})
endfunction()

# qy_check_layers(<target> <root> <folder>...): <target> is not built while a header of <root>/<folder>
# includes "<root>/<higher folder>/..."; the check re-runs whenever one of the headers changes.
function(qy_check_layers target root)
  set(headers "")
  foreach(layer ${ARGN})
    file(GLOB_RECURSE layer_headers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${layer}/*.h)
    list(APPEND headers ${layer_headers})
  endforeach()
  list(JOIN ARGN "," layers)
  set(stamp ${CMAKE_CURRENT_BINARY_DIR}/${target}_layers.stamp)
  add_custom_command(OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} -DROOT=${root} -DDIR=${CMAKE_CURRENT_SOURCE_DIR} -DLAYERS=${layers} -DSTAMP=${stamp}
            -P ${CMAKE_SOURCE_DIR}/cmake/QyLayers.cmake
    DEPENDS ${headers} ${CMAKE_SOURCE_DIR}/cmake/QyLayers.cmake
    COMMENT "Checking that ${root}/ headers include only their own or lower folders")
  add_custom_target(${target}_layers DEPENDS ${stamp})
  add_dependencies(${target} ${target}_layers)
endfunction()
