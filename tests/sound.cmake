# Sound tests: the AY synthesiser, the sample generator, and the hand-over to a real SDL audio thread.
add_executable(sound_aysynth_test ${CMAKE_CURRENT_LIST_DIR}/sound_aysynth_test.cpp)
target_link_libraries(sound_aysynth_test PRIVATE quoril_emu GTest::gtest_main)
gtest_discover_tests(sound_aysynth_test)

add_executable(sound_test ${CMAKE_CURRENT_LIST_DIR}/sound_test.cpp)
target_link_libraries(sound_test PRIVATE quoril_emu GTest::gtest_main)
gtest_discover_tests(sound_test)

# Runs from the source tree so that ./data holds the prepared click and music.
add_executable(sound_audio_test ${CMAKE_CURRENT_LIST_DIR}/sound_audio_test.cpp)
target_link_libraries(sound_audio_test PRIVATE quoril_front GTest::gtest_main)
gtest_discover_tests(sound_audio_test WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
                     PROPERTIES ENVIRONMENT "SDL_AUDIODRIVER=dummy" TIMEOUT 60)

# BASIC typed into quoril-headless plays BEEP and AY tones; their pitch is measured from the recorded WAV.
foreach(case beep ay-tone ay-envelope)
    add_test(NAME sound_e2e_${case}
             COMMAND ${CMAKE_CURRENT_LIST_DIR}/sound_e2e.sh ${CMAKE_BINARY_DIR} ${CMAKE_SOURCE_DIR} ${case})
    set_tests_properties(sound_e2e_${case} PROPERTIES TIMEOUT 120)
endforeach()

# The audio device paces the windowed program to real speed (Xvfb, SDL's disk audio driver), for a minute.
add_test(NAME sound_window_pace
         COMMAND ${CMAKE_CURRENT_LIST_DIR}/window_xvfb.sh -glx ${CMAKE_CURRENT_LIST_DIR}/sound_window_pace.sh
                 ${CMAKE_BINARY_DIR} ${CMAKE_SOURCE_DIR} 60)
set_tests_properties(sound_window_pace PROPERTIES TIMEOUT 300 ENVIRONMENT "WINDOW_TIMEOUT=280")
