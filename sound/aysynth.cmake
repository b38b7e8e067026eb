target_sources(quoril_emu PRIVATE ${CMAKE_CURRENT_LIST_DIR}/aysynth.cpp)
