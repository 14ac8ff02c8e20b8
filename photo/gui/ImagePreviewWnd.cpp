/*
 * Shows one picture, from an owned bitmap or a borrowed CDibImage, through a scrolled view.
 * Setting either source drops the other and goes through Layout, which chooses the scroll bars,
 * sets the virtual size and returns to the corner. Painting then reads the view start and draws
 * from that offset, while dragging only moves the view start and asks for a repaint.
 */
#include "photo/gui/ImagePreviewWnd.h"

#include <wx/dcbuffer.h>
#include <wx/dcmemory.h>
#include <wx/settings.h>

#include "imaging/DibImage.h"

namespace photo {

namespace {
const wxColour kBackground(128, 128, 128);
}

CImagePreviewWnd::CImagePreviewWnd(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size)
    : wxScrolledCanvas(parent, id, pos, size, wxBORDER_SUNKEN | wxHSCROLL | wxVSCROLL) {
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    // One scroll unit is one pixel, so painting and dragging use GetViewStart directly as a pixel
    // offset; another rate would need a conversion in each of them.
    SetScrollRate(1, 1);
    EnableScrolling(true, true);
    ShowScrollbars(wxSHOW_SB_NEVER, wxSHOW_SB_NEVER);
    Bind(wxEVT_PAINT, &CImagePreviewWnd::OnPaint, this);
    Bind(wxEVT_LEFT_DOWN, &CImagePreviewWnd::OnLeftDown, this);
    Bind(wxEVT_LEFT_UP, &CImagePreviewWnd::OnLeftUp, this);
    Bind(wxEVT_MOTION, &CImagePreviewWnd::OnMotion, this);
    Bind(wxEVT_SIZE, &CImagePreviewWnd::OnSize, this);
    // When the system takes the capture away no button release need follow, so the drag has to end
    // here.
    Bind(wxEVT_MOUSE_CAPTURE_LOST, [this](wxMouseCaptureLostEvent&) { dragging_ = false; });
}

wxSize CImagePreviewWnd::PictureSize() const {
    if (picture_ && !picture_->dib.IsNull()) return {picture_->GetWidth(), picture_->GetHeight()};
    if (bitmap_.IsOk()) return bitmap_.GetSize();
    return {0, 0};
}

void CImagePreviewWnd::SetBitmap(const wxBitmap& bitmap) {
    picture_ = nullptr;
    bitmap_ = bitmap;
    const wxSize s = PictureSize();
    Layout(s.x, s.y);
}

void CImagePreviewWnd::SetPicture(img::CDibImage* picture) {
    // The old bitmap must go, or a null picture would fall through to it instead of the "File not
    // found." text.
    bitmap_ = wxBitmap();
    picture_ = picture;
    const wxSize s = PictureSize();
    Layout(s.x, s.y);
}

void CImagePreviewWnd::Layout(int width, int height) {
    // The whole window, bars included, decides which bars the picture needs.
    const wxSize whole = GetSize() - (GetWindowBorderSize());
    // GetMetric returns -1 where the platform has no such metric; the layout then counts the bar
    // as 0 wide.
    const int bar = wxSystemSettings::GetMetric(wxSYS_VSCROLL_X, this);
    bars_ = DecidePreviewScrollBars(whole.x, whole.y, width, height, bar > 0 ? bar : 0);
    // A window too small for its bars shows the corner it has room for (dragging still scrolls).
    if (bars_.clientWidth <= 0 || bars_.clientHeight <= 0) bars_ = {false, false, whole.x, whole.y};
    SetVirtualSize(width, height);
    ShowScrollbars(bars_.horizontal ? wxSHOW_SB_ALWAYS : wxSHOW_SB_NEVER,
                   bars_.vertical ? wxSHOW_SB_ALWAYS : wxSHOW_SB_NEVER);
    Scroll(0, 0);
    Refresh(false);
}

void CImagePreviewWnd::OnSize(wxSizeEvent& event) {
    const wxSize s = PictureSize();
    // Read before Layout, which scrolls back to the corner, so that resizing keeps the place in
    // view.
    const wxPoint at = GetViewStart();
    Layout(s.x, s.y);
    Scroll(at);
    event.Skip();
}

wxImage CImagePreviewWnd::PaintedImage() {
    const wxSize client = GetClientSize();
    wxImage out(std::max(client.x, 1), std::max(client.y, 1));
    out.SetRGB(wxRect(wxPoint(0, 0), out.GetSize()), 128, 128, 128);
    const wxPoint at = GetViewStart();
    if (picture_ && !picture_->dib.IsNull()) {
        int w = client.x, h = client.y;
        std::vector<uint8_t> rgb = PreviewPixels(*picture_, at.x, at.y, w, h);
        // The rows of the two buffers can differ in length: with w 150 in a client 200 wide, 450
        // bytes go into each 600-byte row and the rest stays grey.
        for (int y = 0; y < h; ++y)
            memcpy(out.GetData() + size_t(y) * size_t(out.GetWidth()) * 3, rgb.data() + size_t(y) * size_t(w) * 3,
                   size_t(w) * 3);
    } else if (bitmap_.IsOk()) {
        wxImage all = bitmap_.ConvertToImage();
        out.Paste(all, -at.x, -at.y);
    }
    return out;
}

void CImagePreviewWnd::OnPaint(wxPaintEvent&) {
    wxAutoBufferedPaintDC dc(this);
    const wxSize client = GetClientSize();
    dc.SetBackground(wxBrush(kBackground));
    dc.Clear();
    const wxPoint at = GetViewStart();
    if (picture_ && !picture_->dib.IsNull()) {
        int w = client.x, h = client.y;
        std::vector<uint8_t> rgb = PreviewPixels(*picture_, at.x, at.y, w, h);
        if (w > 0 && h > 0) {
            // The last argument makes the image borrow the vector's memory without freeing it, so
            // rgb must outlive part.
            wxImage part(w, h, rgb.data(), true);
            dc.DrawBitmap(wxBitmap(part), 0, 0);
        }
    } else if (bitmap_.IsOk()) {
        dc.DrawBitmap(bitmap_, -at.x, -at.y);
    } else {
        dc.SetFont(wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT));
        dc.SetTextForeground(*wxBLACK);
        dc.DrawText(_("File not found."), 0, 0);
    }
}

void CImagePreviewWnd::OnLeftDown(wxMouseEvent& event) {
    // With the mouse captured, motion and the button release still arrive when the pointer leaves
    // the window.
    if (!HasCapture()) CaptureMouse();
    dragging_ = true;
    drag_ = event.GetPosition();
    SetCursor(wxCursor(wxCURSOR_HAND));
    event.Skip();
}

void CImagePreviewWnd::OnLeftUp(wxMouseEvent& event) {
    dragging_ = false;
    if (HasCapture()) ReleaseMouse();
    SetCursor(wxNullCursor);
    event.Skip();
}

void CImagePreviewWnd::OnMotion(wxMouseEvent& event) {
    if (dragging_) {
        const wxSize picture = PictureSize(), client = GetClientSize();
        const wxPoint at = GetViewStart(), p = event.GetPosition();
        // The view moves against the pointer so the picture follows the hand: from x 100 to 90 the
        // difference is +10, a request to scroll 10 pixels right.
        const int x = DragPreviewScroll(at.x, drag_.x - p.x, picture.x, client.x);
        const int y = DragPreviewScroll(at.y, drag_.y - p.y, picture.y, client.y);
        if (x != at.x || y != at.y) {
            Scroll(x, y);
            Refresh(false);
        }
        // Moves on even when the view did not, so each step is measured from the last pointer
        // position and turning back at an edge scrolls at once.
        drag_ = p;
    }
    event.Skip();
}

}  // namespace photo
