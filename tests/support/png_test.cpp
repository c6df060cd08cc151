/*
 * Decodes PNG bytes into tightly packed RGBA rows for pixel lookups, and separately walks the
 * file's chunk list without decoding anything or checking a CRC. The two readers share no state.
 * Both work on a whole file held in memory, in the form FileBytes returns.
 */
#include "png_test.h"

#include <png.h>

#include <cstring>
#include <fstream>
#include <iterator>

uint32_t DecodedPng::At(int x, int y) const {
    if (x < 0 || y < 0 || x >= width || y >= height) return 0;
    const uint8_t* p = &rgba[(size_t(y) * size_t(width) + size_t(x)) * 4];
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

bool DecodePng(const std::vector<uint8_t>& file, DecodedPng* out, std::string* message) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, file.data(), file.size())) {
        if (message) *message = image.message;
        return false;
    }
    // Must come before PNG_IMAGE_SIZE, which reckons with the format: a 3 by 2 image takes 3 * 2 *
    // 4 = 24 bytes.
    image.format = PNG_FORMAT_RGBA;
    out->width = int(image.width);
    out->height = int(image.height);
    out->rgba.assign(PNG_IMAGE_SIZE(image), 0);
    if (!png_image_finish_read(&image, nullptr, out->rgba.data(), 0, nullptr)) {
        if (message) *message = image.message;
        png_image_free(&image);
        return false;
    }
    return true;
}

std::vector<uint8_t> PngChunk(const std::vector<uint8_t>& file, const char* type, bool* found) {
    if (found) *found = false;
    size_t at = 8;  // past the signature
    // Besides its data a chunk takes 12 bytes: length, type and CRC, 4 each. A 9-byte chunk at 33
    // puts the next at 33 + 12 + 9 = 54.
    while (at + 12 <= file.size()) {
        const uint32_t length = uint32_t(file[at]) << 24 | uint32_t(file[at + 1]) << 16 |
                                uint32_t(file[at + 2]) << 8 | file[at + 3];
        if (at + 12 + length > file.size()) break;
        if (std::memcmp(&file[at + 4], type, 4) == 0) {
            if (found) *found = true;
            return std::vector<uint8_t>(file.begin() + long(at + 8), file.begin() + long(at + 8 + length));
        }
        at += 12 + length;
    }
    return {};
}

std::vector<uint8_t> FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
