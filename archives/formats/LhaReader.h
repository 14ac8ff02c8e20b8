// LHA (LZH) archives: header levels 0, 1 and 2 with their extended headers, self-extractors
// whose first header lies within the first 4,096 bytes, and extraction of the methods -lh0- to
// -lh5-, -lzs-, -lz4- and -lz5-, each entry checked by its CRC-16.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "archives/ArchiveEntry.h"
#include "archives/ExtractLimits.h"

namespace orv::archives {

// Method field of a listed entry whose id has no listing code (-lh6-, -lh7-, -lzs-, ...).
inline constexpr uint16_t kLhaNoMethodCode = 0xFFFF;

// One entry header as read from the archive.
struct LhaEntryHeader {
    uint8_t level = 0;
    std::string method;  // the five characters of the id, "-lh5-"
    uint32_t packedSize = 0, unpackedSize = 0;
    uint32_t time = 0;  // MS-DOS date and time (levels 0 and 1), seconds since 1970 (level 2)
    uint8_t attribute = 0;
    std::string name;  // folders separated by "/"
    uint16_t crc = 0;
    bool hasCrc = false;
    uint8_t systemId = 0;
    uint16_t unixMode = 0x81B6;
    uint64_t dataStart = 0;  // file offset of the packed data
};

// The entries in order. The walk ends at the end mark (a 0 byte), at the first header that does
// not read or whose data runs past the end of the file. `selfExtractor` looks for the first
// header within the first 4,096 bytes. `unread` (when given) says where and why the rest of the
// archive could not be read, and is left empty when the archive was read to its end.
std::vector<LhaEntryHeader> ReadLhaHeaders(int fd, bool selfExtractor, std::string* unread = nullptr);
// True for names ending in ".com", ".exe" or ".x" (any case): archives behind a program stub.
bool IsLhaSelfExtractorName(const std::filesystem::path& path);

int CountLhaEntries(const std::filesystem::path& path);
// Sizes, CRC-16, method code, the MS-DOS attribute byte, date and the name with "\" between
// folders.
// `unread` as in ReadLhaHeaders.
int ListLhaEntries(const std::filesystem::path& path, std::vector<ZIPINFO>& out, std::string* unread = nullptr);
// The name as the listing shows it: folder separators become "\".
std::string LhaListingName(const LhaEntryHeader& h);

// Extracts the entry at `position` (0-based) whose listing name equals `name` (ASCII case
// ignored) under destFolder, making its folders when keepFolders is set. A file appears only
// when its CRC-16 matches; a folder entry makes the folder.
bool ExtractLhaEntry(const std::filesystem::path& archive, const std::string& name, int position, bool keepFolders,
                     const std::filesystem::path& destFolder, ExtractBudget& budget,
                     std::filesystem::path* written = nullptr, std::string* error = nullptr);

}  // namespace orv::archives
