# Snapshot loading and writing tests, and the snapshot fuzz target (only with QUORIL_FUZZ).
add_executable(snapshot-test ${CMAKE_CURRENT_LIST_DIR}/snapshot_test.cpp)
target_link_libraries(snapshot-test PRIVATE quoril_emu GTest::gtest_main)
target_compile_definitions(snapshot-test PRIVATE QUORIL_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
gtest_discover_tests(snapshot-test)
