// 16.16 fixed-point arithmetic and 3 x 3 matrices for the slideshow's transitions.
//
// A fixed value is a 32-bit signed integer with 16 fraction bits (65536 = 1.0); angles are
// 16.16 degrees. Matrix3 holds m0 .. m8: the linear part m0, m1 / m3, m4 is 16.16, m6, m7 are a
// translation in whole pixels, m2 = m5 = 0 and m8 = 1. Points are row vectors in whole pixels.
#pragma once

#include <array>
#include <cstdint>

namespace orv::slideshow {

inline constexpr int32_t kFixedOne = 65536;

// a * b / c with a 64-bit product, rounded to nearest with halves away from zero; -1 when c is 0
// or the result does not fit 32 bits.
int32_t MulDiv(int32_t a, int32_t b, int32_t c);
// a * b / 65536 rounded as MulDiv rounds.
int32_t FixedMul(int32_t a, int32_t b);
// a / b as 16.16: 0 when a or b is 0, else MulDiv(65536, a, b).
int32_t FixedDiv(int32_t a, int32_t b);

struct Point {
    int32_t x = 0, y = 0;
    bool operator==(const Point&) const = default;
};

struct Matrix3 {
    std::array<int32_t, 9> m{kFixedOne, 0, 0, 0, kFixedOne, 0, 0, 0, 1};
    bool operator==(const Matrix3&) const = default;
};

Point TransformPoint(Point p, const Matrix3& m);
// The matrix that applies a first and then b.
Matrix3 MultiplyMatrix(const Matrix3& a, const Matrix3& b);
// Every entry: b * (1 - t) + a * t.
Matrix3 BlendMatrix(const Matrix3& a, const Matrix3& b, int32_t t);
// Each coordinate: q * (1 - t) + p * t.
Point BlendPoint(Point p, Point q, int32_t t);
Matrix3 TranslationMatrix(int32_t tx, int32_t ty);
Matrix3 ScaleAboutMatrix(int32_t sx, int32_t sy, int32_t ax, int32_t ay);
// The angle in 16.16 degrees; sine and cosine are truncated to 16.16.
Matrix3 RotateAboutMatrix(int32_t angle, int32_t ax, int32_t ay);

}  // namespace orv::slideshow
