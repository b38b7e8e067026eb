target_sources(quoril_front PRIVATE ${CMAKE_CURRENT_LIST_DIR}/input.cpp)
