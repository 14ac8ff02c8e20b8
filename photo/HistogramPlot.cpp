/*
 * Turns the bins of a histogram into RGB pictures with logarithmic bars, either one channel in a
 * chosen colour or three channels laid over each other. Both renderers fill a picture, scale each
 * bin by the channel's largest one and draw upwards from the bottom row. The view state picks the
 * channel and range, and borrows the histogram, which must outlive its use here.
 */
#include "photo/HistogramPlot.h"

#include <algorithm>
#include <cmath>

#include "photo/Histogram.h"

namespace photo {

int HistogramBarHeight(double bin, double maximum, int h) {
    // Written as negated comparisons so that a NaN also gives no bar.
    if (!(bin > 0) || !(maximum > 0)) return 0;
    const double scale = std::log(maximum);
    if (!(scale > 0)) return 0;  // a largest bin of 1: ln 1 = 0, no bars
    // With a maximum of 1000 and h = 100, a bin of 10 gives ln 10 x 100 / ln 1000 = 33.3, so 33
    // rows. A bin of 1 gives 0 rows.
    return std::clamp(int(std::log(bin) * h / scale), 0, h);
}

namespace {

HistogramPicture MakePicture(int w, int h, Rgb fill) {
    HistogramPicture p;
    p.width = std::max(w, 0);
    p.height = std::max(h, 0);
    p.rgb.resize(size_t(p.width) * size_t(p.height) * 3);
    for (size_t i = 0; i < p.rgb.size(); i += 3) {
        p.rgb[i] = fill.r;
        p.rgb[i + 1] = fill.g;
        p.rgb[i + 2] = fill.b;
    }
    return p;
}

void Put(HistogramPicture& p, int x, int y, Rgb c) {
    if (x < 0 || y < 0 || x >= p.width || y >= p.height) return;
    uint8_t* q = p.Pixel(x, y);
    q[0] = c.r;
    q[1] = c.g;
    q[2] = c.b;
}

}  // namespace

HistogramPicture RenderHistogramBars(const Histogram* histogram, int channel, Rgb background, Rgb bars, int w, int h) {
    HistogramPicture p = MakePicture(w + 2, h + 2, background);
    for (int x = 1; x < w; ++x) Put(p, x, h + 1, bars);  // the base line
    if (!histogram) return p;
    const double maximum = histogram->Maximum(channel);
    for (int i = 0; i < 256; ++i) {
        const int y = HistogramBarHeight(histogram->Value(channel, i), maximum, h);
        const int x = HistogramBarColumn(i, w);
        // The bar starts on the base line itself: h = 100 and y = 33 fill rows 101 up to 69.
        for (int row = h + 1; row > h + 1 - y; --row) Put(p, x, row, bars);
    }
    return p;
}

void InvertHistogramRange(HistogramPicture& p, int start, int end, int w, int h) {
    if (start < 0) return;
    // At w = 256, bin 0 is column 1 and bin 255 is column 256, so the left margin stays as it was.
    const int x1 = HistogramBarColumn(std::min(start, end), w);
    const int x2 = HistogramBarColumn(std::max(start, end), w);
    for (int y = 1; y < std::min(h + 1, p.height); ++y)
        for (int x = x1; x <= x2 && x < p.width; ++x) {
            uint8_t* q = p.Pixel(x, y);
            q[0] = uint8_t(~q[0]);
            q[1] = uint8_t(~q[1]);
            q[2] = uint8_t(~q[2]);
        }
}

HistogramPicture RenderColorHistogram(const Histogram* histogram, int w, int h) {
    // The same area as the single-channel bars, so that no bar loses its bottom rows.
    HistogramPicture p = MakePicture(w + 2, h + 2, Rgb{});
    if (!histogram) return p;
    const bool grey = histogram->Channels() < 4;
    for (int plane = 0; plane < 3; ++plane) {
        // A grey histogram has no colour channels: its value channel goes into all three planes.
        const int channel = grey ? 0 : plane + 1;
        const double maximum = histogram->Maximum(channel);
        for (int i = 0; i < 256; ++i) {
            const int y = HistogramBarHeight(histogram->Value(channel, i), maximum, h);
            const int x = HistogramBarColumn(i, w);
            // Checked here because one byte of the pixel is written directly, leaving the other
            // planes as they are.
            if (x < 0 || x >= p.width) continue;
            for (int row = h + 1; row > h + 1 - y; --row)
                if (row >= 0 && row < p.height) p.Pixel(x, row)[plane] = 255;
        }
    }
    return p;
}

void HistogramViewState::SetHistogram(const Histogram* histogram) {
    histogram_ = histogram;
    // A grey histogram accepts channels 0 and 1, a colour one 0 to 3, an empty one just 0.
    if (histogram_ && channel_ >= histogram_->ChannelCount() + 1) channel_ = 0;
}

HistogramPicture HistogramViewState::Paint(Rgb background, Rgb bars) const {
    HistogramPicture p = RenderHistogramBars(histogram_, channel_, background, bars);
    InvertHistogramRange(p, rangeStart_, rangeEnd_);
    return p;
}

}  // namespace photo
