// Camera raw files through LibRaw: identification into the shooting-information record, the
// output size, the whole picture demosaiced into 24 bits, and the embedded thumbnail. Every
// operation makes its own LibRaw object over the file's bytes; nothing is kept between them, so
// operations may run on any number of threads.
#pragma once

#include <atomic>
#include <ctime>
#include <filesystem>
#include <memory>
#include <span>

#include "imaging/ImageOwner.h"
#include "imaging/formats/ImageFileLimits.h"

namespace img {

class CDibImage;
struct ExifInfo;

class RawDecoder {
public:
    explicit RawDecoder(const ImagingSettings& settings = {}, const DecodeLimits& limits = {});

    // Fills the record (camera, time, exposure, output size for raw data); false when LibRaw
    // does not know the file. A file without raw data still identifies, with size 0.
    bool Identify(const std::filesystem::path& path, ExifInfo* info);
    // The size of the picture DecodeImage makes; false (and 0 x 0) without raw data.
    bool MeasureOutput(const std::filesystem::path& path, int* width, int* height);
    struct Size {
        int width = 0, height = 0;
    };
    Size GetImageSize(const std::filesystem::path& path);
    // True when LibRaw reads the bytes as raw sensor data (a colour filter array, a DNG or
    // Foveon data): a plain RGB TIFF is not.
    bool HoldsRawData(std::span<const uint8_t> bytes);

    // The demosaiced picture at 24 bits, or null with the reason in *result.
    std::unique_ptr<CDibImage> DecodeImage(const std::filesystem::path& path, DecodeResult* result = nullptr,
                                           const std::atomic<bool>* keepGoing = nullptr);
    std::unique_ptr<CDibImage> DecodeImage(std::span<const uint8_t> bytes, DecodeResult* result = nullptr,
                                           const std::atomic<bool>* keepGoing = nullptr);
    // The embedded thumbnail; the sensor size and the camera time (local) when asked. Null when
    // there is none or the flag reads false.
    std::unique_ptr<CDibImage> DecodeToImage(const std::filesystem::path& path, const std::atomic<bool>* keepGoing,
                                             Size* sensor = nullptr, std::tm* cameraTime = nullptr);
    std::unique_ptr<CDibImage> DecodeToImage(std::span<const uint8_t> bytes, const std::atomic<bool>* keepGoing,
                                             Size* sensor = nullptr, std::tm* cameraTime = nullptr);

    // Helpers no command calls yet.
    std::unique_ptr<ExifInfo> IdentifyToNewRecord(const std::filesystem::path& path);
    // The file's access and modification times become the camera's time stamp.
    bool SetFileTimeFromCamera(const std::filesystem::path& path);
    bool HasCameraTimestamp(const std::filesystem::path& path);

private:
    ImagingSettings settings_;
    DecodeLimits limits_;
};

// The "Quality" and "Highlight" settings as LibRaw's user_qual and highlight values.
int RawInterpolationQuality(int quality);
int RawHighlightMode(int highlight);

}  // namespace img
