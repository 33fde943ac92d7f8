# The product's libraries and programs compile their C++ files in batches: one compile includes up to
# QY_UNITY_BATCH of them, so the headers they share (the framework's, the platform layer's, Qt's) are parsed and
# their templates instantiated once a batch instead of once a file: the larger libraries compiled in a third of
# the time. A batch names its files from the source folder ("framework/objects/device.cpp"), not by absolute
# path, so that a clone in another folder finds the batch in the compiler cache.
# Files of one batch share a translation unit: file-local names must differ between the files of a target.
# Test programs, their kits and the benchmarks compile file by file: a change to one test compiles that test
# alone, and each test file is written on its own, with helpers of the same names as its neighbours'. So does a
# target whose QY_FILE_BY_FILE property is set, and a file with flags of its own.
option(QY_UNITY_BUILD "Compile each target's C++ files in batches" ON)
set(QY_UNITY_BATCH 8 CACHE STRING "C++ files per batch")

# qy_unity_targets(<directory> <out>): the targets defined in <directory> and every folder below it.
function(qy_unity_targets directory out)
  get_property(targets DIRECTORY ${directory} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirectories DIRECTORY ${directory} PROPERTY SUBDIRECTORIES)
  foreach(subdirectory ${subdirectories})
    qy_unity_targets(${subdirectory} below)
    list(APPEND targets ${below})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

# A file takes part when it is a C++ file of the source tree and has no flags, definitions or options of its own.
# A file that opens a namespace for the rest of itself ("using namespace" outside a function, which this code
# writes unindented) compiles alone: in a batch the directive would reach the files after it and could change
# what their names mean. The standard library's literal namespaces only add literal suffixes. So does a file that
# sees the win32 layer's socket names, which are the names of the system's socket macros.
function(qy_unity_eligible source_dir path out)
  set(${out} FALSE PARENT_SCOPE)
  if(NOT path MATCHES "\\.cpp$")
    return()
  endif()
  file(RELATIVE_PATH relative ${CMAKE_SOURCE_DIR} ${path})
  if(relative MATCHES "^\\.\\./")
    return()
  endif()
  foreach(property COMPILE_DEFINITIONS COMPILE_OPTIONS COMPILE_FLAGS INCLUDE_DIRECTORIES SKIP_UNITY_BUILD_INCLUSION)
    get_source_file_property(value ${path} DIRECTORY ${source_dir} ${property})
    if(value)
      return()
    endif()
  endforeach()
  file(STRINGS ${path} directives REGEX "^using namespace |^#include \"platform/win32/winsock.h\"")
  list(FILTER directives EXCLUDE REGEX "^using namespace std::(chrono_literals|string_literals|literals);")
  if(directives)
    return()
  endif()
  set(${out} TRUE PARENT_SCOPE)
endfunction()

function(qy_unity_write_batch target number files)
  get_target_property(binary_dir ${target} BINARY_DIR)
  set(content "// Generated: one batch of ${target}'s files.\n")
  foreach(path ${files})
    file(RELATIVE_PATH relative ${CMAKE_SOURCE_DIR} ${path})
    string(APPEND content "#include \"${relative}\"\n")
  endforeach()
  set(batch ${binary_dir}/qy_unity/${target}_${number}.cpp)
  # Written only when its content changes, so a new configure does not compile every batch again.
  file(CONFIGURE OUTPUT ${batch} CONTENT "${content}" @ONLY)
  target_sources(${target} PRIVATE ${batch})
endfunction()

function(qy_unity_target target)
  get_target_property(type ${target} TYPE)
  if(NOT type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY|EXECUTABLE)$")
    return()
  endif()
  get_target_property(source_dir ${target} SOURCE_DIR)
  get_target_property(file_by_file ${target} QY_FILE_BY_FILE)
  file(RELATIVE_PATH folder ${CMAKE_SOURCE_DIR} ${source_dir})
  if(file_by_file OR folder MATCHES "(^|/)(tests|bench)(/|$)")
    return()
  endif()
  get_target_property(sources ${target} SOURCES)
  set(batched "")
  foreach(source ${sources})
    if(source MATCHES "\\$<")
      continue()
    endif()
    get_filename_component(path ${source} ABSOLUTE BASE_DIR ${source_dir})
    qy_unity_eligible(${source_dir} ${path} eligible)
    if(eligible)
      list(APPEND batched ${path})
    endif()
  endforeach()
  if(NOT batched)
    return()
  endif()
  # The batch includes name the files from the source folder.
  target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR})
  set_source_files_properties(${batched} DIRECTORY ${source_dir} PROPERTIES HEADER_FILE_ONLY ON)
  list(LENGTH batched count)
  set(number 0)
  foreach(first RANGE 0 ${count} ${QY_UNITY_BATCH})
    if(first EQUAL count)
      break()
    endif()
    list(SUBLIST batched ${first} ${QY_UNITY_BATCH} files)
    qy_unity_write_batch(${target} ${number} "${files}")
    math(EXPR number "${number} + 1")
  endforeach()
endfunction()

# qy_unity_build(): batches every target of the project; called once, after every folder is added.
function(qy_unity_build)
  if(NOT QY_UNITY_BUILD)
    return()
  endif()
  qy_unity_targets(${CMAKE_SOURCE_DIR} targets)
  foreach(target ${targets})
    qy_unity_target(${target})
  endforeach()
endfunction()
