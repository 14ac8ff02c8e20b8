// ARJ archives: every header checked by its CRC-32, the first one searched for within the first
// 25,000 bytes so that self-extractors with a small stub read like plain archives. Methods 0
// (stored), 1 to 3 (static Huffman with a 26,624-byte window) and 4 (the fast scheme) extract,
// each entry checked by its CRC-32.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "archives/ArchiveEntry.h"
#include "archives/ExtractLimits.h"

namespace orv::archives {

// One local header as read from the archive.
struct ArjEntryHeader {
    uint8_t archiverVersion = 0, minVersion = 0, host = 0, flags = 0, method = 0, fileType = 0;
    uint32_t dosTime = 0, packedSize = 0, unpackedSize = 0, crc = 0;
    uint16_t fileNameOffset = 0, mode = 0;
    std::string name;        // the stored bytes, "/" kept
    uint64_t dataStart = 0;  // file offset of the packed data
};

// The entries of the archive in order; empty when there is no valid main header. The walk
// ends at the archive's end mark, or at the first header that does not read or whose data runs
// past the end of the file: then `unread` (when given) says where and why the rest of the
// archive could not be read; it is left empty when the end mark was reached.
std::vector<ArjEntryHeader> ReadArjHeaders(int fd, std::string* unread = nullptr);

int CountArjEntries(const std::filesystem::path& path);
// Sizes, CRC-32, the name with "\" between folders, and the date in the four-digit-year form.
// `unread` as in ReadArjHeaders.
int ListArjEntries(const std::filesystem::path& path, std::vector<ZIPINFO>& out, std::string* unread = nullptr);
// Extracts the entry at `position` (0-based) under destFolder, making its folders when
// keepFolders is set. The file appears only when the CRC-32 matches.
bool ExtractArjEntry(const std::filesystem::path& archive, int position, bool keepFolders,
                     const std::filesystem::path& destFolder, ExtractBudget& budget,
                     std::filesystem::path* written = nullptr, std::string* error = nullptr);

}  // namespace orv::archives
