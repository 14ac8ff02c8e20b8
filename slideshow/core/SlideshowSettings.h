// The slideshow's settings file and the list of pictures it names.
//
// The file is plain INI text as "List commands" writes it: section "Settings" with "Count",
// "Loop", "Random", "FadeIn", "Effect" and the picture paths under "1" .. Count. Sections and
// keys compare without case and with the blanks around them trimmed; a number is read from its
// leading digits ("12abc" is 12, "abc" is 0), a missing key takes its default.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace orv::slideshow {

// One parsed INI file: section -> key -> value (section and key lower-cased).
class IniText {
public:
    // Parses text; lines ending in "\r\n" or "\n"; a key seen twice keeps its first value.
    static IniText Parse(const std::string& text);
    // Reads a regular file (at most kMaxSettingsBytes); a missing file, a folder, a FIFO or a
    // file too large reads as empty.
    static IniText Load(const std::filesystem::path& file);
    // The value of a key, or nullopt.
    std::optional<std::string> Value(const std::string& section, const std::string& key) const;
    // The leading integer of a key's value (optional sign, then digits), or `fallback` when the
    // key is missing.
    int64_t Int(const std::string& section, const std::string& key, int64_t fallback) const;
    // Every key of a section with its value (keys lower-cased), or null for a missing section.
    const std::map<std::string, std::string>* Section(const std::string& section) const;

private:
    std::map<std::string, std::map<std::string, std::string>> sections_;
};

inline constexpr uint64_t kMaxSettingsBytes = uint64_t(64) << 20;

struct SlideshowSettings {
    int64_t count = 0;
    bool loop = false;
    bool random = false;
    bool fadeIn = true;
    bool effect = false;
};

SlideshowSettings ReadSlideshowSettings(const IniText& ini);

// The non-empty values of keys "1" .. count of section "Settings", in order. A count past the
// file's keys costs no more than the keys the file holds.
std::vector<std::string> ReadPictureList(const IniText& ini, int64_t count);

// The settings file used without an argument: "glvss.ini" in the user data folder, where Orvix
// writes it (the program's own folder is read-only).
std::filesystem::path DefaultSettingsPath();

}  // namespace orv::slideshow
