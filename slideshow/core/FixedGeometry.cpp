/*
 * Does 16.16 arithmetic and builds, joins and applies the transition matrices. Fixed-point
 * products and quotients all end in MulDiv, which sets the rounding and the out-of-range result
 * for the functions above it. Points are row vectors, so in a product the left matrix acts first;
 * the scale and turn builders rely on this to carry an anchor to the origin and back.
 */
#include "slideshow/core/FixedGeometry.h"

#include <cmath>
#include <cstdlib>
#include <limits>

namespace orv::slideshow {

int32_t MulDiv(int32_t a, int32_t b, int32_t c) {
    if (c == 0) return -1;
    const int64_t p = int64_t(a) * int64_t(b);
    const uint64_t magnitude = uint64_t(p < 0 ? -p : p);
    // c is widened before its sign is dropped, since negating the smallest int32_t does not fit 32
    // bits.
    const uint64_t divisor = uint64_t(c < 0 ? -int64_t(c) : int64_t(c));
    // Half the divisor rounds the magnitude to nearest and the sign comes back last, so 5 * 1 / 2
    // gives (5 + 1) / 2 = 3 and -5 * 1 / 2 gives -3.
    const uint64_t q = (magnitude + divisor / 2) / divisor;
    const bool negative = (p < 0) != (c < 0);
    if (q > uint64_t(std::numeric_limits<int32_t>::max()) + (negative ? 1 : 0)) return -1;
    return negative ? int32_t(-int64_t(q)) : int32_t(q);
}

int32_t FixedMul(int32_t a, int32_t b) { return MulDiv(a, b, kFixedOne); }

int32_t FixedDiv(int32_t a, int32_t b) { return a == 0 || b == 0 ? 0 : MulDiv(kFixedOne, a, b); }

Point TransformPoint(Point p, const Matrix3& m) {
    const auto& v = m.m;
    return {FixedMul(p.y, v[3]) + FixedMul(p.x, v[0]) + v[6], FixedMul(p.y, v[4]) + FixedMul(p.x, v[1]) + v[7]};
}

Matrix3 MultiplyMatrix(const Matrix3& a, const Matrix3& b) {
    const auto& x = a.m;
    const auto& y = b.m;
    Matrix3 c;
    c.m[0] = FixedMul(x[0], y[0]) + FixedMul(x[1], y[3]);
    c.m[1] = FixedMul(x[1], y[4]) + FixedMul(x[0], y[1]);
    c.m[2] = 0;
    c.m[3] = FixedMul(x[4], y[3]) + FixedMul(x[3], y[0]);
    c.m[4] = FixedMul(x[4], y[4]) + FixedMul(x[3], y[1]);
    c.m[5] = 0;
    c.m[6] = FixedMul(x[7], y[3]) + FixedMul(x[6], y[0]) + y[6];
    c.m[7] = FixedMul(x[7], y[4]) + FixedMul(x[6], y[1]) + y[7];
    c.m[8] = 1;
    return c;
}

Matrix3 BlendMatrix(const Matrix3& a, const Matrix3& b, int32_t t) {
    Matrix3 c;
    for (size_t k = 0; k < 9; ++k) c.m[k] = FixedMul(b.m[k], kFixedOne - t) + FixedMul(a.m[k], t);
    return c;
}

Point BlendPoint(Point p, Point q, int32_t t) {
    return {FixedMul(q.x, kFixedOne - t) + FixedMul(p.x, t), FixedMul(q.y, kFixedOne - t) + FixedMul(p.y, t)};
}

Matrix3 TranslationMatrix(int32_t tx, int32_t ty) {
    Matrix3 m;
    m.m[6] = tx;
    m.m[7] = ty;
    return m;
}

Matrix3 ScaleAboutMatrix(int32_t sx, int32_t sy, int32_t ax, int32_t ay) {
    Matrix3 scale;
    scale.m[0] = sx;
    scale.m[4] = sy;
    // Halving about x = 100 takes 300 to 200, then to 100, then back to 200; the anchor itself
    // stays put.
    return MultiplyMatrix(MultiplyMatrix(TranslationMatrix(-ax, -ay), scale), TranslationMatrix(ax, ay));
}

Matrix3 RotateAboutMatrix(int32_t angle, int32_t ax, int32_t ay) {
    // The degree factor is a hair above pi / 180; kept so that turns land where they always did.
    const double theta = double(angle) / 65536.0 * 0.017453292522222223;
    const int32_t c = int32_t(std::cos(theta) * 65536.0);
    const int32_t s = int32_t(std::sin(theta) * 65536.0);
    Matrix3 turn;
    turn.m = {c, s, 0, -s, c, 0, 0, 0, 1};
    return MultiplyMatrix(MultiplyMatrix(TranslationMatrix(-ax, -ay), turn), TranslationMatrix(ax, ay));
}

}  // namespace orv::slideshow
