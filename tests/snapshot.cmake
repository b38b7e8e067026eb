# Snapshot loading and writing tests, and the snapshot fuzz target (only with QUORIL_FUZZ).
add_executable(snapshot_test ${CMAKE_CURRENT_LIST_DIR}/snapshot_test.cpp)
target_link_libraries(snapshot_test PRIVATE quoril_emu GTest::gtest_main)
target_compile_definitions(snapshot_test PRIVATE QUORIL_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
gtest_discover_tests(snapshot_test)

# libFuzzer target; the sanitizers come from the fuzz build's flags (scripts/fuzz-snapshot).
if(QUORIL_FUZZ)
    add_executable(fuzz-snapshot ${CMAKE_CURRENT_LIST_DIR}/fuzz_snapshot.cpp)
    target_link_libraries(fuzz-snapshot PRIVATE quoril_emu)
    target_compile_options(fuzz-snapshot PRIVATE -fsanitize=fuzzer,address,undefined)
    target_link_options(fuzz-snapshot PRIVATE -fsanitize=fuzzer,address,undefined)
endif()
