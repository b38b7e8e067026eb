# Processor core tests: instructions, run loop, interrupts, maps and ports; the CP/M harness.
add_executable(cpu_tests
    ${CMAKE_CURRENT_LIST_DIR}/cpu_instruction_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/cpu_run_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/cpu_cpm_test.cpp)
target_link_libraries(cpu_tests PRIVATE quoril_cpm GTest::gtest_main)
gtest_discover_tests(cpu_tests)
