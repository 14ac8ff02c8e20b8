// The full name of a TrueType/OpenType font file (name id 4 of its naming table), read from the
// file itself: the preview draws the font from the file, nothing is registered with the system.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>

namespace orv::preview {

// The first name record with id 4, as UTF-8: platform 1 (Macintosh) text is Mac Roman, every
// other platform's text UTF-16BE. At most the first 40 table records are looked at, and the name
// is cut at 254 bytes of the file, as the naming table is read. nullopt when there is no such
// record or it lies outside the bytes.
std::optional<std::string> ReadTrueTypeFontNameBytes(std::span<const uint8_t> bytes);
// The same from a file (a FIFO or device is refused).
std::optional<std::string> ReadTrueTypeFontName(const std::filesystem::path& path);

}  // namespace orv::preview
