# A second process for the registry test: it uses the registry file that $QY_REGISTRY names.
add_executable(registry_helper ${CMAKE_CURRENT_LIST_DIR}/registry_helper.cpp)
target_link_libraries(registry_helper PRIVATE qyplatform)
set(QY_TEST_DEPS_registry_test registry_helper)
