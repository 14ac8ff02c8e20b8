/*
 * Manages a plane of one byte per pixel with its name, colour, opacity and cached bounding box,
 * saves and loads it, and builds such planes by colour similarity. The box and the empty flag
 * count only while boundsKnown is set. Code that writes plane bytes must therefore invalidate the
 * bounds, after which the next GetBounds scans the plane and fills the cache again. Loading
 * gathers everything in locals first and changes the channel only once all of it has been
 * accepted. The colour selection starts from a new channel and flood-fills its plane with 255 from
 * a seed pixel, within a rectangle.
 */
#include "imaging/Channel.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "common/ByteReader.h"
#include "common/ByteWriter.h"
#include "common/ResourceText.h"
#include "imaging/BlendModes.h"

namespace img {

namespace {

// The tag written ahead of the plane: 0 when there is none, 0xFFFF when the schema, the class name
// and the plane's own data follow.
constexpr uint16_t kNullObjectTag = 0x0000;
constexpr uint16_t kNewClassTag = 0xFFFF;

// Planes are mostly zero: test blocks of bytes with one OR over the block (a loop the compiler
// vectorises), and look at single bytes only inside a block that holds a non-zero one.
constexpr int kScanBlock = 256;

bool AnyNonZero(const uint8_t* p, int n) {
    uint64_t acc = 0;
    int i = 0;
    // Takes whole words while eight bytes remain and leaves the rest to the byte loop: 13 bytes
    // are one word and five single bytes. memcpy allows p + i to be unaligned.
    for (; i + 8 <= n; i += 8) {
        uint64_t word;
        std::memcpy(&word, p + i, 8);
        acc |= word;
    }
    for (; i < n; ++i) acc |= p[i];
    return acc != 0;
}

// Index of the first non-zero byte of p[0..n), or -1.
int FirstNonZero(const uint8_t* p, int n) {
    for (int block = 0; block < n; block += kScanBlock) {
        const int end = std::min(n, block + kScanBlock);
        if (!AnyNonZero(p + block, end - block)) continue;
        for (int i = block; i < end; ++i)
            if (p[i]) return i;
    }
    return -1;
}

// Index of the last non-zero byte of p[0..n), or -1.
int LastNonZero(const uint8_t* p, int n) {
    // Blocks are counted from the end, so the short one comes first in the row: for n = 600 they
    // are 344..599, 88..343 and 0..87.
    for (int end = n; end > 0; end -= kScanBlock) {
        const int block = std::max(0, end - kScanBlock);
        if (!AnyNonZero(p + block, end - block)) continue;
        for (int i = end - 1; i >= block; --i)
            if (p[i]) return i;
    }
    return -1;
}

// The scans below address rows directly with one byte per pixel, so a missing bitmap, another
// depth or run-length data is refused.
bool IsEightBitPlane(const CDibImage& plane) {
    return !plane.GetDibHandle().IsNull() && plane.GetBitsPerPixel() == 8 && !plane.IsRleCompressed() &&
           plane.GetWidth() > 0 && plane.GetHeight() > 0;
}

}  // namespace

CChannel::CChannel(int width, int height, std::string_view channelName, int channelOpacity, const uint8_t* rgb,
                   IImageOwner* document)
    : owner(document), opacity(channelOpacity), name(channelName.substr(0, kNameField - 1)) {
    if (rgb) std::copy(rgb, rgb + 3, color.begin());
    SetEmpty(width, height);
}

std::unique_ptr<CChannel> CChannel::CreateObject() {
    return std::make_unique<CChannel>(0, 0, std::string_view{}, 0, nullptr, nullptr);
}

CChannel::~CChannel() = default;

// Changes only the cache, not the plane. An empty channel reports the whole area as its box, so
// callers have to look at the empty flag or at GetBounds' result to tell it from a full one.
void CChannel::SetEmpty(int width, int height) {
    empty = 1;
    boundsKnown = 1;
    x1 = 0;
    y1 = 0;
    x2 = width;
    y2 = height;
}

bool CChannel::GetBounds(int& left, int& top, int& right, int& bottom) {
    if (!boundsKnown) {
        const bool usable = plane && IsEightBitPlane(*plane);
        const int W = usable ? plane->GetWidth() : 0, H = usable ? plane->GetHeight() : 0;
        // Starts with an inverted box so that the first non-zero byte sets every side. An unusable
        // plane counts as 0 x 0 and ends up empty.
        int l = W, t = H, r = 0, b = 0;
        if (W > 0 && *plane->GetPixelAddress(0, 0) && *plane->GetPixelAddress(W - 1, H - 1)) {
            // First and last byte selected: the box is the whole plane, no scan needed.
            l = 0, t = 0, r = W, b = H;
        } else {
            for (int y = 0; y < H; ++y) {
                const uint8_t* row = plane->GetPixelAddress(0, y);
                const int first = FirstNonZero(row, W);
                if (first < 0) continue;
                l = std::min(l, first);
                r = std::max(r, LastNonZero(row, W));
                t = std::min(t, y);
                b = std::max(b, y);
            }
        }
        // Turns the last selected column and row into exclusive ends: a single pixel at (10, 5)
        // gives the box 10, 5, 11, 6.
        r = std::clamp(r + 1, 0, W);
        b = std::clamp(b + 1, 0, H);
        // A row with a selected byte always sets l below W, so this holds only if nothing was
        // found.
        if (l == W && t == H) {
            SetEmpty(W, H);
        } else {
            empty = 0;
            x1 = l, y1 = t, x2 = r, y2 = b;
        }
        boundsKnown = 1;
    }
    left = x1, top = y1, right = x2, bottom = y2;
    return !empty;
}

Rect CChannel::GetBoundsRect() {
    Rect r;
    GetBounds(r.left, r.top, r.right, r.bottom);
    return r;
}

// Answers from the cache if it can; otherwise it stops at the first non-zero byte, which is
// cheaper than finding the box. Only a full scan that finds nothing settles the cache.
bool CChannel::IsEmpty() {
    if (boundsKnown) return empty != 0;
    const bool usable = plane && IsEightBitPlane(*plane);
    const int W = usable ? plane->GetWidth() : 0, H = usable ? plane->GetHeight() : 0;
    for (int y = 0; y < H; ++y)
        if (FirstNonZero(plane->GetPixelAddress(0, y), W) >= 0) return false;  // the cache stays as it was
    SetEmpty(W, H);
    return true;
}

void CChannel::Serialize(orv::ByteWriter& out) const {
    out.I32LE(opacity);
    for (uint8_t c : color) out.I32LE(c);
    out.I32LE(flag);
    // The box goes out as cached, even if boundsKnown is 0; loading marks it unknown again.
    for (int v : {x1, y1, x2, y2}) out.I32LE(v);
    // The length includes the final zero: a four-letter name is stored as 5, its letters and a
    // zero byte.
    out.I32LE(int32_t(name.size() + 1));
    out.Text(name);
    out.U8(0);
    if (!plane || plane->GetDibHandle().IsNull()) {
        out.U16LE(kNullObjectTag);
        return;
    }
    out.U16LE(kNewClassTag);
    out.U16LE(uint16_t(CDibImage::kSchema));
    const std::string_view className = CDibImage::kClassName;
    out.U16LE(uint16_t(className.size()));
    out.Text(className);
    plane->Serialize(out);
}

// Reads the fields in the order the writer puts them. On false the channel is unchanged, though
// the reader has already moved on.
bool CChannel::Serialize(orv::ByteReader& in) {
    const int32_t newOpacity = in.I32LE();
    std::array<uint8_t, 3> newColor{};
    for (uint8_t& c : newColor) c = uint8_t(in.I32LE());
    const uint8_t newFlag = uint8_t(in.I32LE());
    int32_t bounds[4];
    for (int32_t& v : bounds) v = in.I32LE();
    const int32_t nameLength = in.I32LE();
    // The length is checked before any name byte is read, so a negative or oversized value cannot
    // drive the read.
    if (!in.Ok() || nameLength < 0 || nameLength > kNameField || !in.Has(size_t(nameLength))) return false;
    std::string newName = in.FixedString(size_t(nameLength));
    // Drops the final zero and anything after it; when there is no zero, find returns npos and the
    // minimum keeps the full length.
    newName.resize(std::min(newName.find('\0'), newName.size()));

    std::unique_ptr<CDibImage> newPlane;
    const uint16_t tag = in.U16LE();
    if (!in.Ok()) return false;
    if (tag == kNewClassTag) {
        const uint16_t schema = in.U16LE();
        const uint16_t classLength = in.U16LE();
        if (!in.Ok() || schema != CDibImage::kSchema || !in.Has(classLength)) return false;
        newPlane = CDibImage::CreateObject(in.FixedString(classLength));
        if (!newPlane || !newPlane->Serialize(in) || !IsEightBitPlane(*newPlane)) return false;
        newPlane->owner = owner;
    } else if (tag != kNullObjectTag) {
        return false;
    }

    // Nothing below can reject the data, so the channel takes all the new values together.
    opacity = newOpacity;
    color = newColor;
    flag = newFlag;
    x1 = bounds[0], y1 = bounds[1], x2 = bounds[2], y2 = bounds[3];
    name = std::move(newName);
    plane = std::move(newPlane);
    // The stored box is not relied on: the next GetBounds derives it from the plane, and the empty
    // flag with it.
    boundsKnown = 0;
    return true;
}

// The constructor marks the channel as empty, so a caller that writes into the plane must
// invalidate the bounds. Returns null if the plane cannot be created.
std::unique_ptr<CChannel> CreateSelectionChannel(int width, int height, IImageOwner* document) {
    auto channel =
        std::make_unique<CChannel>(width, height, LoadResourceTextView(kTextSelection), 127, nullptr, document);
    channel->plane = std::make_unique<CDibImage>();
    if (!channel->plane->CreateGray(width, height)) return nullptr;
    channel->plane->owner = document;
    return channel;
}

namespace {

// The similarity test of the colour selection, against one seed colour.
class SimilarColor {
public:
    SimilarColor(CDibImage& image, int threshold, const uint8_t* seed) : image_(image), threshold_(threshold) {
        const int W = image.GetWidth(), H = image.GetHeight();
        // The mask is used only if it has a byte for every pixel. The product is taken in 64 bits
        // because 50000 x 50000 would overflow a 32-bit int.
        if (image.mask && int64_t(image.maskSize) >= int64_t(W) * H) mask_ = image.mask.get();
        bytes_ = image.GetBytesPerPixel();
        Hsv(seed, seedH_, seedS_, seedV_);
    }

    bool operator()(int x, int y) {
        if (mask_ && mask_[size_t(y) * size_t(image_.GetWidth()) + size_t(x)] == 0) return false;
        const uint8_t* p = image_.GetPixelAddress(0, y) + size_t(x) * size_t(bytes_);
        const uint32_t key = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16;
        // Neighbouring pixels often share a colour: remember the last answer.
        if (key == lastKey_) return lastAnswer_;
        int h, s, v;
        Hsv(p, h, s, v);
        // The three limits differ. With threshold 10, hue may differ by 10; saturation may fall by
        // 29 but not 30, and may rise freely; value may differ by 32 but not 33, as 33 / 3 exceeds
        // 10.
        bool similar = std::abs(seedH_ - h) <= threshold_;
        if (similar && seedS_ >= s && (seedS_ - s) / 3 >= threshold_) similar = false;
        if (similar && std::abs(seedV_ - v) / 3 > threshold_) similar = false;
        lastKey_ = key;
        lastAnswer_ = similar;
        return similar;
    }

private:
    static void Hsv(const uint8_t* bgr, int& h, int& s, int& v) {
        RgbToHsv255(bgr[2], bgr[1], bgr[0], h, s, v);
        // For example, hues 5 and 250 become 260 and 250, 10 apart instead of 245. Grey, with hue
        // 0, moves to 255.
        if (h < 50) h += 255;  // reds on both sides of hue 0 lie together
    }

    CDibImage& image_;
    int threshold_;
    const uint8_t* mask_ = nullptr;
    int bytes_ = 3;
    int seedH_ = 0, seedS_ = 0, seedV_ = 0;
    // Real keys use only 24 bits, so this start value can't match the first pixel.
    uint32_t lastKey_ = UINT32_MAX;
    bool lastAnswer_ = false;
};

}  // namespace

std::unique_ptr<CChannel> SelectSimilarColor(IImageOwner* owner, CDibImage& image, int threshold, int x, int y,
                                             const Rect& rect) {
    const int bits = image.GetBitsPerPixel();
    if (image.GetDibHandle().IsNull() || (bits != 24 && bits != 32) || image.IsRleCompressed()) return nullptr;
    const int W = image.GetWidth(), H = image.GetHeight();
    if (x < 0 || y < 0 || x >= W || y >= H) return nullptr;
    std::unique_ptr<CChannel> channel = CreateSelectionChannel(W, H, owner);
    if (!channel) return nullptr;
    CDibImage& plane = *channel->plane;
    // Plane bytes were written: the cached "empty" of a new channel no longer holds.
    channel->InvalidateBounds();

    const int left = std::max(rect.left, 0), top = std::max(rect.top, 0);
    const int right = std::min(rect.right, W), bottom = std::min(rect.bottom, H);
    // A seed inside the picture but outside the rectangle yields a channel with nothing selected,
    // whereas a seed outside the picture yields null.
    if (x < left || x >= right || y < top || y >= bottom) return channel;

    SimilarColor similar(image, threshold, image.GetPixelAddress(x, y));
    // The plane doubles as the record of visited pixels. Each run taken marks at least one new
    // pixel, so the fill ends.
    auto taken = [&](int px, int py) { return plane.GetPixelAddress(px, py)[0] != 0; };

    // Scan-line fill with an explicit stack of run seeds: each popped seed takes its whole run of
    // similar pixels, then pushes one seed for every stretch of similar, untaken pixels above and
    // below the run. The result is the 4-connected region of similar pixels around (x, y).
    std::vector<std::pair<int, int>> stack;
    stack.emplace_back(x, y);
    while (!stack.empty()) {
        const auto [sx, sy] = stack.back();
        stack.pop_back();
        // A pixel can be pushed from the run above and from the run below; the second copy is
        // dropped here.
        if (taken(sx, sy) || !similar(sx, sy)) continue;
        // The run grows without testing taken: runs are always filled to their full width, so an
        // untaken pixel's run holds no taken ones.
        int l = sx, r = sx;
        while (l - 1 >= left && similar(l - 1, sy)) --l;
        while (r + 1 < right && similar(r + 1, sy)) ++r;
        std::memset(plane.GetPixelAddress(l, sy), 255, size_t(r - l + 1));
        for (int ny : {sy - 1, sy + 1}) {
            if (ny < top || ny >= bottom) continue;
            // For a run 2..9 whose neighbour row is similar at 3..5 and 8, this pushes 3 and 8.
            // Each seed finds its full run when popped, even beyond l and r.
            for (int i = l; i <= r;) {
                if (taken(i, ny) || !similar(i, ny)) {
                    ++i;
                    continue;
                }
                stack.emplace_back(i, ny);
                while (i <= r && !taken(i, ny) && similar(i, ny)) ++i;
            }
        }
    }
    return channel;
}

}  // namespace img
