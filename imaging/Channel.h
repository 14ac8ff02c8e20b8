// Channels: named 8-bit planes the size of a picture. The picture document keeps one as its
// selection (0 outside, 255 selected). A channel caches the bounding box of its non-zero bytes;
// whoever writes plane bytes directly calls InvalidateBounds before asking again.
//
// Also here: the colour-similarity selection, which grows a region of pixels that look like a
// clicked one into a new channel, inside a rectangle around the click (the red-eye tools).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "imaging/DibImage.h"

namespace orv {
class ByteReader;
class ByteWriter;
}  // namespace orv

namespace img {

class IImageOwner;

constexpr unsigned kTextSelection = 20;  // "Selection", the selection channel's name

class CChannel {
public:
    static constexpr const char* kClassName = "CChannel";
    static constexpr int kSchema = 0;
    // Longest stored name, terminator included.
    static constexpr int kNameField = 260;

    // No plane yet; the name is cut to 259 bytes; colour black when null.
    CChannel(int width, int height, std::string_view name, int opacity, const uint8_t* color, IImageOwner* owner);
    // The dynamically created channel the archive reader fills.
    static std::unique_ptr<CChannel> CreateObject();
    CChannel(const CChannel&) = delete;
    CChannel& operator=(const CChannel&) = delete;
    virtual ~CChannel();

    // The bounding box of the non-zero plane bytes (right and bottom exclusive): true when there
    // is one; an empty channel answers false with the whole plane.
    bool GetBounds(int& x1, int& y1, int& x2, int& y2);
    Rect GetBoundsRect();
    bool IsEmpty();
    void InvalidateBounds() { boundsKnown = 0; }
    bool BoundsKnown() const { return boundsKnown != 0; }

    // Archive form: opacity, the three colour bytes and the flag (each as a 32-bit integer), the
    // bounds, the name's length with its terminator and its bytes, then the plane as an object
    // record. Loading refuses a name length outside 0..260 or past the data, and a plane that is
    // not an 8-bit picture; the channel then keeps what it had.
    bool Serialize(orv::ByteReader& archive);
    void Serialize(orv::ByteWriter& archive) const;

    CDibImage* Plane() { return plane.get(); }
    const std::string& Name() const { return name; }

    IImageOwner* owner = nullptr;
    std::array<uint8_t, 3> color{};
    int opacity = 0;
    uint8_t flag = 1;
    std::unique_ptr<CDibImage> plane;  // 8-bit grey

private:
    uint8_t empty = 1;
    uint8_t boundsKnown = 1;
    int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    std::string name;

    void SetEmpty(int width, int height);
};

// A selection channel of the given size for the document: named "Selection", opacity 127, black,
// its plane all 0. Null when the plane cannot be made.
std::unique_ptr<CChannel> CreateSelectionChannel(int width, int height, IImageOwner* document);

// Grows the pixels similar to the one at (x, y) and 4-connected to it inside `rect` (clipped to
// the picture) into a new selection channel (bounds to be asked afresh). Similar: hue within
// `threshold` (hues below 50 count 255 higher, so reds on both sides of 0 lie together), less
// saturated by under 3 x threshold (in whole thirds), value within 3 x threshold (in whole
// thirds); a pixel whose mask byte is 0 is never similar. Null when (x, y) is not a pixel of the picture or the picture
// is not 24 or 32 bits. Runs with its own stack, whatever the rectangle's size.
std::unique_ptr<CChannel> SelectSimilarColor(IImageOwner* owner, CDibImage& image, int threshold, int x, int y,
                                             const Rect& rect);

}  // namespace img
