// The pictures of a histogram, made as RGB buffers that a window only has to paint.
//
// Single channel: logarithmic bars, one column a bin, on a (w + 2) x (h + 2) area (the plot of
// w x h and a one-pixel margin); a bar of height ln(bin) / ln(largest bin) x h stands on the base
// line at row h + 1. A range of bins can be shown inverted over it.
//
// Colour overlay: the red, green and blue channels drawn into one picture, each in its own
// colour plane, so overlapping bars mix (red and green give yellow, all three white) on black,
// on the same (w + 2) x (h + 2) area.
// A grey histogram draws its value channel in grey.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace photo {

class Histogram;

struct HistogramPicture {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;  // rows from the top, 3 bytes a pixel (red, green, blue)
    uint8_t* Pixel(int x, int y) { return rgb.data() + (size_t(y) * size_t(width) + size_t(x)) * 3; }
    const uint8_t* Pixel(int x, int y) const { return rgb.data() + (size_t(y) * size_t(width) + size_t(x)) * 3; }
};

struct Rgb {
    uint8_t r = 0, g = 0, b = 0;
};

constexpr int kHistogramPlotWidth = 256;
constexpr int kHistogramPlotHeight = 100;

// The bar height of a bin: (int)(ln(bin) x h / scale) for a bin above 0, where scale is the
// logarithm of the largest bin. A largest bin of 1 (scale 0) draws no bars.
int HistogramBarHeight(double bin, double maximum, int h);
// The column of bin i in a plot w wide.
inline int HistogramBarColumn(int i, int w) { return w * i / 256 + 1; }

// Bars of one channel (a channel the histogram does not hold draws only the base line).
HistogramPicture RenderHistogramBars(const Histogram* histogram, int channel, Rgb background, Rgb bars,
                                     int w = kHistogramPlotWidth, int h = kHistogramPlotHeight);
// Inverts the columns of bins start..end (either order) over rows 1..h of a bar picture; doing
// it twice restores the picture. Nothing for start < 0.
void InvertHistogramRange(HistogramPicture& picture, int start, int end, int w = kHistogramPlotWidth,
                          int h = kHistogramPlotHeight);
// The colour overlay of channels 1-3 (or the value channel in grey).
HistogramPicture RenderColorHistogram(const Histogram* histogram, int w = kHistogramPlotWidth,
                                      int h = kHistogramPlotHeight);

// What a histogram view shows: a channel of a histogram (not owned) and an optional range.
class HistogramViewState {
public:
    // A channel the new histogram does not have falls back to channel 0.
    void SetHistogram(const Histogram* histogram);
    void SetChannel(int channel) { channel_ = channel; }
    void SetRange(int start, int end) {
        rangeStart_ = start;
        rangeEnd_ = end;
    }
    int Channel() const { return channel_; }
    int RangeStart() const { return rangeStart_; }
    int RangeEnd() const { return rangeEnd_; }
    const Histogram* Source() const { return histogram_; }
    // The picture as painted: the bars with the range inverted.
    HistogramPicture Paint(Rgb background, Rgb bars) const;

private:
    const Histogram* histogram_ = nullptr;
    int channel_ = 0;
    int rangeStart_ = 0, rangeEnd_ = 255;
};

}  // namespace photo
