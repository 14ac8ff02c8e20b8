// Tonal distribution of a picture: one table of 256 bins per channel. Channel 0 is the value
// (the byte of a grey pixel, the largest of red, green and blue of a colour pixel); a colour
// histogram adds red (1), green (2) and blue (3). Bins are doubles so that counts never overflow.
//
// Indexed pictures are counted through their colour tables: a table of greys gives a grey
// histogram of the grey values (which for the usual 0..255 ramp are the indexes themselves);
// any other table gives a colour histogram, as the picture would after promotion to 24 bits.
// 16-bit pictures give an empty histogram.
#pragma once

#include <array>
#include <cstddef>
#include <vector>

#include "imaging/Palette.h"

namespace img {
class CDibImage;
struct PixelRegion;
}  // namespace img

namespace photo {

// The colour table of an indexed picture as its pixels use it (from the DIB itself); empty for
// other depths.
img::Palette PictureColorTable(const img::CDibImage& image);

class Histogram {
public:
    // Channels held: 2 for a grey count, 4 for a colour count, 0 before any count.
    int Channels() const { return int(values_.size()); }
    // The channels beside the value channel (1 grey, 3 colour, 0 empty).
    int ChannelCount() const { return values_.empty() ? 0 : Channels() - 1; }

    // Counts every pixel of the region once (1-byte pixels as grey, 3- and 4-byte pixels as
    // colour). A region that does not fit its image leaves the histogram empty.
    void Calculate(const img::PixelRegion& region);
    // Counts the whole picture, indexed depths through the colour table.
    void CalculateImage(img::CDibImage& image);
    void Clear() { values_.clear(); }

    // The largest bin of the channel; 0 for a channel not held.
    double Maximum(int channel) const;
    // The bin; 0 for a channel not held or a bin outside 0..255.
    double Value(int channel, int bin) const;
    // Sum of channel 0's bins start..end inclusive (each channel totals the pixel count).
    double Count(int start, int end) const;

    // Direct access for the counting loops; the channel must be held.
    std::array<double, 256>& Bins(int channel) { return values_[size_t(channel)]; }

private:
    void Reset(int channels);
    std::vector<std::array<double, 256>> values_;
};

}  // namespace photo
