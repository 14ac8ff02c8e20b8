// The drag list in a window: a row dragged onto another lands below it and the owner is told; a
// drop on itself or outside the rows, a right click and a lost capture change nothing.
#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/frame.h>

#include <vector>

#include "ui/DragListCtrl.h"

using namespace orv::ui;

namespace {

struct DragListWindow : testing::Test {
    void SetUp() override {
        ASSERT_TRUE(wxTheApp);
        frame = new wxFrame(nullptr, wxID_ANY, "drag list", wxDefaultPosition, wxSize(300, 400));
        list = new CDragListCtrl(frame, wxID_ANY, wxDefaultPosition, wxSize(280, 360));
        list->InsertColumn(0, "Name", wxLIST_FORMAT_LEFT, 200);
        list->SetRowText([](wxUIntPtr data, long) { return wxString::Format("row %d", int(data)); });
        for (int i = 0; i < 5; ++i) list->AppendRow(static_cast<wxUIntPtr>(i));
        list->SetNotifyWindow(frame);
        frame->Bind(EVT_ORV_DRAGLIST_REORDERED, [this](wxCommandEvent&) { ++told; });
        frame->Show();
        wxTheApp->Yield();
    }
    void TearDown() override {
        frame->Destroy();
        wxTheApp->ProcessPendingEvents();
    }
    // A point in the middle of a row, in the coordinates of the window the rows are drawn in.
    wxPoint RowPoint(int row) const {
        wxRect r;
        EXPECT_TRUE(list->GetItemRect(row, r));
        return list->Surface()->ScreenToClient(list->ClientToScreen(r.GetPosition() + wxPoint(10, r.height / 2)));
    }
    void BeginDrag(int row) {
        wxListEvent e(wxEVT_LIST_BEGIN_DRAG, list->GetId());
        e.m_itemIndex = row;
        e.m_pointDrag = RowPoint(row);
        e.SetEventObject(list);
        list->GetEventHandler()->ProcessEvent(e);
    }
    void Mouse(wxEventType type, wxPoint at) {
        wxMouseEvent e(type);
        e.m_x = at.x;
        e.m_y = at.y;
        e.m_leftDown = type == wxEVT_MOTION;
        e.SetEventObject(list->Surface());
        list->Surface()->GetEventHandler()->ProcessEvent(e);
    }
    std::vector<int> Order() const {
        std::vector<int> order;
        for (int i = 0; i < list->GetItemCount(); ++i) {
            order.push_back(int(list->GetItemData(i)));
            EXPECT_EQ(list->GetItemText(i), wxString::Format("row %d", order.back()));
        }
        return order;
    }
    wxFrame* frame = nullptr;
    CDragListCtrl* list = nullptr;
    int told = 0;
};

TEST_F(DragListWindow, DroppedRowLandsBelowTheRowItIsDroppedOn) {
    const struct {
        const char* name;
        int drag, drop;
        std::vector<int> order;
        int told;
    } rows[] = {
        {"down: 1 onto 3", 1, 3, {0, 2, 3, 1, 4}, 1},     {"up: 3 onto 1", 3, 1, {0, 1, 3, 2, 4}, 1},
        {"onto itself", 2, 2, {0, 1, 2, 3, 4}, 0},        {"last onto first", 4, 0, {0, 4, 1, 2, 3}, 1},
        {"outside every row", 1, -1, {0, 1, 2, 3, 4}, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        list->DeleteAllItems();
        for (int i = 0; i < 5; ++i) list->AppendRow(static_cast<wxUIntPtr>(i));
        told = 0;
        BeginDrag(row.drag);
        EXPECT_TRUE(list->IsDragging());
        EXPECT_TRUE(list->Surface()->HasCapture());
        // Blank space below the last row is outside every row.
        const wxPoint drop = row.drop >= 0 ? RowPoint(row.drop) : RowPoint(4) + wxPoint(0, 100);
        Mouse(wxEVT_MOTION, drop);
        Mouse(wxEVT_LEFT_UP, drop);
        wxTheApp->ProcessPendingEvents();
        EXPECT_FALSE(list->IsDragging());
        EXPECT_FALSE(list->Surface()->HasCapture());
        EXPECT_EQ(Order(), row.order);
        EXPECT_EQ(told, row.told);
        if (row.told) {
            const int landed = row.drag < row.drop ? row.drop : row.drop + 1;
            EXPECT_EQ(list->GetItemState(landed, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED),
                      wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
        }
    }
}

TEST_F(DragListWindow, RowsUnderThePointerAreSelectedOnTheWay) {
    BeginDrag(0);
    for (int row : {1, 2, 3}) {
        Mouse(wxEVT_MOTION, RowPoint(row));
        EXPECT_EQ(list->GetItemState(row, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED),
                  wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED)
            << row;
    }
    Mouse(wxEVT_LEFT_UP, RowPoint(3));
}

TEST_F(DragListWindow, RightClickOrLostCaptureCancels) {
    BeginDrag(1);
    Mouse(wxEVT_MOTION, RowPoint(3));
    Mouse(wxEVT_RIGHT_DOWN, RowPoint(3));
    EXPECT_FALSE(list->IsDragging());
    EXPECT_FALSE(list->Surface()->HasCapture());
    // The release after the cancel is an ordinary release.
    Mouse(wxEVT_LEFT_UP, RowPoint(3));
    wxTheApp->ProcessPendingEvents();
    EXPECT_EQ(Order(), (std::vector<int>{0, 1, 2, 3, 4}));

    BeginDrag(1);
    wxMouseCaptureLostEvent lost(list->Surface()->GetId());
    list->Surface()->GetEventHandler()->ProcessEvent(lost);
    EXPECT_FALSE(list->IsDragging());
    Mouse(wxEVT_LEFT_UP, RowPoint(3));
    wxTheApp->ProcessPendingEvents();
    EXPECT_EQ(Order(), (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(told, 0);
}

TEST_F(DragListWindow, PointerAboveOrBelowScrollsUntilItMovesBack) {
    for (int i = 5; i < 200; ++i) list->AppendRow(static_cast<wxUIntPtr>(i));
    list->SetRowText([](wxUIntPtr data, long) { return wxString::Format("row %d", int(data)); });
    wxTheApp->Yield();
    BeginDrag(2);
    const int height = list->Surface()->GetClientSize().y;
    Mouse(wxEVT_MOTION, wxPoint(10, height + 20));
    EXPECT_EQ(list->ScrollStep(), 16);
    EXPECT_GT(list->GetTopItem(), 0);  // the first step is at once
    const long top = list->GetTopItem();
    // The timer goes on scrolling while the pointer rests below the rows (waited for up to 10 s: on
    // a machine busy with other tests its first tick can come late).
    for (int i = 0; i < 500 && list->GetTopItem() == top; ++i) {
        wxMilliSleep(20);
        wxTheApp->Yield();
    }
    EXPECT_GT(list->GetTopItem(), top);
    Mouse(wxEVT_MOTION, wxPoint(10, -10));
    EXPECT_EQ(list->ScrollStep(), -16);
    Mouse(wxEVT_MOTION, wxPoint(10, height / 2));
    EXPECT_EQ(list->ScrollStep(), 0);
    Mouse(wxEVT_RIGHT_DOWN, wxPoint(10, height / 2));
}

}  // namespace
