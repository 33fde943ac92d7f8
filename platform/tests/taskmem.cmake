# Two small libraries for taskmem_test: one allocates task memory, the other frees it. Both are loaded
# with dlopen, as a host loads a device server, and link libqyplatform like any product library.
foreach(role allocating freeing)
  add_library(qy_taskmem_${role} MODULE ${CMAKE_CURRENT_LIST_DIR}/taskmem_libs/${role}.cpp)
  target_link_libraries(qy_taskmem_${role} PRIVATE qyplatform)
endforeach()
set(QY_TEST_DEPS_taskmem_test qy_taskmem_allocating qy_taskmem_freeing)
set_property(SOURCE ${CMAKE_CURRENT_LIST_DIR}/taskmem_test.cpp APPEND PROPERTY COMPILE_DEFINITIONS
  QY_TASKMEM_ALLOCATING="$<TARGET_FILE:qy_taskmem_allocating>"
  QY_TASKMEM_FREEING="$<TARGET_FILE:qy_taskmem_freeing>")
