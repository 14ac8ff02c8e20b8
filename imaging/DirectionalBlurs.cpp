/*
 * Blurs a picture by averaging samples along a path through each pixel. The three public functions
 * compute only the path: each passes BlurSampling a callback that calls `sample` for the positions
 * it wants. BlurSampling runs on the working copy from fx::RunOnCopy, adds up colour and mask, and
 * writes the mean. The callback's return value matters only when nothing was sampled, where it
 * decides between keeping the pixel and filling it with the background.
 */
#include "imaging/DirectionalBlurs.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "imaging/EffectFrame.h"

namespace img {

namespace {

// Slightly less than pi / 180, so the cosine of 90 degrees comes out as a tiny positive number
// that truncation to whole pixels turns into 0.
constexpr double kDegrees = 3.141592 / 180;

// The sums of one output pixel.
struct BlurSums {
    int64_t b = 0, g = 0, r = 0, m = 0;
    int64_t count = 0;
};

// Runs `gather(x, y, samples)` for every pixel of the working copy and writes the means in place.
template <class Gather>
bool BlurSampling(CDibImage& image, orv::ProgressSink* progress, Gather gather) {
    return fx::RunOnCopy(image, [&](CDibImage& work) {
        const int w = work.width, h = work.height;
        uint8_t* mask = work.HasMask() ? work.mask.get() : nullptr;
        const uint32_t bg = work.Settings().editorBackgroundColor;
        fx::Steps steps(progress, h);
        for (int y = 0; y < h; ++y) {
            uint8_t* p = fx::Row(work, y);
            for (int x = 0; x < w; ++x, p += 3) {
                BlurSums s;
                auto sample = [&](int u, int v) {
                    const uint8_t* q = fx::Row(work, v) + 3 * size_t(u);
                    s.b += q[0];
                    s.g += q[1];
                    s.r += q[2];
                    if (mask) s.m += mask[size_t(v) * size_t(w) + size_t(u)];
                    ++s.count;
                };
                const int positions = gather(x, y, sample);
                if (s.count > 0) {
                    p[0] = uint8_t(s.b / s.count);
                    p[1] = uint8_t(s.g / s.count);
                    p[2] = uint8_t(s.r / s.count);
                    if (mask) mask[size_t(y) * size_t(w) + size_t(x)] = uint8_t(s.m / s.count);
                } else if (positions > 0) {
                    p[0] = BlueOf(bg);
                    p[1] = GreenOf(bg);
                    p[2] = RedOf(bg);
                }
            }
            // One step per row; returning false abandons the working copy.
            if (!steps.Step()) return false;
        }
        return true;
    });
}

}  // namespace

bool MotionBlur(CDibImage& image, int angle, int length, orv::ProgressSink* progress) {
    if (!fx::Accepts(image)) return false;
    const double theta = angle * kDegrees;
    // Only the ratio of dx to dy matters, since the loop below counts samples by `length`. 30
    // degrees and length 10 give (8, 4), and the samples go to offsets (0, 0), (1, 1), (2, 1), (3,
    // 2) and so on.
    const int64_t dx = int64_t(std::cos(theta) * length), dy = int64_t(std::sin(theta) * length);
    const int sx = dx > 0 ? 1 : dx < 0 ? -1 : 0, sy = dy > 0 ? 1 : dy < 0 ? -1 : 0;
    const bool steep = std::llabs(dx) < std::llabs(dy);
    const int64_t major = steep ? std::llabs(dy) : std::llabs(dx), minor = steep ? std::llabs(dx) : std::llabs(dy);
    const int w = image.width, h = image.height;
    return BlurSampling(image, progress, [&](int x, int y, auto& sample) {
        int u = x, v = y;
        int64_t error = 2 * minor - major;
        for (int i = 0; i < length; ++i) {
            sample(u, v);
            // Without the test on `major` this would never end when both offsets truncate to 0, as
            // with length 1 at 45 degrees: the error is then 0 and is lowered by 0.
            while (error >= 0 && major > 0) {
                if (steep)
                    u += sx;
                else
                    v += sy;
                error -= 2 * major;
            }
            if (steep)
                v += sy;
            else
                u += sx;
            error += 2 * minor;
            // Tested after the move, so the pixel itself is sampled before the path can leave the
            // picture.
            if (u < 0 || v < 0 || u >= w || v >= h) break;
        }
        return 0;
    });
}

bool SpinBlur(CDibImage& image, int angle, orv::ProgressSink* progress) {
    if (!fx::Accepts(image)) return false;
    const int w = image.width, h = image.height;
    const double cx = (w - 1) / 2.0, cy = (h - 1) / 2.0;
    const int64_t rx = int64_t(std::max(cx, w - cx)), ry = int64_t(std::max(cy, h - cy));
    // About the distance to the farthest corner, where the arcs are longest. The number of angles
    // grows with its square root and with the size of the angle.
    const int64_t R = int64_t(std::sqrt(double(rx * rx + ry * ry)));
    const float theta = float(std::clamp(angle, -360, 360) * kDegrees);
    // At least two steps whatever the sign: a step of theta / (n - 1) needs n >= 2.
    const int n = std::max(2, int(4 * std::fabs(theta) * std::sqrt(float(R)) + 2));
    const float delta = theta / float(n - 1);
    std::vector<float> cosines(static_cast<size_t>(n)), sines(static_cast<size_t>(n));
    for (int k = 0; k < n; ++k) {
        // The arc is centred on the pixel, from -theta / 2 to theta / 2, so a negative angle
        // covers the same arc in the other direction.
        const float a = float(k) * delta - theta / 2;
        cosines[size_t(k)] = std::cos(a);
        sines[size_t(k)] = std::sin(a);
    }
    const float fcx = float(cx), fcy = float(cy);
    return BlurSampling(image, progress, [&](int x, int y, auto& sample) {
        const int64_t ex = int64_t(x - cx), ey = int64_t(y - cy);
        const int64_t r = int64_t(std::sqrt(double(ex * ex + ey * ey)));
        // Pixels nearer the centre skip angles. With R = 72 and n = 55, a radius of 36 takes every
        // second angle, and a radius of 1 is held to a stride of 54, which leaves just the two
        // ends of the arc. Radius 0 is handled apart to avoid dividing by it.
        const int64_t stride = r == 0 ? 1 : std::clamp<int64_t>(R / r, 1, n - 1);
        int positions = 0;
        for (int64_t k = 0; k < n; k += stride, ++positions) {
            const float X = float(ex) * cosines[size_t(k)] + fcx - float(ey) * sines[size_t(k)];
            const float Y = float(ex) * sines[size_t(k)] + fcy + float(ey) * cosines[size_t(k)];
            if (X >= 0 && X < float(w) && Y >= 0 && Y < float(h)) sample(int(X), int(Y));
        }
        // Counts positions outside the picture too, which is how BlurSampling recognises an arc
        // lying wholly outside.
        return positions;
    });
}

bool ZoomBlur(CDibImage& image, int samples, orv::ProgressSink* progress) {
    if (!fx::Accepts(image)) return false;
    const int w = image.width, h = image.height;
    const double cx = (w - 1) / 2.0, cy = (h - 1) / 2.0;
    const double step = double(0.02f);
    return BlurSampling(image, progress, [&](int x, int y, auto& sample) {
        for (int k = 0; k < samples; ++k) {
            const double s = 1 + k * step;
            // Truncation comes before the edge test: with cx = 10 and x = 0, the second sample
            // falls at -0.2 and still counts as column 0, while the seventh, at -1.2, stops the
            // ray. Scales only grow, so nothing after that point could come back inside.
            const double X = std::trunc(cx + (x - cx) * s), Y = std::trunc(cy + (y - cy) * s);
            if (X < 0 || Y < 0 || X >= w || Y >= h) break;
            sample(int(X), int(Y));
        }
        return 0;
    });
}

}  // namespace img
