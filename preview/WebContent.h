// What the preview's web view (code 501) shows, and its zoom steps. A page (HTML, XHTML, SVG:
// markup) loads as its file: URI with zoom and refresh; a GIF picture plays in the same view
// without them; anything else is no file for the web view.
#pragma once

#include <cstdint>
#include <span>

namespace orv::preview {

enum class WebContent { None, Page, Picture };

// By the file's first bytes: "GIF87a"/"GIF89a" is a picture; markup ('<' after an optional
// UTF-8 byte-order mark and white space) is a page.
WebContent ClassifyWebContent(std::span<const uint8_t> head);

// The zoom level of a page: 1 at first (the engine's normal size), each step 1.25 times the
// one below; kept within 0 and kBrowserZoomMax, the range the engine still renders well.
inline constexpr int kBrowserZoomMax = 5;
int BrowserZoomStep(int level, int delta);
double BrowserZoomFactor(int level);

}  // namespace orv::preview
