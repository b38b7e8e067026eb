# Machine tests: paging, ports, renderer, main loop, booting the default firmware, and the headless runner.
add_executable(machine_tests
    ${CMAKE_CURRENT_LIST_DIR}/machine_memory_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/machine_ports_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/machine_ula_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/machine_loop_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/machine_boot_test.cpp)
target_link_libraries(machine_tests PRIVATE quoril_tools GTest::gtest_main)
target_compile_definitions(machine_tests PRIVATE
    QUORIL_SOURCE_DIR="${CMAKE_SOURCE_DIR}" QUORIL_BUILD_DIR="${CMAKE_BINARY_DIR}")
add_dependencies(machine_tests quoril-headless screen-text)
gtest_discover_tests(machine_tests WORKING_DIRECTORY ${CMAKE_BINARY_DIR})
