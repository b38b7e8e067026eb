target_sources(quoril_emu PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/sound.cpp
    ${CMAKE_CURRENT_LIST_DIR}/wav.cpp)
