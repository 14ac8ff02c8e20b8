// CIconStatusBar: a status bar that shows a small icon in its third pane (the viewer frames put
// the file's icon there). CColorFormView: a form whose background, and the labels on it, take a
// colour of the form's own choice; edit boxes and buttons keep the system's colours.
#pragma once

#include <wx/bmpbndl.h>
#include <wx/scrolwin.h>
#include <wx/statbmp.h>
#include <wx/statusbr.h>

namespace orv::ui {

class CIconStatusBar : public wxStatusBar {
public:
    explicit CIconStatusBar(wxWindow* parent, wxWindowID id = wxID_ANY);

    // The icon of pane 2; an empty bundle clears it. The bar does not own what the icon shows.
    void SetIcon(const wxBitmapBundle& icon);
    bool HasIcon() const { return icon_.IsOk(); }
    // The rectangle the icon takes in pane 2: one pixel inside, a square of the pane's height
    // less 2. Empty when the bar has fewer than three panes.
    wxRect IconRect() const;
    // While set, a changed text is drawn with the window's next paint instead of at once (the
    // text is normally shown before lengthy work; while the window around is being rebuilt, an
    // immediate paint would draw its new parts before they have a size).
    void SetPaintDeferred(bool deferred) { paintDeferred_ = deferred; }

protected:
    // A field's text is redrawn only once the bar has a size: while it is being laid out its
    // fields have negative widths, and the drawing library refuses such rectangles. The bar's
    // next paint shows the text.
    void DoUpdateStatusText(int number) override;

private:
    void PlaceIcon();

    wxBitmapBundle icon_;
    wxStaticBitmap* iconWindow_ = nullptr;
    bool paintDeferred_ = false;
};

class CColorFormView : public wxScrolledWindow {
public:
    explicit CColorFormView(wxWindow* parent, wxWindowID id = wxID_ANY);
    // The next paint uses the colour; wxNullColour goes back to the system's dialog colour.
    void SetBackgroundColor(const wxColour& colour);
    wxColour BackgroundColor() const { return colour_; }

private:
    wxColour colour_;
};

}  // namespace orv::ui
