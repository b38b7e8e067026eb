// PNG writing and reading with libpng's simplified interface.
#include "tools/png_file.h"

#include <png.h>
#include <cstring>

#include "core/safe_file.h"
#include "core/ula.h"

namespace {

// Expands one channel of a 16-bit pixel to 0..255.
uint8_t expand_channel(uint16_t pixel, uint32_t mask) {
    // Without a set bit the shift search below would find no end, and max would be a zero divisor.
    if (!mask) return 0;
    int shift = 0;
    while (!((mask >> shift) & 1)) shift++;
    uint32_t max = mask >> shift, v = (pixel & mask) >> shift;
    // Adding max / 2 rounds to the nearest value, and a full channel reaches 255. With mask 0x07E0
    // max is 63, so v = 32 gives (8160 + 31) / 63 = 130.
    return static_cast<uint8_t>((v * 255 + max / 2) / max);
}

}  // namespace

bool png_write_target(const char* path, const RenderTarget& target) {
    std::vector<uint8_t> rgb(static_cast<size_t>(target.width) * target.height * 3);
    for (int y = 0; y < target.height; y++) {
        // The pitch counts bytes, not pixels, so the row address is formed on a byte pointer
        // before the cast back.
        const uint16_t* row = reinterpret_cast<const uint16_t*>(reinterpret_cast<const uint8_t*>(target.pixels) +
                                                                static_cast<size_t>(y) * target.pitch);
        for (int x = 0; x < target.width; x++) {
            uint8_t* out = &rgb[(static_cast<size_t>(y) * target.width + x) * 3];
            out[0] = expand_channel(row[x], target.rmask);
            out[1] = expand_channel(row[x], target.gmask);
            out[2] = expand_channel(row[x], target.bmask);
        }
    }
    png_image image;
    memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = (png_uint_32)target.width;
    image.height = (png_uint_32)target.height;
    image.format = PNG_FORMAT_RGB;
    // libpng's own file writer removes the target when it fails; this keeps the old file instead.
    SafeOutput out;
    if (!safe_output_open(&out, path)) return false;
    // The stride matches rgb, which is packed at three bytes a pixel with no padding between rows.
    int ok = png_image_write_to_stdio(&image, out.file, 0, rgb.data(), target.width * 3, nullptr);
    png_image_free(&image);
    // Reached after a failed write as well, with the outcome passed along, so an opened output is
    // concluded on both paths.
    return safe_output_commit(&out, ok != 0);
}

// Pixels, width and height are assigned only once decoding has succeeded; on false the caller's
// values are untouched.
bool png_read_rgb(const char* path, std::vector<uint32_t>* pixels, int* width, int* height) {
    png_image image;
    memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path)) return false;
    // Must stand between the two read calls: the first fills in the file's own format, and
    // replacing it makes libpng convert grey or palette pictures to RGB. PNG_IMAGE_SIZE below
    // depends on it too.
    image.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) {
        png_image_free(&image);
        return false;
    }
    *width = static_cast<int>(image.width);
    *height = static_cast<int>(image.height);
    pixels->resize(static_cast<size_t>(image.width) * image.height);
    for (size_t i = 0; i < pixels->size(); i++)
        (*pixels)[i] =
            static_cast<uint32_t>(rgb[3 * i]) << 16 | static_cast<uint32_t>(rgb[3 * i + 1]) << 8 | rgb[3 * i + 2];
    png_image_free(&image);
    return true;
}
