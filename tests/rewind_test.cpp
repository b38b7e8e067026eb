// The rewind ring: a copy every emulated second, the oldest given up once the ring is full, a copy put back shows
// the machine exactly as it was then, and running on from it forgets the newer ones.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <vector>

#include "core/machine.h"
#include "core/memory.h"
#include "core/rewind.h"
#include "tests/machine_support.h"

namespace {

std::vector<uint8_t> ram() { return std::vector<uint8_t>(memory_ram_bank(0), memory_ram_bank(0) + 8 * 0x4000); }

TEST(Rewind, CopiesEverySecondAndPutsTheMachineBackAsItWas) {
    test_build_machine(MODEL_128K);
    headless_run_until(headless_type("10 PRINT RND: GOTO 10\nRUN\n") + 10);
    rewind_clear();
    std::map<uint32_t, std::vector<uint8_t>> at_copy;  // RAM when each copy was taken, by frame
    for (int f = 0; f < 50 * (REWIND_SECONDS + 10); f++) {
        headless_run_frame();
        int before = rewind_ring.count;
        uint32_t last = rewind_ring.last_frame;
        rewind_frame_end();
        if (rewind_ring.last_frame != last || rewind_ring.count != before) at_copy[machine.frames] = ram();
    }
    const RewindRing& r = rewind_ring;
    EXPECT_EQ(r.capacity, REWIND_SECONDS);
    EXPECT_EQ(r.count, r.capacity);  // full: the oldest were given up
    EXPECT_LT(r.state_size * size_t(r.capacity), size_t(64) << 20);
    EXPECT_GE(r.capacity * REWIND_INTERVAL_FRAMES / 50, REWIND_MIN_SECONDS);

    uint32_t newest = r.last_frame;
    ASSERT_TRUE(rewind_restore(0));
    EXPECT_EQ(machine.frames, newest);
    EXPECT_TRUE(ram() == at_copy[newest]);
    ASSERT_TRUE(rewind_restore(12));  // twelve seconds before the newest
    uint32_t back12 = newest - 12 * REWIND_INTERVAL_FRAMES;
    EXPECT_EQ(machine.frames, back12);
    EXPECT_TRUE(ram() == at_copy[back12]);
    EXPECT_FALSE(rewind_restore(r.count));

    // Running on from there: the twelve newer copies are gone, the next copy comes a second later.
    rewind_drop_newer(12);
    EXPECT_EQ(r.count, REWIND_SECONDS - 12);
    for (int f = 0; f < REWIND_INTERVAL_FRAMES; f++) {
        headless_run_frame();
        rewind_frame_end();
    }
    EXPECT_EQ(r.count, REWIND_SECONDS - 11);
    ASSERT_TRUE(rewind_restore(1));
    EXPECT_EQ(machine.frames, back12);
    rewind_release();
}

}  // namespace
