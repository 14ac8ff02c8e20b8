// The version information of a program file: the record the preview's version list shows, and
// the reader that fills it from the file's version resource (the string block of one language
// and code page, by default 0409/04b0, US English in UTF-16).
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace orv::preview {

// The twelve standard strings, in the order the reader fills them.
enum VersionString : size_t {
    kVsFileVersion,
    kVsProductVersion,
    kVsCompanyName,
    kVsFileDescription,
    kVsInternalName,
    kVsLegalCopyright,
    kVsOriginalFilename,
    kVsProductName,
    kVsComments,
    kVsLegalTrademarks,
    kVsPrivateBuild,
    kVsSpecialBuild,
    kVersionStringCount
};
// The key of each string in the resource.
extern const std::array<const char*, kVersionStringCount> kVersionStringKeys;

class FileVersionInfo {
public:
    FileVersionInfo() { Reset(); }
    virtual ~FileVersionInfo() = default;
    // Empties every field: path, both versions, the twelve strings.
    virtual void Reset();

    std::string path;
    std::array<uint16_t, 4> fileVersion{};
    std::array<uint16_t, 4> productVersion{};
    std::array<std::string, kVersionStringCount> strings;

    bool operator==(const FileVersionInfo& o) const {
        return path == o.path && fileVersion == o.fileVersion && productVersion == o.productVersion &&
               strings == o.strings;
    }
};

class CQvlVersionInfo {
public:
    // codePage and language select the string block ("%04x%04x", language first).
    CQvlVersionInfo(uint32_t codePage = 0x04B0, uint32_t language = 0x0409)
        : codePage_(codePage), language_(language) {}

    // Clears the record and fills it from the file; the path is trimmed of white space, and an
    // empty one reads the running program. False for a file that does not exist, is no PE file
    // or has no version resource with its fixed part. Each string is cut to 255 characters.
    bool ReadFileVersion(FileVersionInfo& info, std::string_view path) const;
    // The same over a file's bytes (the record's path is set by the caller).
    bool ReadVersionBytes(FileVersionInfo& info, std::span<const uint8_t> file) const;

private:
    uint32_t codePage_;
    uint32_t language_;
};

// The lines of the preview's version list of a program file (one list item each).
std::vector<std::string> VersionListLines(const FileVersionInfo& info, bool read);

}  // namespace orv::preview
