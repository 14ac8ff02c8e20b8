// Netpbm pictures: the plain (P1-P3) and raw (P4-P6) bitmap, greymap and pixmap forms, the
// arbitrary map form (PAM: "P7" and a WIDTH ... ENDHDR header) of black-and-white, grey and RGB
// tuples with or without alpha, and the 3-3-2 thumbnails ("P7 332"). Several images one after
// another in a file become one page each; comment lines become "comment" tags.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>

#include "imaging/ImageOwner.h"
#include "imaging/formats/ImageChain.h"
#include "imaging/formats/ImageFileLimits.h"

namespace img {

class CDibImage;
struct BinaryReader;

// "P", a type digit 1-7 and a whitespace byte or "#".
bool IsPnmSignature(std::span<const uint8_t> first);

using PnmReadOptions = PageReadOptions;

// The pages of the file's images, or null with the reason in *result. A file that ends inside
// an image gives the pages up to it and the rows of it read (the rest 0) with Truncated, or,
// where not a row of it is there, the pages before it with Truncated; a later image's header
// cut short or damaged ends the pages with its reason. The document (or null) takes the comment
// tags and, when every image was read, the page count.
std::unique_ptr<CDibImage> ReadPnmMemory(std::span<const uint8_t> bytes, ImageDocValues* doc,
                                         const PnmReadOptions& options, DecodeResult* result = nullptr);
std::unique_ptr<CDibImage> ReadPnmFile(const std::filesystem::path& path, ImageDocValues* doc,
                                       const PnmReadOptions& options, DecodeResult* result = nullptr);
// The first image's size; false for files that are not Netpbm pictures.
bool GetPnmImageSize(std::span<const uint8_t> bytes, int* width, int* height);

// The next decimal number of a header or a plain image (mode 10), or one digit (mode 2);
// comments on the way go to the document's tags. False at the end of the data (a number with
// no byte behind it included: its last digits may be lost), or for a number above 4,294,967,295.
bool ReadPnmNumber(BinaryReader& reader, int mode, ImageDocValues* doc, uint32_t& value);

}  // namespace img
