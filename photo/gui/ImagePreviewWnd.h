// A small window showing one picture at its natural size, with scroll bars when it is larger and
// dragging with the hand cursor. It shows either a bitmap it owns or a picture it only reads:
// each paint converts just the part in view, so a large picture costs nothing until it is seen.
#pragma once

#include <wx/bitmap.h>
#include <wx/scrolwin.h>

#include "photo/ImagePreviewLayout.h"

namespace img {
class CDibImage;
}

namespace photo {

class CImagePreviewWnd : public wxScrolledCanvas {
public:
    CImagePreviewWnd(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size);

    // Shows the bitmap (an invalid one: "File not found."); scrolling goes back to the corner.
    void SetBitmap(const wxBitmap& bitmap);
    // Shows the picture, which must outlive the window or be replaced first (null: "File not
    // found."). Scrolling goes back to the corner.
    void SetPicture(img::CDibImage* picture);
    // The shown picture's pixels changed (same size): repaint.
    void PictureChanged() { Refresh(false); }

    const PreviewScrollBars& ScrollBars() const { return bars_; }
    wxPoint ScrollPosition() const { return GetViewStart(); }
    bool Dragging() const { return dragging_; }
    // What a paint shows now, at the client size.
    wxImage PaintedImage();

private:
    void Layout(int width, int height);
    void OnPaint(wxPaintEvent& event);
    void OnLeftDown(wxMouseEvent& event);
    void OnLeftUp(wxMouseEvent& event);
    void OnMotion(wxMouseEvent& event);
    void OnSize(wxSizeEvent& event);
    wxSize PictureSize() const;

    wxBitmap bitmap_;
    img::CDibImage* picture_ = nullptr;
    PreviewScrollBars bars_;
    bool dragging_ = false;
    wxPoint drag_;
};

}  // namespace photo
