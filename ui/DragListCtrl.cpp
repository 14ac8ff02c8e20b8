/*
 * Lets the user reorder a report list with the mouse. Begin-drag captures the mouse and sets the
 * drag state, motion then either scrolls the list or selects the row under the pointer, and the
 * left release ends the drag before it moves the row. The drawing window supplies the mouse
 * events, while the begin-drag and timer events come to the control itself. A move deletes the row
 * and inserts a new one, which FillRow rebuilds from the row's data alone.
 */
#include "ui/DragListCtrl.h"

#include <wx/dragimag.h>

#include <algorithm>
#include <cstdlib>

#include "ui/core/DragReorder.h"

namespace orv::ui {

wxDEFINE_EVENT(EVT_ORV_DRAGLIST_REORDERED, wxCommandEvent);

namespace {
constexpr int kScrollPixels = 16;
constexpr int kScrollMilliseconds = 100;
}  // namespace

CDragListCtrl::CDragListCtrl(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style)
    : wxListCtrl(parent, id, pos, size, style), scrollTimer_(this) {
    // The toolkit's list draws its rows in a child window, which gets the mouse; its only base
    // is wxWindow, declared in a private header.
    surface_ = m_mainWin ? reinterpret_cast<wxWindow*>(m_mainWin) : static_cast<wxWindow*>(this);
    Bind(wxEVT_LIST_BEGIN_DRAG, &CDragListCtrl::OnBeginDrag, this);
    surface_->Bind(wxEVT_MOTION, &CDragListCtrl::OnMotion, this);
    surface_->Bind(wxEVT_LEFT_UP, &CDragListCtrl::OnLeftUp, this);
    surface_->Bind(wxEVT_RIGHT_DOWN, &CDragListCtrl::OnRightDown, this);
    surface_->Bind(wxEVT_MOUSE_CAPTURE_LOST, &CDragListCtrl::OnCaptureLost, this);
    Bind(wxEVT_TIMER, &CDragListCtrl::OnScrollTimer, this, scrollTimer_.GetId());
}

CDragListCtrl::~CDragListCtrl() {
    scrollTimer_.Stop();
    if (dragImage_) dragImage_->EndDrag();
    if (surface_->HasCapture()) surface_->ReleaseMouse();
}

// The row-text function and the columns must be in place before rows are added: without the
// function the row keeps empty texts, and only columns that exist now are filled.
void CDragListCtrl::FillRow(long row, wxUIntPtr data) {
    SetItemPtrData(row, data);
    if (!rowText_) return;
    for (int column = 0; column < GetColumnCount(); ++column) SetItem(row, column, rowText_(data, column));
}

long CDragListCtrl::AppendRow(wxUIntPtr data) {
    const long row = InsertItem(GetItemCount(), wxString());
    if (row >= 0) FillRow(row, data);
    return row;
}

void CDragListCtrl::SelectAndFocus(long row) {
    SetItemState(row, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
}

void CDragListCtrl::OnBeginDrag(wxListEvent& e) {
    if (dragging_ || e.GetIndex() < 0) return;
    SetFocus();
    dragIndex_ = static_cast<int>(e.GetIndex());
    dropIndex_ = -1;
    dragging_ = true;
    scrollStep_ = 0;
    // The image is the dragged row's first text, drawn beside the pointer.
    dragImage_ = std::make_unique<wxDragImage>(GetItemText(dragIndex_));
    // If the image cannot start, the drag goes on without one, so later uses of dragImage_ test it
    // first.
    if (dragImage_->BeginDrag(wxPoint(0, 0), surface_)) {
        dragImage_->Move(e.GetPoint());
        dragImage_->Show();
    } else {
        dragImage_.reset();
    }
    // The capture keeps moves and the release coming while the pointer is outside the rows, which
    // the scrolling in OnMotion depends on.
    if (!surface_->HasCapture()) surface_->CaptureMouse();
}

void CDragListCtrl::OnMotion(wxMouseEvent& e) {
    // While dragging, the list's own selection by mouse stays out of it.
    if (!dragging_) {
        e.Skip();
        return;
    }
    const wxPoint pt = e.GetPosition();
    if (dragImage_) dragImage_->Move(pt);
    const long row = RowAt(pt);
    surface_->SetCursor(row < 0 ? wxCursor(wxCURSOR_NO_ENTRY) : wxNullCursor);
    // With a client height of 200, y = -1 scrolls up, y = 200 scrolls down and y = 199 does not
    // scroll; x plays no part.
    if (pt.y < 0)
        scrollStep_ = -kScrollPixels;
    else if (pt.y >= surface_->GetClientSize().y)
        scrollStep_ = kScrollPixels;
    else
        scrollStep_ = 0;
    if (scrollStep_ != 0) {
        // Scrolls while the pointer rests there; the next move or the button's release stops it.
        if (!scrollTimer_.IsRunning()) {
            // The first step comes at once and the rest from the timer; moves made while it runs
            // add none, so shaking the mouse does not speed up the scroll.
            ScrollOnce();
            scrollTimer_.Start(kScrollMilliseconds);
        }
        return;
    }
    scrollTimer_.Stop();
    if (row >= 0) {
        // The image is hidden until Update has repainted the rows, so that it leaves no traces on
        // them.
        if (dragImage_) dragImage_->Hide();
        SelectAndFocus(row);
        Update();
        if (dragImage_) dragImage_->Show();
    }
}

void CDragListCtrl::OnScrollTimer(wxTimerEvent&) {
    if (!dragging_ || scrollStep_ == 0) {
        scrollTimer_.Stop();
        return;
    }
    ScrollOnce();
}

void CDragListCtrl::ScrollOnce() {
    if (dragImage_) dragImage_->Hide();
    // The toolkit's list scrolls by whole rows: a row taller than the step is one step.
    int pixels = scrollStep_;
    wxRect row;
    // For 20-pixel rows a step of -16 becomes -20; for 14-pixel rows it stays -16.
    if (GetItemCount() > 0 && GetItemRect(std::max(0L, GetTopItem()), row) && row.height > std::abs(pixels))
        pixels = pixels < 0 ? -row.height : row.height;
    ScrollList(0, pixels);
    Update();
    if (dragImage_) dragImage_->Show();
}

// Shared by release, cancel and lost capture. The two row indexes stay as they were, since
// OnLeftUp still needs them afterwards.
void CDragListCtrl::EndDrag() {
    dragging_ = false;
    scrollStep_ = 0;
    scrollTimer_.Stop();
    if (dragImage_) {
        dragImage_->Hide();
        dragImage_->EndDrag();
        dragImage_.reset();
    }
    surface_->SetCursor(wxNullCursor);
    if (surface_->HasCapture()) surface_->ReleaseMouse();
}

long CDragListCtrl::RowAt(const wxPoint& surfacePoint) const {
    if (surfacePoint.x < 0 || surfacePoint.y < 0) return -1;
    const wxSize size = surface_->GetClientSize();
    if (surfacePoint.x >= size.x || surfacePoint.y >= size.y) return -1;
    int flags = 0;
    const long row = HitTest(surfacePoint, flags);
    return (row >= 0 && (flags & wxLIST_HITTEST_ONITEM)) ? row : -1;
}

void CDragListCtrl::OnLeftUp(wxMouseEvent& e) {
    if (!dragging_) {
        e.Skip();
        return;
    }
    dropIndex_ = static_cast<int>(RowAt(e.GetPosition()));
    EndDrag();
    if (dropIndex_ < 0) return;
    if (dropIndex_ == dragIndex_) {
        EnsureVisible(dragIndex_);
        SelectAndFocus(dragIndex_);
        return;
    }
    const int to = DroppedRowIndex(GetItemCount(), dragIndex_, dropIndex_);
    if (to < 0) return;
    const wxUIntPtr data = GetItemData(dragIndex_);
    // The insertion index counts rows without the dragged one: when row 1 is dropped on row 3, the
    // old row 3 has become row 2 and the place below it is 3.
    DeleteItem(dragIndex_);
    const long row = InsertItem(to, wxString());
    FillRow(row, data);
    SelectAndFocus(row);
    EnsureVisible(row);
    if (notifyWindow_) {
        auto* event = new wxCommandEvent(EVT_ORV_DRAGLIST_REORDERED, GetId());
        event->SetEventObject(this);
        // The queue takes over the event, and its handlers run after this method has finished,
        // with the list in its new order.
        wxQueueEvent(notifyWindow_->GetEventHandler(), event);
    }
}

void CDragListCtrl::OnRightDown(wxMouseEvent& e) {
    // A right click during a drag only cancels it.
    if (!dragging_) {
        e.Skip();
        return;
    }
    EndDrag();
}

void CDragListCtrl::OnCaptureLost(wxMouseCaptureLostEvent&) {
    if (dragging_) EndDrag();
}

}  // namespace orv::ui
