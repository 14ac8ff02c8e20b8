// The one gate for pixels. Every route of the program that turns a file the user has (or bytes
// embedded in one) into pixels asks here: the picture's size is read from its header first and
// what is over the pixel budget is refused before any decode; the pixels come from this
// library's own readers or from the picture helper program; the answer carries the picture with
// its load result (Ok, or why it was read only in part) or the reason nothing was read. The
// toolkit's and the media framework's decoders are never handed a user's file outside this gate
// (tests/support/check-picture-gate.py fails the suite on them).
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>

#include "imaging/formats/ImageFileLimits.h"

namespace img {

class CDibImage;
struct ImageDocValues;
struct ImageLoadContext;

struct PictureRequest {
    uint16_t code = 0;  // the file-type code the caller knows; 0: the file's signature decides
    DecodeLimits limits;
    bool firstPageOnly = true;
    const ImageLoadContext* context = nullptr;  // null: the dispatcher's defaults
    // The values a document keeps (resolution, the TIFF compression, transparency), filled by
    // the readers that know them; null when the caller keeps none.
    ImageDocValues* doc = nullptr;
};

struct PictureLoad {
    PictureLoad();
    PictureLoad(PictureLoad&&) noexcept;
    PictureLoad& operator=(PictureLoad&&) noexcept;
    ~PictureLoad();

    std::unique_ptr<CDibImage> image;  // null when nothing was read
    // Ok for a whole picture; with a picture, why it was read only in part; without one, why
    // nothing was read.
    DecodeResult result = DecodeResult::Damaged;
    // The size the header told, when it was read before the decode (0 otherwise).
    int width = 0, height = 0;

    explicit operator bool() const { return image != nullptr; }
    // What the user is told: nothing for a whole picture, the partial-load notice for a picture
    // read in part, the failure's words when nothing was read.
    std::string Notice() const;
};

// A picture file. A file whose bytes carry a picture signature is read as what it is, whatever
// its name or the code says (a picture named as a video is a picture).
PictureLoad LoadPicture(const std::filesystem::path& path, const PictureRequest& request = {});
// Picture bytes embedded in a document (PNG, JPEG, GIF, BMP), by their signature.
PictureLoad LoadPictureBytes(std::span<const uint8_t> bytes, const DecodeLimits& limits = {});

// The size the header of picture bytes tells, checked against the limits, without decoding:
// Ok with the size; TooLarge over the budget; Unsupported when the bytes carry no header this
// library reads the size from (the reader's own checks then hold).
DecodeResult ReadHeaderSize(std::span<const uint8_t> bytes, int& width, int& height, const DecodeLimits& limits = {});

// True when the bytes begin as a picture this library reads (not a video, not a document).
bool IsPictureBytes(std::span<const uint8_t> first);
bool IsPictureFile(const std::filesystem::path& path);

}  // namespace img
