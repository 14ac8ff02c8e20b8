/*
 * Draws and drives a horizontal slider whose channel, end marks and thumb are tinted from one
 * colour. Channel gives the track rectangle; ThumbRect maps the value to a pixel on it and ValueAt
 * maps a mouse position back, so painting and dragging agree. Keys, wheel and mouse go through
 * MoveTo, which clamps, repaints and sends scroll events to the owner. SetValue changes the value
 * from code and sends none. A drag sends THUMBTRACK for each change and ends with CHANGED.
 */
#include "ui/ShadeSlider.h"

#include <wx/dcbuffer.h>
#include <wx/settings.h>

#include <algorithm>

namespace orv::ui {

namespace {

// Odd, so the thumb has a middle pixel with five on either side.
constexpr int kThumbWidth = 11;

wxColour Colour(Rgb c) { return wxColour(c.r, c.g, c.b); }

}  // namespace

// wxWANTS_CHARS lets the arrow keys reach OnKey instead of moving the focus inside a dialog.
CShadeSlider::CShadeSlider(wxWindow* parent, wxWindowID id, int value, int minValue, int maxValue, const wxPoint& pos,
                           const wxSize& size)
    : wxControl(parent, id, pos, size, wxBORDER_NONE | wxWANTS_CHARS),
      value_(std::clamp(value, minValue, maxValue)),
      min_(minValue),
      max_(std::max(minValue, maxValue)),
      shades_(MakeSliderShades({0, 255, 0})) {
    // wxAutoBufferedPaintDC in OnPaint requires this style.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    SetInitialSize(size);
    Bind(wxEVT_PAINT, &CShadeSlider::OnPaint, this);
    Bind(wxEVT_KEY_DOWN, &CShadeSlider::OnKey, this);
    Bind(wxEVT_MOUSEWHEEL, &CShadeSlider::OnWheel, this);
    Bind(wxEVT_LEFT_DOWN, &CShadeSlider::OnLeftDown, this);
    Bind(wxEVT_MOTION, &CShadeSlider::OnMotion, this);
    Bind(wxEVT_LEFT_UP, &CShadeSlider::OnLeftUp, this);
    // The capture can be taken away before the button is released. The drag then ends at the last
    // tracked value, and the owner still gets its closing CHANGED.
    Bind(wxEVT_MOUSE_CAPTURE_LOST, [this](wxMouseCaptureLostEvent&) {
        if (dragging_) MoveTo(value_, wxEVT_SCROLL_CHANGED);
        dragging_ = false;
        Refresh();
    });
    Bind(wxEVT_ENTER_WINDOW, [this](wxMouseEvent& e) { hot_ = true, Refresh(), e.Skip(); });
    Bind(wxEVT_LEAVE_WINDOW, [this](wxMouseEvent& e) { hot_ = false, Refresh(), e.Skip(); });
    // OnPaint asks HasFocus for the thumb's look, so both focus changes must repaint.
    Bind(wxEVT_SET_FOCUS, [this](wxFocusEvent& e) { Refresh(), e.Skip(); });
    Bind(wxEVT_KILL_FOCUS, [this](wxFocusEvent& e) { Refresh(), e.Skip(); });
}

wxSize CShadeSlider::DoGetBestClientSize() const { return FromDIP(wxSize(100, 24)); }

void CShadeSlider::SetValue(int value) {
    value = std::clamp(value, min_, max_);
    if (value == value_) return;
    value_ = value;
    Refresh();
}

void CShadeSlider::SetColor(Rgb color) {
    shades_ = MakeSliderShades(color);
    Refresh();
}

// The margins keep the thumb inside the control at both ends: at width 100 the channel starts at 7
// and is 85 wide, so the thumb's left edge runs from 2 to 87. The width is at least 1 because
// ValueAt divides by it.
wxRect CShadeSlider::Channel() const {
    wxSize s = GetClientSize();
    return wxRect(kThumbWidth / 2 + 2, s.y / 2 - 2, std::max(1, s.x - kThumbWidth - 4), 4);
}

wxRect CShadeSlider::ThumbRect() const {
    wxRect c = Channel();
    int span = max_ - min_;
    int x = c.x + (span > 0 ? (value_ - min_) * c.width / span : 0);
    int h = std::min(GetClientSize().y - 2, 18);
    return wxRect(x - kThumbWidth / 2, GetClientSize().y / 2 - h / 2, kThumbWidth, h);
}

// Adding half the width rounds to the nearest value. With range 0 to 10, channel start 7 and width
// 85, x = 50 gives (43 * 10 + 42) / 85 = 5. Positions beyond the channel, common while dragging,
// are clamped.
int CShadeSlider::ValueAt(int x) const {
    wxRect c = Channel();
    int span = max_ - min_;
    if (span <= 0) return min_;
    int v = min_ + ((x - c.x) * span + c.width / 2) / c.width;
    return std::clamp(v, min_, max_);
}

void CShadeSlider::MoveTo(int value, wxEventType type) {
    value = std::clamp(value, min_, max_);
    bool changed = value != value_;
    value_ = value;
    Refresh();
    // CHANGED goes out even when the value stayed the same, since a drag's last track event has
    // usually set it already.
    if (!changed && type != wxEVT_SCROLL_CHANGED) return;
    wxScrollEvent e(type, GetId(), value_, wxHORIZONTAL);
    e.SetEventObject(this);
    ProcessWindowEvent(e);
}

void CShadeSlider::OnKey(wxKeyEvent& e) {
    // A page is a fifth of the range but at least 1: 0 to 10 gives 2, 0 to 3 gives 1.
    const int page = std::max(1, (max_ - min_) / 5);
    int v = value_;
    switch (e.GetKeyCode()) {
    case WXK_LEFT:
    case WXK_UP:
    case WXK_NUMPAD_LEFT:
    case WXK_NUMPAD_UP: v -= 1; break;
    case WXK_RIGHT:
    case WXK_DOWN:
    case WXK_NUMPAD_RIGHT:
    case WXK_NUMPAD_DOWN: v += 1; break;
    case WXK_PAGEUP:
    case WXK_NUMPAD_PAGEUP: v -= page; break;
    case WXK_PAGEDOWN:
    case WXK_NUMPAD_PAGEDOWN: v += page; break;
    case WXK_HOME:
    case WXK_NUMPAD_HOME: v = min_; break;
    case WXK_END:
    case WXK_NUMPAD_END: v = max_; break;
    default: e.Skip(); return;
    }
    // MoveTo would send CHANGED regardless, so a key pressed at the end of the range is stopped
    // here.
    if (std::clamp(v, min_, max_) != value_) MoveTo(v, wxEVT_SCROLL_CHANGED);
}

void CShadeSlider::OnWheel(wxMouseEvent& e) {
    int steps = e.GetWheelRotation() / std::max(1, e.GetWheelDelta());
    if (steps == 0) return;
    // Turning the wheel away from the user moves towards the start, like a scroll bar.
    if (std::clamp(value_ - steps, min_, max_) != value_) MoveTo(value_ - steps, wxEVT_SCROLL_CHANGED);
}

void CShadeSlider::OnLeftDown(wxMouseEvent& e) {
    SetFocus();
    if (!IsEnabled()) return;
    dragging_ = true;
    // With the capture, motion and release still arrive when the pointer leaves the control.
    if (!HasCapture()) CaptureMouse();
    MoveTo(ValueAt(e.GetX()), wxEVT_SCROLL_THUMBTRACK);
}

void CShadeSlider::OnMotion(wxMouseEvent& e) {
    if (dragging_) MoveTo(ValueAt(e.GetX()), wxEVT_SCROLL_THUMBTRACK);
}

void CShadeSlider::OnLeftUp(wxMouseEvent& e) {
    if (!dragging_) return;
    dragging_ = false;
    if (HasCapture()) ReleaseMouse();
    int v = ValueAt(e.GetX());
    value_ = std::clamp(v, min_, max_);
    MoveTo(value_, wxEVT_SCROLL_CHANGED);
}

void CShadeSlider::OnPaint(wxPaintEvent&) {
    wxAutoBufferedPaintDC dc(this);
    dc.SetBackground(wxBrush(GetParent()->GetBackgroundColour()));
    dc.Clear();
    const bool enabled = IsEnabled();
    // The channel with its frame: top and left mid-dark, bottom and right light.
    wxRect c = Channel();
    dc.SetPen(wxPen(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNSHADOW)));
    dc.SetBrush(*wxWHITE_BRUSH);
    dc.DrawRectangle(c);
    wxRect in = c.Deflate(1);
    if (in.width > 0 && in.height > 0) {
        dc.SetPen(wxPen(Colour(shades_.midDark)));
        dc.DrawLine(in.GetLeft(), in.GetBottom(), in.GetLeft(), in.GetTop());
        dc.DrawLine(in.GetLeft(), in.GetTop(), in.GetRight(), in.GetTop());
        dc.SetPen(wxPen(Colour(shades_.light)));
        dc.DrawLine(in.GetRight(), in.GetTop(), in.GetRight(), in.GetBottom());
        dc.DrawLine(in.GetRight(), in.GetBottom(), in.GetLeft(), in.GetBottom());
    }
    // The end marks: white at the start, the darkest shade at the end.
    wxSize s = GetClientSize();
    auto [first, second] = EndMarkRects(s.x, s.y, false, false);
    dc.SetPen(wxPen(Colour(shades_.base)));
    dc.SetBrush(*wxWHITE_BRUSH);
    dc.DrawEllipse(first.left, first.top, first.right - first.left, first.bottom - first.top);
    dc.SetBrush(wxBrush(Colour(shades_.darkest)));
    dc.DrawEllipse(second.left, second.top, second.right - second.left, second.bottom - second.top);
    // The thumb: solid, or checkered in base and light while hot, pressed or focused.
    wxRect t = ThumbRect();
    dc.SetPen(wxPen(Colour(enabled ? shades_.dark : shades_.midDark)));
    if (enabled && (hot_ || dragging_ || HasFocus())) {
        wxBitmap checker(8, 8);
        {
            // The inner scope destroys the memory DC, which frees the bitmap before the brush uses
            // it.
            wxMemoryDC m(checker);
            m.SetBackground(wxBrush(Colour(shades_.base)));
            m.Clear();
            m.SetPen(wxPen(Colour(shades_.light)));
            for (int y = 0; y < 8; ++y)
                for (int x = (y % 2); x < 8; x += 2) m.DrawPoint(x, y);
        }
        dc.SetBrush(wxBrush(checker));
    } else {
        dc.SetBrush(wxBrush(Colour(enabled ? shades_.base : shades_.light)));
    }
    dc.DrawEllipse(t);
}

}  // namespace orv::ui
