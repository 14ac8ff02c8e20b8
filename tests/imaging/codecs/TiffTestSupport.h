// Helpers of the TIFF tests: files written through libtiff with chosen tags, and the pictures
// libtiff-tools and ImageMagick decode.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

typedef struct tiff TIFF;

namespace orv::test {

// Writes a one-page file through libtiff: `tags` sets the fields, then the strips of `data`
// (rows of `rowBytes` bytes, `rowsPerStrip` rows a strip) are written encoded.
bool WriteTiffWithLibtiff(const std::filesystem::path& path, const std::function<void(TIFF*)>& tags,
                          const std::vector<uint8_t>& data, size_t rowBytes, uint32_t rowsPerStrip);

// The first page as 8-bit RGB from the top row, decoded by tiff2rgba (alpha dropped); nullopt
// when tiff2rgba refuses the file.
std::optional<std::string> Tiff2RgbaRgb(const std::filesystem::path& tif, const std::filesystem::path& scratch);
// The first page as 8-bit RGBA (straight alpha) decoded by ImageMagick.
std::string MagickRgba(const std::filesystem::path& tif);

// The largest difference of two byte strings of equal length (256 when the lengths differ),
// and where it first reaches it.
struct ByteDiff {
    int max = 0;
    size_t at = 0;
};
ByteDiff CompareBytes(const std::string& a, const std::string& b);

// A directory entry as tiffdump lists it: "tag (name) type<n> count<n>" plus the values.
// The value of a one-value entry of a little-endian file's first directory (0 when absent), and
// the same entry set to a new value (false when absent).
uint32_t TiffTagValue(const std::string& bytes, uint16_t tag);
bool PatchTiffTag(std::string& bytes, uint16_t tag, uint32_t value);

std::string TiffDump(const std::filesystem::path& tif);
std::string TiffInfo(const std::filesystem::path& tif);

}  // namespace orv::test
