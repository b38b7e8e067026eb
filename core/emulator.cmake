target_sources(quoril_front PRIVATE ${CMAKE_CURRENT_LIST_DIR}/emulator.cpp)
add_executable(quoril ${CMAKE_CURRENT_LIST_DIR}/quoril_main.cpp)
target_link_libraries(quoril PRIVATE quoril_front)
