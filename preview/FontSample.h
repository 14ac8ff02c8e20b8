// The TrueType sample of the preview: the font's name in the ordinary interface font, then the
// capitals, the small letters and the digits in the font itself, drawn by FreeType through cairo
// from the file (TrueType, OpenType and the bitmap fonts FreeType reads); nothing is registered
// with the system's font configuration.
//
// Size: the sample lines are kBaseFontHeight pixels high plus the window's size step, never less
// than 1 pixel. (A face has no single "enumerated" height of its own; 24 pixels reads well on
// today's screens.)
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "preview/IconResource.h"

namespace orv::preview {

inline constexpr int kBaseFontHeight = 24;
// The largest font file drawn (fonts with big CJK coverage reach about 20 MB).
inline constexpr uint64_t kMaxFontFileBytes = uint64_t(128) << 20;

struct FontSample {
    RgbaImage image;  // white background, black text; its size is the drawn extent
    std::string name;
    int pixelHeight = 0;
    bool clipped = false;  // the text reaches beyond the image (the window's size cut it)
};

// The sample lines' pixel height for a size step.
inline int FontSampleHeight(int fontStep) { return kBaseFontHeight + fontStep < 1 ? 1 : kBaseFontHeight + fontStep; }

// Draws the sample; nullopt when FreeType cannot make a face of the file (or it is no regular
// file). The name is the font's full name, else the file's base name. The image is at most
// maxWidth x maxHeight (what the window shows; at least 1 x 1): a font whose metrics claim huge
// lines costs no more than the window.
std::optional<FontSample> RenderFontSample(const std::filesystem::path& path, int fontStep, int maxWidth,
                                           int maxHeight);

}  // namespace orv::preview
