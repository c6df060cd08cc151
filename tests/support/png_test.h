// PNG files as tests read them: decoded with libpng's simplified reader to
// 8-bit RGBA (a colour that the file's tRNS chunk names comes out with
// alpha 0), and the raw chunks of the file, for the ones decoding hides.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct DecodedPng {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;
    // The pixel at (x, y) as 0xRRGGBBAA (0 outside the image).
    uint32_t At(int x, int y) const;
    uint32_t Rgb(int x, int y) const { return At(x, y) >> 8; }
    uint8_t Alpha(int x, int y) const { return uint8_t(At(x, y)); }
};
// False (and a message) when the bytes are no PNG libpng can read.
bool DecodePng(const std::vector<uint8_t>& file, DecodedPng* out, std::string* message = nullptr);

// The data of the first chunk of a type ("pHYs", "tRNS", ...); found tells
// whether the file holds one.
std::vector<uint8_t> PngChunk(const std::vector<uint8_t>& file, const char* type, bool* found = nullptr);

// A whole file's bytes (empty when it cannot be read).
std::vector<uint8_t> FileBytes(const std::string& path);
