# The library that library_test loads. It lands in the shared library folder, beside libqyplatform.so,
# where a bare-name LoadLibrary looks first.
add_library(qytestordinals SHARED ${CMAKE_CURRENT_LIST_DIR}/testlibs/ordinal_exports.cpp)
target_link_libraries(qytestordinals PRIVATE qyplatform)
set(QY_TEST_DEPS_library_test qytestordinals)
