// Bevels, frames, borders, trims and the linear gradient: effects on a picture's outline.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "imaging/EffectFrame.h"
#include "imaging/Effects.h"
#include "imaging/formats/ImageFileLimits.h"

namespace img {

// Shades a band along each edge: light tones at the top and left, dark ones at the bottom and
// right, or the reverse when raised is false. Opposite bands must leave at least one pixel between
// them, so the two soft runs of a middle row cannot overlap.
bool BevelEdges(CDibImage& image, int horizontal, int vertical, bool raised, orv::ProgressSink* progress) {
    if (horizontal < 0 || vertical < 0 || !fx::Accepts(image)) return false;
    if (2 * int64_t(horizontal) >= image.width || 2 * int64_t(vertical) >= image.height) return false;
    return fx::RunOnCopy(image, [&](CDibImage& work) {
        const int w = work.width, h = work.height, a = horizontal, b = vertical;
        const int light = raised ? 255 : 0, dark = raised ? 0 : 255;
        // soft: value x 190 + tone x 65; strong: value x 135 + tone x 120 (out of 255).
        auto soft = [](uint8_t* p, int count, int tone) {
            // The weights add up to 255, so the result stays within a byte: value 100 becomes 139
            // with tone 255 and 74 with tone 0.
            for (int i = 0; i < 3 * count; ++i) p[i] = uint8_t((p[i] * 190 + tone * 65) / 255);
        };
        auto strong = [](uint8_t* p, int count, int tone) {
            for (int i = 0; i < 3 * count; ++i) p[i] = uint8_t((p[i] * 135 + tone * 120) / 255);
        };
        // A band row: `side` pixels soft at either end (clamped to half the row), the rest strong.
        auto bandRow = [&](uint8_t* row, int side, int tone) {
            side = std::clamp(side, 0, w / 2);
            soft(row, side, light);
            strong(row + 3 * side, w - 2 * side, tone);
            soft(row + 3 * (w - side), side, dark);
        };
        fx::Steps steps(progress, h);
        for (int y = 0; y < h; ++y) {
            uint8_t* row = fx::Row(work, y);
            if (y < b) {
                // The soft ends grow by one pixel a row, which makes the slanted corners: rows 0,
                // 1 and 2 get 0, 1 and 2. The bottom band counts down from a instead: 3, 2, 1 for
                // bands of three.
                bandRow(row, y, light);
            } else if (y < h - b) {
                soft(row, a, light);
                soft(row + 3 * (w - a), a, dark);
            } else {
                bandRow(row, a - (y - (h - b)), dark);
            }
            if (!steps.Step()) return false;
        }
        return true;
    });
}

namespace {

// One colour in five tones: t1 and t2 lightened, t3 and t4 darkened, c as it is. The outer bevel
// uses t1 to t4 for its top, left, right and bottom faces; the inner bevel uses them for the
// opposite ones.
struct FrameTones {
    uint8_t t1[3], t2[3], t3[3], t4[3], c[3];  // blue, green, red
};

FrameTones MakeFrameTones(uint32_t colour) {
    FrameTones t;
    const int channel[3] = {BlueOf(colour), GreenOf(colour), RedOf(colour)};
    for (int i = 0; i < 3; ++i) {
        const int c = channel[i];
        // The added constants are 80 x 255 and 125 x 255, a share of white. A channel of 100 gives
        // 148, 175, 52 and 43, and one of 255 still fits a byte in t1 and t2.
        t.t1[i] = uint8_t((c * 175 + 20400) / 255);
        t.t2[i] = uint8_t((c * 130 + 31875) / 255);
        t.t3[i] = uint8_t(c * 135 / 255);
        t.t4[i] = uint8_t(c * 110 / 255);
        t.c[i] = uint8_t(c);
    }
    return t;
}

// Writes runs of a tone along a row.
class RunWriter {
public:
    // The runs put on a row must add up to its width; the writer knows no end of its own.
    explicit RunWriter(uint8_t* row) : p_(row) {}
    RunWriter& Put(int64_t count, const uint8_t tone[3]) {
        for (int64_t i = 0; i < count; ++i, p_ += 3) std::memcpy(p_, tone, 3);
        return *this;
    }
    RunWriter& Copy(const uint8_t* from, int count) {
        std::memcpy(p_, from, size_t(count) * 3);
        p_ += size_t(count) * 3;
        return *this;
    }

private:
    uint8_t* p_;
};

}  // namespace

// Builds the framed picture on a new canvas: outer bevel O, flat frame, inner bevel I, and the
// picture at (X, Y). Rows are written once each from top to bottom, and the loops' counts add up
// to TH. The swap and placed come last, so a refusal or a cancel leaves both arguments as they
// were.
bool AddFrame(CDibImage& image, const FrameSpec& spec, uint32_t colour, orv::ProgressSink* progress, Rect& placed) {
    if (!fx::Accepts(image) || spec.outer < 0 || spec.inner < 0) return false;
    const int64_t X = spec.left, Y = spec.top, TW = spec.width, TH = spec.height, I = spec.inner, O = spec.outer;
    const int64_t W = image.width, H = image.height, c = I + O;
    // The picture and both bevels must lie inside the canvas on every side.
    if (X < c || Y < c || TW - X - c < W || TH - Y - c < H) return false;
    if (!ImageSizeAllowed(TW, TH)) return false;
    CDibImage canvas(image.Settings());
    if (!fx::MakeCanvas(image, canvas, int(TW), int(TH))) return false;
    if (image.HasMask()) {
        canvas.CreateMask(255);
        if (!canvas.HasMask()) return false;
    }
    const FrameTones t = MakeFrameTones(colour);
    // The flat frame right of the picture. With X 10, W 100, I 2, O 3 and TW 120 it is 5, and a
    // picture row is 3 + 5 + 2 + 100 + 2 + 5 + 3 = 120.
    const int64_t mR = TW - X - W - c;
    // One progress step per canvas row; Cancel is honoured at the end.
    fx::Steps steps(progress, TH);
    int64_t y = 0;
    auto next = [&]() {
        steps.Step();
        return RunWriter(fx::Row(canvas, int(y++)));
    };
    // Rows across the whole canvas: r pixels of the left and right bevel faces around `face`.
    auto outerRow = [&](int64_t r, const uint8_t* face) { next().Put(r, t.t2).Put(TW - 2 * r, face).Put(r, t.t3); };
    // Rows of the inner bevel above and below the picture: the outer faces, the flat frame, and r
    // pixels of the inner side faces around `face`.
    auto innerRow = [&](int64_t r, const uint8_t* face) {
        next()
            .Put(O, t.t2)
            .Put(X - c, t.c)
            .Put(r, t.t3)
            .Put(W + 2 * I - 2 * r, face)
            .Put(r, t.t2)
            .Put(mR, t.c)
            .Put(O, t.t3);
    };
    // Row r has r side pixels, which cuts the corners at a slant; the bottom bevels run r
    // backwards to mirror them.
    for (int64_t r = 0; r < O; ++r) outerRow(r, t.t1);
    for (int64_t r = 0; r < Y - c; ++r) outerRow(O, t.c);
    for (int64_t r = 0; r < I; ++r) innerRow(r, t.t4);
    for (int64_t r = 0; r < H; ++r) {
        next()
            .Put(O, t.t2)
            .Put(X - c, t.c)
            .Put(I, t.t3)
            .Copy(fx::Row(image, int(r)), int(W))
            .Put(I, t.t2)
            .Put(mR, t.c)
            .Put(O, t.t3);
        uint8_t* to = canvas.GetMaskPtr(int(X), int(Y + r));
        const uint8_t* from = image.GetMaskPtr(0, int(r));
        if (to && from) std::memcpy(to, from, size_t(W));
        if (steps.Cancelled()) return false;
    }
    for (int64_t r = I - 1; r >= 0; --r) innerRow(r, t.t1);
    for (int64_t r = 0; r < TH - Y - H - c; ++r) outerRow(O, t.c);
    for (int64_t r = O - 1; r >= 0; --r) outerRow(r, t.t4);
    if (steps.Cancelled()) return false;
    fx::SwapIn(image, canvas);
    placed = Rect{int32_t(X), int32_t(Y), int32_t(X + W), int32_t(Y + H)};
    return true;
}

bool AddBorder(CDibImage& image, int a, int b, uint32_t colour, orv::ProgressSink* progress, Rect& placed) {
    if (!fx::Accepts(image)) return false;
    FrameSpec spec;
    spec.left = a;
    spec.top = b;
    const int64_t tw = image.width + 2 * int64_t(a), th = image.height + 2 * int64_t(b);
    if (a < 0 || b < 0 || !ImageSizeAllowed(tw, th)) return false;
    spec.width = int32_t(tw);
    spec.height = int32_t(th);
    return AddFrame(image, spec, colour, progress, placed);
}

namespace {

// The automatic trim's box: pixels unlike the corner's colour with a mask above 0. False when
// there are none.
bool FindContent(CDibImage& image, int corner, int tolerance, Rect& box) {
    const int w = image.width, h = image.height;
    static constexpr int kCorners[4][2] = {{0, 0}, {1, 1}, {1, 0}, {0, 1}};  // (right?, bottom?)
    // Corner 0 is the top left, 1 the bottom right, 2 the top right and 3 the bottom left; Trim
    // has checked the range.
    const uint8_t* bg = fx::Row(image, kCorners[corner][1] ? h - 1 : 0) + 3 * (kCorners[corner][0] ? w - 1 : 0);
    const double limit = double(tolerance) * tolerance;
    auto background = [&](const uint8_t* p) {
        if (tolerance == 0) return p[0] == bg[0] && p[1] == bg[1] && p[2] == bg[2];
        const double db = double(p[0]) - bg[0], dg = double(p[1]) - bg[1], dr = double(p[2]) - bg[2];
        // Squared distances are compared: with tolerance 10, differences of 6, 8 and 0 sum to 100
        // and still count as background.
        return limit >= dr * dr + dg * dg + db * db;
    };
    bool found = false;
    int left = w, top = h, right = -1, bottom = -1;
    for (int y = 0; y < h; ++y) {
        const uint8_t* p = fx::Row(image, y);
        for (int x = 0; x < w; ++x, p += 3) {
            if (background(p) || image.GetMaskValue(x, y) == 0) continue;
            found = true;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    }
    if (!found) return false;
    box = Rect{left, top, right + 1, bottom + 1};
    return true;
}

}  // namespace

// Crops to a given rectangle when spec has a width or a height, else to the box from FindContent,
// with spec.left and spec.top as margins round it. A crop that would keep the whole picture
// returns false, as does an empty one; kept is set on success alone.
bool Trim(CDibImage& image, const TrimSpec& spec, int corner, int flags, int tolerance, Rect& kept) {
    if (!fx::Accepts(image)) return false;
    const int64_t W = image.width, H = image.height;
    int64_t left = spec.left, top = spec.top, width = spec.width, height = spec.height;
    if (width != 0 || height != 0) {
        if (left + width < 0 || top + height < 0 || left >= W || top >= H) return false;
        // The right and bottom are clipped first, then a negative origin moves to 0: with W 100,
        // left -10 and width 130 become 0 and 100.
        if (left + width > W) width = W - left;
        if (top + height > H) height = H - top;
        if (left < 0) width += left, left = 0;
        if (top < 0) height += top, top = 0;
    } else {
        if (corner < 0 || corner > 3 || tolerance < 0) return false;
        Rect box;
        if (!FindContent(image, corner, tolerance, box)) return false;
        const int64_t mx = spec.left, my = spec.top;
        width = std::max<int64_t>(box.Width() + 2 * mx, 0);
        height = std::max<int64_t>(box.Height() + 2 * my, 0);
        left = std::max<int64_t>(box.left - mx, 0);
        top = std::max<int64_t>(box.top - my, 0);
        if (left + width > W || top + height > H) return false;
        // A side without its flag goes back to the picture's edge. Growing height by top keeps the
        // bottom where it was; bottom and right come last because they are measured from the final
        // top and left.
        if (!(flags & kTrimTop)) height += top, top = 0;
        if (!(flags & kTrimLeft)) width += left, left = 0;
        if (!(flags & kTrimBottom)) height = H - top;
        if (!(flags & kTrimRight)) width = W - left;
    }
    if (width <= 0 || height <= 0) return false;
    if (left == 0 && top == 0 && width == W && height == H) return false;
    const Rect r{int32_t(left), int32_t(top), int32_t(left + width), int32_t(top + height)};
    if (!fx::AllocationAllowed()) return false;
    CDibImage cut(image.Settings());
    if (!image.CopyRect(cut, &r) || (image.HasMask() && !cut.HasMask())) return false;
    fx::SwapIn(image, cut);
    kept = r;
    return true;
}

bool FillLinearGradient(CDibImage& image, int x0, int y0, int x1, int y1, uint32_t c0, uint32_t c1) {
    // Equal points would make length2 zero, and the projection divides by it.
    if (x0 == x1 && y0 == y1) return false;
    return fx::RunOnCopy(image, [&](CDibImage& work) {
        // Each pixel takes the colour at its centre's projection on the line, in 16-bit channels.
        const double dx = double(x1) - x0, dy = double(y1) - y0, length2 = dx * dx + dy * dy;
        const int from[3] = {BlueOf(c0) * 256, GreenOf(c0) * 256, RedOf(c0) * 256};
        const int to[3] = {BlueOf(c1) * 256, GreenOf(c1) * 256, RedOf(c1) * 256};
        for (int y = 0; y < work.height; ++y) {
            uint8_t* p = fx::Row(work, y);
            const double py = (y + 0.5 - y0) * dy;
            for (int x = 0; x < work.width; ++x, p += 3) {
                // The clamp gives pixels before the start c0 and those past the end c1. On a line
                // from x 0 to 4, pixel 0 has its centre at 0.5 and t 0.125; a channel going from 0
                // to 255 is then 8160 >> 8 = 31.
                const double t = std::clamp(((x + 0.5 - x0) * dx + py) / length2, 0.0, 1.0);
                for (int c = 0; c < 3; ++c) p[c] = uint8_t(int(from[c] + (to[c] - from[c]) * t) >> 8);
            }
        }
        work.FreeMask();
        return true;
    });
}

}  // namespace img
