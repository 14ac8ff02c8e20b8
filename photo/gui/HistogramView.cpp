/*
 * Keeps the histogram pointer, channel and range in a HistogramViewState and turns them into
 * pixels afresh at each paint. The setters store a value and ask for a repaint, so several changes
 * in a row can end in one drawing. The overlay reads only the source histogram, ignoring channel
 * and range.
 */
#include "photo/gui/HistogramView.h"

#include <wx/dcbuffer.h>
#include <wx/settings.h>

#include <cstring>

namespace photo {

namespace {
constexpr int kWidth = kHistogramPlotWidth + 2;
constexpr int kHeight = kHistogramPlotHeight + 2;

Rgb ToRgb(const wxColour& c) { return Rgb{c.Red(), c.Green(), c.Blue()}; }
}  // namespace

HistogramView::HistogramView(wxWindow* parent, wxWindowID id, bool colourOverlay)
    : wxWindow(parent, id, wxDefaultPosition, wxSize(kWidth, kHeight), wxFULL_REPAINT_ON_RESIZE),
      colour_(colourOverlay) {
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    SetMinSize(wxSize(kWidth, kHeight));
    Bind(wxEVT_PAINT, &HistogramView::OnPaint, this);
}

void HistogramView::SetHistogram(const Histogram* histogram) {
    state_.SetHistogram(histogram);
    Refresh(false);
}

void HistogramView::SetChannel(int channel) {
    state_.SetChannel(channel);
    Refresh(false);
}

void HistogramView::SetRange(int start, int end) {
    state_.SetRange(start, end);
    Refresh(false);
}

void HistogramView::SetColourOverlay(bool on) {
    colour_ = on;
    Refresh(false);
}

wxImage HistogramView::PaintedImage() const {
    const HistogramPicture p = colour_ ? RenderColorHistogram(state_.Source())
                                       : state_.Paint(ToRgb(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE)),
                                                      ToRgb(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNTEXT)));
    // Left uncleared because the copy fills it; this relies on the plot's buffer being exactly
    // width x height x 3 bytes, the layout wxImage uses.
    wxImage image(p.width, p.height, false);
    std::memcpy(image.GetData(), p.rgb.data(), p.rgb.size());
    return image;
}

void HistogramView::OnPaint(wxPaintEvent&) {
    wxAutoBufferedPaintDC dc(this);
    dc.SetBackground(wxBrush(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE)));
    // The picture has a fixed size, so a larger window needs its remaining area filled.
    dc.Clear();
    dc.DrawBitmap(wxBitmap(PaintedImage()), 0, 0);
}

}  // namespace photo
