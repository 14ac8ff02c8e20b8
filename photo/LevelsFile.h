// Levels files (".lev"): a text file of a "[LEVEL]" line and five channel lines (value, red,
// green, blue, alpha), each "low-in high-in low-out high-out gamma" with the gamma to six
// decimals. Lines end in LF or CR LF; numbers are read and written in the C locale. A file with
// an integer outside 0..255, a gamma that is not a finite number above 0, a line missing or
// malformed, or a NUL byte is refused as a whole.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "photo/Levels.h"

namespace photo {

constexpr unsigned kTextUnableToOpenFile = 1076;  // "Unable to open file %s"
constexpr unsigned kTextErrorReadingFile = 1077;  // "Error in reading file %s"

// The settings a file's bytes hold; nullopt when they are refused.
std::optional<LevelsSettings> ParseLevelsFile(std::string_view bytes);
std::string FormatLevelsFile(const LevelsSettings& settings);

enum class LevelsFileResult { Ok, CannotOpen, BadContent };
// Reads into `settings` (unchanged unless Ok) or writes them (atomically).
LevelsFileResult ReadLevelsFile(const std::filesystem::path& path, LevelsSettings& settings);
LevelsFileResult WriteLevelsFile(const std::filesystem::path& path, const LevelsSettings& settings);
// As above, telling the user through the Notifier what failed ("Unable to open file %s",
// "Error in reading file %s"). True when the file was read or written.
// A relative path names a file in the user's levels files folder.
bool LoadSaveLevelsFile(bool load, const std::filesystem::path& path, LevelsSettings& settings);

}  // namespace photo
