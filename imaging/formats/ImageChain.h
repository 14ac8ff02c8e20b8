// The pages of a multi-page file as a chain of images: each page owns the pages behind it.
#pragma once

#include <atomic>
#include <filesystem>
#include <memory>
#include <span>
#include <vector>

#include "imaging/ImageOwner.h"
#include "imaging/formats/ImageFileLimits.h"

namespace img {

class CDibImage;

// What a reader of a multi-page file is given.
struct PageReadOptions {
    bool firstPageOnly = false;
    DecodeLimits limits;
    ImagingSettings settings;
    const std::atomic<bool>* keepGoing = nullptr;  // false between pages abandons the read
};

// A multi-page reader over bytes: the first page, or null with the reason in *result.
using PageReader = std::unique_ptr<CDibImage> (*)(std::span<const uint8_t>, ImageDocValues*, const PageReadOptions&,
                                                  DecodeResult*);
// The reader over a mapped file (Damaged when the file cannot be opened).
std::unique_ptr<CDibImage> ReadPagesFromFile(PageReader reader, const std::filesystem::path& path, ImageDocValues* doc,
                                             const PageReadOptions& options, DecodeResult* result);

// Links the pages one behind the other (page indexes from 0) and gives the first, or null for
// no pages.
std::unique_ptr<CDibImage> ChainImagePages(std::vector<std::unique_ptr<CDibImage>> pages);
// Frees a chain page by page (a long chain never recurses).
void FreeImageChain(std::unique_ptr<CDibImage> first);
// A grey ramp of `count` entries (entry i = i x 255 / max(count - 1, 1)) padded with black to
// at least 256 entries; count is taken as at most 256.
std::vector<struct PaletteEntry> MakeGreyPalette(int count);

}  // namespace img
