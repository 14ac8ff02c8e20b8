/*
 * Sorts a file into picture, page or neither by its leading bytes, and does the arithmetic of the
 * page zoom levels.
 */
#include "preview/WebContent.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace orv::preview {

WebContent ClassifyWebContent(std::span<const uint8_t> head) {
    if (head.size() >= 6 && (std::memcmp(head.data(), "GIF87a", 6) == 0 || std::memcmp(head.data(), "GIF89a", 6) == 0))
        return WebContent::Picture;
    size_t i = 0;
    if (head.size() >= 3 && head[0] == 0xEF && head[1] == 0xBB && head[2] == 0xBF) i = 3;
    while (i < head.size() && (head[i] == ' ' || head[i] == '\t' || head[i] == '\r' || head[i] == '\n')) ++i;
    return i < head.size() && head[i] == '<' ? WebContent::Page : WebContent::None;
}

int BrowserZoomStep(int level, int delta) { return std::clamp(level + delta, 0, kBrowserZoomMax); }

// Level 1 gives 1.0, level 0 gives 0.8 and level 5 about 2.44; levels outside the range are
// clamped first.
double BrowserZoomFactor(int level) { return std::pow(1.25, std::clamp(level, 0, kBrowserZoomMax) - 1); }

}  // namespace orv::preview
