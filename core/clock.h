// The machine's clock rates and frame period, defined once for the emulation, the tools and the benchmarks.
#pragma once

// T-states per second: the Z80 of every model runs at 3,500,000 Hz.
constexpr int MACHINE_CLOCK_HZ = 3500000;
// The AY chip's clock, half the processor's.
constexpr int AY_CLOCK_HZ = MACHINE_CLOCK_HZ / 2;
// The 128K, +2 and +3 run their Z80 from their own crystal: 3,546,900 Hz, the AY at half of it.
constexpr int MACHINE_128K_CLOCK_HZ = 3546900;
// Host milliseconds per frame that the pacing aims at.
constexpr int FRAME_MS = 20;
