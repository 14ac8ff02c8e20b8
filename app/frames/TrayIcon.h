// The notification-area icon of the main frame over the toolkit's task-bar icon. Its popup
// menu's commands go to the frame.
#pragma once

#include <functional>

#include <wx/bmpbndl.h>
#include <wx/taskbar.h>

#include "app/core/TrayIconModel.h"

class wxFrame;

namespace orv::app {

class CTrayIcon : public wxTaskBarIcon {
public:
    // `uiId` gives the toolkit id of a command (the frame's mapping); `icon` is the program's.
    CTrayIcon(std::function<int(int)> uiId, wxBitmapBundle icon);
    ~CTrayIcon() override;

    void SetNotificationWnd(wxFrame* owner) { owner_ = owner; }
    // Shows the icon (resId not 0, tip from the string table) or removes it (0).
    bool SetIcon(unsigned resId);
    bool IsShown() const { return model_.shown(); }

    // The desktop shows a notification area at all (GNOME without an extension does not).
    static bool Available();

protected:
    wxMenu* CreatePopupMenu() override;

private:
    void OnLeftDoubleClick(wxTaskBarIconEvent& e);
    void OnMenu(wxCommandEvent& e);

    wxFrame* owner_ = nullptr;
    std::function<int(int)> uiId_;
    wxBitmapBundle icon_;
    TrayIconModel model_;
};

}  // namespace orv::app
