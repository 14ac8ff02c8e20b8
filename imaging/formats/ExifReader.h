// Shooting information of a photograph: a scan of a JPEG's marker sections up to the image
// data, the EXIF block of its APP1 section (a TIFF structure of image file directories, EXIF 2.x
// and TIFF 6.0), the frame header and the first comment, and the short text report built from
// them.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace img {

struct ExifInfo {
    char version[5] = {};
    char cameraMake[64] = {};
    char cameraModel[64] = {};
    char dateTime[30] = {};
    char description[64] = {};
    int32_t height = 0;
    int32_t width = 0;
    int32_t orientation = 0;  // 0 unknown, else 1..8
    int32_t isColor = 0;
    int32_t process = 0;     // start-of-frame marker code 0xC0..0xCF, 0 unknown
    int32_t flashUsed = 0;   // negative: no flash line in the report
    float focalLength = 0;   // mm
    float exposureTime = 0;  // s
    float aperture = 0;      // f-number
    float distance = 0;      // m; negative is infinity
    float ccdWidth = 0;      // mm
    float exposureBias = 0;
    int32_t whiteBalance = 0;
    int32_t meteringMode = 0;
    int32_t exposureProgram = 0;
    int32_t isoEquivalent = 0;
    int32_t compressionLevel = 0;
    float focalPlaneXRes = 0;
    float focalPlaneYRes = 0;
    float focalPlaneUnits = 0;  // inches per unit
    float xResolution = 0;
    float yResolution = 0;
    float resolutionUnit = 0;  // inches per unit
    float brightness = 0;
    char comments[1000] = {};
    char owner[64] = {};
    // Where the embedded thumbnail lies in the file (bytes from the file's start) and its length;
    // 0 when there is none. An offset, not a pointer: the reader's sections die with it.
    uint32_t thumbnailOffset = 0;
    uint32_t thumbnailSize = 0;
    uint8_t hasExif = 0;
    uint8_t isRaw = 0;
};

struct JpegSection {
    int marker = 0;
    std::vector<uint8_t> data;  // the two length bytes, then the payload
    uint32_t length = 0;        // the length field's value
    uint64_t filePosition = 0;  // where the length bytes are in the file
};

class ExifReader {
public:
    explicit ExifReader(ExifInfo* record = nullptr);
    ~ExifReader();
    ExifReader(const ExifReader&) = delete;
    ExifReader& operator=(const ExifReader&) = delete;

    // True when the start of scan was reached. The file is read from its current position, the
    // bytes from their start; both read the same way.
    bool ScanJpegSections(std::FILE* file);
    bool ScanJpegSections(std::span<const uint8_t> bytes);
    // `data` is the APP1 payload, `length` the section's length value (payload + 2).
    bool ParseExifBlock(const uint8_t* data, uint32_t length, uint64_t payloadFilePosition = 0);
    const std::string& LastError() const { return lastError_; }
    ExifInfo& Record() { return *record_; }
    const std::vector<JpegSection>& Sections() const { return sections_; }

    static constexpr size_t kMaxSections = 20;

private:
    template <class Source>
    bool ScanSections(Source& source);
    bool ParseDirectory(uint32_t offset, int depth, bool followsLink);
    double ReadNumber(const uint8_t* value, int format) const;
    void TakeComment(const JpegSection& section);
    void TakeFrameHeader(const JpegSection& section, int marker);
    // Loads in the block's byte order.
    uint16_t ReadU16(const uint8_t* p) const;
    uint32_t ReadU32(const uint8_t* p) const;
    int32_t ReadS32(const uint8_t* p) const { return static_cast<int32_t>(ReadU32(p)); }
    void ApplyTag(int tag, int format, const uint8_t* value, uint32_t byteCount, uint32_t& thumbOffset,
                  uint32_t& thumbLength);

    ExifInfo* record_;
    std::unique_ptr<ExifInfo> owned_;
    std::string lastError_;
    int32_t largestDimension_ = 0;
    int byteOrder_ = 0;  // 0 Intel, 1 Motorola
    std::vector<JpegSection> sections_;
    // The TIFF block being parsed.
    const uint8_t* base_ = nullptr;
    uint32_t blockLength_ = 0;
    uint64_t baseFilePosition_ = 0;
    std::vector<uint32_t> walked_;  // directories walked, against link cycles
};

// The EXIF of a JPEG file, or null when it cannot be read or holds no parsable EXIF block.
std::unique_ptr<ExifInfo> ReadExifInfo(const std::filesystem::path& path);

// The report text ("Camera make  : ..." lines, the encoding and the file type).
std::string FormatPhotoInfo(const ExifInfo& info, int fileTypeCode);

// Fills a record for files without EXIF (camera raw, TIFF); the raw decoder's Identify unless a
// caller supplies another.
using PhotoIdentifier = std::function<bool(const std::filesystem::path&, ExifInfo&)>;

// The report of a file, or "No photo shooting information available". The file type comes
// from the published opening-filter table (pure match: safe on any thread).
std::string GetPhotoInfoText(const std::filesystem::path& path, const PhotoIdentifier& identify = {});

}  // namespace img
