# bench-cpu: emulated MHz of the processor core on a fixed instruction mix, and on zexdoc when it is present.
add_executable(bench-cpu ${CMAKE_CURRENT_LIST_DIR}/bench_cpu.cpp)
target_link_libraries(bench-cpu PRIVATE quoril_cpm)
target_compile_definitions(bench-cpu PRIVATE QUORIL_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
