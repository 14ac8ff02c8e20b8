/*
 * Paints the bar and turns the mouse into moves of its borders, while the model keeps the
 * segments, the style and the drag. A press, a move and a release go to the model's Press, DragTo
 * and Release with the position along the bar and the bar's extent, and the model's answer decides
 * whether the mouse is captured, an event sent or the bar repainted. The order matters: only an
 * accepted press captures the mouse, and the release gives it back before the drop is announced.
 * Painting asks the model for the pixel edges and the caption places and does the drawing.
 */
#include "ui/PercentageBar.h"
#include "common/gui/ToolkitText.h"

#include <wx/dcbuffer.h>

namespace orv::ui {

wxDEFINE_EVENT(EVT_PERCENTAGE_CHANGED, wxCommandEvent);
wxDEFINE_EVENT(EVT_PERCENTAGE_DROP, wxCommandEvent);

namespace {

// Packs red into the low byte, then green, then blue; alpha is dropped. Red 255, green 128, blue 0
// becomes 0x0080FF, and SegmentColour takes it apart in the same order.
uint32_t RefOf(const wxColour& c) { return uint32_t(c.Red()) | uint32_t(c.Green()) << 8 | uint32_t(c.Blue()) << 16; }
wxColour SegmentColour(uint32_t ref) { return wxColour(ref & 0xFF, (ref >> 8) & 0xFF, (ref >> 16) & 0xFF); }

}  // namespace

CPercentageBar::CPercentageBar(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size)
    : wxWindow(parent, id, pos, size, wxBORDER_NONE) {
    // The buffered paint DC needs this style. The toolkit then no longer erases the window, so
    // OnPaint must cover the whole client area itself.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, &CPercentageBar::OnPaint, this);
    Bind(wxEVT_LEFT_DOWN, [this](wxMouseEvent& e) {
        LeftDown(e.GetPosition());
        // Skipping leaves the toolkit its own handling of the click, such as giving the focus.
        e.Skip();
    });
    Bind(wxEVT_MOTION, [this](wxMouseEvent& e) {
        MouseMove(e.GetPosition());
        e.Skip();
    });
    Bind(wxEVT_LEFT_UP, [this](wxMouseEvent& e) {
        LeftUp();
        e.Skip();
    });
    // The toolkit may take the capture mid-drag: the drag ends as with a release.
    Bind(wxEVT_MOUSE_CAPTURE_LOST, [this](wxMouseCaptureLostEvent&) { LeftUp(); });
}

bool CPercentageBar::InsertSegment(unsigned value, const std::string& caption, int index, const wxColour& colour) {
    return model_.InsertSegment(value, caption, index, RefOf(colour));
}

int CPercentageBar::AddSegment(unsigned value, const std::string& caption, const wxColour& colour) {
    return model_.AddSegment(value, caption, RefOf(colour));
}

bool CPercentageBar::SetSegment(unsigned value, const std::string& caption, int index, const wxColour& colour) {
    if (!model_.SetSegment(value, caption, index, RefOf(colour))) return false;
    Refresh();
    return true;
}

int CPercentageBar::Extent() const {
    const wxSize s = GetClientSize();
    return model_.Vertical() ? s.y : s.x;
}

void CPercentageBar::SetSizingCursor() { SetCursor(wxCursor(model_.Vertical() ? wxCURSOR_SIZENS : wxCURSOR_SIZEWE)); }

void CPercentageBar::Send(wxEventType type, int border) {
    wxCommandEvent e(type, GetId());
    e.SetEventObject(this);
    e.SetInt(border);
    // Handlers on the bar hear it first; unhandled, it rises to the parent.
    GetEventHandler()->ProcessEvent(e);
}

void CPercentageBar::LeftDown(wxPoint p) {
    // A press the model turns down starts nothing, so the mouse stays free.
    if (!model_.Press(Along(p), Extent())) return;
    // With the capture, moves and the release still arrive when the pointer leaves the bar. The
    // test avoids capturing twice, which the toolkit asserts against.
    if (!HasCapture()) CaptureMouse();
    SetSizingCursor();
}

void CPercentageBar::MouseMove(wxPoint p) {
    if (model_.Style() & kPctBarNoDrag) return;
    if (!model_.Dragging()) {
        // With no drag under way a move only picks the cursor: the sizing one over a border, the
        // default one elsewhere, where BorderAt is negative.
        if (model_.BorderAt(Along(p), Extent()) >= 0)
            SetSizingCursor();
        else
            SetCursor(wxNullCursor);
        return;
    }
    // A step the model refuses sends no event and repaints nothing.
    if (!model_.DragTo(Along(p), Extent())) return;
    SetSizingCursor();
    Send(EVT_PERCENTAGE_CHANGED, model_.DragIndex());
    Refresh();
}

void CPercentageBar::LeftUp() {
    if (model_.Style() & kPctBarNoDrag) return;
    // Release is negative when no drag was under way, so a plain click, or a second call after a
    // lost capture, sends no drop.
    const int border = model_.Release();
    if (border < 0) return;
    // After a lost capture the bar no longer holds the mouse, and releasing it then would assert.
    if (HasCapture()) ReleaseMouse();
    Refresh();
    Send(EVT_PERCENTAGE_DROP, border);
}

void CPercentageBar::OnPaint(wxPaintEvent&) {
    wxAutoBufferedPaintDC dc(this);
    const wxSize client = GetClientSize();
    const unsigned style = model_.Style();
    const bool vertical = model_.Vertical();
    const int extent = vertical ? client.y : client.x;
    wxFont font = GetFont();
    font.SetPixelSize(wxSize(0, 12));
    dc.SetFont(font);
    // Entry i is where segment i ends along the bar, and it starts where the one before ended.
    // Edges 30 and 100 give lengths of 30 and 70.
    const std::vector<int> edges = model_.PaintEdges(extent);
    int prev = 0;
    for (int i = 0; i < model_.Count(); ++i) {
        const PercentageSegment& s = model_.Segment(i);
        const int edge = edges[size_t(i)];
        const wxRect r = vertical ? wxRect(0, prev, client.x, edge - prev) : wxRect(prev, 0, edge - prev, client.y);
        dc.SetPen(*wxBLACK_PEN);
        dc.SetBrush(wxBrush(SegmentColour(s.colour)));
        dc.DrawRectangle(r);
        std::string text = PercentageBarModel::CaptionText(s);
        if (!text.empty()) {
            auto measure = [&dc](const std::string& t) { return dc.GetTextExtent(orv::gui::ToolkitText(t)).x; };
            // The limit leaves 4 pixels of the segment free: one 60 pixels long allows its caption
            // 56.
            if (style & kPctBarEllipsis) text = PercentageBarModel::Ellipsize(text, edge - prev - 4, measure);
            const wxString shown = orv::gui::ToolkitText(text);
            const wxSize size = dc.GetTextExtent(shown);
            const CaptionPlace at =
                PercentageBarModel::PlaceCaption(style, r.x, r.y, r.width, r.height, size.x, size.y);
            dc.SetTextForeground(SegmentColour(s.textColour));
            // A caption that does not fit is dropped unless the style asks for clipping; then it
            // is cut at the segment's rectangle.
            const bool draw = at.fits || (style & kPctBarClipText);
            if (draw) {
                if (!at.fits) dc.SetClippingRegion(r);
                if (style & kPctBarVerticalText)
                    dc.DrawRotatedText(shown, at.x, at.y, 90);
                else
                    dc.DrawText(shown, at.x, at.y);
                if (!at.fits) dc.DestroyClippingRegion();
            }
        }
        prev = edge;
    }
    // Without segments the loop painted nothing and the toolkit did not erase, so the background
    // is filled here.
    if (model_.Count() == 0) {
        dc.SetBackground(wxBrush(GetBackgroundColour()));
        dc.Clear();
    }
}

}  // namespace orv::ui
