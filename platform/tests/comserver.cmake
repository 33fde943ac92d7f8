# A small in-process COM server that the activation test registers and creates through the registry.
add_library(qytestcomserver SHARED ${CMAKE_CURRENT_SOURCE_DIR}/comserver/test_server.cpp)
target_link_libraries(qytestcomserver PRIVATE qyplatform)
set(QY_TEST_DEPS_com_activation_test qytestcomserver)
set_property(SOURCE ${CMAKE_CURRENT_SOURCE_DIR}/com_activation_test.cpp APPEND PROPERTY
  COMPILE_DEFINITIONS "QY_TEST_COMSERVER_PATH=\"$<TARGET_FILE:qytestcomserver>\"")
