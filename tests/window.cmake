# Tests of the windowed program: video rules and input on SDL's dummy driver, start-up failures, the OpenGL path
# in an Xvfb window, and end-to-end runs of build/quoril through the OpenGL and the 2D path.
set(window_dummy_env "SDL_VIDEODRIVER=dummy;SDL_AUDIODRIVER=dummy")
add_executable(video_test ${CMAKE_CURRENT_LIST_DIR}/video_test.cpp)
target_link_libraries(video_test PRIVATE quoril_front GTest::gtest_main)
gtest_discover_tests(video_test PROPERTIES ENVIRONMENT "${window_dummy_env}")

add_executable(input_test ${CMAKE_CURRENT_LIST_DIR}/input_test.cpp)
target_link_libraries(input_test PRIVATE quoril_front GTest::gtest_main)
gtest_discover_tests(input_test PROPERTIES ENVIRONMENT "${window_dummy_env}")

set(xvfb ${CMAKE_CURRENT_LIST_DIR}/window_xvfb.sh)
add_executable(video_gl_test ${CMAKE_CURRENT_LIST_DIR}/video_gl_test.cpp)
target_link_libraries(video_gl_test PRIVATE quoril_front GTest::gtest_main)
add_test(NAME video_gl COMMAND ${xvfb} +glx $<TARGET_FILE:video_gl_test>)
set_tests_properties(video_gl PROPERTIES TIMEOUT 240)

add_test(NAME window_startup_without_rom
         COMMAND ${CMAKE_CURRENT_LIST_DIR}/window_startup.sh ${CMAKE_BINARY_DIR} ${CMAKE_SOURCE_DIR})
add_test(NAME window_e2e_gl COMMAND ${xvfb} +glx ${CMAKE_CURRENT_LIST_DIR}/window_e2e.sh gl ${CMAKE_BINARY_DIR} ${CMAKE_SOURCE_DIR})
add_test(NAME window_e2e_2d COMMAND ${xvfb} -glx ${CMAKE_CURRENT_LIST_DIR}/window_e2e.sh 2d ${CMAKE_BINARY_DIR} ${CMAKE_SOURCE_DIR})
set_tests_properties(window_e2e_gl window_e2e_2d PROPERTIES TIMEOUT 240)
