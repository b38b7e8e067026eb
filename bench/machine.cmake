# bench-machine: frames per second and speed multiple of the whole headless machine.
add_executable(bench-machine ${CMAKE_CURRENT_LIST_DIR}/bench_machine.cpp)
target_link_libraries(bench-machine PRIVATE quoril_tools)
target_compile_definitions(bench-machine PRIVATE QUORIL_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
