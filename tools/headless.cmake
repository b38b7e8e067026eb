# quoril-headless and the small tool library it shares with screen-text, the tests and the benchmarks.
add_library(quoril_tools STATIC
    ${CMAKE_CURRENT_LIST_DIR}/keyboard_text.cpp
    ${CMAKE_CURRENT_LIST_DIR}/screen_text.cpp
    ${CMAKE_CURRENT_LIST_DIR}/png_file.cpp)
target_link_libraries(quoril_tools PUBLIC quoril_emu PNG::PNG ZLIB::ZLIB)

add_executable(quoril-headless ${CMAKE_CURRENT_LIST_DIR}/headless.cpp)
target_link_libraries(quoril-headless PRIVATE quoril_tools)

add_executable(screen-text ${CMAKE_CURRENT_LIST_DIR}/screen_text_main.cpp)
target_link_libraries(screen-text PRIVATE quoril_tools)
