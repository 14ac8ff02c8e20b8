// CPercentageBar: a row (or column) of coloured segments whose lengths follow their values; the
// user drags the border between two neighbours to move value from one to the other. Its parent
// hears of each drag step (EVT_PERCENTAGE_CHANGED) and of the drag's end (EVT_PERCENTAGE_DROP):
// the event's object is the bar and its int the border's index (0: after the first segment).
#pragma once

#include <string>

#include <wx/window.h>

#include "ui/core/PercentageBarModel.h"

namespace orv::ui {

wxDECLARE_EVENT(EVT_PERCENTAGE_CHANGED, wxCommandEvent);
wxDECLARE_EVENT(EVT_PERCENTAGE_DROP, wxCommandEvent);

class CPercentageBar : public wxWindow {
public:
    CPercentageBar(wxWindow* parent, wxWindowID id = wxID_ANY, const wxPoint& pos = wxDefaultPosition,
                   const wxSize& size = wxDefaultSize);

    // As the model's; the bar is repainted by SetSegment only.
    bool InsertSegment(unsigned value, const std::string& caption, int index, const wxColour& colour);
    int AddSegment(unsigned value, const std::string& caption, const wxColour& colour);
    bool SetSegment(unsigned value, const std::string& caption, int index, const wxColour& colour);
    unsigned GetSegmentValue(int index) const { return model_.GetSegmentValue(index); }
    void SetStyle(unsigned style) { model_.SetStyle(style); }
    const PercentageBarModel& Model() const { return model_; }
    // The extent along the bar (client width, or height when vertical).
    int Extent() const;

    // The mouse, for the window's events and for tests (client coordinates).
    void LeftDown(wxPoint p);
    void MouseMove(wxPoint p);
    void LeftUp();

private:
    void OnPaint(wxPaintEvent& e);
    void Send(wxEventType type, int border);
    int Along(wxPoint p) const { return model_.Vertical() ? p.y : p.x; }
    void SetSizingCursor();

    PercentageBarModel model_;
};

}  // namespace orv::ui
