// Per-channel lookup tables for point operations (levels, brightness-contrast): table c maps
// byte c of every pixel; when the table has one channel more than the pixel has bytes (2 for an
// 8-bit picture with a mask plane, 4 for a 24-bit one), the last table maps the mask byte.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

namespace img {
struct PixelRegion;
}

namespace photo {

// (number of channels, channel, input 0..1) -> output 0..1; outside values are clamped.
using LookupValueFunction = std::function<float(int channels, int channel, float value)>;

class LookupTable {
public:
    int Channels() const { return int(tables_.size()); }
    // Fills `channels` tables: entry j of table c is fn(channels, c, j / 255) as a byte, rounded
    // half up and clamped to 0..255 (NaN gives 0).
    void Fill(const LookupValueFunction& fn, int channels);
    const std::array<uint8_t, 256>& Table(int channel) const { return tables_[size_t(channel)]; }
    std::array<uint8_t, 256>& Table(int channel) { return tables_[size_t(channel)]; }

    // Maps the source region into the destination region (the source's size governs; the
    // destination must be as large). 1 and 2 channels serve 1-byte pixels, 3 and 4 serve 3-byte
    // ones; the mask table is used only when both regions have mask bytes. False, with nothing
    // written, for any other pairing or a region that does not fit.
    bool Apply(const img::PixelRegion& source, img::PixelRegion& destination) const;

private:
    std::vector<std::array<uint8_t, 256>> tables_;
};

// The byte a value function's output gives in a table.
uint8_t LookupByte(double value);

// Brightness b and contrast c, each -1..1 (0 neutral); a 2- or 4-channel table keeps its last
// (mask) table the identity.
float BrightnessContrastValue(double brightness, double contrast, int channels, int channel, float value);
void MakeBrightnessContrastTable(LookupTable& table, double brightness, double contrast, int channels);

}  // namespace photo
