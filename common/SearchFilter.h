// The criteria of a file search as the folder scanner reads them: the name pattern, the date,
// size and attribute tests, and the picture-size criterion.
#pragma once

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <string>

namespace orv {

// Bits of SearchFilter::flags.
constexpr uint32_t kSearchSizeKindShift = 2;        // (flags >> 2) & 3: 0 at most, 1 at least, 2 equal, 3 any
constexpr uint32_t kSearchSizeTest = 0x20;          // the size test is on
constexpr uint32_t kSearchDateTest = 0x40;          // the last-write time lies in [fromTime, toTime]
constexpr uint32_t kSearchAttributeTest = 0x80;     // the attributes against attributeMask
constexpr uint32_t kSearchPatternExcludes = 0x100;  // the folder walk keeps files the pattern does NOT match

// File attribute bits of found files (the folder scanner maps POSIX modes onto them).
constexpr uint32_t kFoundReadOnly = 0x01;  // no write permission for the owner
constexpr uint32_t kFoundHidden = 0x02;    // the name starts with "."
constexpr uint32_t kFoundSystem = 0x04;    // never set on this system
constexpr uint32_t kFoundDirectory = 0x10;
constexpr uint32_t kFoundArchive = 0x20;  // never set on this system
constexpr uint32_t kFoundTestedAttributes = 0x27;

struct PictureSizeCriteria {
    bool enabled = false;
    int kind = 0;  // 0 at most, 1 at least, 2 equal (width and height); other kinds fail every file
    uint32_t width = 0;
    uint32_t height = 0;
};

struct SearchFilter {
    uint32_t flags = 0;
    std::string pattern;       // one shell pattern; empty or "*.*" admits every name
    std::time_t fromTime = 0;  // UTC seconds, both ends included
    std::time_t toTime = 0;
    uint64_t sizeValue = 0;      // bytes
    uint32_t attributeMask = 0;  // of kFoundTestedAttributes
    PictureSizeCriteria picture;
};

// The pixel size of a picture file of a type code, without decoding (false when unknown). The
// image library owns the probers and registers its function at start-up; until then no file has
// a picture size. Reentrant: called from search threads.
using ImageFileSizeFunction = bool (*)(const std::filesystem::path& path, uint16_t typeCode, int* width, int* height);
void RegisterImageFileSizeFunction(ImageFileSizeFunction function);
bool ImageFileSizeOf(const std::filesystem::path& path, uint16_t typeCode, int* width, int* height);

}  // namespace orv
