/*
 * Links decoded pages into a chain where each page holds the next, runs a page reader over a
 * mapped file, and builds grey palettes.
 */
#include "imaging/formats/ImageChain.h"

#include <algorithm>

#include "imaging/DibImage.h"
#include "imaging/formats/MappedFile.h"

namespace img {

std::unique_ptr<CDibImage> ChainImagePages(std::vector<std::unique_ptr<CDibImage>> pages) {
    if (pages.empty()) return nullptr;
    for (size_t i = 0; i < pages.size(); ++i) pages[i]->pageIndex = int32_t(i);
    // Linked from the back, so a page already holds its followers when it is moved.
    for (size_t i = pages.size() - 1; i > 0; --i) pages[i - 1]->SetNextPages(std::move(pages[i]));
    return std::move(pages.front());
}

std::unique_ptr<CDibImage> ReadPagesFromFile(PageReader reader, const std::filesystem::path& path, ImageDocValues* doc,
                                             const PageReadOptions& options, DecodeResult* result) {
    MappedFile file;
    if (!file.Open(path)) {
        if (result) *result = DecodeResult::Damaged;
        return nullptr;
    }
    return reader(file.Bytes(), doc, options, result);
}

// Detaching the rest before a page is freed avoids nested destructor calls along a long chain.
void FreeImageChain(std::unique_ptr<CDibImage> first) {
    while (first) first = first->TakeNextPages();
}

std::vector<PaletteEntry> MakeGreyPalette(int count) {
    count = std::clamp(count, 0, 256);
    std::vector<PaletteEntry> entries(256);
    // At least 1, so a count of 1 does not divide by zero.
    const int top = std::max(count - 1, 1);
    for (int i = 0; i < count; ++i) {
        const uint8_t g = uint8_t(i * 255 / top);
        entries[size_t(i)] = PaletteEntry{g, g, g, 0};
    }
    return entries;
}

}  // namespace img
