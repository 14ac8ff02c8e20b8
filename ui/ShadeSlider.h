// CShadeSlider: a horizontal slider drawn in one colour and four shades of it: a framed channel,
// an elliptic thumb (checkered while hot, pressed or focused) and two round end marks. Arrow,
// Page, Home and End keys, the wheel and dragging move it; it sends the scroll events a
// wxSlider sends (wxEVT_SCROLL_THUMBTRACK while dragged, wxEVT_SCROLL_CHANGED after a move).
#pragma once

#include <wx/control.h>

#include "ui/core/Shades.h"

namespace orv::ui {

class CShadeSlider : public wxControl {
public:
    CShadeSlider(wxWindow* parent, wxWindowID id, int value, int minValue, int maxValue,
                 const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize);

    int GetValue() const { return value_; }
    void SetValue(int value);  // no event
    int GetMin() const { return min_; }
    int GetMax() const { return max_; }
    void SetColor(Rgb color);
    const SliderShades& Shades() const { return shades_; }
    // The thumb's rectangle and the value at a client x (the drag's arithmetic).
    wxRect ThumbRect() const;
    int ValueAt(int x) const;

protected:
    wxSize DoGetBestClientSize() const override;

private:
    void OnPaint(wxPaintEvent&);
    void OnKey(wxKeyEvent& e);
    void OnWheel(wxMouseEvent& e);
    void OnLeftDown(wxMouseEvent& e);
    void OnMotion(wxMouseEvent& e);
    void OnLeftUp(wxMouseEvent& e);
    void MoveTo(int value, wxEventType type);
    wxRect Channel() const;

    int value_, min_, max_;
    SliderShades shades_;
    bool hot_ = false, dragging_ = false;
};

}  // namespace orv::ui
