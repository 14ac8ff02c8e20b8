// The tab area of an MDI parent frame (a notebook on this toolkit): one tab per child frame.
#pragma once

#include <wx/mdi.h>

namespace orv::app {

// The docking manager gives the tab area what the panes leave, which may be a narrow strip or
// nothing at all (a narrow window, wide panes); the toolkit then lays the tabs out at a negative
// size (assertions, the tabs' arrows drawn huge). Where the row of tabs does not fit, it is hidden
// and the page keeps the strip. A frame may also hide the row itself (SetTabsWanted).
class CTabArea : public wxMDIClientWindow {
public:
    // Whether the row of tabs shows where it fits.
    void SetTabsWanted(bool wanted);
    bool TabsShown() const { return tabsShown_; }

protected:
    void DoSetSize(int x, int y, int width, int height, int flags) override;

private:
    void ApplyTabs(bool show);

    bool wanted_ = true;
    bool fits_ = true;
    bool tabsShown_ = true;
    int widthWithTabs_ = 0;
    int heightWithTabs_ = 0;
};

}  // namespace orv::app
