# The system-socket end of the Winsock tests' connections (winsock_peer/), linked into the platform tests.
add_library(qy_winsock_peer STATIC ${CMAKE_CURRENT_SOURCE_DIR}/winsock_peer/winsock_peer.cpp)
target_include_directories(qy_winsock_peer PUBLIC ${CMAKE_SOURCE_DIR})
list(APPEND QY_PLATFORM_TEST_LIBS qy_winsock_peer)
