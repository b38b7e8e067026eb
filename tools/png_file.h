// PNG files through libpng: the renderer's 16-bit target written as RGB, pictures read back as 0xRRGGBB pixels.
#pragma once

#include <cstdint>
#include <vector>

struct RenderTarget;

// Writes the target as an 8-bit RGB PNG, replacing path only when complete; false when it cannot be written.
bool png_write_target(const char* path, const RenderTarget& target);
// Reads a PNG into 0xRRGGBB pixels; false when it cannot be read.
bool png_read_rgb(const char* path, std::vector<uint32_t>* pixels, int* width, int* height);
