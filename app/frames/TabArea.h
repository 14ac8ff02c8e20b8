// The tab area of an MDI parent frame (a notebook on this toolkit): one tab per child frame.
#pragma once

#include <wx/mdi.h>

namespace orv::app {

// The docking manager gives the tab area what the panes leave, which may be a narrow strip or
// nothing at all (a narrow window, wide panes); the toolkit then lays the tabs out at a negative
// size (assertions, the tabs' arrows drawn huge). Where the row of tabs does not fit, it is hidden
// and the page keeps the strip; it shows again at the first size that holds it, in the toolkit's
// next layout (so it is placed before it is painted). A row without tabs stays hidden. A frame
// may also hide the row itself (SetTabsWanted).
class CTabArea : public wxMDIClientWindow {
public:
    ~CTabArea() override;
    bool CreateClient(wxMDIParentFrame* parent, long style = wxVSCROLL | wxHSCROLL) override;

    // Whether the row of tabs shows where it fits.
    void SetTabsWanted(bool wanted);
    bool TabsShown() const { return tabsShown_; }
    // A tab came, went, showed or hid: whether the row fits is decided again at the area's size,
    // before the toolkit lays the new row out.
    void TabsChanged();
    // The row shown in the toolkit's layout (see ApplyTabs).
    void ShowRowInLayout();

protected:
    void DoSetSize(int x, int y, int width, int height, int flags) override;

private:
    void ApplyTabs(bool show);
    // The notebook laid out again at its present place, its row of tabs with it.
    void PlaceRow();
    void CancelPendingShow();

    // Whether the row of tabs and the pages fit the size (-1: that side is left as it is).
    bool RowFits(int width, int height);

    bool wanted_ = true;
    bool fits_ = true;
    bool tabsShown_ = true;
    // What the area needed when last measured with its row shown, and its tabs then (how many, the
    // largest label): while the row is hidden, the need follows the tabs (other tabs, another
    // font) from there.
    bool measured_ = false;
    int needWidth_ = 0;
    int needHeight_ = 0;
    int labelWidth_ = 0;
    int labelHeight_ = 0;
    int labelCount_ = 0;
    // The clock of the layout that is to show the row, and the area's handler on it.
    void* showClock_ = nullptr;
    unsigned long showHandler_ = 0;
};

}  // namespace orv::app
