// A control that paints a histogram: one channel as logarithmic bars with an optional inverted
// range, or the colour overlay of red, green and blue. The pictures are made by the core
// (photo/HistogramPlot.h); this window only paints them, the range inverted at each paint.
#pragma once

#include <wx/image.h>
#include <wx/window.h>

#include "photo/HistogramPlot.h"

namespace photo {

class Histogram;

class HistogramView : public wxWindow {
public:
    HistogramView(wxWindow* parent, wxWindowID id = wxID_ANY, bool colourOverlay = false);

    // The histogram is not owned; it must outlive the view or be replaced first.
    void SetHistogram(const Histogram* histogram);
    void SetChannel(int channel);
    // start < 0: no range.
    void SetRange(int start, int end);
    void SetColourOverlay(bool on);
    const HistogramViewState& State() const { return state_; }
    bool ColourOverlay() const { return colour_; }

    // The picture a paint draws now.
    wxImage PaintedImage() const;

private:
    void OnPaint(wxPaintEvent& event);

    HistogramViewState state_;
    bool colour_ = false;
};

}  // namespace photo
