// DCX files: a table of up to 1,024 page offsets behind the magic 987654321, each pointing at a
// PCX picture (header record, run-length encoded scan lines, and for 256-colour pages a palette
// behind the data). Every page becomes a page of the image.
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

constexpr uint32_t kDcxMagic = 987654321;  // 0x3ADE68B1, little-endian
constexpr size_t kDcxMaxOffsets = 1024;
constexpr size_t kDcxMaxPages = 1023;

bool IsDcxSignature(std::span<const uint8_t> first);

using DcxReadOptions = PageReadOptions;

// The pages, or null with the reason in *result. A page that does not start with a PCX header
// fails the whole file. A file that ends inside a page or before it gives the pages up to there
// (a page's rows the data does not reach are 0) with Truncated. The document (or null) takes the resolution of the
// pages and, when every page was read, the page count.
std::unique_ptr<CDibImage> ReadDcxMemory(std::span<const uint8_t> bytes, ImageDocValues* doc,
                                         const DcxReadOptions& options, DecodeResult* result = nullptr);
std::unique_ptr<CDibImage> ReadDcxFile(const std::filesystem::path& path, ImageDocValues* doc,
                                       const DcxReadOptions& options, DecodeResult* result = nullptr);
// The first page's size.
bool GetDcxImageSize(std::span<const uint8_t> bytes, int* width, int* height);

}  // namespace img
