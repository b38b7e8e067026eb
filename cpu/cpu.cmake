# The Z80 processor core: state and maps, flag tables, and the run loop with its instruction routines.
add_library(quoril_cpu STATIC
    ${CMAKE_CURRENT_LIST_DIR}/cpu.cpp
    ${CMAKE_CURRENT_LIST_DIR}/flags.cpp
    ${CMAKE_CURRENT_LIST_DIR}/z80_run.cpp)
