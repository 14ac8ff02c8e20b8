// Toolbars of the program's own over the toolkit's docking toolbar. CCustomToolBar is built
// from a ToolBarDescriptor: labels by the label mode, one button width for all, and a button
// set the user can reorder and thin out (Customize Buttons; the toolkit has no customise dialog
// of its own here, so an ordered check list stands in). CIdleToolBar keeps its buttons' states
// current only while it is shown.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <wx/aui/aui.h>

#include "app/core/ToolBarDescriptor.h"

namespace orv::app {

class CCustomToolBar : public wxAuiToolBar {
public:
    struct Hooks {
        std::function<int(int)> uiId;                   // toolkit id of a command
        std::function<std::string(unsigned)> text;      // string-table text
        std::function<bool()> floating;                 // the bar floats (buttons may then only be reordered)
        std::function<void(const ButtonSet&)> changed;  // the user changed the button set
    };
    CCustomToolBar(wxWindow* parent, wxWindowID id, ToolBarDescriptor descriptor, int labelMode, ButtonSet buttons,
                   Hooks hooks);

    // Rebuilds the buttons from the descriptor with the label mode and the button set.
    void CreateFromDescriptor();
    // Customize Buttons: the ordered check list; true when the set changed.
    bool Customize();
    // Shows the default button set again (Show Default Buttons).
    void RestoreDefaultState();
    // Sets a button set as the dialog would (checked against the floating rule).
    bool ApplyButtonSet(ButtonSet set);

    const ButtonSet& Buttons() const { return buttons_; }
    const ToolBarDescriptor& Descriptor() const { return descriptor_; }
    const std::vector<std::string>& LabelPool() const { return pool_; }
    int LabelMode() const { return labelMode_; }
    int ButtonWidth() const { return buttonWidth_; }
    // The widest label's width plus the border and 8.
    int GetLabelWidth();
    // The bar's context menu (Customize Buttons, Show Default Buttons); null while it floats.
    wxMenu* MakeContextMenu();

private:
    void OnContextMenu(wxContextMenuEvent& e);
    void OnRightUp(wxMouseEvent& e);
    void ShowContextMenu();

    ToolBarDescriptor descriptor_;
    int labelMode_;
    ButtonSet buttons_;
    Hooks hooks_;
    std::vector<std::string> pool_;
    int buttonWidth_ = 0;
};

// A toolbar that updates its buttons' states from the window that owns its parent, and only
// while it is shown.
class CIdleToolBar : public wxAuiToolBar {
public:
    using wxAuiToolBar::wxAuiToolBar;
    void UpdateWindowUI(long flags = wxUPDATE_UI_NONE) override;
    int updates = 0;  // update passes that ran (tests read it)
};

}  // namespace orv::app
