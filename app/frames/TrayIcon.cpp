/*
 * Keeps a notification-area icon in step with a model that plans each change, and passes what the
 * user does on the icon to the owner frame as menu commands. SetIcon asks the model for an
 * operation, carries it out through the toolkit and reports the outcome back. Without an owner, a
 * double click or a menu choice has no effect.
 */
#include "app/frames/TrayIcon.h"

#include <wx/frame.h>
#include <wx/menu.h>

#include "common/ResourceText.h"
#include "common/gui/ToolkitText.h"

namespace orv::app {

namespace {
wxString Text(unsigned id) { return orv::gui::ToolkitText(LoadResourceText(id)); }
}  // namespace

CTrayIcon::CTrayIcon(std::function<int(int)> uiId, wxBitmapBundle icon)
    : uiId_(std::move(uiId)), icon_(std::move(icon)) {
    Bind(wxEVT_TASKBAR_LEFT_DCLICK, &CTrayIcon::OnLeftDoubleClick, this);
    Bind(wxEVT_MENU, &CTrayIcon::OnMenu, this);
}

// Id 0 plans a removal; the model is still alive here, since members are destroyed after this
// body.
CTrayIcon::~CTrayIcon() { SetIcon(0); }

bool CTrayIcon::Available() { return wxTaskBarIcon::IsAvailable(); }

bool CTrayIcon::SetIcon(unsigned resId) {
    TrayOperation op = model_.PlanSetIcon(resId != 0, resId ? LoadResourceText(resId) : std::string());
    bool ok = true;
    switch (op) {
    case TrayOperation::None: return true;
    case TrayOperation::Add:
    case TrayOperation::Modify: ok = wxTaskBarIcon::SetIcon(icon_, orv::gui::ToolkitText(model_.tip())); break;
    case TrayOperation::Delete: ok = RemoveIcon(); break;
    }
    // A None plan has returned above, so the model hears only of operations that were tried.
    model_.Finished(op, ok);
    return ok;
}

wxMenu* CTrayIcon::CreatePopupMenu() {
    // Right button up: the menu, with Restore first as the default item.
    auto* menu = new wxMenu;
    // The command number is also the string id of its label; only the menu id goes through uiId_.
    for (int command : kTrayMenuCommands) menu->Append(uiId_(command), Text(static_cast<unsigned>(command)));
    // The frame answers what Restore will do (show or hide the window).
    if (owner_) {
        wxUpdateUIEvent u(uiId_(kCmdTrayRestore));
        u.SetEventObject(menu);
        // Unless a handler takes the event and sets a text, the label loaded above stays.
        if (owner_->GetEventHandler()->ProcessEvent(u) && u.GetSetText())
            menu->SetLabel(uiId_(kCmdTrayRestore), u.GetText());
    }
    // The toolkit deletes the menu after showing it, so each call must build a new one.
    return menu;
}

void CTrayIcon::OnLeftDoubleClick(wxTaskBarIconEvent&) {
    if (TrayIconModel::OnTrayNotification(kTrayIconId, TrayMouse::LeftDoubleClick) != TrayReaction::Restore) return;
    if (owner_) {
        wxCommandEvent cmd(wxEVT_MENU, uiId_(kCmdTrayRestore));
        owner_->GetEventHandler()->ProcessEvent(cmd);
    }
}

void CTrayIcon::OnMenu(wxCommandEvent& e) {
    if (!owner_) return;
    // The id is already a toolkit id from CreatePopupMenu, so it is not mapped again.
    wxCommandEvent cmd(wxEVT_MENU, e.GetId());
    owner_->GetEventHandler()->ProcessEvent(cmd);
}

}  // namespace orv::app
