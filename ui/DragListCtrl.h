// CDragListCtrl: a report list whose rows the user reorders by dragging one row onto another with
// the left button. The dragged row lands directly below the row it is dropped on; a right click or
// a lost mouse capture cancels the drag. While the pointer rests above or below the rows the list
// scrolls by 16 pixels every 100 ms. After a move the notify window gets
// EVT_ORV_DRAGLIST_REORDERED (queued, like a posted message).
//
// Each row carries its data (SetItemPtrData); the owner gives the texts of a row from its data
// through SetRowText, so a moved row is drawn again from the same data.
#pragma once

#include <wx/dragimag.h>
#include <wx/listctrl.h>
#include <wx/timer.h>

#include <functional>
#include <memory>

namespace orv::ui {

wxDECLARE_EVENT(EVT_ORV_DRAGLIST_REORDERED, wxCommandEvent);

class CDragListCtrl : public wxListCtrl {
public:
    CDragListCtrl(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
                  const wxSize& size = wxDefaultSize, long style = wxLC_REPORT | wxLC_SINGLE_SEL);
    ~CDragListCtrl() override;

    // The window told after a move (none: nobody is told).
    void SetNotifyWindow(wxWindow* window) { notifyWindow_ = window; }
    // The text of a row's column, from the row's data.
    void SetRowText(std::function<wxString(wxUIntPtr data, long column)> text) { rowText_ = std::move(text); }
    // Appends a row with this data; its texts come from the row-text function.
    long AppendRow(wxUIntPtr data);

    bool IsDragging() const { return dragging_; }
    int DragIndex() const { return dragIndex_; }
    int DropIndex() const { return dropIndex_; }
    int ScrollStep() const { return scrollStep_; }
    // The window the rows are drawn in, which gets the mouse events, and the row under one of
    // its points (-1 for none).
    wxWindow* Surface() const { return surface_; }
    long RowAt(const wxPoint& surfacePoint) const;

private:
    void FillRow(long row, wxUIntPtr data);
    void OnBeginDrag(wxListEvent& e);
    void OnMotion(wxMouseEvent& e);
    void OnLeftUp(wxMouseEvent& e);
    void OnRightDown(wxMouseEvent& e);
    void OnCaptureLost(wxMouseCaptureLostEvent& e);
    void OnScrollTimer(wxTimerEvent& e);
    void ScrollOnce();
    void EndDrag();
    void SelectAndFocus(long row);

    wxWindow* surface_ = nullptr;
    wxWindow* notifyWindow_ = nullptr;
    std::function<wxString(wxUIntPtr, long)> rowText_;
    std::unique_ptr<wxDragImage> dragImage_;
    int dropIndex_ = -1;
    int dragIndex_ = -1;
    bool dragging_ = false;
    int scrollStep_ = 0;
    wxTimer scrollTimer_;
};

}  // namespace orv::ui
