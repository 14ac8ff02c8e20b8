// The pages of a multi-page file as a chain of images: each page owns the pages behind it.
#pragma once

#include <memory>
#include <vector>

namespace img {

class CDibImage;

// Links the pages one behind the other (page indexes from 0) and gives the first, or null for
// no pages.
std::unique_ptr<CDibImage> ChainImagePages(std::vector<std::unique_ptr<CDibImage>> pages);
// Frees a chain page by page (a long chain never recurses).
void FreeImageChain(std::unique_ptr<CDibImage> first);
// A grey ramp of `count` entries (entry i = i x 255 / max(count - 1, 1)) padded with black to
// at least 256 entries; count is taken as at most 256.
std::vector<struct PaletteEntry> MakeGreyPalette(int count);

}  // namespace img
