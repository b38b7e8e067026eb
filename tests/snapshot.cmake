# Snapshot loading and writing tests, and the snapshot fuzz target (only with QUORIL_FUZZ).
add_executable(snapshot_test ${CMAKE_CURRENT_LIST_DIR}/snapshot_test.cpp)
target_link_libraries(snapshot_test PRIVATE quoril_emu GTest::gtest_main)
target_compile_definitions(snapshot_test PRIVATE QUORIL_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
gtest_discover_tests(snapshot_test)

# quoril-headless: a drawing program saved with --save-z80 and loaded with --snapshot continues exactly.
foreach(model 48k 128k)
    add_test(NAME snapshot_continue_${model}
             COMMAND ${CMAKE_CURRENT_LIST_DIR}/snapshot_continue.sh ${CMAKE_BINARY_DIR} ${CMAKE_SOURCE_DIR} ${model})
    set_tests_properties(snapshot_continue_${model} PROPERTIES TIMEOUT 120)
endforeach()

# libFuzzer target (clang). The emulation library, which holds the loaders and the machine they rebuild, is
# built with AddressSanitizer, UndefinedBehaviorSanitizer and coverage; the processor core, which a load only
# resets and fills with registers, is built plainly (instrumenting it makes the build take very long).
if(QUORIL_FUZZ)
    set(fuzz_checks -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
    target_compile_options(quoril_emu PRIVATE -fsanitize=fuzzer-no-link ${fuzz_checks})
    add_executable(fuzz-snapshot ${CMAKE_CURRENT_LIST_DIR}/fuzz_snapshot.cpp)
    target_link_libraries(fuzz-snapshot PRIVATE quoril_emu)
    target_compile_options(fuzz-snapshot PRIVATE -fsanitize=fuzzer ${fuzz_checks})
    target_link_options(fuzz-snapshot PRIVATE -fsanitize=fuzzer ${fuzz_checks})
endif()
