# The CP/M harness (shared by cpm-run and the processor tests) and the cpm-run program.
add_library(quoril_cpm STATIC ${CMAKE_CURRENT_LIST_DIR}/cpm_machine.cpp)
target_link_libraries(quoril_cpm PUBLIC quoril_cpu)
add_executable(cpm-run ${CMAKE_CURRENT_LIST_DIR}/cpm_run.cpp)
target_link_libraries(cpm-run PRIVATE quoril_cpm)
