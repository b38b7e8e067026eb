// Test entry point for the tests of the windowed program that run on SDL's dummy video and audio drivers, whatever
// the environment names: they must neither open a window nor need a sound card, nor touch the user's settings file
// (their exit handler would write it).
#include <gtest/gtest.h>

#include <cstdlib>

#include "front/config.h"

int main(int argc, char** argv) {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    config_disable();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
