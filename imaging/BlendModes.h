// Layer blend modes, integer colour-space conversions and two whole-picture filters.
//
// Channel values are 0..255. Colour pixels are stored blue, green, red; every function that needs
// red, green and blue takes red from the third byte, green from the second, blue from the first.
// Hue, saturation, value and lightness are ints 0..255 with hue 0..254 for a full turn (one unit
// = 360/255 degrees, 42.5 units a sixth of the circle).
#pragma once

#include <array>
#include <cstdint>

namespace img {

class CDibImage;
struct PixelRegion;

// Integer products of 0..255 values, rounded (a x b / 255 and a x b x c / 255^2).
inline int IntMult(int a, int b) {
    const int t = a * b + 128;
    return ((t >> 8) + t) >> 8;
}
inline int IntMult3(int a, int b, int c) {
    const int t = a * b * c + 0x7F5B;
    return ((t >> 7) + t) >> 16;
}
// b moved towards a by alpha / 255.
inline int IntBlend(int a, int b, int alpha) { return b + IntMult(a - b, alpha); }

// The generator the Dissolve mode draws from: a linear congruential generator with 15-bit
// results. Each user owns one, so nothing is shared between threads.
class DissolveRandom {
public:
    explicit DissolveRandom(uint32_t seed = 1) : state_(seed) {}
    void Seed(uint32_t seed) { state_ = seed; }
    int Next() {
        state_ = state_ * 214013u + 2531011u;
        return int((state_ >> 16) & 0x7FFF);
    }

private:
    uint32_t state_;
};

// The 4096 row seeds of the Dissolve mode: the generator seeded with 314159265, 4096 draws, then
// shuffled with further draws. Built on first use and never changed, so any thread may read it.
const std::array<int, 4096>& DissolveTable();

// Arguments of the blend row functions. Pointers step by bytes1 (source 1), bytes2 (source 2 and
// the output) and one byte (alpha rows, each of which may be null).
struct BlendRow {
    const uint8_t* src1 = nullptr;
    const uint8_t* src2 = nullptr;
    uint8_t* out = nullptr;
    const uint8_t* alpha1 = nullptr;
    const uint8_t* alpha2 = nullptr;
    uint8_t* outAlpha = nullptr;
    int length = 0;
    int bytes1 = 0;
    int bytes2 = 0;
    bool hasAlpha1 = false;
    bool hasAlpha2 = false;
};

// Per-byte blends. Output alpha (when there is an output alpha row): min(alpha 1, alpha 2) when
// both sources have alpha, alpha 2 when only source 2 has it, otherwise none is written.
void MultiplyRow(const BlendRow& row);    // IntMult(s1, s2)
void ScreenRow(const BlendRow& row);      // 255 - IntMult(255 - s1, 255 - s2)
void OverlayRow(const BlendRow& row);     // IntMult(s1, s1 + IntMult(2 s2, 255 - s1))
void DifferenceRow(const BlendRow& row);  // |s1 - s2|
void DarkenRow(const BlendRow& row);      // min(s1, s2)
void LightenRow(const BlendRow& row);     // max(s1, s2)
// Source 1's hue, saturation and value with one of them taken from source 2: mode 11 hue, 12
// saturation, 14 value. Pixels of fewer than 3 bytes are copied from source 2.
void HsvModeRow(const BlendRow& row, int mode);
// Source 1's lightness with source 2's hue and saturation.
void ColorModeRow(const BlendRow& row);
// Copies source 2's pixels and draws one number r (0..255) per pixel from the generator seeded by
// the row's table entry after x draws, so a pixel's fate depends only on its position. Output
// alpha: 0 where alpha 2 < r, else alpha 2 (with alpha); 255 where opacity >= r, else 0 (without).
void DissolveRow(const uint8_t* src2, uint8_t* out, const uint8_t* alpha2, uint8_t* outAlpha, int x, int y, int opacity,
                 int length, int bytes, bool hasAlpha2);
// Copies the pixels and makes every output alpha 255.
void AddAlphaRow(const uint8_t* src2, uint8_t* out, uint8_t* outAlpha, int length, int bytes);

// Colour conversions (double precision, results truncated).
void RgbToHsv255(int r, int g, int b, int& h, int& s, int& v);
// A hue outside 0..254 is taken modulo 255 (255 is the same hue as 0).
void Hsv255ToRgb(int h, int s, int v, int& r, int& g, int& b);
void RgbToHls255(int r, int g, int b, int& h, int& l, int& s);
void Hls255ToRgb(int h, int l, int s, int& r, int& g, int& b);
int HlsComponent(double lo, double hi, double hue);
double RgbLightness(int r, int g, int b);

// Every pixel of a 24-bit picture becomes grey (max + min) / 2 of its bytes. False for other depths.
bool Desaturate(CDibImage& image);
// Red becomes (blue + green) / 2 in every pixel of the 24-bit region whose byte in the marker
// region (8-bit, same size) is non-zero.
bool ReduceRedEye(PixelRegion& image, const PixelRegion& marker);

}  // namespace img
