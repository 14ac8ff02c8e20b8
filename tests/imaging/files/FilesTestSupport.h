// Helpers of the JPEG and GIF tests: pictures as RGB bytes and PNM files from the reference tools.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "imaging/PackedDib.h"

namespace orv::test {

struct RgbPicture {
    int width = 0, height = 0;
    std::string rgb;  // 3 bytes a pixel, rows from the top
    bool operator==(const RgbPicture&) const = default;
};

// A DIB of 1, 4, 8 or 24 bits as RGB bytes.
RgbPicture DibToRgb(const img::PackedDib& dib);
// A P5 or P6 file (as djpeg and giftopnm write them) as RGB bytes; empty on failure.
RgbPicture ParsePnm(const std::string& bytes);
// Runs a tool and parses its standard output as PNM.
RgbPicture RunToPnm(const std::vector<std::string>& argv);
// Largest difference of any sample.
int MaxSampleDifference(const RgbPicture& a, const RgbPicture& b);
// A smooth, detailed 24-bit test picture written as PPM (for cjpeg and convert).
void WritePpm(const std::filesystem::path& path, int width, int height, unsigned seed = 1);
std::string ReadBytes(const std::filesystem::path& path);
void WriteBytes(const std::filesystem::path& path, const std::string& bytes);

}  // namespace orv::test
