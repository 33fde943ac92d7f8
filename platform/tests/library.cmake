# The library that library_test loads. It lands in the shared library folder, beside libqyplatform.so,
# where a bare-name LoadLibrary looks first.
add_library(qytestordinals SHARED ${CMAKE_CURRENT_LIST_DIR}/testlibs/ordinal_exports.cpp)
target_link_libraries(qytestordinals PRIVATE qyplatform)
set(QY_TEST_DEPS_library_test qytestordinals)

# The library that threads_thread_test unloads while a thread of its own first sleeps.
add_library(qytestunloadjoin SHARED ${CMAKE_CURRENT_LIST_DIR}/testlibs/unload_join.cpp)
target_link_libraries(qytestunloadjoin PRIVATE qyplatform)
set(QY_TEST_DEPS_threads_thread_test qytestunloadjoin)
