// Relief shading, pinch and motion trail.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "imaging/EffectFrame.h"
#include "imaging/Effects.h"

namespace img {

bool Emboss(CDibImage& image, bool texture, double azimuth, double elevation, double depth,
            orv::ProgressSink* progress) {
    // Depth -1 would make the divisor of nz below zero.
    if (depth == -1 || !fx::Accepts(image)) return false;
    if (image.height < 3) return true;
    constexpr double kPi = 3.141592;
    const double a = azimuth * kPi / 180, e = elevation * kPi / 180;
    const double lx = std::cos(e) * (std::cos(a) * 255), ly = std::cos(e) * (std::sin(a) * 255);
    // nz is the fixed height of every surface normal: depth 50 gives 5100 / 51 = 100. A larger
    // depth lowers it, so the same luma difference tilts the normal further and the relief looks
    // stronger.
    const double lz = std::sin(e) * 255, nz = 5100 / (depth + 1);
    return fx::RunOnCopy(image, [&](CDibImage& work) {
        const int w = work.width, h = work.height;
        std::vector<double> luma(size_t(w) * 3);
        fx::Steps steps(progress, h);
        for (int y = 0; y < h; ++y) {
            // The three-row window is pushed back inside at the borders: with 10 rows, y = 0 reads
            // rows 0 to 2 and y = 9 reads rows 7 to 9. This needs h >= 3, hence the early return
            // above.
            const int r0 = std::min(std::max(0, y - 1), h - 3);
            for (int i = 0; i < 3; ++i) {
                // Luma comes from image, not work, because work already holds shaded rows that
                // would falsify the slopes.
                const uint8_t* p = fx::Row(image, r0 + i);
                for (int x = 0; x < w; ++x, p += 3) luma[size_t(i) * w + x] = fx::Luma(p);
            }
            const double* y0 = luma.data();
            const double* y1 = y0 + w;
            const double* y2 = y1 + w;
            const uint8_t* middle = fx::Row(image, r0 + 1);
            uint8_t* out = fx::Row(work, y);
            for (int x = 0; x < w; ++x) {
                // At the left and right borders both neighbours become the same inner column, so
                // nx is 0 there. In a picture one pixel wide both are column 0.
                const int l = x == 0 ? std::min(1, w - 1) : x - 1;
                const int r = x == w - 1 ? std::max(w - 2, 0) : x + 1;
                const double nx = y0[l] + y1[l] + y2[l] - y0[r] - y1[r] - y2[r];
                const double ny = y2[l] + y2[x] + y2[r] - y0[l] - y0[x] - y0[r];
                double shade = 0;
                // Level ground needs no normalising: elevation 30 gives about 127.5, which is
                // stored as grey 127. Slopes facing away from the light keep shade 0.
                if (nx == 0 && ny == 0) {
                    shade = lz;
                } else {
                    const double dot = nx * lx + ny * ly + nz * lz;
                    if (dot > 0) {
                        const double q = nx * nx + ny * ny + nz * nz;
                        if (std::abs(q) > 1e-7) shade = dot / std::sqrt(q);
                    }
                }
                auto toByte = [](double v) { return uint8_t(std::clamp(std::trunc(v), 0.0, 255.0)); };
                for (int c = 0; c < 3; ++c)
                    out[3 * x + c] = texture ? toByte(middle[3 * x + c] * shade / 256) : toByte(shade);
            }
            if (!steps.Step()) return false;
        }
        return true;
    });
}

bool Pinch(CDibImage& image, double amount, uint32_t background, orv::ProgressSink* progress) {
    return fx::RunOnCopy(image, [&](CDibImage& work) {
        const int w = work.width, h = work.height;
        const double cx = w * 0.5, cy = h * 0.5;
        double xs = 1, ys = 1, radius = cx;
        // The shorter side is stretched so that the ellipse can be tested as a circle: 200 x 100
        // gives ys = 2 and radius 100.
        if (w > h) ys = double(w) / h;
        if (h > w) {
            xs = double(h) / w;
            radius = cy;
        }
        // Amount 50 gives k = 0.5, and amount -5 gives k = -0.5.
        double k = amount / 10;
        if (k >= 0) k /= 10;
        const uint8_t bg[3] = {BlueOf(background), GreenOf(background), RedOf(background)};
        const bool withMask = work.HasMask() && work.maskLimitsEffects == 0;
        fx::Steps steps(progress, h);
        for (int y = 0; y < h; ++y) {
            uint8_t* out = fx::Row(work, y);
            const double dy = (y - cy) * ys;
            for (int x = 0; x < w; ++x) {
                const double dx = (x - cx) * xs;
                const double d2 = dx * dx + dy * dy;
                // Pixels on or beyond the ellipse keep the values they have from the copy.
                if (d2 >= radius * radius) continue;
                // f scales the distance from the centre at which the source is read. With k = 0.5,
                // halfway out, sin is 0.707 and f about 1.19, so the content shrinks inwards; a
                // negative k gives f below 1 and enlarges it. Towards the rim f approaches 1,
                // which joins the untouched pixels without a step. The centre is set apart because
                // 0 to a negative power is infinite.
                const double f = d2 == 0 ? 1 : std::pow(std::sin(std::sqrt(d2) * 1.570796 / radius), -k);
                // The sampler reads at its point + 0.5: the source point itself is sampled, so
                // that f = 1 gives the pixel back unchanged.
                const double sx = f * dx / xs + cx - 0.5, sy = f * dy / ys + cy - 0.5;
                image.SampleBilinear(sx, sy, bg, out + 3 * x);
                if (withMask) work.SetMaskValue(x, y, image.SampleMaskBilinear(sx, sy, 255));
            }
            if (!steps.Step()) return false;
        }
        return true;
    });
}

bool MotionTrail(CDibImage& image, int angle, int steps, orv::ProgressSink* progress) {
    if (!fx::Accepts(image)) return false;
    // Returning here also keeps 100 / steps below from dividing by 0.
    if (steps <= 1) return true;
    return fx::RunOnCopy(image, [&](CDibImage& accumulator) {
        // shifted lives across all passes and starts as the full picture, so places that no shift
        // reaches still blend in valid pixels.
        CDibImage shifted(image.Settings());
        if (!fx::MakeWorkCopy(image, shifted)) return false;
        const int w = image.width, h = image.height;
        const double theta = angle * 0.017453;
        int alpha = 150;
        fx::Steps progressSteps(progress, int64_t(steps) * h);
        for (int i = 1; i < steps; ++i) {
            const double ox = std::cos(theta) * i, oy = std::sin(theta) * i;
            // Whole-number division: 5 steps give 170, 190, 210 and 230, while more than 100 steps
            // add nothing and stay at 150. The sum stays below 250, so a blend never fully
            // replaces the accumulator.
            alpha += 100 / steps;
            for (int j = 0; j < h; ++j) {
                // Rows count from the top, so subtracting oy moves the copy up for angles between
                // 0 and 180. Each shift starts from the original picture, so offsets do not add
                // up.
                const double target = std::trunc(j - oy);
                if (target >= 0 && target < h) {
                    const uint8_t* from = fx::Row(image, j);
                    uint8_t* to = fx::Row(shifted, int(target));
                    // Columns k whose shifted column trunc(k + ox) lies inside.
                    for (int k = 0; k < w; ++k) {
                        const double column = std::trunc(k + ox);
                        if (column >= 0 && column < w) std::memcpy(to + 3 * int(column), from + 3 * k, 3);
                    }
                }
                // Cancelling drops both copies, and image keeps its pixels.
                if (!progressSteps.Step()) return false;
            }
            // The shifted copy, as it stands (earlier shifts stay where this one did not reach).
            for (int j = 0; j < h; ++j)
                fx::BlendOpacityRow(fx::Row(accumulator, j), fx::Row(shifted, j), size_t(w) * 3, alpha);
        }
        return true;
    });
}

}  // namespace img
