// The arithmetic of the picture preview window: which scroll bars a picture needs in a client
// area, how far a scroll may go, and the RGB pixels of the part of a picture the window shows
// (so a paint converts only what is seen, never the whole picture).
#pragma once

#include <cstdint>
#include <vector>

namespace img {
class CDibImage;
}

namespace photo {

struct PreviewScrollBars {
    bool horizontal = false;
    bool vertical = false;
    int clientWidth = 0;  // the client area left beside the bars
    int clientHeight = 0;
    bool operator==(const PreviewScrollBars&) const = default;
};

// A horizontal bar when the picture is wider than the client area (it takes barSize from the
// height); then a vertical bar when it is taller than what is left (it takes barSize from the
// width, which can make a horizontal bar needed after all).
PreviewScrollBars DecidePreviewScrollBars(int clientWidth, int clientHeight, int pictureWidth, int pictureHeight,
                                          int barSize);
// A scroll position moved by delta, kept within 0 .. picture size - client size.
int ClampPreviewScroll(int position, int pictureSize, int clientSize);
// A drag's new position: taken only when it lies within the range, else the old one.
int DragPreviewScroll(int position, int delta, int pictureSize, int clientSize);

// Red, green, blue bytes (rows from the top) of the picture's rectangle (clipped to it; the
// clipped size comes back through w and h). Indexed pixels go through the colour table; a
// picture with a mask is shown flattened on white.
std::vector<uint8_t> PreviewPixels(img::CDibImage& picture, int x, int y, int& w, int& h);

}  // namespace photo
