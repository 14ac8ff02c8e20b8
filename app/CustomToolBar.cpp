/*
 * Builds a toolbar from a descriptor plus a button set that says which entries show and in what
 * order. Every change of the set, from the dialog or from the defaults, goes through
 * ApplyButtonSet, which applies the floating rule, rebuilds all tools and then reports the new set
 * through the changed hook. CreateFromDescriptor is the one place where tools are made, so the
 * descriptor, label mode and set must be in place before it runs. A second, smaller toolbar class
 * skips its state updates while it is not visible.
 */
#include "app/CustomToolBar.h"

#include <algorithm>
#include <memory>

#include <wx/dcclient.h>

#include <wx/artprov.h>
#include <wx/menu.h>
#include <wx/rearrangectrl.h>
#include <wx/settings.h>

#include "app/AppTexts.h"
#include "app/core/FrameBars.h"
#include "app/core/FrameCommands.h"
#include "common/gui/ToolkitText.h"

namespace orv::app {
namespace {

wxBitmapBundle NavImage(int command, int width, int height) {
    // The image is square, with the smaller of the two sides and at least 16: 24 by 20 gives 20,
    // and 0 by 0 gives 16.
    const wxSize size(std::max(16, std::min(width, height)), std::max(16, std::min(width, height)));
    if (const ToolLook* look = ToolLookOf(command)) {
        wxBitmapBundle b = wxArtProvider::GetBitmapBundle(orv::gui::ToolkitText(look->iconName), wxART_TOOLBAR, size);
        if (b.IsOk()) return b;
    }
    return wxArtProvider::GetBitmapBundle(wxART_EXECUTABLE_FILE, wxART_TOOLBAR, size);
}

long StyleFor(int mode) {
    long style = wxAUI_TB_DEFAULT_STYLE | wxAUI_TB_OVERFLOW;
    // Mode 0 puts labels right of the icons, mode 1 below them, and other modes show icons alone.
    if (mode == 0) style |= wxAUI_TB_TEXT | wxAUI_TB_HORZ_TEXT;
    if (mode == 1) style |= wxAUI_TB_TEXT;
    return style;
}

}  // namespace

// The hooks text and uiId are called without a check and must be set; floating and changed may be
// empty. An empty button set means the default one.
CCustomToolBar::CCustomToolBar(wxWindow* parent, wxWindowID id, ToolBarDescriptor descriptor, int labelMode,
                               ButtonSet buttons, Hooks hooks)
    : wxAuiToolBar(parent, id, wxDefaultPosition, wxDefaultSize, StyleFor(NormalizeLabelMode(labelMode))),
      descriptor_(std::move(descriptor)),
      labelMode_(NormalizeLabelMode(labelMode)),
      buttons_(std::move(buttons)),
      hooks_(std::move(hooks)) {
    if (buttons_.empty()) buttons_ = DefaultButtonSet(descriptor_);
    Bind(wxEVT_CONTEXT_MENU, &CCustomToolBar::OnContextMenu, this);
    Bind(wxEVT_RIGHT_UP, &CCustomToolBar::OnRightUp, this);
    CreateFromDescriptor();
}

int CCustomToolBar::GetLabelWidth() {
    wxClientDC dc(this);
    dc.SetFont(GetFont());
    int widest = 0;
    for (const ToolBarButtonEntry& e : descriptor_.entries) {
        if (!EntryLabelled(e, labelMode_)) continue;
        widest = std::max(widest, dc.GetTextExtent(orv::gui::ToolkitText(hooks_.text(e.labelId))).x);
    }
    return LabelButtonWidth(widest, wxSystemSettings::GetMetric(wxSYS_BORDER_X, this));
}

void CCustomToolBar::CreateFromDescriptor() {
    Clear();
    // Labels right of the icons are the list style.
    descriptor_.controlStyle =
        labelMode_ == 0 ? descriptor_.controlStyle | kToolbarListStyle : descriptor_.controlStyle & ~kToolbarListStyle;
    // The pool must be filled before the loop below, which looks labels up in it by labelIndex;
    // index 0 means the button has no label.
    pool_ = AssignLabelIndexes(descriptor_, labelMode_, hooks_.text);
    buttonWidth_ = ToolButtonWidth(descriptor_, labelMode_, [this] { return GetLabelWidth(); });
    SetToolBitmapSize(wxSize(descriptor_.imageWidth > 0 ? std::max(16, descriptor_.imageHeight) : 16,
                             descriptor_.imageHeight > 0 ? std::max(16, descriptor_.imageHeight) : 16));
    for (const ButtonSetItem& item : buttons_) {
        // Hidden items are passed over, and so are entry numbers the descriptor does not have.
        if (!item.shown || item.entry < 0 || item.entry >= static_cast<int>(descriptor_.entries.size())) continue;
        const ToolBarButtonEntry& e = descriptor_.entries[static_cast<size_t>(item.entry)];
        if (e.style & kButtonSeparator) {
            AddSeparator();
            continue;
        }
        const wxString label =
            e.labelIndex ? orv::gui::ToolkitText(pool_[static_cast<size_t>(e.labelIndex)]) : wxString();
        const std::string tipText = hooks_.text(e.labelId);
        wxAuiToolBarItem* tool = AddTool(hooks_.uiId(e.commandId), label,
                                         NavImage(e.commandId, descriptor_.imageWidth, descriptor_.imageHeight),
                                         orv::gui::ToolkitText(tipText));
        if (tool) {
            tool->SetMinSize(wxSize(buttonWidth_, -1));
            if (!(e.state & kButtonEnabled)) tool->SetState(tool->GetState() | wxAUI_BUTTON_STATE_DISABLED);
        }
    }
    // Tools take their places in the bar once Realize has run, so it follows the last AddTool.
    Realize();
}

bool CCustomToolBar::ApplyButtonSet(ButtonSet set) {
    // While the bar floats the set may be reordered, but no button comes or goes.
    if (hooks_.floating && !MayChangeButtons(hooks_.floating())) {
        // Each entry keeps the visibility it had, and one new to the set stays hidden. With 0
        // shown and 1 hidden, a request for 1 shown, 0 hidden ends as 1 hidden, 0 shown.
        for (ButtonSetItem& item : set) {
            auto old = std::find_if(buttons_.begin(), buttons_.end(),
                                    [&](const ButtonSetItem& b) { return b.entry == item.entry; });
            item.shown = old != buttons_.end() && old->shown;
        }
    }
    // Compared after the floating rule, so a request that the rule cancels out causes no rebuild
    // and no changed call.
    if (set == buttons_) return false;
    buttons_ = std::move(set);
    CreateFromDescriptor();
    if (hooks_.changed) hooks_.changed(buttons_);
    return true;
}

bool CCustomToolBar::Customize() {
    wxArrayString items;
    for (const ButtonSetItem& item : buttons_)
        items.push_back(
            orv::gui::ToolkitText(hooks_.text(descriptor_.entries[static_cast<size_t>(item.entry)].labelId)));
    // The control numbers items by their place in `items`; map that back to the entries.
    std::vector<int> entryAt;
    for (const ButtonSetItem& item : buttons_) entryAt.push_back(item.entry);
    wxArrayInt places;
    // The dialog marks an unchecked item by the complement of its place, which also works for
    // place 0: ~0 is -1, while a minus sign would leave it 0.
    for (size_t i = 0; i < buttons_.size(); ++i)
        places.push_back(buttons_[i].shown ? static_cast<int>(i) : ~static_cast<int>(i));
    wxRearrangeDialog dlg(GetParent(), Text(39987), Text(40006), places, items);
    if (dlg.ShowModal() != wxID_OK) return false;
    ButtonSet set;
    // Undoes the complement and keeps the user's order: for entries 4, 7, 9 the result 2, -1, 1
    // becomes 9 shown, 4 hidden, 7 shown.
    for (int place : dlg.GetOrder()) {
        const bool shown = place >= 0;
        const int i = shown ? place : ~place;
        if (i >= 0 && i < static_cast<int>(entryAt.size())) set.push_back({entryAt[static_cast<size_t>(i)], shown});
    }
    return ApplyButtonSet(std::move(set));
}

void CCustomToolBar::RestoreDefaultState() { ApplyButtonSet(DefaultButtonSet(descriptor_)); }

// The caller owns the returned menu; ShowContextMenu holds it in a unique_ptr.
wxMenu* CCustomToolBar::MakeContextMenu() {
    if (hooks_.floating && hooks_.floating()) return nullptr;
    auto* menu = new wxMenu;
    menu->Append(hooks_.uiId(cmd::kCustomizeButtons), Text(39986));
    menu->Append(hooks_.uiId(cmd::kShowDefaultButtons), Text(39988));
    return menu;
}

void CCustomToolBar::ShowContextMenu() {
    std::unique_ptr<wxMenu> menu(MakeContextMenu());
    if (!menu) return;
    // The choice comes back as a return value instead of a menu event, so it is carried out here.
    // Closing the menu without a choice matches neither id.
    const int chosen = GetPopupMenuSelectionFromUser(*menu, wxPoint(5, 5));
    if (chosen == hooks_.uiId(cmd::kCustomizeButtons))
        Customize();
    else if (chosen == hooks_.uiId(cmd::kShowDefaultButtons))
        RestoreDefaultState();
}

void CCustomToolBar::OnContextMenu(wxContextMenuEvent&) { ShowContextMenu(); }

void CCustomToolBar::OnRightUp(wxMouseEvent& e) {
    // The click counts as handled here; passed on, it could raise a context-menu event and open
    // the menu a second time.
    e.Skip(false);
    ShowContextMenu();
}

// IsShownOnScreen is also false when a parent is hidden, so a bar inside a hidden pane is skipped
// too.
void CIdleToolBar::UpdateWindowUI(long flags) {
    // A hidden bar is not updated: its states are of no use until it shows again.
    if (!IsShownOnScreen()) return;
    ++updates;
    wxAuiToolBar::UpdateWindowUI(flags);
}

}  // namespace orv::app
