# bench-cpu: emulated MHz of the processor core on a fixed instruction mix (and on a CP/M exerciser if given).
add_executable(bench-cpu ${CMAKE_CURRENT_LIST_DIR}/bench_cpu.cpp)
target_link_libraries(bench-cpu PRIVATE quoril_cpm)
