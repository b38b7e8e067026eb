add_library(quoril_cpu STATIC ${CMAKE_CURRENT_LIST_DIR}/cpu.cpp)
