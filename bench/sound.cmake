# bench-sound: speed of the sample generator, with and without the AY synthesiser.
add_executable(bench-sound ${CMAKE_CURRENT_LIST_DIR}/bench_sound.cpp)
target_link_libraries(bench-sound PRIVATE quoril_emu)
